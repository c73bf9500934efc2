// The viewer pane offscreen: links without an address book, keys, layout.
#include "ComObject.h"
#include "MailViewerPane.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "VellButton.h"
#include "modMain.h"
#include "modTextWork.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Drives the pane's widgets and click handlers offscreen and checks what comes out: message boxes
// caught by ScriptedUi, contacts stored by the address book, key codes sent by a signal, sizes,
// fonts and the text given to a screen reader. Texts and the caret are set before a click, because
// the outcome depends on them. modCommon::AddressBook is shared by the whole process; the one test
// that fills it resets it at its end, since the warnings expected elsewhere appear only without a
// book.
TEST(MailViewerPane, LabelsWithoutAnAddressBook)
{
    // A label that holds only its caption gives no box, and neither does an addressee of "All",
    // whatever its case or trailing space. "Кому: " with nothing after it is not the same as a
    // bare "Кому": the first still warns, the second stays silent.
    const struct { const char *what; const char *from, *to; bool fromClick; int boxes; } cases[] = {
        {"no message shown yet: sender", "От кого", "Кому", true, 0},
        {"no message shown yet: addressee", "От кого", "Кому", false, 0},
        {"addressee All", "От кого: Ivan", "Кому: ALL ", false, 0},
        {"sender shown", "От кого: Ivan", "Кому: All", true, 1},
        {"addressee shown", "От кого: Ivan", "Кому: Petr", false, 1},
        {"empty addressee still asks the book", "От кого: Ivan", "Кому: ", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that boxes() holds only what this click raised.
        ui::ScriptedUi script;
        MailViewerPane pane;
        pane.flFrom()->setText(QString::fromUtf8(c.from));
        pane.hfTo()->setText(QString::fromUtf8(c.to));
        if (c.fromClick)
            pane.flFrom_Click();
        else
            pane.hfTo_Click();
        // Stops here on a wrong count, because first() below must not be called on an empty list.
        ASSERT_EQ(script.boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(script.boxes().first().prompt, QStringLiteral("Плугин Perslist.dll не зарегистрирован или не найден."));
            EXPECT_FALSE(script.boxes().first().systemModal());
        }
    }
}

// The sender, addressee and address links as they reach the built address
// book: the dialog for a new contact shows and stores only what the message
// gave, never the search's "undef" mark.
TEST(MailViewerPane, LinksReachTheBuiltAddressBook)
{
    ui::ScriptedUi script;
    // The class can be created by name only once its library is registered, so this comes before
    // CreateObject and ends the test if it fails.
    const auto reg = com::RegisterLibrary(testsupport::binDir() + QStringLiteral("/Plugins/Perslist.so"), std::chrono::seconds(10));
    ASSERT_EQ(reg.kind, com::RegisterOutcome::Registered) << qPrintable(reg.description);
    modCommon::AddressBook = com::CreateObject(QStringLiteral("Perslist.clsAddress"));
    ASSERT_TRUE(modCommon::AddressBook);
    // An empty book: no contact a test before stored.
    const QString bookFile = testsupport::scratchDir() + QStringLiteral("/viewer-addr.db");
    // Removed before DBName points the book at it; the count of records below starts from 0 and
    // relies on that.
    QFile::remove(bookFile);
    com::Set(modCommon::AddressBook, QStringLiteral("DBName"), bookFile);

    // The library's contact dialog runs its own modal loop: read and answer it from there.
    const auto answerDialog = [](QString *seen) {
        // The timer is armed before the click and fires inside the dialog's own loop, while the
        // click handler has not yet returned. That is also why a pointer to the caller's local
        // string is still good when the lambda runs.
        QTimer::singleShot(0, [seen] {
            QWidget *d = QApplication::activeModalWidget();
            ASSERT_TRUE(d && d->objectName() == QLatin1String("frmAdd"));
            // The three fields are read before any is filled in, so the result is what the dialog
            // first showed, as in "2:5020/12|Ivan|Petrov", and not what is typed here.
            auto *address = d->findChild<QLineEdit *>(QStringLiteral("txtAddress"));
            *seen = address->text() + QLatin1Char('|') + d->findChild<QLineEdit *>(QStringLiteral("txtName"))->text() +
                    QLatin1Char('|') + d->findChild<QLineEdit *>(QStringLiteral("txtLast"))->text();
            // Ok needs a name and an address.
            if (address->text().isEmpty())
                address->setText(QStringLiteral("2:5020/5"));
            // Needed by the click on an address in the text: it brings no name, so "2:5020/77||"
            // is seen and the contact is stored as "Someone".
            if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("txtName")); name->text().isEmpty())
                name->setText(QStringLiteral("Someone"));
            d->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
        });
    };
    // click is 0 for the sender, 1 for the addressee and 2 for the text. The addressee comes
    // without an address, so the dialog shows an empty one and the stored "2:5020/5" is what the
    // answer typed. The sender's "2:5020/12 (Moscow)" must arrive without the part in brackets.
    const struct { const char *what, *from, *fromAddr, *to; int click; const char *dialog, *stored; } cases[] = {
        {"addressee not in the book", "От кого: Ivan Petrov", "2:5020/12", "Кому: Petr Sidorov", 1, "|Petr|Sidorov", "2:5020/5"},
        {"sender not in the book", "От кого: Ivan Petrov", "2:5020/12 (Moscow)", "Кому: All", 0, "2:5020/12|Ivan|Petrov", "2:5020/12"},
        {"address in the text not in the book", "От кого: Ivan", "2:5020/1", "Кому: All", 2, "2:5020/77||", "2:5020/77"},
    };
    // Counts the contacts stored so far. It runs on across the cases, since they all write into
    // one book.
    qint32 records = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MailViewerPane pane;
        pane.flFrom()->setText(QString::fromUtf8(c.from));
        pane.flFromAddr()->setText(QString::fromUtf8(c.fromAddr));
        pane.hfTo()->setText(QString::fromUtf8(c.to));
        pane.MailViewer()->setPlainText(QStringLiteral("see 2:5020/77 now"));
        // The address begins at offset 4 of "see 2:5020/77 now", so offset 7 is inside it. The
        // caret is set in all cases but matters only to the click on the text.
        modTextWork::SetCaretOffset(pane.MailViewer(), 7);
        script.clear();
        script.msgBoxAnswers = {ui::vbYes};
        QString seen;
        // Must come before the click: once the modal dialog is open, nothing after the click runs
        // until it is answered.
        answerDialog(&seen);
        if (c.click == 0)
            pane.flFrom_Click();
        else if (c.click == 1)
            pane.hfTo_Click();
        else
            pane.MailViewer_Click();
        EXPECT_EQ(seen, QString::fromUtf8(c.dialog));
        // Each case must add exactly one contact. The raised count, 1, 2 and then 3, is also the
        // number of the record just added, which the next call fetches.
        ASSERT_EQ(com::Get(modCommon::AddressBook, QStringLiteral("RecordsCount")).toInt(), ++records);
        QVariantList number{records};
        // Selects the record first; the Address property read next then belongs to it.
        com::CallByRef(modCommon::AddressBook, QStringLiteral("GetRecordByNum"), number);
        EXPECT_EQ(com::Get(modCommon::AddressBook, QStringLiteral("Address")).toString(), QString::fromUtf8(c.stored));
    }

    // Found now: the address book opens on that contact, no dialog.
    MailViewerPane pane;
    // The same sender that the second case stored. No dialog answer is armed this time, because
    // none should open.
    pane.flFrom()->setText(QStringLiteral("От кого: Ivan Petrov"));
    pane.flFromAddr()->setText(QStringLiteral("2:5020/12"));
    pane.flFrom_Click();
    QWidget *book = nullptr;
    // The book's window belongs to the library and not to the pane, so it is looked for by object
    // name among all top-level windows, and only a visible one counts.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmAddress") && w->isVisible())
            book = w;
    ASSERT_TRUE(book);
    auto *list = book->findChild<QTreeWidget *>(QStringLiteral("ListContacts"));
    ASSERT_TRUE(list && list->currentItem());
    // Column 1 holds the address; the current row shows that the book opened on this contact and
    // not merely on its list.
    EXPECT_EQ(list->currentItem()->text(1), QStringLiteral("2:5020/12"));
    book->close();
    // Deferred deletes wait for an event loop, and none is running here. Sending them by hand
    // finishes off what close() left for later before the address book object is released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The count is unchanged, so looking up a known sender stored no second contact.
    EXPECT_EQ(com::Get(modCommon::AddressBook, QStringLiteral("RecordsCount")).toInt(), records);
    modCommon::AddressBook.reset();
}

