// What the three writers store for a tosser to scan: the text's last line
// ends with CR (before the NUL of a *.MSG file), and every message names its
// character set.
#include "ByteReader.h"
#include "CodePage.h"
#include "JamRecords.h"
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "SquishKit.h"
#include "TestSupport.h"
#include "Ui.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Writes messages through each of the three base classes and compares the bytes left on disk with
// what was asked for, then opens the base again and checks what its reader returns. The stored
// functions pick the first message out of the raw files at fixed offsets and return it as a
// Stored, so that an error shared by a writer and its reader cannot cancel out. One test covers
// the end of the text and the character set, one the dates, and one the REPLY and MSGID. Each
// combination starts in an emptied folder, so the write calls have to create the base themselves.
struct Stored {
    QByteArray text;    // the message text as the base holds it
    QByteArray charset; // the value of the CHRS control line, empty without one
    QByteArray file;    // *.MSG: the whole file
};

QByteArray chrsOf(const QByteArray &controlLines)
{
    // The literal is split after \x01 because the C of CHRS is a hex digit and would be read as
    // part of the escape.
    const qsizetype at = controlLines.indexOf("\x01" "CHRS: ");
    if (at < 0)
        return QByteArray();
    // Seven bytes are skipped: byte 1 and the six of "CHRS: ".
    qsizetype end = at + 7;
    // The value ends at the next byte 1 in Squish control information, at the CR in a *.MSG file,
    // or at a NUL or the end of the data. "\x01CHRS: CP866 2\r" gives "CP866 2".
    while (end < controlLines.size() && controlLines[end] != '\x01' && controlLines[end] != '\r' && controlLines[end] != '\0')
        ++end;
    return controlLines.mid(at + 7, end - at - 7);
}

// The first message of each kind of base, read from the files directly.
Stored storedJam(const QString &jhr)
{
    Stored s;
    const QByteArray h = testsupport::readFile(jhr);
    // The text lies in the .jdt file beside the header file, so only the last three letters of the
    // path are replaced.
    const QByteArray t = testsupport::readFile(jhr.left(jhr.size() - 3) + QStringLiteral("jdt"));
    // Reads four little-endian bytes with no bounds check, so it may be called only after the size
    // test below.
    const auto at32 = [&h](qsizetype off) { return qFromLittleEndian<quint32>(h.constData() + off); };
    // A 1024-byte file header and the 76 fixed bytes of the first message header must be there. A
    // shorter file gives an empty Stored, and the charset comparison then fails.
    if (h.size() < 1024 + 76)
        return s;
    // The header holds the offset of the text at 60 and its length at 64, both counted from the
    // start of the message header.
    s.text = t.mid(at32(1024 + 60), at32(1024 + 64));
    // The subfields follow the fixed part, and their total length stands at offset 8. The CHRS
    // line is kept here without byte 1, so six bytes are cut off, not seven.
    for (const JamSubfield &f : JamReadSubfields(QByteArrayView(h).sliced(1024 + 76, at32(1024 + 8))))
        if (f.LoID == 2000 && f.Data.startsWith("CHRS: "))
            s.charset = f.Data.mid(6);
    return s;
}

Stored storedSquish(const QString &sqd)
{
    Stored s;
    const QByteArray bytes = testsupport::readFile(sqd);
    ByteReader r(bytes);
    // The first frame follows the 256 bytes of the base header.
    r.seek(256);
    const SqFrameHeader f = SqFrameHeader::read(r);
    // The result is not needed; the call moves the reader past the message header to the control
    // information.
    SqMsgHeader::read(r);
    const QByteArray ctrl = r.bytes(f.clen).toByteArray();
    // msg_length counts the message header, the control information and the text together, so the
    // first two are taken off.
    s.text = r.bytes(f.msg_length - SqMsgHeader::Size - f.clen).toByteArray();
    s.charset = chrsOf(ctrl);
    return s;
}

