// The decode window over a small *.MSG area written by the program's writer.
#include "DemoPoint.h"
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "QtPrint.h"
#include "ReaderLog.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "frmDecodeUUE.h"
#include "modUUCode.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The bytes are a PNG picture, 9 by 6 and plain blue. The odd size is what the save test looks for
// when it loads the picture again.
QByteArray gifBytes()
{
    QImage img(9, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// An area with a picture in one message, a file in three messages (the
// second part missing when asked) and ordinary mail.
QString writeArea(const QString &name, bool missingPart)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/decode/") + name;
    // Starts from an empty folder: messages left from an earlier run would shift the message
    // numbers that the expected rows are built on.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // A message text has CR line ends, while EncodeSection gives CR LF.
    const QString pic = modUUCode::EncodeSection(QStringLiteral("Photo.PNG"), gifBytes()).replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    QByteArray data(500, '\0');
    // A pattern that is easy to check at any place: byte 3 is 21, and byte 37 is 259, which wraps
    // to 3.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    const QStringList lines = modUUCode::EncodeSection(QStringLiteral("data.bin"), data).split(QStringLiteral("\r\n"));
    QStringList parts;
    for (int k = 0; k < 3; ++k)
        parts << QStringLiteral("section %1 of 3 of file data.bin\r").arg(k + 1) + lines.mid(k * 5, 5).join(QLatin1Char('\r'))
                     + QStringLiteral("\r--- test\r");
    // The order fixes the message numbers: the picture is 2, and data.bin has part 3 in message 3
    // and part 1 in message 4. The second part comes last, as message 5, so leaving it out does
    // not renumber the others: "4,5,3" becomes "4,x,3".
    QList<std::pair<QString, QString>> msgs = {{"Привет", "Как дела?\r"}, {"Картинка", "Вот:\r\r" + pic + "\r\rПока!\r"},
                                               {"data 3/3", parts[2]}, {"data 1/3", parts[0]}};
    if (!missingPart)
        msgs << std::pair<QString, QString>{"data 2/3", parts[1]};
    // Collects the boxes shown while the messages are written; the check after the loop expects
    // none.
    ui::ScriptedUi boxes;
    for (const auto &m : msgs) {
        std::unique_ptr<MessageBase> b = MessageBase::create(BaseTypeCode::Msg);
        b->setDBName(dir);
        b->setFrom(QStringLiteral("Дмитрий"));
        b->setFromAddr(QStringLiteral("2:5030/44"));
        b->setrTo(QStringLiteral("Иван"));
        b->setrToAddr(QStringLiteral("2:5020/1234.56"));
        b->setSubj(m.first);
        b->setMessage(m.second);
        EXPECT_EQ(b->WriteMessage(), 0);
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
    return dir;
}

// Opens the area with a base object of its own. The folder has to be set before OpenDB, which has
// nothing else to tell it where the area is.
std::unique_ptr<MessageBase> opened(const QString &dir)
{
    std::unique_ptr<MessageBase> b = MessageBase::create(BaseTypeCode::Msg);
    b->setDBName(dir);
    b->OpenDB();
    return b;
}

// Flattens the window's rows to "name|sections|share", the sections being message numbers in
// section order with x for a missing one.
QStringList rowsOf(const AttachmentListModel &m)
{
    QStringList out;
    for (const modUUCode::AttachmentRow &r : m.rows())
        out << r.displayName + QLatin1Char('|') + r.SectionsText + QLatin1Char('|') + r.percentText;
    return out;
}

// Looks a widget up by its object name. The result is null when the name or the type does not
// match, and most callers use it unchecked, so renaming a widget in the window means changing it
// here as well.
template <class T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }

} // namespace