TEST(MailViewerPane, TextClicks)
{
    // The carets fall inside the word in question: offset 7 is within "2:5020/1", offset 6 just
    // after the plus of "+AREA". The plus word asks its question when a line end follows, and the
    // expected prompt keeps the CR; with a space after it there is no box. The warning for an
    // address in the text is spelled "Плагин", the one for the name links "Плугин", so compare
    // each with its own string.
    const struct { const char *what; const char *text; int caret; QStringList prompts; } cases[] = {
        {"an address without the address book", "see 2:5020/1 now", 7,
         {"Плагин Perslist.dll не зарегистрирован или не найден."}},
        {"a plus word running into the next line", "send +AREA\r\nnext word", 6,
         {"Test!\r\nGenerate AreaFix request for +AREA\r"}},
        {"a plus word without a line end", "send +AREA here", 6, {}},
        {"a plain word", "just words", 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi script;
        MailViewerPane pane;
        pane.MailViewer()->setPlainText(QString::fromUtf8(c.text));
        modTextWork::SetCaretOffset(pane.MailViewer(), c.caret);
        pane.MailViewer_Click();
        // The whole list is compared, so an extra box fails a case as surely as a missing one; an
        // empty list means that no box may appear.
        QStringList prompts;
        for (const auto &b : script.boxes())
            prompts << b.prompt;
        EXPECT_EQ(prompts, c.prompts);
    }
}

// The sender's and addressee's names are links a keyboard reaches: Shift+Tab
// from the text reaches the addressee, then the sender, and Tab goes back;
// Enter or Space runs what a click runs (here, with no address book, its
// warning; nothing while no message or "All" is shown). Each reads as a link
// named by what it shows.
TEST(MailViewerPane, NameLinksByKeyboard)
{
    // backTabs chooses the link: one step back from the text is the addressee, two are the sender.
    const struct {
        const char *what, *from, *to;
        int backTabs;
        Qt::Key key;
        int boxes;
    } cases[] = {
        {"Enter on the sender", "От кого: Ivan", "Кому: Petr", 2, Qt::Key_Return, 1},
        {"Space on the sender", "От кого: Ivan", "Кому: Petr", 2, Qt::Key_Space, 1},
        {"Enter on the addressee", "От кого: Ivan", "Кому: Petr", 1, Qt::Key_Return, 1},
        {"keypad Enter on the addressee", "От кого: Ivan", "Кому: Petr", 1, Qt::Key_Enter, 1},
        {"addressee All", "От кого: Ivan", "Кому: All", 1, Qt::Key_Return, 0},
        {"no message shown", "От кого", "Кому", 2, Qt::Key_Return, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi script;
        MailViewerPane pane;
        pane.resize(500, 300);
        pane.show();
        // focusWidget() is null while no window of the program is active, so the pane has to be
        // shown and activated before the keys are sent.
        QApplication::setActiveWindow(&pane);
        pane.flFrom()->setText(QString::fromUtf8(c.from));
        pane.hfTo()->setText(QString::fromUtf8(c.to));
        pane.MailViewer()->setFocus();
        // The focus widget is asked for again at each step, because each key moves it. Qt reports
        // Shift+Tab as Key_Backtab with the Shift modifier, and the test sends the same.
        for (int i = 0; i < c.backTabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QLabel *link = c.backTabs == 2 ? pane.flFrom() : pane.hfTo();
        // Checked before the key is sent: otherwise a wrong tab order would show up only as a
        // puzzling count of boxes.
        ASSERT_EQ(QApplication::focusWidget(), link);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(link);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Link);
        // The name is the label's full text with its caption, "От кого: Ivan", and not the bare
        // name.
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.backTabs == 2 ? c.from : c.to));
        // The keypad's Enter is a key of its own and carries the keypad modifier, so a handler
        // that looks only for Key_Return or for no modifiers would miss it.
        QTest::keyClick(link, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_EQ(script.boxes().size(), c.boxes);
        if (c.boxes)
            EXPECT_EQ(script.boxes().first().prompt, QStringLiteral("Плугин Perslist.dll не зарегистрирован или не найден."));
        // As many steps forward as were made back must end in the text, which also shows that the
        // warning did not leave the focus elsewhere.
        for (int i = 0; i < c.backTabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), pane.MailViewer());
    }
}

