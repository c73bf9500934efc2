// Texts typed through an input method, as users of Linux desktops type: keys
// through the X server at 30 ms a key, under openbox, with Qt's compose
// context (dead keys of the US international layout, a Compose key), ibus
// and fcitx5, each started in the test's own session. Each text goes into
// the reply editor's text, the search window's field and a bare QTextEdit
// of the tests' own on the same desktop: the program gets exactly what the
// bare program gets, and about as soon. These run with no other test beside
// them (tests/editor/CMakeLists.txt): on a machine loaded past its CPUs ibus
// and fcitx5 drop keys of the bare program too, and a comparison proves
// nothing. A layout switched right after the last key changes no key typed
// before it.
#include "DemoProgram.h"
#include "DesktopTyping.h"
#include "ReaderLog.h"
#include "frmFindDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>

namespace {

using testsupport::soon;
namespace desktop = testsupport::desktop;

constexpr int kPaceMs = 30;

struct Text {
    const char *what;
    const char *text;
    bool russian = false;
    const char *afterSwitch = nullptr; // typed once the layout is back to the US one
};
const Text kTexts[] = {
    {"dead keys", "café résumé naïve à la crème brûlée okay"},
    {"Compose sequences", "straße façade æther œuvre"},
    {"Russian, then the layout switched", "привет мир как дела у тебя сегодня утром", true, " okay"},
};
// Where the texts go: the bare program, the reply editor, the search window.
enum class Field { Bare, Editor, Search };

class InputMethods : public DemoProgramRun {
protected:
    // What is in the field beyond what it showed before the text was typed.
    static QString typedInto(const QString &before, const QString &now)
    {
        qsizetype head = 0;
        while (head < before.size() && head < now.size() && before[head] == now[head])
            ++head;
        qsizetype tail = 0;
        while (tail < before.size() - head && tail < now.size() - head
               && before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        return now.mid(head, now.size() - head - tail);
    }

    // The milliseconds from the first key of `t` to its last character in
    // the field `text` reads; what arrived in `arrived`.
    static qint64 typeText(const Text &t, const std::function<QString()> &text, const std::function<qint64()> &changedAt,
                           QString &arrived)
    {
        const QString before = text();
        const QString whole = QString::fromUtf8(t.text) + QString::fromUtf8(t.afterSwitch ? t.afterSwitch : "");
        const auto typed = [&] { return typedInto(before, text()); };
        desktop::Typist first;
        EXPECT_TRUE(desktop::switchLayout(t.russian));
        EXPECT_TRUE(first.start(desktop::keysOf(QString::fromUtf8(t.text)), kPaceMs)) << "xdotool (scripts/setup installs it)";
        EXPECT_TRUE(first.finish());
        if (t.afterSwitch) {
            // At once, as the user does: keys still on their way keep their letters.
            EXPECT_TRUE(desktop::switchLayout(false));
            desktop::Typist second;
            EXPECT_TRUE(second.start(desktop::keysOf(QString::fromUtf8(t.afterSwitch)), kPaceMs));
            EXPECT_TRUE(second.finish());
        }
        // A late field shows it after a while; one that lost keys never does.
        soon([&] { return typed() == whole; }, 8000);
        arrived = typed();
        return changedAt() - first.startedAt;
    }

    static QLineEdit *searchField()
    {
        auto *find = frmFindDialog::current() ? frmFindDialog::current()->findChild<QComboBox *>(QStringLiteral("cboFind")) : nullptr;
        return find ? find->lineEdit() : nullptr;
    }
    // The main window active on the desktop, its list focused.
    void atTheList()
    {
        ASSERT_TRUE(desktop::activate(w->winId()));
        ASSERT_TRUE(soon([this] { return QApplication::activeWindow() == w.get(); }, 10000));
        w->MailList2->setFocus();
    }
    // The user opens the window of `field` from the main window.
    void open(Field field)
    {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        desktop::Typist keys;
        ASSERT_TRUE(keys.start({field == Field::Editor ? QStringLiteral("F4") : QStringLiteral("ctrl+41")}, kPaceMs));
        ASSERT_TRUE(keys.finish());
        if (field == Field::Editor) {
            ASSERT_TRUE(soon([this] { return editor.isVisible() && QApplication::focusWidget() == editor.rtfMessage; }, 20000))
                << "the editor did not open";
        } else {
            ASSERT_TRUE(soon(
                [] {
                    return searchField()
                           && (QApplication::focusWidget() == searchField() || QApplication::focusWidget() == searchField()->parent());
                },
                20000))
                << "the search window did not open; active: "
                << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none")
                << ", focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        }
    }
    void close(Field field)
    {
        if (field == Field::Editor) {
            editor.settxtChangeFlag(false);
            editor.close();
        } else if (frmFindDialog::current()) {
            frmFindDialog::current()->close();
        }
        soon([this] { return !editor.isVisible() && !frmFindDialog::current(); }, 5000);
    }

    // Every text into the bare program and into each field of the program.
    void typeEverywhere(QList<Field> fields = {Field::Bare, Field::Editor, Field::Search})
    {
        runProgram([this, fields] {
            desktop::BareField bare;
            ASSERT_TRUE(bare.ready()) << "the bare program did not start";
            ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
            ASSERT_NO_FATAL_FAILURE(clickRow(1));
            QHash<const Text *, qint64> bareMs;
            for (const Field field : fields) {
                const char *where = field == Field::Bare ? "the bare program" : field == Field::Editor ? "the editor" : "the search field";
                SCOPED_TRACE(where);
                if (field != Field::Bare)
                    ASSERT_NO_FATAL_FAILURE(open(field));
                else
                    ASSERT_TRUE(desktop::activate(bare.window()));
                std::unique_ptr<desktop::Arrival> arrival;
                if (field == Field::Editor)
                    arrival = std::make_unique<desktop::Arrival>(editor.rtfMessage);
                else if (field == Field::Search)
                    arrival = std::make_unique<desktop::Arrival>(searchField());
                for (const Text &t : kTexts) {
                    SCOPED_TRACE(t.what);
                    // Each text alone in its field.
                    if (field == Field::Editor)
                        editor.rtfMessage->clear();
                    else if (field == Field::Search)
                        searchField()->clear();
                    QString arrived;
                    const QString whole = QString::fromUtf8(t.text) + QString::fromUtf8(t.afterSwitch ? t.afterSwitch : "");
                    if (field == Field::Bare) {
                        // Typed as a user would, the bare program gets it all; the
                        // input method itself drops a dead key now and then on a
                        // loaded machine, so the bare program has three tries.
                        for (int bareTry = 0; bareTry < 3 && arrived != whole; ++bareTry) {
                            bare.clear();
                            bareMs[&t] = typeText(t, [&bare] { return bare.text(); }, [&bare] { return bare.at; }, arrived);
                        }
                        ASSERT_EQ(arrived.toStdString(), whole.toStdString()) << "the bare program under this input method";
                        continue;
                    }
                    const qint64 ms = typeText(t, [&arrival] { return arrival->text(); }, [&arrival] { return arrival->at; }, arrived);
                    EXPECT_EQ(arrived.toStdString(), whole.toStdString());
                    // As soon as in the bare program, give or take a loaded machine's pauses.
                    EXPECT_LE(ms, bareMs[&t] * 3 / 2 + 1500) << "the bare program took " << bareMs[&t] << " ms";
                }
                arrival.reset();
                close(field);
            }
        });
    }

    // The user presses F4 and types at once: the keys typed while the reply comes
    // up reach the list, which takes no input method; the reply's input method
    // gets them all the same and in their order, so dead keys and Compose make
    // their letters.
    void typedAsTheReplyOpens()
    {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(1));
        ASSERT_NO_FATAL_FAILURE(atTheList());
        ASSERT_TRUE(desktop::switchLayout(false));
        const QString text = QString::fromUtf8(kTexts[0].text) + QLatin1Char(' ') + QString::fromUtf8(kTexts[1].text);
        desktop::Typist keys;
        // As fast as the bursts elsewhere: several keys reach the list before the reply is up.
        ASSERT_TRUE(keys.start(QStringList{QStringLiteral("F4")} << desktop::keysOf(text), 8));
        ASSERT_TRUE(keys.finish());
        EXPECT_TRUE(soon([&] { return editor.isVisible() && editor.rtfMessage->toPlainText().contains(text); }, 8000))
            << editor.rtfMessage->toPlainText().toStdString();
        editor.settxtChangeFlag(false);
        editor.close();
    }
};

} // namespace

TEST_F(InputMethods, ComposeContextTypesAsABareProgram)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("compose"))
        return;
    typeEverywhere();
}

TEST_F(InputMethods, IbusTypesAsABareProgram)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("ibus"))
        return;
    typeEverywhere();
}

TEST_F(InputMethods, Fcitx5TypesAsABareProgram)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("fcitx5"))
        return;
    typeEverywhere();
}

TEST_F(InputMethods, ComposeKeysTypedAsTheReplyOpensReachIt)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("compose"))
        return;
    runProgram([this] { typedAsTheReplyOpens(); });
}

TEST_F(InputMethods, IbusKeysTypedAsTheReplyOpensReachIt)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("ibus"))
        return;
    runProgram([this] { typedAsTheReplyOpens(); });
}