// Walks through the window as a user would: scan, scan again, tick, save, then cancel a save. The
// slots are called directly, so each step has finished by the time its result is checked.
TEST(DecodeWindow, ScanTickAndSave)
{
    // The Russian locale writes the share with a comma, which the expected "66,67%" depends on.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The picture has no section line and is listed under its subject; data.bin is listed under
    // the name from its section lines.
    const struct { const char *what; bool missing; QStringList rows; } cases[] = {
        {"all parts", false, {"Картинка|2|100%", "data.bin|4,5,3|100%"}},
        {"a missing part", true, {"Картинка|2|100%", "data.bin|4,x,3|66,67%"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = writeArea(c.missing ? QStringLiteral("missing") : QStringLiteral("whole"), c.missing);
        std::unique_ptr<MessageBase> area = opened(dir);
        frmDecodeUUE w;
        w.setbase(*area);
        area.reset(); // the window keeps its own object
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Выберете файл для Декодирования"));
        // There is nothing to save before the first scan, so the button starts out disabled.
        EXPECT_FALSE(child<QPushButton>(&w, "cmdDecode")->isEnabled());
        w.show();
        w.cmdScan_Click();
        EXPECT_EQ(rowsOf(w.files()), c.rows);
        EXPECT_EQ(child<QLabel>(&w, "stbProgressPanel2")->text(), QStringLiteral("Выполнено"));
        // Checked after the scan has returned: all three buttons must be usable then, whatever
        // state they had while it ran.
        for (const char *b : {"cmdScan", "cmdDecode", "cmdCancel"})
            EXPECT_TRUE(child<QPushButton>(&w, b)->isEnabled()) << b;
        // A second scan lists every file once.
        w.cmdScan_Click();
        EXPECT_EQ(rowsOf(w.files()), c.rows);
        // Ticks: only complete files.
        w.lstFoundedFiles_ItemClick(0);
        w.lstFoundedFiles_ItemClick(1);
        EXPECT_TRUE(w.files().rows()[0].ticked);
        // The click on an incomplete file is ignored, not refused with a box, so its tick simply
        // stays off.
        EXPECT_EQ(w.files().rows()[1].ticked, !c.missing);
        const QString grabbed = testsupport::scratchDir() + QStringLiteral("/vlr-decode-") + (c.missing ? "missing" : "whole") + ".png";
        EXPECT_TRUE(w.grab().save(grabbed));

        // Save into the folder the user picks.
        const QString out = testsupport::scratchDir() + QStringLiteral("/saved-") + (c.missing ? "m" : "w");
        QDir().mkpath(out);
        ui::ScriptedUi boxes;
        // Answers the folder dialog with this path in place of the user.
        boxes.textAnswers.push_back(out);
        w.cmdDecode_Click();
        ASSERT_FALSE(boxes.shown.isEmpty());
        EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("folder"));
        QImage pic;
        // The picture is listed by its subject but saved under the name in its begin line,
        // Photo.PNG, in lower case.
        EXPECT_TRUE(pic.load(out + QStringLiteral("/photo.png")));
        EXPECT_EQ(pic.size(), QSize(9, 6));
        // An incomplete file could not be ticked, so it must leave nothing on disk, not even the
        // parts that were found.
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral("/data.bin")), !c.missing);
        if (!c.missing) {
            const QByteArray saved = testsupport::readFile(out + QStringLiteral("/data.bin"));
            ASSERT_EQ(saved.size(), 500);
            // Byte 3 was written as 3 * 7 = 21.
            EXPECT_EQ(quint8(saved[3]), quint8(21));
        }
        // A cancelled folder dialog saves nothing.
        boxes.clear();
        // An empty answer stands for Cancel in the folder dialog.
        boxes.textAnswers.push_back(QString());
        w.cmdDecode_Click();
        // The one box is the folder dialog itself, so no report of a save may follow it.
        EXPECT_EQ(boxes.shown.size(), 1);
    }
    QLocale::setDefault(QLocale::system());
}

