// The plug-ins created by ProgID export a small JAM base, written by the JAM
// class itself, for a stand-in main window.
#include "StandInHost.h"

#include "CodePage.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "jamBase.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtEndian>

namespace {

// Pins the time that Mod_UnixTime reports while the object lives. The destructor passes a null
// QDateTime, so the pinned date does not outlast the scope.
struct FixedClock {
    explicit FixedClock(const QDateTime &t) { Mod_UnixTime::setClockForTesting(t); }
    ~FixedClock() { Mod_UnixTime::setClockForTesting(QDateTime()); }
};

// Reads four bytes at off with no bounds check, so the tests assert the file size before they use
// it. The address needs no alignment.
qint32 le(const QByteArray &b, qsizetype off) { return qFromLittleEndian<qint32>(b.constData() + off); }
qint32 be(const QByteArray &b, qsizetype off) { return qFromBigEndian<qint32>(b.constData() + off); }
// Cuts or space-fills to exactly w bytes; the max keeps the fill count from going negative for
// longer input. "Ivan Petrov  2:5020/9.1" has 23 bytes and gets 13 spaces for a width of 36.
// Cyrillic text must already be in CP1251, where a letter is one byte.
QByteArray padded(const QByteArray &t, qsizetype w) { return t.left(w) + QByteArray(std::max<qsizetype>(0, w - t.size()), ' '); }

QString freshDir(const QString &name)
{
    const QString d = testsupport::scratchDir() + QLatin1Char('/') + name;
    // Files of an earlier run go first, otherwise a stale export could satisfy the checks.
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
}

// A JAM base of three messages, written by the JAM class.
QString makeBase(const QString &dir)
{
    // Takes the boxes raised while the base is written. The tests create their own ScriptedUi
    // after this call, so their box counts start at zero.
    ui::ScriptedUi quiet;
    FixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(15, 4, 5)));
    const QString jhr = dir + QStringLiteral("/ru.fido.jhr");
    jamBase b;
    b.CreateDefaultBase(jhr);
    b.setDBName(jhr);
    const char *texts[] = {"Первое письмо\r", "second\rletter\r", "третье\r"};
    for (int i = 0; i < 3; ++i) {
        b.setFrom(QStringLiteral("Ivan Petrov"));
        b.setFromAddr(QStringLiteral("2:5020/9.1"));
        b.setrTo(i == 1 ? QStringLiteral("Petr Ivanov") : QStringLiteral("All"));
        b.setSubj(QStringLiteral("Тема %1").arg(i + 1));
        b.setMessage(QString::fromUtf8(texts[i]));
        b.setReplayTo(i == 2 ? 1 : 0);
        EXPECT_EQ(b.WriteMessage(), 0);
        b.OpenDB();
    }
    // With a number as argument this call stores the last-read mark, which both tests then expect
    // as 2 at offset 8 of the index file.
    b.GetLastReadMsgNum(2);
    return jhr;
}

} // namespace

TEST(PluginExport, PalmexportExportsTheSelectedArea)
{
    const QString dir = freshDir(QStringLiteral("palm-plugin"));
    const QString jhr = makeBase(dir);
    ui::ScriptedUi boxes;
    com::Object p = createPlugin(QStringLiteral("Palmexport"));
    StandInMainForm host;
    host.select(QStringLiteral("RU.FIDO"), jhr);
    com::Set(p, QStringLiteral("frmMainForm"), com::FromObject(&host));
    com::Call(p, QStringLiteral("MenuExecute"));
    QWidget *w = converterWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("txtOpenDB"))->text(), jhr);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lblEcho")), nullptr);

    // The answer must be queued before the click, because click() runs the handler, and with it
    // the save dialog, before it returns.
    boxes.textAnswers.push_back(dir + QStringLiteral("/out"));
    w->findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().prompt, QStringLiteral("Okay! Complited."));
    EXPECT_EQ(boxes.boxes().first().title, QStringLiteral("Palmexport"));
    EXPECT_EQ(boxes.shown.first().file.fileName, QStringLiteral("RU.FIDO"));

    // What the JAM class reads back is what the records hold.
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    ASSERT_EQ(b.MessageCount(), 3);
    const QByteArray idx = testsupport::readFile(dir + QStringLiteral("/out.hbh"));
    const QByteArray txt = testsupport::readFile(dir + QStringLiteral("/out.hbt"));
    ASSERT_EQ(idx.size(), 12 + 3 * 140);
    EXPECT_EQ(idx.left(4), QByteArray("PDB "));
    EXPECT_EQ(le(idx, 4), 3);
    EXPECT_EQ(le(idx, 8), 2);
    // Text positions in the records count from 1, hence the textPos - 1 when the text file is
    // read.
    qint32 textPos = 1;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        b.GetHeadesByNum(i);
        b.GetMessageByNum(i, true);
        // A record is tag 4, number 4, sender 36, date 4, addressee 36, text position 4, subject
        // 36, text length 4 and three reply links of 4 each: 140 bytes.
        const QByteArray rec = idx.mid(12 + 140 * (i - 1), 140);
        EXPECT_EQ(rec.left(4), QByteArray("PDB "));
        EXPECT_EQ(le(rec, 4), i);
        EXPECT_EQ(rec.mid(8, 36), padded("Ivan Petrov  2:5020/9.1", 36));
        EXPECT_EQ(le(rec, 44), b.DateWritten());
        EXPECT_NE(b.DateWritten(), 0);
        EXPECT_EQ(rec.mid(48, 36), padded(i == 2 ? "Petr Ivanov" : "All", 36));
        EXPECT_EQ(le(rec, 84), textPos);
        EXPECT_EQ(rec.mid(88, 36), padded(CodePage::toCp1251(QStringLiteral("Тема %1").arg(i)), 36));
        const QByteArray text = CodePage::toCp1251(b.Message());
        EXPECT_EQ(le(rec, 124), text.size());
        EXPECT_EQ(txt.mid(textPos - 1, text.size()), text);
        EXPECT_EQ(le(rec, 128), b.ReplayTo());
        EXPECT_EQ(le(rec, 132), b.ReplayFirst());
        EXPECT_EQ(le(rec, 136), b.ReplayNext());
        textPos += text.size();
    }
    EXPECT_EQ(le(idx.mid(12 + 280, 140), 128), 1); // the third replies to the first
    // After the loop textPos is one past the last text, so this shows that nothing follows the
    // three texts in the file.
    EXPECT_EQ(txt.size(), textPos - 1);
    EXPECT_TRUE(txt.startsWith(CodePage::toCp1251(QStringLiteral("Первое письмо\r"))));
    closeConverter();
}

