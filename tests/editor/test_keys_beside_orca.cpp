// Keys typed beside Orca itself. A line typed at 30 ms a key is in the reply
// and in the search field within 0.3 s of the time a bare QTextEdit under the
// same Orca has it whole: no key waits on Orca's answer about another key.
// Three replies typed in one burst settle soon after the last key, whole.
#include "DemoProgram.h"
#include "DesktopBoxes.h"
#include "DesktopTyping.h"
#include "OrcaTyping.h"
#include "ReaderLog.h"
#include "TypeAhead.h"
#include "frmFindDialog.h"

#include <QComboBox>
#include <QLineEdit>

#include <iostream>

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

// The message shown as each editor comes on screen.
class EditorOpenings : public QObject {
public:
    EditorOpenings(frmMailEditor &editor, frmMain &main) : m_editor(editor), m_main(main) { editor.installEventFilter(this); }
    ~EditorOpenings() override { m_editor.removeEventFilter(this); }
    EditorOpenings(const EditorOpenings &) = delete;
    EditorOpenings &operator=(const EditorOpenings &) = delete;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            MessageBase *base = m_main.baseObjectIfAny(m_main.OpenAreaType());
            parentIds << (base ? base->MsgIdByNum(m_main.CurrentMsgNum()) : QString());
        }
        return false;
    }
    QStringList parentIds;

private:
    frmMailEditor &m_editor;
    frmMain &m_main;
};

// Three replies typed in one burst ("F4, a line, F2, Return", three times, 30
// ms a key) from the message list: how long after the last key the program
// settled, the boxes shown, the message shown as each editor opened, and
// what Orca said of it.
class BurstBesideOrca : public KeysBesideOrca {
protected:
    QStringList lines;
    qint64 settleMs = -1;
    QStringList prompts;
    QStringList parentIds;

    void typeTheBurst()
    {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(1));
        ASSERT_TRUE(desktop::activate(w->winId()));
        ASSERT_TRUE(soon([this] { return QApplication::activeWindow() == w.get(); }, 10000));
        w->MailList2->setFocus();
        ASSERT_TRUE(desktop::switchLayout(true));
        testsupport::orcaSettles(testsupport::OrcaSpeech());

        RealBoxesWhile real(boxes);
        const EditorOpenings openings(editor, *w);

        QStringList keys;
        for (int r = 1; r <= 3; ++r) {
            lines << QStringLiteral("ответ %1 набран разом беседе орки").arg(r);
            keys << QStringLiteral("F4") << desktop::keysOf(lines.last()) << QStringLiteral("F2") << QStringLiteral("Return");
        }
        speech.mark();
        ModalRescue rescue(editor);
        desktop::Typist typist;
        qint64 lastKeyAt = -1;
        ASSERT_TRUE(typist.start(keys, 30));
        const auto settled = [&] {
            if (lastKeyAt < 0 && typist.done())
                lastKeyAt = desktop::steadyMs();
            return lastKeyAt >= 0 && !editor.isVisible() && !QApplication::activeModalWidget() && !TypeAhead::holding();
        };
        EXPECT_TRUE(soon(settled, 60000));
        settleMs = desktop::steadyMs() - lastKeyAt;
        // Keys still on their way from the X server.
        soon([] { return false; }, 300);
        EXPECT_TRUE(settled());
        rescue.stop();
        EXPECT_EQ(rescue.leftUp, QStringList());
        prompts = real.boxes.prompts;
        parentIds = openings.parentIds;
        std::cout << "settled " << settleMs << " ms after the last key" << std::endl;
    }
    // What Orca said of the burst, once it has echoed the last Return (it
    // falls behind the program) and gone quiet.
    QStringList orcaSaid() const
    {
        soon([this] { return speech.count(QStringLiteral("return")) >= 3; }, 30000);
        const QStringList said = testsupport::orcaSettles(speech, 3000);
        std::cout << "Orca said: " << said.join(u'|').toStdString() << std::endl;
        return said;
    }

    testsupport::OrcaSpeech speech;
};

TEST_F(BurstBesideOrca, OrcaThreeRepliesInOneBurstSettleWhole)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(typeTheBurst());
        EXPECT_LE(settleMs, 2000);
        // Each line whole, once, a reply to the message shown as its editor opened.
        EXPECT_EQ(prompts, QStringList(3, QStringLiteral("Сообщение сохранено.")));
        ASSERT_EQ(parentIds.size(), 3);
        std::unique_ptr<MessageBase> base = reread(areaFile(QStringLiteral("RU.LINUX")));
        for (int r = 0; r < lines.size(); ++r) {
            SCOPED_TRACE(lines[r].toStdString());
            QList<qint32> in;
            for (qint32 p = 1; p <= base->MessageCount(); ++p) {
                base->GetMessageByNum(p);
                if (base->Message().contains(lines[r]))
                    in << p;
            }
            ASSERT_EQ(in.size(), 1);
            EXPECT_FALSE(parentIds[r].isEmpty());
            EXPECT_EQ(base->ReplyIdByNum(in[0]), parentIds[r]);
        }
    });
}

// Off until the windows of a burst are heard: Orca, seconds behind the
// program's events by then, finds each box gone when it comes to it.
TEST_F(BurstBesideOrca, DISABLED_OrcaHearsEachBoxAndEditorOfABurst)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(typeTheBurst());
        const QStringList said = orcaSaid();
        // The box's text, and the editor's title ("Редактор::[…]…") or its text field.
        EXPECT_EQ(testsupport::saidTimes(said, QStringLiteral("Сообщение сохранено")), 3) << said.join(u'|').toStdString();
        int editorsHeard = 0;
        for (const QString &s : said)
            editorsHeard += int(s.contains(QStringLiteral("Редактор")) || s.contains(QStringLiteral("Текст письма")));
        EXPECT_GE(editorsHeard, 3) << said.join(u'|').toStdString();
    });
}

} // namespace