TEST(MailViewerPane, KeyReleasesReachTheMainWindow)
{
    MailViewerPane pane;
    pane.resize(400, 300);
    pane.show();
    // Connected before the first release, since a spy records only what is emitted after it
    // exists.
    QSignalSpy spy(&pane, &MailViewerPane::viewerKeyUp);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_Asterisk, Qt::KeypadModifier);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_A);
    ASSERT_EQ(spy.size(), 4);
    // The signal does not carry Qt's key value: keypad plus, minus and asterisk arrive as 107, 109
    // and 106. The letter A is 65 in both numberings.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 107);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 109);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 106);
    EXPECT_EQ(spy.at(3).at(0).toInt(), 65);
}

TEST(MailViewerPane, LayoutAndFontSteps)
{
    MailViewerPane pane;
    pane.resize(500, 300);
    pane.show();
    // The header is 2 pixels narrower than the pane, the text takes the full 500, and a gap of 3
    // separates them.
    EXPECT_EQ(pane.MailHead()->width(), 498);
    EXPECT_EQ(pane.MailViewer()->width(), 500);
    EXPECT_EQ(pane.MailViewer()->y(), pane.MailHead()->height() + 3);
    EXPECT_LT(pane.cmdUUEDec()->x(), pane.picDec()->x());
    EXPECT_FALSE(pane.cmdUUEDec()->isVisible());
    // The font steps are read from the format of the characters, so there must be some text to
    // carry it.
    pane.MailViewer()->setPlainText(QStringLiteral("text"));
    QFont f = pane.MailViewer()->font();
    f.setPointSize(10);
    pane.setViewerFont(f);
    pane.stepFontSize(2);
    QTextCursor c(pane.MailViewer()->document());
    // Position 1 is used because charFormat() describes the character before the cursor, here the
    // first "t".
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontPointSize(), 12);
    // The size has a floor: 12 less 20 would be -8, and 1 is what remains.
    pane.stepFontSize(-20);
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontPointSize(), 1);
    pane.setTerminalFont(true);
    EXPECT_TRUE(QFontInfo(pane.MailViewer()->font()).fixedPitch());
    pane.setViewerFont(f); // settings read again: the terminal font stays
    EXPECT_TRUE(QFontInfo(pane.MailViewer()->font()).fixedPitch());
    // Leaving the terminal font brings back the font last given to setViewerFont, with its 10
    // points, and not the size the steps had reached.
    pane.setTerminalFont(false);
    EXPECT_EQ(pane.MailViewer()->font().pointSize(), 10);
}