TEST(PluginExport, PhonexportExportsTheSelectedArea)
{
    // The phone records hold the date as text in the locale's long format, so the locale is fixed
    // before the export to get day, month and year in this order.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString dir = freshDir(QStringLiteral("phone-plugin"));
    const QString jhr = makeBase(dir);
    ui::ScriptedUi boxes;
    com::Object p = createPlugin(QStringLiteral("Phonexport"));
    StandInMainForm host;
    host.select(QStringLiteral("RU.FIDO"), jhr);
    com::Set(p, QStringLiteral("frmMainForm"), com::FromObject(&host));
    com::Call(p, QStringLiteral("MenuExecute"));
    QWidget *w = converterWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lblEcho"))->text(), QStringLiteral("Выбранная эха: RU.FIDO"));

    boxes.textAnswers.push_back(dir + QStringLiteral("/out.mbh"));
    w->findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().prompt, QStringLiteral("Okay! Complited."));
    EXPECT_EQ(boxes.boxes().first().title, QStringLiteral("Phonexport"));

    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    const QByteArray idx = testsupport::readFile(dir + QStringLiteral("/out.mbh"));
    const QByteArray txt = testsupport::readFile(dir + QStringLiteral("/out.mbt"));
    ASSERT_EQ(idx.size(), 12 + 3 * 142);
    EXPECT_EQ(idx.left(12).toHex(' '), QByteArray("4d 42 48 20 00 00 00 03 00 00 00 02"));
    qint32 textPos = 1;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        b.GetHeadesByNum(i);
        b.GetMessageByNum(i, true);
        // Numbers are big-endian here, unlike in the Palm files. The record is four 4-byte fields,
        // sender 36, date text 18, addressee 36 and subject 36: 142 bytes. "6 May 2024 15:04:05"
        // has 19 characters, so its last digit falls off.
        const QByteArray rec = idx.mid(12 + 142 * (i - 1), 142);
        const QByteArray text = CodePage::toCp1251(b.Message());
        EXPECT_EQ(rec.left(4), QByteArray("MBH "));
        EXPECT_EQ(be(rec, 4), i);
        EXPECT_EQ(be(rec, 8), textPos);
        EXPECT_EQ(be(rec, 12), text.size());
        EXPECT_EQ(rec.mid(16, 36), padded("Ivan Petrov  2:5020/9.1", 36));
        // The long date without its weekday, then the time, cut to the field.
        EXPECT_EQ(rec.mid(52, 18), QByteArray("6 May 2024 15:04:0"));
        EXPECT_EQ(rec.mid(70, 36), padded(i == 2 ? "Petr Ivanov" : "All", 36));
        EXPECT_EQ(rec.mid(106, 36), padded(CodePage::toCp1251(QStringLiteral("Тема %1").arg(i)), 36));
        EXPECT_EQ(txt.mid(textPos - 1, text.size()), text);
        textPos += text.size();
    }
    QLocale::setDefault(QLocale::system());
    closeConverter();
}