// A file of 1,000 sections is listed with its share; one of more sections than
// the list holds is listed as skipped, saying why, and cannot be ticked.
TEST(DecodeWindow, ListsFilesOfManySections)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString dir = testsupport::scratchDir() + QStringLiteral("/decode/sections");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    {
        // The scripted boxes live in this block alone and are gone before the window opens.
        ui::ScriptedUi boxes;
        QStringList texts;
        // Four sections of a thousand, including the last one, so the long list is seen to be
        // filled at its end as well as at its start.
        for (int k : {1, 2, 3, 1000})
            texts << QStringLiteral("section %1 of 1000 of file many.bin\r").arg(k)
                         + (k == 1 ? QStringLiteral("begin 644 many.bin\r") : QString()) + QLatin1Char('M')
                         + modUUCode::UUEncodeBlock(QByteArray(45, char(k))) + QStringLiteral("\r--- test\r");
        // The count is over the limit, so the file is to be listed as skipped even though its
        // first section is there.
        texts << QStringLiteral("section 1 of 5000000 of file huge.bin\rbegin 644 huge.bin\r--- test\r");
        for (const QString &text : texts) {
            std::unique_ptr<MessageBase> b = MessageBase::create(BaseTypeCode::Msg);
            b->setDBName(dir);
            b->setFrom(QStringLiteral("Дмитрий"));
            b->setFromAddr(QStringLiteral("2:5030/44"));
            b->setrTo(QStringLiteral("Иван"));
            b->setrToAddr(QStringLiteral("2:5020/1234.56"));
            // The subject is the text's first line, up to the first CR.
            b->setSubj(text.section(QLatin1Char('\r'), 0, 0));
            b->setMessage(text);
            ASSERT_EQ(b->WriteMessage(), 0);
        }
        ASSERT_TRUE(boxes.boxes().isEmpty());
    }
    std::unique_ptr<MessageBase> area = opened(dir);
    frmDecodeUUE w;
    w.setbase(*area);
    w.show();
    w.cmdScan_Click();
    // The expected list starts out as all x. Sections 1, 2, 3 and 1000 sit at indexes 0, 1, 2 and
    // 999 and are held by messages 1 to 4.
    QStringList many(1000, QStringLiteral("x"));
    many[0] = QStringLiteral("1");
    many[1] = QStringLiteral("2");
    many[2] = QStringLiteral("3");
    many[999] = QStringLiteral("4");
    // 4 of 1000 is 0.4%, written with a comma in this locale. The skipped file has an empty
    // section list and its reason in place of the share.
    EXPECT_EQ(rowsOf(w.files()), (QStringList{QStringLiteral("many.bin|") + many.join(QLatin1Char(',')) + QStringLiteral("|0,4%"),
                                              QStringLiteral("huge.bin (пропущен)||> 1000000 секций")}));
    EXPECT_EQ(child<QLabel>(&w, "stbProgressPanel2")->text(), QStringLiteral("Выполнено"));
    // Which file and why, for the screen reader as for the eye.
    EXPECT_EQ(w.files().index(1, 1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("huge.bin (пропущен)"));
    EXPECT_EQ(w.files().index(1, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("> 1000000 секций"));
    // Neither row can be ticked, each for its own reason: the first lacks 996 sections and the
    // second was skipped.
    for (int row : {0, 1}) {
        w.lstFoundedFiles_ItemClick(row);
        EXPECT_FALSE(w.files().rows()[row].ticked) << row;
    }
    EXPECT_TRUE(w.grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-decode-sections.png")));
    QLocale::setDefault(QLocale::system());
}

// By keyboard alone: Alt+S scans, Tab reaches the list, a row is ticked by
// Space, by Enter or by a screen reader's toggle action, Alt+D saves.
TEST(DecodeWindow, TickedAndSavedWithoutAPointer)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The area with the missing part gives one row that can be ticked and one that cannot.
    const QString dir = writeArea(QStringLiteral("keys"), true);
    std::unique_ptr<MessageBase> area = opened(dir);
    enum How { Space, Enter, Toggle };
    const struct { const char *what; How how; } cases[] = {
        {"Space", Space}, {"Enter", Enter}, {"the accessible toggle action", Toggle}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each way of ticking, so every case starts without rows or ticks; the
        // opened area is shared by all of them.
        frmDecodeUUE w;
        w.setbase(*area);
        w.show();
        w.activateWindow();
        // Key presses below go to the focus widget, and there is none until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        auto *list = child<QTreeView>(&w, "lstFoundedFiles");
        // Sends the key to whichever widget has the focus, as the keyboard would, so a focus in
        // the wrong place makes the test fail. A failed assertion leaves just this lambda, not the
        // test.
        const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QWidget *to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            QTest::keyClick(to, Qt::Key(k), m);
        };
        // A mnemonic presses its button a moment later, as a click does.
        const auto pressed = [](const std::function<bool()> &done) {
            // Waits in steps of 20 ms, up to about two seconds, letting events run in between, and
            // stops as soon as the condition holds.
            for (int i = 0; i < 100 && !done(); ++i)
                QTest::qWait(20);
            return done();
        };
        child<QPushButton>(&w, "cmdScan")->setFocus();
        key(Qt::Key_S, Qt::AltModifier);
        // Both conditions are needed: rows are added while the scan is still running, so the row
        // count alone does not say that it has ended.
        ASSERT_TRUE(pressed([&] { return w.files().rowCount() == 2 && !w.scanning(); }));
        ASSERT_EQ(rowsOf(w.files()), (QStringList{"Картинка|2|100%", "data.bin|4,x,3|66,67%"}));
        // A bounded number of Tabs, so that a list which cannot be reached fails the check below
        // instead of looping for good.
        for (int i = 0; i < 5 && QApplication::focusWidget() != list; ++i)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list);
        // The first row is already current when the focus arrives, so Space has a row to work on
        // without an arrow key first.
        ASSERT_EQ(list->currentIndex().row(), 0);

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
        ASSERT_TRUE(table && table->tableInterface());
        // Ticks a row in the way under test. The toggle action is sent to the name cell in column
        // 1, not to the tick box in column 0, so the action has to work from there too. The key
        // cases first move the current row with the arrows, in either direction.
        const auto tick = [&](int row) {
            if (c.how == Toggle) {
                QAccessibleInterface *cell = table->tableInterface()->cellAt(row, 1);
                ASSERT_TRUE(cell && cell->actionInterface());
                cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
                return;
            }
            while (list->currentIndex().row() < row)
                key(Qt::Key_Down);
            while (list->currentIndex().row() > row)
                key(Qt::Key_Up);
            key(c.how == Space ? Qt::Key_Space : Qt::Key_Return);
        };
        // Reads the ticks from the model, so the check does not depend on how the list draws them.
        const auto ticks = [&] { return QList<bool>{w.files().rows()[0].ticked, w.files().rows()[1].ticked}; };
        tick(0);
        EXPECT_EQ(ticks(), (QList<bool>{true, false}));
        // The screen reader hears the tick box's state.
        QAccessibleInterface *box = table->tableInterface()->cellAt(0, 0);
        EXPECT_TRUE(box->state().checkable);
        EXPECT_TRUE(box->state().checked);
        // A file with a missing part cannot be ticked; the next tick undoes, the one after redoes.
        tick(1);
        // Row 1 lacks a part, so the attempt changes neither its own tick nor that of row 0.
        EXPECT_EQ(ticks(), (QList<bool>{true, false}));
        if (c.how == Space)
            EXPECT_TRUE(w.grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-decode-focus.png")));
        // Ticking is a toggle: this second tick on row 0 clears it and the one after sets it
        // again, which leaves the picture ticked for the save.
        tick(0);
        EXPECT_EQ(ticks(), (QList<bool>{false, false}));
        EXPECT_FALSE(table->tableInterface()->cellAt(0, 0)->state().checked);
        tick(0);
        EXPECT_EQ(ticks(), (QList<bool>{true, false}));
        EXPECT_TRUE(w.isVisible()); // Enter on the list did not close the window

        const QString out = testsupport::scratchDir() + QStringLiteral("/keys-") + QString::number(int(c.how));
        // Emptied first, because the check below compares the folder's full file list.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(out);
        key(Qt::Key_D, Qt::AltModifier);
        ASSERT_TRUE(pressed([&] { return !boxes.shown.isEmpty(); }));
        EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("folder"));
        // Just the picture is there: data.bin could not be ticked and so was not saved.
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("photo.png")});
        if (c.how == Space)
            EXPECT_TRUE(w.grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-decode-keys.png")));
    }
    QLocale::setDefault(QLocale::system());
}

