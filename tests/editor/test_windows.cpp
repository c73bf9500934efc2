// The origin picker and the area-selection dialog, driven through their controls.
#include "AccessibleNames.h"
#include "CodePage.h"
#include "EditorFakes.h"
#include "OriginFile.h"
#include "ReaderLog.h"
#include "TestSupport.h"
#include "frmDisplayOrigins.h"
#include "frmEchoSelect.h"
#include "modMain.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>

namespace {

// Stands for the editor or the main window: receives the picker's and the dialog's results.
class ParentForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Origin READ lastOrigin WRITE setOrigin)
    Q_PROPERTY(QStringList SelectedEchos READ selectedEchos WRITE setSelectedEchos)
public:
    // Before the first handover size() - 1 is -1, and QStringList::value answers an out-of-range
    // index with an empty string instead of asserting.
    QString lastOrigin() const { return origins.value(origins.size() - 1); }
    QStringList selectedEchos() const { return selected; }
    // Appends rather than overwrites, so a test that compares the whole list also notices a second
    // handover, or none.
    void setOrigin(const QString &o) { origins << o; }
    // handedBack records the call itself, whatever the list holds, so a test can tell "nothing
    // chosen" from "not told at all".
    void setSelectedEchos(const QStringList &e) { selected = e; handedBack = true; }
    QStringList origins, selected;
    bool handedBack = false;
};

// The echo-area reader's members that the dialog calls.
class FakeEchoReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString EchosCount READ EchosCount)
public:
    QStringList names;
    QString EchosCount() const { return QString::number(names.size()); }
    // Area numbers start at 1: with four names, 1 gives names[0] and 4 gives names[3], while 0 and
    // 5 give a null string.
    Q_INVOKABLE QString GetEchoNameByNum(qint32 n) const { return n >= 1 && n <= names.size() ? names.at(n - 1) : QString(); }
};

class WindowTest : public EditorTest {
protected:
    void TearDown() override
    {
        // The reader is a global shared by the whole program, so the fake is dropped here before
        // it can leak into the next test.
        modCommon::EchoReader.reset();
        EditorTest::TearDown();
    }
};

