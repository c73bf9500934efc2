// A message the user saves into a JAM area carries no arrival date (its
// processing date is 0): the list, the print and the saved text show that date
// empty, and the base keeps the 0 as written.
#include "CodePage.h"
#include "DemoProgram.h"
#include "ListRoles.h"
#include "Mod_UnixTime.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

namespace {

class NoDate : public DemoProgram {
protected:
    // Lines 3 and 4 of an export header: the sender's and the addressee's, each ending in its date.
    static QStringList dateLines(QString text)
    {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        return {lines.value(2), lines.value(3)};
    }
};

} // namespace

TEST_F(NoDate, OwnJamMessageShowsNoArrivalDate)
{
    const QString year = QStringLiteral("1970");
    ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
    const QString path = areaFile(QStringLiteral("RU.LINUX"));

    // A new message, written and saved from the keyboard.
    QApplication::setActiveWindow(w.get());
    ASSERT_NO_FATAL_FAILURE(command("mnuNewMessage"));
    ASSERT_TRUE(editor.isVisible());
    editor.txtSubj->setText(QStringLiteral("Без даты"));
    editor.rtfMessage->setFocus();
    QTest::keyClicks(editor.rtfMessage, QStringLiteral("Own text"));
    boxes.clear();
    QTest::keyClick(editor.rtfMessage, Qt::Key_F2);
    ASSERT_FALSE(editor.isVisible()) << boxTexts().join('|').toStdString();

    // The base keeps the date as written: none.
    auto back = reread(path);
    const qint32 own = back->MessageCount();
    back->GetHeadesByNum(own);
    ASSERT_EQ(back->Subj(), QStringLiteral("Без даты"));
    ASSERT_EQ(back->DateArrived(), 0);
    ASSERT_NE(back->DateWritten(), 0);

    // The list's "Дата" of the new row is empty; another row keeps its date.
    QAbstractItemModel *list = w->flatModel();
    ASSERT_EQ(list->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Дата"));
    const int last = list->rowCount() - 1;
    ASSERT_EQ(list->index(last, 0).data(ListRoles::Tag).toString(), QStringLiteral("r%1r").arg(own));
    EXPECT_EQ(list->index(last, 3).data().toString(), QString());
    back->GetHeadesByNum(1);
    if (back->DateArrived() != 0) {
        EXPECT_EQ(list->index(0, 3).data().toString(), Mod_UnixTime::UnixToDate(back->DateArrived()));
    }

    // Printed and saved: the sender's line ends in the written date, the addressee's in nothing.
    ASSERT_NO_FATAL_FAILURE(clickRow(own));
    w->grab().save(testsupport::scratchDir() + QStringLiteral("/list_no_date.png"));
    back->GetHeadesByNum(own);
    const QString writtenText = Mod_UnixTime::UnixToDate(back->DateWritten());
    const QStringList print = dateLines(printedText());
    EXPECT_TRUE(print.value(0).endsWith(QString(6, u' ') + writtenText)) << print.value(0).toStdString();
    EXPECT_TRUE(print.value(1).startsWith(QStringLiteral("To      : "))) << print.value(1).toStdString();
    EXPECT_TRUE(print.value(1).endsWith(QString(6, u' '))) << print.value(1).toStdString();
    EXPECT_FALSE(print.join('|').contains(year)) << print.join('|').toStdString();

    const QString saved = out + QStringLiteral("/saved.txt");
    boxes.msgBoxAnswers = {ui::vbYes};
    boxes.textAnswers = {saved};
    ASSERT_NO_FATAL_FAILURE(command("mcSaveMessage"));
    const QStringList file = dateLines(CodePage::fromCp1251(testsupport::readFile(saved)));
    EXPECT_TRUE(file.value(1).endsWith(QString(6, u' '))) << file.value(1).toStdString();
    EXPECT_FALSE(file.join('|').contains(year)) << file.join('|').toStdString();

    // The editor's "Сохранить" of the message opened for a change writes the same header.
    ASSERT_NO_FATAL_FAILURE(command("mnuEditMessage"));
    ASSERT_TRUE(editor.isVisible());
    const QString fromEditor = out + QStringLiteral("/editor");
    boxes.textAnswers = {fromEditor};
    editor.ToolBar_ButtonMenuClick(10, 1);
    const QStringList header = dateLines(CodePage::fromCp1251(testsupport::readFile(fromEditor + QStringLiteral(".txt"))));
    EXPECT_TRUE(header.value(0).endsWith(QString(6, u' ') + writtenText)) << header.value(0).toStdString();
    EXPECT_TRUE(header.value(1).endsWith(QString(6, u' '))) << header.value(1).toStdString();
    EXPECT_FALSE(header.join('|').contains(year)) << header.join('|').toStdString();
}