// The tick column reads as the other tick lists do: each complete file's tick
// box is a check box named by its file, with its state; Space on a row and a
// screen reader's toggle of the box tick it, and the reader hears the change.
TEST(DecodeWindow, TickBoxesReadAsCheckBoxes)
{
    // Without a session in which a reader can listen, the test ends here and checks nothing.
    if (!testsupport::ReaderLog::inSession())
        return;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString dir = writeArea(QStringLiteral("ticks"), true);
    std::unique_ptr<MessageBase> area = opened(dir);
    testsupport::ReaderLog reader;
    frmDecodeUUE w;
    w.setbase(*area);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.cmdScan_Click();
    auto *list = child<QTreeView>(&w, "lstFoundedFiles");
    ASSERT_EQ(w.files().rowCount(), 2);
    list->setFocus();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(table && table->tableInterface());
    // (row, role, name, checkable, checked) of the tick cells.
    const auto boxes = [&] {
        QStringList out;
        for (int r = 0; r < 2; ++r) {
            QAccessibleInterface *cell = table->tableInterface()->cellAt(r, 0);
            out << QStringLiteral("%1 %2 %3%4%5")
                       .arg(r)
                       .arg(cell->role() == QAccessible::CheckBox ? "check box" : "other")
                       .arg(cell->text(QAccessible::Name))
                       .arg(cell->state().checkable ? " checkable" : "")
                       .arg(cell->state().checked ? " checked" : "");
        }
        return out;
    };
    // The file with a missing part cannot be ticked: an ordinary cell.
    EXPECT_EQ(boxes(), (QStringList{"0 check box Картинка checkable", "1 other data.bin"}));
    // Throws away what was announced during the scan and the change of focus, so the next take
    // holds only what Space caused.
    reader.take();
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(w.files().rows()[0].ticked);
    EXPECT_EQ(boxes(), (QStringList{"0 check box Картинка checkable checked", "1 other data.bin"}));
    // Exactly one announcement: a change heard twice, or a second one for the row, would fail
    // here.
    EXPECT_EQ(reader.take(), QStringList{"Картинка checked (check box)"});
    // The reader's toggle of the box itself clears it and the row's choice.
    table->tableInterface()->cellAt(0, 0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(w.files().rows()[0].ticked);
    EXPECT_FALSE(list->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_EQ(boxes(), (QStringList{"0 check box Картинка checkable", "1 other data.bin"}));
    EXPECT_EQ(reader.take(), QStringList{"Картинка unchecked (check box)"});
    table->tableInterface()->cellAt(0, 0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(w.files().rows()[0].ticked);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(0, QModelIndex()));
    QLocale::setDefault(QLocale::system());
}

TEST(DecodeWindow, ClosingDuringAScanStopsIt)
{
    // Enough messages for the scan to yield.
    const QString dir = testsupport::scratchDir() + QStringLiteral("/decode/many");
    QDir().mkpath(dir);
    {
        ui::ScriptedUi boxes;
        for (int i = 0; i < 30; ++i) {
            std::unique_ptr<MessageBase> b = MessageBase::create(BaseTypeCode::Msg);
            b->setDBName(dir);
            b->setFrom(QStringLiteral("A"));
            b->setFromAddr(QStringLiteral("2:5030/44"));
            b->setrTo(QStringLiteral("B"));
            b->setrToAddr(QStringLiteral("2:5020/1"));
            b->setSubj(QStringLiteral("s"));
            b->setMessage(QStringLiteral("text\r"));
            ASSERT_EQ(b->WriteMessage(), 0);
        }
    }
    std::unique_ptr<MessageBase> area = opened(dir);
    frmDecodeUUE w;
    w.setbase(*area);
    w.show();
    bool closedDuringScan = false;
    // A queued call waits until events are processed. Nothing here does that before cmdScan_Click,
    // so the call runs when the scan yields and closes the window from inside it.
    QMetaObject::invokeMethod(&w, [&] {
        closedDuringScan = w.scanning();
        w.reject();
    }, Qt::QueuedConnection);
    w.cmdScan_Click();
    // Shows that the close came in the middle of the scan; without this check the rest would also
    // pass for a window closed after it.
    EXPECT_TRUE(closedDuringScan);
    // cmdScan_Click has returned by now, so the scan must have wound itself up and cleared its
    // flag although the window was closed under it.
    EXPECT_FALSE(w.scanning());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST(DecodeWindow, DemoPictureDecodes)
{
    DemoPoint::Area netmail;
    // The macro is a string literal holding the source folder, joined to the path at compile time.
    ASSERT_TRUE(DemoPoint::parseArea(QStringLiteral(VLR_DEMO_SOURCE "/messages/netmail.txt"), netmail));
    int pictures = 0;
    for (const DemoPoint::Message &m : netmail.messages) {
        QString name;
        // Messages without UU data are passed over; for the others the name is kept for the
        // failure text.
        if (!modUUCode::CheckDataUUE(m.body, &name))
            continue;
        ++pictures;
        QString crlf = m.body;
        // The body has CR line ends, and the decoder is given CR LF.
        crlf.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
        EXPECT_FALSE(modUUCode::DecodePicture(crlf).isNull()) << qPrintable(name);
    }
    // Without this an area that had lost its pictures would pass, as the loop would have checked
    // nothing.
    EXPECT_GE(pictures, 1);
}
