// Keys typed beside Orca itself: a line typed at 30 ms a key is in the reply
// and in the search field within 0.3 s of the time a bare QTextEdit under the
// same Orca has it whole: no key waits on Orca's answer about another key.
#include "DemoProgram.h"
#include "DesktopTyping.h"
#include "ReaderLog.h"
#include "frmFindDialog.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using testsupport::soon;
namespace desktop = testsupport::desktop;

class KeysBesideOrca : public DemoProgramRun {};

TEST_F(KeysBesideOrca, OrcaLineIsInTheFieldAsSoonAsInABareProgram)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    runProgram([this] {
        const QString line = QString::fromUtf8("съешь же ещё этих мягких французских булок");
        desktop::BareField bare;
        ASSERT_TRUE(bare.ready()) << "the bare program did not start";
        ASSERT_TRUE(desktop::activate(bare.window()));
        ASSERT_TRUE(desktop::switchLayout(true));
        bare.clear();
        const qint64 bareMs = desktop::typeAndTime(line, 30, [&] { return bare.text(); }, [&] { return bare.at; });
        ASSERT_EQ(bare.text().toStdString(), line.toStdString()) << "the bare program under Orca";
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(1));
        for (const char *command : {"F4", "ctrl+41"}) {
            SCOPED_TRACE(command);
            ASSERT_TRUE(desktop::activate(w->winId()));
            ASSERT_TRUE(soon([this] { return QApplication::activeWindow() == w.get(); }, 10000));
            w->MailList2->setFocus();
            ASSERT_TRUE(desktop::switchLayout(false));
            desktop::Typist keys;
            ASSERT_TRUE(keys.start({QString::fromLatin1(command)}, 30));
            ASSERT_TRUE(keys.finish());
            const bool reply = QByteArray(command) == "F4";
            QLineEdit *search = nullptr;
            ASSERT_TRUE(soon(
                [&] {
                    if (reply)
                        return editor.isVisible() && QApplication::focusWidget() == editor.rtfMessage;
                    auto *find = frmFindDialog::current() ? frmFindDialog::current()->findChild<QComboBox *>(QStringLiteral("cboFind"))
                                                          : nullptr;
                    search = find ? find->lineEdit() : nullptr;
                    return search && (QApplication::focusWidget() == search || QApplication::focusWidget() == find);
                },
                20000));
            ASSERT_TRUE(desktop::switchLayout(true));
            std::unique_ptr<desktop::Arrival> arrival = reply ? std::make_unique<desktop::Arrival>(editor.rtfMessage)
                                                              : std::make_unique<desktop::Arrival>(search);
            if (reply)
                editor.rtfMessage->clear();
            else
                search->clear();
            const qint64 ms = desktop::typeAndTime(line, 30, [&] { return arrival->text(); }, [&] { return arrival->at; });
            EXPECT_TRUE(arrival->text().contains(line)) << arrival->text().toStdString();
            EXPECT_LE(ms, bareMs + 300) << "the bare program took " << bareMs << " ms";
            arrival.reset();
            if (reply) {
                editor.settxtChangeFlag(false);
                editor.close();
            } else if (frmFindDialog::current()) {
                frmFindDialog::current()->close();
            }
            soon([this] { return !editor.isVisible() && !frmFindDialog::current(); }, 5000);
        }
    });
}

} // namespace