Stored storedMsg(const QString &folder)
{
    Stored s;
    s.file = testsupport::readFile(folder + QStringLiteral("/1.msg"));
    // The text area, control lines included, begins after the 190-byte header.
    const QByteArray body = s.file.mid(190);
    // The text follows the last control line and runs to the NUL.
    qsizetype start = 0;
    // Each control line found moves start past its CR, so the last one decides. This relies on the
    // test texts holding no byte 1 of their own.
    for (qsizetype k = body.indexOf('\x01'); k >= 0; k = body.indexOf('\x01', k + 1))
        start = body.indexOf('\r', k) + 1;
    s.text = body.mid(start, body.indexOf('\0') - start);
    s.charset = chrsOf(body);
    return s;
}

} // namespace

TEST(WrittenText, LastLineEndsWithCrAndTheCharsetIsNamedInEveryBase)
{
    ui::ScriptedUi boxes;
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 1"));
    // Each row pairs the text given with the bytes expected. A final CR is not doubled, a final CR
    // LF loses its LF, a final LF alone stays and gets a CR after it, and an empty text stays
    // empty. Line ends inside the text are kept.
    const struct { const char *name; QString text; QByteArray stored; } texts[] = {
        {"origin line without CR", QStringLiteral("Привет\r--- \r * Origin: Дом (2:5020/1.2)"),
         CodePage::toCp866(QStringLiteral("Привет\r--- \r * Origin: Дом (2:5020/1.2)\r"))},
        {"ends with CR", QStringLiteral("one\rtwo\r"), "one\rtwo\r"},
        {"ends with an empty line", QStringLiteral("one\r\r"), "one\r\r"},
        {"ends with CR LF", QStringLiteral("one\r\ntwo\r\n"), "one\r\ntwo\r"},
        {"ends with LF alone", QStringLiteral("one\n"), "one\n\r"},
        {"one word", QStringLiteral("x"), "x\r"},
        {"empty", QString(), ""},
    };
    // The MSG kind has no file name, because its base is the folder itself.
    const struct { const char *kind; qint32 type; QString base; Stored (*stored)(const QString &); } kinds[] = {
        {"JAM", BaseTypeCode::Jam, QStringLiteral("area.jhr"), [](const QString &p) { return storedJam(p); }},
        {"Squish", BaseTypeCode::Squish, QStringLiteral("area.sqd"), [](const QString &p) { return storedSquish(p); }},
        {"MSG", BaseTypeCode::Msg, QString(), [](const QString &p) { return storedMsg(p); }},
    };
    int n = 0;
    for (const auto &k : kinds) {
        for (const auto &t : texts) {
            SCOPED_TRACE(std::string(k.kind) + ": " + t.name);
            const QString dir = testsupport::scratchDir() + QStringLiteral("/written_%1").arg(++n);
            QDir(dir).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString path = k.base.isEmpty() ? dir : dir + QLatin1Char('/') + k.base;
            auto b = MessageBase::create(k.type);
            b->setDBName(path);
            b->setFrom(QStringLiteral("Иван Петров"));
            b->setFromAddr(QStringLiteral("2:5020/1.2"));
            b->setrTo(QStringLiteral("All"));
            b->setrToAddr(QStringLiteral("2:5020/1"));
            b->setSubj(QStringLiteral("Тема"));
            // JAM is given a flag value of its own; the other two kinds share one.
            b->setMessageFlags(k.type == BaseTypeCode::Jam ? 0x01000001 : 0x0100);
            b->setMessage(t.text);
            ASSERT_EQ(b->WriteMessage(), 0);
            // Taken from disk before OpenDB, so these are the bytes as the writer left them.
            const Stored s = k.stored(path);
            EXPECT_EQ(s.text, t.stored);
            EXPECT_EQ(s.charset, QByteArray("CP866 2"));
            // With an empty text the file ends right after the CHRS line. The length 15 is spelled
            // out there (13 characters, CR and NUL) because a QByteArray made from a plain C
            // string would stop before the NUL.
            if (k.type == BaseTypeCode::Msg) {
                // The NUL ends the file; the CR comes before it.
                EXPECT_TRUE(s.file.endsWith(t.stored.isEmpty() ? QByteArray("CHRS: CP866 2\r\0", 15) : t.stored + '\0'));
                // Counted after the header, whose own fields may hold NULs.
                EXPECT_EQ(s.file.mid(190).count('\0'), 1);
            }
            // The reader gives back what was stored (*.MSG readers turn LF into CR LF).
            b->OpenDB();
            b->GetMessageByNum(1);
            // JAM and Squish must return the stored text exactly. For *.MSG only the final CR is
            // checked, and an empty text not at all.
            if (k.type != BaseTypeCode::Msg)
                EXPECT_EQ(b->Message(), CodePage::fromCp866(t.stored));
            else if (!t.stored.isEmpty())
                EXPECT_TRUE(b->Message().endsWith(QLatin1Char('\r'))) << b->Message().toStdString();
        }
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// A copy keeps the dates it is given; a new message is dated now and has not arrived.
TEST(WrittenText, DatesOfANewMessageAndOfACopy)
{
    ui::ScriptedUi boxes;
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 10));
    // There are two separate clocks, and both are pinned to the same moment so that the expected
    // stamps do not depend on which one a writer asks.
    Mod_UnixTime::setClockForTesting(now);
    FmaSetClockForTesting(now);
    // All the times used here have even seconds, because the packed Squish date counts seconds in
    // steps of two and an odd one would not survive the round trip.
    const qint32 written = qint32(Mod_UnixTime::DateTimeToUnix(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6))));
    const qint32 arrived = qint32(Mod_UnixTime::DateTimeToUnix(QDateTime(QDate(2020, 1, 2), QTime(5, 6, 8))));
    const qint32 nowSecs = qint32(Mod_UnixTime::DateTimeToUnix(now));
    const auto at32 = [](const QByteArray &b, qsizetype off) { return qFromLittleEndian<qint32>(b.constData() + off); };
    const struct { const char *kind; qint32 type; QString base; } kinds[] = {
        {"JAM", BaseTypeCode::Jam, QStringLiteral("area.jhr")},
        {"Squish", BaseTypeCode::Squish, QStringLiteral("area.sqd")},
        {"MSG", BaseTypeCode::Msg, QString()},
    };
    int n = 0;
    for (const auto &k : kinds) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(k.kind) + (keep ? " copy" : " new"));
            const QString dir = testsupport::scratchDir() + QStringLiteral("/dates_%1").arg(++n);
            QDir(dir).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString path = k.base.isEmpty() ? dir : dir + QLatin1Char('/') + k.base;
            auto b = MessageBase::create(k.type);
            b->setDBName(path);
            b->setFrom(QStringLiteral("Ivan"));
            b->setFromAddr(QStringLiteral("2:5020/1.2"));
            b->setrTo(QStringLiteral("All"));
            b->setrToAddr(QStringLiteral("2:5020/1"));
            b->setMessage(QStringLiteral("text\r"));
            // Both dates are set in the "new" pass as well, which shows that the writer ignores
            // them unless setKeepDates is on.
            b->setDateWritten(written);
            b->setDateArrived(arrived);
            b->setKeepDates(keep);
            ASSERT_EQ(b->WriteMessage(), 0);
            // A copy expects the 2020 dates; a new message expects the pinned time as written and
            // 0 as arrived.
            const qint32 wantWritten = keep ? written : nowSecs, wantArrived = keep ? arrived : 0;
            if (k.type == BaseTypeCode::Jam) {
                const QByteArray h = testsupport::readFile(path);
                // The three date fields lie side by side in the first message header, which starts
                // at 1024.
                EXPECT_EQ(at32(h, 1024 + 36), wantWritten);
                EXPECT_EQ(at32(h, 1024 + 40), wantArrived); // received
                EXPECT_EQ(at32(h, 1024 + 44), wantArrived); // processed
            } else if (k.type == BaseTypeCode::Squish) {
                const QByteArray sqd = testsupport::readFile(path);
                ByteReader r(sqd);
                // Skips the base header and the frame header to reach the message header with its
                // packed dates.
                r.seek(256 + SqFrameHeader::Size);
                const SqMsgHeader h = SqMsgHeader::read(r);
                EXPECT_EQ(h.date_written, FmaPackDttm(Mod_UnixTime::UnixToDateTime(wantWritten)));
                // A message that has not arrived holds a plain 0, not the packed form of Unix time
                // 0.
                EXPECT_EQ(h.date_arrived, keep ? FmaPackDttm(Mod_UnixTime::UnixToDateTime(arrived)) : 0u);
            } else {
                const QByteArray f = testsupport::readFile(dir + QStringLiteral("/1.msg"));
                // The date is stored twice: as text in a 20-byte field, where 19 characters and
                // the NUL fill it, and as a number at 176.
                EXPECT_EQ(f.mid(144, 20), Mod_UnixTime::FtsDateText(Mod_UnixTime::UnixToDateTime(wantWritten)) + '\0');
                EXPECT_EQ(at32(f, 176), wantWritten);
                EXPECT_EQ(at32(f, 180), wantArrived);
            }
            // Read back as the lists show them.
            b->OpenDB();
            b->GetHeadesByNum(1);
            EXPECT_EQ(b->DateWritten(), wantWritten);
            EXPECT_EQ(b->DateArrived(), wantArrived);
        }
    }
    // The clocks are shared by the whole process; left pinned, they would date messages of later
    // tests in 2024.
    Mod_UnixTime::setClockForTesting(QDateTime());
    FmaSetClockForTesting(QDateTime());
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// The REPLY each writer stores: the text it is given (a parent in another
// base, or the REPLY a changed message keeps) before the MSGID of the message
// at ReplayTo; nothing for a message that answers none. The readers give the
// MSGID and REPLY back as stored.
TEST(WrittenText, TheReplyOfAMessageWhereverItsParentLives)
{
    ui::ScriptedUi boxes;
    const QString elsewhere = QStringLiteral("1:234/5 abcdef12");
    const struct { const char *kind; qint32 type; QString base; } kinds[] = {
        {"JAM", BaseTypeCode::Jam, QStringLiteral("area.jhr")},
        {"Squish", BaseTypeCode::Squish, QStringLiteral("area.sqd")},
        {"MSG", BaseTypeCode::Msg, QString()},
    };
    // Each row becomes one message, and its position matters: row 0 is message 2, since the parent
    // takes number 1.
    const struct {
        const char *what;
        bool replayTo; // to message 1 of the same base
        bool replyId;  // the parent elsewhere given
        bool parentsId; // REPLY is message 1's MSGID (else `elsewhere`, or none)
        bool none;
    } messages[] = {
        {"a parent in another base", false, true, false, false},
        {"a parent in this base", true, false, true, false},
        {"both: the REPLY given wins", true, true, false, false},
        {"no parent", false, false, false, true},
    };
    int n = 0;
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        const QString dir = testsupport::scratchDir() + QStringLiteral("/reply_%1").arg(++n);
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = k.base.isEmpty() ? dir : dir + QLatin1Char('/') + k.base;
        // Makes a new base object for each message, so nothing set for one can pass to the next.
        // Returns the writer's result, 0 on success.
        const auto write = [&](bool replayTo, const QString &replyId) {
            auto b = MessageBase::create(k.type);
            b->setDBName(path);
            // Only an answer to message 1 is written through an opened base; the others are added
            // without OpenDB, so both ways are covered.
            if (replayTo)
                b->OpenDB();
            b->setFrom(QStringLiteral("Иван Петров"));
            b->setFromAddr(QStringLiteral("2:5020/1.2"));
            b->setrTo(QStringLiteral("Alex"));
            b->setrToAddr(QStringLiteral("2:5020/7"));
            b->setMessageFlags(k.type == BaseTypeCode::Jam ? 0x01000001 : 0x0100);
            b->setReplayTo(replayTo ? 1 : 0);
            b->setReplyId(replyId);
            b->setMessage(QStringLiteral("text\r"));
            return b->WriteMessage();
        };
        ASSERT_EQ(write(false, QString()), 0); // message 1, the parent
        for (const auto &m : messages)
            ASSERT_EQ(write(m.replayTo, m.replyId ? elsewhere : QString()), 0) << m.what;

        auto b = MessageBase::create(k.type);
        b->setDBName(path);
        b->OpenDB();
        // The parent and the four rows of messages.
        ASSERT_EQ(b->MessageCount(), 5);
        const QString parentId = b->MsgIdByNum(1);
        // Only the sender's address and the blank after it are known beforehand, so the full MSGID
        // is taken from the base and used as the expected REPLY.
        EXPECT_TRUE(parentId.startsWith(QStringLiteral("2:5020/1.2 "))) << parentId.toStdString();
        EXPECT_EQ(b->ReplyIdByNum(1), QString());
        for (qint32 p = 2; p <= 5; ++p) {
            const auto &m = messages[p - 2];
            SCOPED_TRACE(m.what);
            // For message 4, where both are given, none and parentsId are false, so the text from
            // elsewhere is expected and not the MSGID of message 1.
            const QString want = m.none ? QString() : m.parentsId ? parentId : elsewhere;
            // As stored: JAM's REPLY subfield, Squish's and *.MSG's control line.
            QByteArray stored;
            if (k.type == BaseTypeCode::Msg) {
                // MessageKeyByNum gives the file name of the message in the folder.
                const QByteArray file = testsupport::readFile(dir + QLatin1Char('/') + b->MessageKeyByNum(p));
                const qsizetype at = file.indexOf("\x01REPLY: ");
                if (at >= 0) {
                    // Eight bytes are skipped, byte 1 and "REPLY: ", and the value runs to the CR.
                    stored = file.mid(at + 8, file.indexOf('\r', at) - at - 8);
                    // The REPLY line has to come before the MSGID line.
                    EXPECT_LT(at, file.indexOf("\x01MSGID: "));
                }
            } else {
                const QString kludges = b->GetMessageKlugeByNum(p);
                // The JAM base shows its subfield as a line beginning with @, the Squish base
                // gives the control line with its byte 1.
                const QString key = k.type == BaseTypeCode::Jam ? QStringLiteral("@REPLY: ") : QStringLiteral("\x01REPLY: ");
                const qsizetype at = kludges.indexOf(key);
                if (at >= 0) {
                    qsizetype end = at + key.size();
                    // The value ends at a CR, at the byte 1 of the next control line, or at the
                    // end of the text.
                    while (end < kludges.size() && kludges.at(end) != QLatin1Char('\r') && kludges.at(end) != QChar(1))
                        ++end;
                    stored = kludges.mid(at + key.size(), end - at - key.size()).toLatin1();
                }
            }
            // When no REPLY was found, stored is still empty and equals the empty QString expected
            // for a message with no parent.
            EXPECT_EQ(QString::fromLatin1(stored), want);
            EXPECT_EQ(b->ReplyIdByNum(p), want);
            EXPECT_TRUE(b->MsgIdByNum(p).startsWith(QStringLiteral("2:5020/1.2 ")));
        }
        // Positions no message holds.
        EXPECT_EQ(b->MsgIdByNum(0), QString());
        // With five messages, 0 and 6 lie just outside the range on either side; both give an
        // empty string.
        EXPECT_EQ(b->ReplyIdByNum(6), QString());
    }
    // On failure the prompt of the first box is printed; value(0) returns a default entry if the
    // list is empty.
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.boxes().value(0).prompt.toStdString();
}