TEST_F(WindowTest, OriginPickerListsTheFileAndHandsTheChoiceOver)
{
    // The empty line between the two origins must not become a row, hence the count of 2 below.
    // The Cyrillic line shows that the picker decodes CP866.
    ASSERT_TRUE(writeFile(QStringLiteral("origin.txt"),
                          CodePage::toCp866(QStringLiteral("Привет из Москвы\r\n\r\nSecond origin\r\n"))));
    ParentForm parent;
    frmDisplayOrigins picker(nullptr, dir);
    picker.setParentForm(&parent);
    picker.show();
    ASSERT_EQ(picker.lstOrigins->count(), 2);
    EXPECT_EQ(picker.lstOrigins->item(0)->text(), QStringLiteral("Привет из Москвы"));
    EXPECT_EQ(picker.lstOrigins->item(1)->text(), QStringLiteral("Second origin"));
    // The picture is for looking at; no check depends on it being saved.
    picker.grab().save(testsupport::scratchDir() + QStringLiteral("/edcore_frmDisplayOrigins.png"));

    // Emitting the signal stands in for a mouse click. The picker has handled it by the time emit
    // returns, so the next lines can check the result at once.
    emit picker.lstOrigins->itemClicked(picker.lstOrigins->item(1));
    EXPECT_EQ(parent.origins, QStringList{QStringLiteral("Second origin")});
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_F(WindowTest, OriginPickerWithoutFile)
{
    ParentForm parent;
    frmDisplayOrigins picker(nullptr, dir);
    picker.setParentForm(&parent);
    picker.show();
    ASSERT_EQ(picker.lstOrigins->count(), 1);
    // With no origin.txt in the folder the picker shows this text as a row, and choosing it hands
    // the text over like any other origin.
    EXPECT_EQ(picker.lstOrigins->item(0)->text(), QStringLiteral("No Origin!"));
    emit picker.lstOrigins->itemClicked(picker.lstOrigins->item(0));
    EXPECT_EQ(parent.origins, QStringList{QStringLiteral("No Origin!")});
}

TEST_F(WindowTest, OriginPickerEscapeChoosesNothing)
{
    ASSERT_TRUE(writeFile(QStringLiteral("origin.txt"), "One\r\n"));
    ParentForm parent;
    frmDisplayOrigins picker(nullptr, dir);
    picker.setParentForm(&parent);
    picker.show();
    QTest::keyClick(picker.lstOrigins, Qt::Key_Escape);
    EXPECT_FALSE(picker.isVisible());
    // An empty list means the setter was not called; a call with an empty string would have left
    // one element.
    EXPECT_TRUE(parent.origins.isEmpty());
}

TEST_F(WindowTest, OriginPickerOffersTheShippedList)
{
    // The program folder as built: Origin.txt beside the program, CP866, CR LF between lines.
    const QString programDir = testsupport::binDir();
    const QByteArray raw = testsupport::readFile(programDir + QStringLiteral("/Origin.txt"));
    ASSERT_FALSE(raw.isEmpty());
    // Every LF must belong to a CR LF pair, otherwise the split below would leave a bare LF inside
    // a line.
    EXPECT_EQ(raw.count('\n'), raw.count("\r\n"));
    EXPECT_GT(raw.count("\r\n"), 1);
    EXPECT_FALSE(raw.endsWith("\r\n")); // no empty last origin to draw
    // The split keeps empty parts, while the picker skips empty lines, so a blank line in the
    // shipped file would make the two counts differ.
    const QStringList lines = CodePage::fromCp866(raw).split(QStringLiteral("\r\n"));

    ParentForm parent;
    frmDisplayOrigins picker(nullptr, programDir);
    picker.setParentForm(&parent);
    picker.show();
    // An assertion rather than an expectation, because the loop dereferences item(i), which is
    // null past the last row.
    ASSERT_EQ(picker.lstOrigins->count(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const QString origin = picker.lstOrigins->item(i)->text();
        EXPECT_EQ(origin, lines.at(i));
        EXPECT_FALSE(origin.trimmed().isEmpty());
        // Fits an origin line with a point address uncut.
        EXPECT_TRUE(Origins::OriginLine(origin, QStringLiteral("2:5020/1234.56")).contains(origin));
    }
    // The expected lines come from CodePage themselves, so comparing with them need not reveal a
    // wrong decoding; a literal Cyrillic word does.
    EXPECT_TRUE(lines.join(QString()).contains(QStringLiteral("почта")));
    emit picker.lstOrigins->itemClicked(picker.lstOrigins->item(0));
    EXPECT_EQ(parent.origins, QStringList{lines.at(0)});
}

class EchoSelectTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        auto reader = std::make_shared<FakeEchoReader>();
        reader->names = {"NET.TALK", "RU.FIDO", "SU.GENERAL", "SU.TEST"};
        // The reader has to be in place before a test constructs its dialog.
        modCommon::EchoReader = reader;
        // The message text sits in a child of the parent form under this object name, and the
        // pre-tick tests change it there. The parent owns the widget, so nothing deletes it
        // separately.
        message = new QTextEdit(&parent);
        message->setObjectName(QStringLiteral("rtfMessage"));
    }
    // Shows the dialog, runs `act` while it is open, returns when it closed.
    void run(frmEchoSelect &dlg, const std::function<void(frmEchoSelect &)> &act)
    {
        // exec() blocks, so the action is queued first and runs once the dialog's event loop
        // turns. It must close the dialog, or exec() does not return; capturing by reference is
        // sound because run() outlasts the action.
        QTimer::singleShot(0, &dlg, [&] { act(dlg); });
        dlg.exec();
    }
    // Rows count from 0 here, unlike the reader's area numbers: row 1 is RU.FIDO.
    void tick(frmEchoSelect &dlg, int row) { dlg.model()->setData(dlg.model()->index(row), Qt::Checked, Qt::CheckStateRole); }
    ParentForm parent;
    QTextEdit *message = nullptr;
};