// A screen reader reads a smiley in the viewer as the characters its picture
// stands for, where the picture is; the caret, a selection and a line it asks
// for count in those characters and land on the pictures in the document. A
// picture with no text of its own (a decoded image) stays a picture.
TEST(MailViewerPane, SmileysAreReadAsTheirCharacters)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/spoken-smileys");
    QDir().mkpath(dir + QStringLiteral("/smilez"));
    // Each line of the table gives a smiley's characters, then "_*", then the path of its picture
    // below the folder, with backslashes. The table and both pictures must be on disk before
    // LoadSmiles reads the folder.
    testsupport::writeFile(dir + QStringLiteral("/smilez/defsmile.txt"), ":)_*\\smilez\\s.png\r\n:(_*\\smilez\\f.png\r\n");
    for (const char *p : {"s.png", "f.png"}) {
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(Qt::yellow);
        img.save(dir + QStringLiteral("/smilez/") + QLatin1String(p), "PNG");
    }
    modTextWork::LoadSmiles(dir);
    MailViewerPane pane;
    QTextEdit *box = pane.MailViewer();
    const QString text = QStringLiteral("Привет :) как дела :)))\nплохо :(\nконец");
    box->setPlainText(text);
    // Five pictures: one for the first smiley, three for the run ":)))" and one for ":(". The
    // space before a smiley goes into its picture, so " :)" is three characters replaced by one.
    ASSERT_EQ(modTextWork::ReplaceSmiles(box->document(), dir), 5);
    // The table is overwritten once the pictures are in place, so what is read aloud below has to
    // come from the document itself and not from a lookup by smiley.
    modTextWork::SmileyTable = {QStringLiteral("nothing")};
    const QChar pic(QChar::ObjectReplacementCharacter);
    // What the user sees: pictures in place of the characters.
    ASSERT_EQ(box->toPlainText(),
              QStringLiteral("Привет") + pic + QStringLiteral(" как дела") + QString(3, pic) + QStringLiteral("\nплохо") + pic
                  + QStringLiteral("\nконец"));

    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(a);
    QAccessibleTextInterface *t = a->textInterface();
    ASSERT_TRUE(t);
    // The reader counts 38 characters where the document has 32: the five pictures stand for 3, 5
    // and 3 characters, 11 in all.
    EXPECT_EQ(t->characterCount(), text.size());
    EXPECT_EQ(t->text(0, t->characterCount()), text);
    EXPECT_EQ(a->text(QAccessible::Value), text);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Текст письма"));

    // The caret: document position and the reader's offset, both ways.
    const struct { const char *what; int document, spoken; } carets[] = {
        {"before the first smiley", 6, 6},
        {"after it", 7, 9},
        {"after the run of three", 19, 23},
        {"second line", 20, 24},
        {"after the last smiley", 26, 32},
        {"end", 32, 38},
    };
    for (const auto &c : carets) {
        SCOPED_TRACE(c.what);
        QTextCursor cur(box->document());
        cur.setPosition(c.document);
        box->setTextCursor(cur);
        EXPECT_EQ(t->cursorPosition(), c.spoken);
        // Moved away first: the caret already stands at the right place from setTextCursor, and a
        // setCursorPosition that did nothing would otherwise pass.
        t->setCursorPosition(0);
        t->setCursorPosition(c.spoken);
        EXPECT_EQ(box->textCursor().position(), c.document);
    }
    // An offset inside a smiley's characters is its picture.
    t->setCursorPosition(7);
    // The first picture is read as offsets 6 to 9, so 7 goes back to position 6, before the
    // picture, and does not slip behind it.
    EXPECT_EQ(box->textCursor().position(), 6);

    // A selection over a smiley's characters selects its picture.
    t->setSelection(0, 7, 9);
    EXPECT_EQ(box->textCursor().selectedText(), QString(pic));
    EXPECT_EQ(t->selectionCount(), 1);
    // The range asked for began at 7, in the middle of the smiley. It is reported as 6 to 9,
    // because it is worked out again from the picture that is really selected. The -1 values make
    // an untouched result fail.
    int start = -1, end = -1;
    t->selection(0, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 9);
    t->removeSelection(0);
    EXPECT_EQ(t->selectionCount(), 0);

    // A line read at an offset holds the smileys' characters.
    int lineStart = -1, lineEnd = -1;
    const QString line = t->textAtOffset(10, QAccessible::LineBoundary, &lineStart, &lineEnd);
    // Trimmed, since a line may be returned with its line end. The bounds are then checked against
    // the untrimmed line, as offsets into the text with the smileys' characters.
    EXPECT_EQ(line.trimmed(), QStringLiteral("Привет :) как дела :)))"));
    EXPECT_EQ(text.mid(lineStart, lineEnd - lineStart), line);

    // A picture without a text of its own.
    QTextCursor cur(box->document());
    cur.movePosition(QTextCursor::End);
    QTextImageFormat image;
    image.setName(QStringLiteral("uu-picture:1"));
    cur.insertImage(image);
    // It counts as one object replacement character, so the text read grows by exactly one and the
    // smileys before it are still read as characters.
    EXPECT_EQ(t->text(0, t->characterCount()), text + pic);
}