TEST_F(EchoSelectTest, ResultOfEachWayOut)
{
    // Ticking rows 3, 0, 2 must come back as rows 0, 2, 3. Leaving without a choice gives a list
    // of one empty string, not an empty list, and the three cancelling ways tick row 1 first to
    // show that the tick is discarded.
    const struct {
        const char *what;
        QList<int> ticks;
        int way; // 0 OK, 1 Cancel, 2 Esc, 3 close box
        QStringList expected;
    } cases[] = {
        {"OK with three ticked: list order", {3, 0, 2}, 0, {"NET.TALK", "SU.GENERAL", "SU.TEST"}},
        {"OK with nothing ticked", {}, 0, {""}},
        {"Cancel", {1}, 1, {""}},
        {"Esc", {1}, 2, {""}},
        {"close box", {1}, 3, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The parent is shared by the cases and four of them expect the same value, so a leftover
        // result would hide a missing handover.
        parent.selected.clear();
        parent.handedBack = false;
        frmEchoSelect dlg;
        dlg.setParentForm(&parent);
        run(dlg, [&](frmEchoSelect &d) {
            for (int r : c.ticks)
                tick(d, r);
            switch (c.way) {
            case 0: d.cmdOk->click(); break;
            case 1: d.cmdCancel->click(); break;
            case 2: QTest::keyClick(d.lstEchos, Qt::Key_Escape); break;
            default: d.close(); break;
            }
        });
        // The parent is told on every one of these ways out, cancelling included.
        EXPECT_TRUE(parent.handedBack);
        EXPECT_EQ(parent.selected, c.expected);
    }
}

TEST_F(EchoSelectTest, ListsEveryAreaInTheReadersOrder)
{
    frmEchoSelect dlg;
    dlg.setParentForm(&parent);
    dlg.show();
    EXPECT_EQ(dlg.model()->names(), (QStringList{"NET.TALK", "RU.FIDO", "SU.GENERAL", "SU.TEST"}));
    EXPECT_EQ(dlg.lstEchos->model()->rowCount(), 4);
    tick(dlg, 1);
    dlg.grab().save(testsupport::scratchDir() + QStringLiteral("/edcore_frmEchoSelect.png"));
    dlg.cmdOk->click();
}

TEST_F(EchoSelectTest, PreTicksTheFirstAreaTheTextNames)
{
    // The search ignores case, matches inside longer words and ticks one area at most. In the
    // first case su.test comes first in the text, but RU.FIDO is row 1 and SU.TEST row 3, so
    // RU.FIDO wins. The main window's area is passed over without ending the search: with RU.FIDO
    // excluded, SU.TEST is taken.
    const struct {
        const char *what;
        bool selectEcho;
        QString selectedArea, text;
        QStringList expected;
    } cases[] = {
        {"first of two in list order", true, "NET.TALK", "to su.test and ru.fido", {"RU.FIDO"}},
        {"the main window's area is never pre-ticked", true, "RU.FIDO", "RU.FIDO and SU.TEST", {"SU.TEST"}},
        {"inside a longer word", true, "NET.TALK", "xxSU.GENERALyy", {"SU.GENERAL"}},
        {"only the main window's area", true, "SU.TEST", "SU.TEST", {""}},
        {"not asked", false, "NET.TALK", "RU.FIDO", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        message->setPlainText(c.text);
        frmEchoSelect dlg;
        dlg.setParentForm(&parent);
        dlg.setSelectEcho(c.selectEcho);
        const QString selected = c.selectedArea;
        // Set after setSelectEcho(), so the expected results hold only if the dialog asks for the
        // area later than that call. The lambda keeps its own copy of the name.
        dlg.selectedArea = [selected] { return selected; };
        run(dlg, [](frmEchoSelect &d) { d.cmdOk->click(); });
        EXPECT_EQ(parent.selected, c.expected);
    }
}

// Each row of the area list reads as a check box with its state: as
// pre-ticked, and as Space on the row the arrows reached turns it; the reader
// hears the row the arrows reach and each tick or clearing.
TEST_F(EchoSelectTest, RowsReadAsTickBoxes)
{
    // Without such a session the test ends here and passes with nothing checked.
    if (!testsupport::ReaderLog::inSession())
        return;
    message->setPlainText(QStringLiteral("to su.test"));
    testsupport::ReaderLog reader;
    frmEchoSelect dlg;
    dlg.setParentForm(&parent);
    dlg.setSelectEcho(true);
    dlg.selectedArea = [] { return QStringLiteral("NET.TALK"); };
    const auto rows = [&dlg] {
        QStringList out;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(dlg.lstEchos);
        // ASSERT macros need a function returning void, so this lambda uses EXPECT and the loop
        // condition guards against a null list itself.
        EXPECT_TRUE(list && list->childCount() == 4 && list->role() == QAccessible::List);
        for (int i = 0; list && i < list->childCount(); ++i) {
            QAccessibleInterface *row = list->child(i);
            EXPECT_EQ(row->role(), QAccessible::CheckBox);
            // The ways to reach a row must agree: child, index, parent and table cell all have to
            // lead to the same interface.
            EXPECT_EQ(list->indexOfChild(row), i);
            EXPECT_EQ(row->parent(), list);
            EXPECT_EQ(row, list->tableInterface()->cellAt(i, 0));
            out << row->text(QAccessible::Name) + (row->state().checkable ? QStringLiteral(" checkable") : QString())
                       + (row->state().checked ? QStringLiteral(" checked") : QString());
        }
        return out;
    };
    run(dlg, [&](frmEchoSelect &d) {
        QApplication::setActiveWindow(&d);
        // The keys below go to whichever widget has the focus, so the list must hold it first.
        d.lstEchos->setFocus();
        EXPECT_EQ(rows(), (QStringList{"NET.TALK checkable", "RU.FIDO checkable", "SU.GENERAL checkable",
                                       "SU.TEST checkable checked"}));
        // Starting on row 0 makes the first Down land on RU.FIDO.
        d.lstEchos->setCurrentIndex(d.model()->index(0));
        // Discards what was announced while the dialog opened, so that heard holds the key presses
        // alone.
        reader.take();
        // A reader reads each object as it is told of it, before the next key.
        QStringList heard;
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            heard << reader.take();
        };
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        EXPECT_EQ(rows(), (QStringList{"NET.TALK checkable", "RU.FIDO checkable checked", "SU.GENERAL checkable",
                                       "SU.TEST checkable checked"}));
        // Two steps lead from row 1 to row 3, the pre-ticked SU.TEST, where Space clears the tick.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        EXPECT_EQ(rows(), (QStringList{"NET.TALK checkable", "RU.FIDO checkable checked", "SU.GENERAL checkable",
                                       "SU.TEST checkable"}));
        // Five presses, five announcements in the same order: a move reports the row reached,
        // Space reports the new state.
        EXPECT_EQ(heard, (QStringList{"focus RU.FIDO (check box)", "RU.FIDO checked (check box)",
                                                  "focus SU.GENERAL (check box)", "focus SU.TEST (check box)",
                                                  "SU.TEST unchecked (check box)"}));
        EXPECT_EQ(testsupport::unreadReport(&d), "");
        d.cmdOk->click();
    });
    // The pre-tick that was cleared by hand is not handed over; the one set by hand is.
    EXPECT_EQ(parent.selected, QStringList{QStringLiteral("RU.FIDO")});
}

TEST_F(EchoSelectTest, NoReaderGivesAnEmptyList)
{
    // Removes the fake that SetUp installed. Asking for a pre-tick as well makes the dialog cope
    // with a search over no areas.
    modCommon::EchoReader.reset();
    frmEchoSelect dlg;
    dlg.setParentForm(&parent);
    dlg.setSelectEcho(true);
    run(dlg, [](frmEchoSelect &d) {
        EXPECT_EQ(d.model()->rowCount(), 0);
        d.cmdOk->click();
    });
    // OK on an empty list gives the same single empty string as OK with nothing ticked, and no
    // message box appears.
    EXPECT_EQ(parent.selected, QStringList{QString()});
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

} // namespace

#include "test_windows.moc"
