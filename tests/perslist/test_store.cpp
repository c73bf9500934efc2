// The contact store: bytes of addr.db, field widths, delete marks, the
// signature check, record numbers, damaged counts and the search rules.
#include "AddrDb.h"
#include "CodePage.h"
#include "PerslistTest.h"
#include "ScriptedUi.h"
#include "SpecialFiles.h"
#include "clsMD5.h"
#include "frmAddress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <QtEndian>
#include <functional>
#include <optional>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <gtest/gtest.h>

using namespace perslisttest;

namespace {

const QByteArray kSignatureDigest = QByteArrayLiteral("A052363C9BF43370021E8713A5F2A34A"); // MD5 of "VLRADB"

// Converts before cutting and padding, so width counts CP1251 bytes and not UTF-8 bytes: "Сосед"
// takes 5 bytes there and gets 123 blanks behind it at width 128.
QByteArray field(const char *utf8, int width) { return CodePage::toCp1251(QString::fromUtf8(utf8)).left(width).leftJustified(width, ' '); }

// The count sits at 14, behind the 6 signature bytes and the 8-byte creation date. No length is
// checked, so the caller must pass at least 18 bytes.
qint32 headerCount(const QByteArray &file) { return qFromLittleEndian<qint32>(file.constData() + 14); }

// Overwrites the four count bytes in place. The header stays acceptable because its digest covers
// the text "VLRADB" and not the count. A failed assertion here ends this helper, not the test that
// called it.
void setHeaderCount(const QString &path, qint32 count)
{
    QByteArray b = testsupport::readFile(path);
    qToLittleEndian<qint32>(count, b.data() + 14);
    ASSERT_TRUE(testsupport::writeFile(path, b));
}

// GoogleTest builds a new fixture for each test, so path names a fresh book. In boxes, shown
// records file dialogs as well as message boxes, whereas boxes() gives the message boxes; an empty
// shown is therefore the stronger check.
struct Store : ::testing::Test {
    void SetUp() override { book.setDBName(path); }
    // Three contacts: 1 Ivan, 2 Petr, 3 Anna.
    void addThree()
    {
        // Tests rely on these numbers and texts. Petr's address, "2:5020/1", is the beginning of
        // both other addresses, so a search that compared by prefix would stop at Ivan. His empty
        // nick, phone and comment serve the cases where a field is missing.
        ASSERT_TRUE(addContact(book, {"Друзья", "Иван Петров", "vanya", "2:5020/12", "+7 495 111", "сосед по даче"}));
        ASSERT_TRUE(addContact(book, {"Работа", "Petr Sidorov", "", "2:5020/1", "", ""}));
        ASSERT_TRUE(addContact(book, {"Друзья", "Anna", "ann", "2:5020/1234.56@FidoNet", "123", ""}));
    }
    QString path = freshBookPath();
    clsAddress book;
    ui::ScriptedUi boxes;
};

} // namespace

// Checks the bytes of a first add against a layout of 50 + 340. The header is signature 6, date 8,
// count 4, digest 32; the record is number 4, group 64, name 32, nick 16, address 32, phone 32,
// comment 128, digest 32.
TEST_F(Store, FirstAddMakesTheHeaderThenTheRecord)
{
    EXPECT_EQ(book.RecordsCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(path)) << "reading a count creates nothing";
    const double before = AddrDb::oleDate(QDateTime::currentDateTime());
    ASSERT_TRUE(addContact(book, {"Friends", "Иван Петров", "ivan", "2:5020/1234.56", "+7 495 123", "Сосед"}));
    const double after = AddrDb::oleDate(QDateTime::currentDateTime());
    EXPECT_TRUE(boxes.shown.isEmpty());

    const QByteArray file = testsupport::readFile(path);
    ASSERT_EQ(file.size(), 390);
    EXPECT_EQ(file.left(6), QByteArrayLiteral("VLRADB"));
    // The date is stored as eight little-endian bytes. They are read as an integer first, which
    // gives the host's byte order, and then copied bit for bit into the double; a pointer cast
    // would break the aliasing rules.
    double created;
    const quint64 bits = qFromLittleEndian<quint64>(file.constData() + 6);
    std::memcpy(&created, &bits, 8);
    EXPECT_GE(created, before - 1e-6);
    EXPECT_LE(created, after + 1e-6);
    EXPECT_EQ(headerCount(file), 1);
    EXPECT_EQ(file.mid(18, 32), kSignatureDigest);

    const QByteArray rec = file.mid(50);
    EXPECT_EQ(qFromLittleEndian<qint32>(rec.constData()), 1);
    EXPECT_EQ(rec.mid(4, 64), field("Friends", 64));
    EXPECT_EQ(rec.mid(68, 32), field("Иван Петров", 32));
    EXPECT_EQ(rec.mid(100, 16), field("ivan", 16));
    EXPECT_EQ(rec.mid(116, 32), field("2:5020/1234.56", 32));
    EXPECT_EQ(rec.mid(148, 32), field("+7 495 123", 32));
    EXPECT_EQ(rec.mid(180, 128), field("Сосед", 128));
    // MD5 of "1" and the six padded fields (304 bytes).
    EXPECT_EQ(rec.mid(308, 32), QByteArrayLiteral("88BE2502852A4D19A8465B4C350759C0"));
    // The literal above pins the digest for this one contact; here it is computed again from bytes
    // 4 to 307 of the stored record. The number goes in as the decimal text "1", not as the
    // record's first four bytes, and the padding blanks are hashed too.
    EXPECT_EQ(rec.mid(308, 32),
              QCryptographicHash::hash(QByteArrayLiteral("1") + rec.mid(4, 304), QCryptographicHash::Md5).toHex().toUpper());
}

// A file with no bytes must be taken as a book not yet begun. If the add went by the file's
// existence alone, the record would land at offset 0 with no header before it.
TEST_F(Store, AnEmptyFileGetsItsHeaderOnTheFirstAdd)
{
    ASSERT_TRUE(testsupport::writeFile(path, QByteArray()));
    EXPECT_EQ(book.RecordsCount(), 0);
    ASSERT_TRUE(addContact(book, {"", "A", "", "1:2/3", "", ""}));
    const QByteArray file = testsupport::readFile(path);
    EXPECT_EQ(file.size(), 390);
    EXPECT_EQ(file.mid(18, 32), kSignatureDigest);
    EXPECT_EQ(book.RecordsCount(), 1);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A setter cuts to the member's width, AddRecord() cuts to the file's, and the getters trim. The
// two widths differ for the nick: of 20 letters the member keeps 20, within its 32, while the file
// keeps 16, so the contact read back is shorter than the one set.
TEST_F(Store, FieldsAreCutToTheirWidths)
{
    const QString name40 = QStringLiteral("Константин Константинович Константинопольский").left(40);
    const struct { const char *what; void (clsAddress::*set)(const QString &); QString (clsAddress::*get)() const;
                   QString given; int fileWidth, memberWidth; qsizetype offset; } cases[] = {
        {"nick of 20", &clsAddress::setNick, &clsAddress::Nick, QStringLiteral("abcdefghijklmnopqrst"), 16, 32, 100},
        {"name of 40", &clsAddress::setName, &clsAddress::Name, name40, 32, 32, 68},
        {"group of 70", &clsAddress::setGroup, &clsAddress::Group, QString(70, QLatin1Char('g')), 64, 64, 4},
        {"comment of 130", &clsAddress::setComent, &clsAddress::Coment, QString(130, QChar(0x0436)), 128, 128, 180},
        {"address of 33", &clsAddress::setAddress, &clsAddress::Address, QString(33, QLatin1Char('2')), 32, 32, 116},
        {"blanks at both ends", &clsAddress::setPhone, &clsAddress::Phone, QStringLiteral("  12 34  "), 32, 32, 148},
    };
    qint32 n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setContact(book, {"", "x", "", "1:1/1", "", ""});
        (book.*c.set)(c.given);
        EXPECT_EQ((book.*c.get)(), c.given.left(c.memberWidth).trimmed()) << "the member holds its own width";
        ASSERT_TRUE(book.AddRecord());
        ++n;
        const QByteArray rec = testsupport::readFile(path).mid(AddrDb::recordOffset(n), 340);
        EXPECT_EQ(rec.mid(c.offset, c.fileWidth), CodePage::toCp1251(c.given.left(c.fileWidth)).leftJustified(c.fileWidth, ' '));
        setContact(book, {"", "", "", "", "", ""});
        ASSERT_TRUE(book.GetRecordByNum(n));
        EXPECT_EQ((book.*c.get)(), c.given.left(c.fileWidth).trimmed());
        EXPECT_EQ(book.Id(), QString::number(n));
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// Deletion overwrites the 32 digest bytes with "-1" and 30 blanks; for contact 2 they start at 390
// + 308 = 698. The record keeps its place, number and texts and stays in the count, so the numbers
// of later contacts do not shift.
TEST_F(Store, DeleteMarksTheDigestOnly)
{
    addThree();
    const qint64 size = QFileInfo(path).size();
    qint32 two = 2;
    EXPECT_TRUE(book.DeleteContactByNum(two));
    const QByteArray file = testsupport::readFile(path);
    EXPECT_EQ(file.size(), size);
    EXPECT_EQ(headerCount(file), 3);
    EXPECT_EQ(file.mid(AddrDb::recordOffset(2) + 308, 32), QByteArrayLiteral("-1").leftJustified(32, ' '));
    EXPECT_EQ(book.RecordsCount(), 3);
    // Reading a deleted record succeeds. A caller that wants live contacts must compare dID() with
    // "-1" itself.
    ASSERT_TRUE(book.GetRecordByNum(two));
    EXPECT_EQ(book.dID(), QStringLiteral("-1"));
    EXPECT_EQ(book.Name(), QStringLiteral("Petr Sidorov"));
    // Entry 0 is an empty name that belongs to no record; behind it the index is the record
    // number. The deleted contact leaves an empty entry at 2, which keeps Anna's group at 3.
    EXPECT_EQ(book.GetGroupNames(), (QStringList{QString(), QStringLiteral("Друзья"), QString(), QStringLiteral("Друзья")}));
    QString a = QStringLiteral("2:5020/1"), n = QStringLiteral("undef");
    EXPECT_FALSE(book.FindContact(a, n)) << "a deleted contact is not found";
    qint32 one = 1;
    ASSERT_TRUE(book.GetRecordByNum(one));
    EXPECT_EQ(book.dID().size(), 32);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A digest that does not fit the signature stops the members that read or write records, while
// RecordsCount() still answers. A count above 0 is therefore no proof that the book can be read.
TEST_F(Store, AChangedSignatureDigestIsRefused)
{
    addThree();
    QByteArray file = testsupport::readFile(path);
    file[18 + 5] = file[18 + 5] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(testsupport::writeFile(path, file));
    EXPECT_EQ(book.RecordsCount(), 3) << "the count does not look at the digest";

    const struct { const char *member; std::function<bool()> call; } cases[] = {
        {"AddRecord", [&] { return book.AddRecord(); }},
        {"GetRecordByNum", [&] { qint32 n = 1; return book.GetRecordByNum(n); }},
        {"DeleteContactByNum", [&] { qint32 n = 1; return book.DeleteContactByNum(n); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        boxes.clear();
        EXPECT_FALSE(c.call());
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("805\r\nCorrupted AdressBook Signature"));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::") + QString::fromLatin1(c.member));
        EXPECT_EQ(boxes.boxes()[0].icon(), ui::vbCritical);
        EXPECT_EQ(testsupport::readFile(path), file) << "nothing written";
    }
}

// Numbers below 1 and numbers past the count are refused with different errors, 806 and 63. With
// three contacts, 4 is the first number past the end, so it catches a comparison that is off by
// one.
TEST_F(Store, RecordNumbersOutsideTheBookAreRefused)
{
    addThree();
    const QByteArray file = testsupport::readFile(path);
    const struct { qint32 number; const char *prompt; } cases[] = {
        {0, "806\r\nRecord Number must be >=1"},
        {-5, "806\r\nRecord Number must be >=1"},
        {4, "63\r\nBad record number"},
        {100000, "63\r\nBad record number"},
    };
    for (const auto &c : cases) {
        for (const char *member : {"GetRecordByNum", "DeleteContactByNum"}) {
            SCOPED_TRACE(std::to_string(c.number) + member);
            qint32 one = 1;
            ASSERT_TRUE(book.GetRecordByNum(one));
            boxes.clear();
            qint32 n = c.number;
            const bool done = QByteArray(member) == "GetRecordByNum" ? book.GetRecordByNum(n) : book.DeleteContactByNum(n);
            EXPECT_FALSE(done);
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes()[0].prompt, QString::fromLatin1(c.prompt));
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::") + QString::fromLatin1(member));
            EXPECT_EQ(book.Name(), QStringLiteral("Иван Петров")) << "the current contact stays";
            EXPECT_EQ(testsupport::readFile(path), file);
        }
    }
}

// Readers see the header's count held between 0 and the number of whole records in the file. Three
// contacts make 50 + 3 * 340 = 1070 bytes; with 100 stray bytes it is 1170, and (1170 - 50) / 340
// still gives 3. So a count of 1000 shows 3, -7 shows 0 and 2 shows 2.
TEST_F(Store, DamagedCountsStayWithinTheFile)
{
    // `seen`: records the count lets readers visit. Whatever the count, the
    // next add goes behind the last whole record and overwrites none.
    const struct { const char *what; qint32 count; qsizetype tail; qint32 seen; } cases[] = {
        {"inflated count", 1000, 0, 3},
        {"largest count", 0x7fffffff, 0, 3},
        {"negative count", -7, 0, 0},
        {"count of -1", -1, 0, 0},
        {"zero count over records", 0, 0, 0},
        {"half a record behind the last", 3, 100, 3},
        {"count past the file and a half record", 1000, 100, 3},
        {"count below the records", 2, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        path = freshBookPath();
        book.setDBName(path);
        addThree();
        const QByteArray records = testsupport::readFile(path).mid(AddrDb::kHeaderSize);
        const QByteArray file = testsupport::readFile(path) + QByteArray(c.tail, 'z');
        ASSERT_TRUE(testsupport::writeFile(path, file));
        setHeaderCount(path, c.count);
        boxes.clear();
        EXPECT_EQ(book.RecordsCount(), c.seen);
        EXPECT_EQ(book.GetGroupNames().size(), c.seen + 1);
        EXPECT_TRUE(boxes.shown.isEmpty());
        // For the count of 2 this is record 3, which lies whole in the file; it must be refused
        // nevertheless, since the count hides it from readers. Where readers see 0 records it is
        // record 1.
        qint32 past = c.seen + 1;
        const QByteArray before = testsupport::readFile(path);
        EXPECT_FALSE(book.DeleteContactByNum(past));
        EXPECT_EQ(testsupport::readFile(path), before) << "no write past the records";

        ASSERT_TRUE(addContact(book, {"", "New", "", "2:5020/77", "", ""}));
        const QByteArray after = testsupport::readFile(path);
        EXPECT_EQ(after.size(), AddrDb::recordOffset(5)) << "a half record behind the last is written over";
        EXPECT_EQ(after.mid(AddrDb::kHeaderSize, records.size()), records) << "the three contacts stay";
        // The add sets the count from the records found in the file, not from the damaged value
        // plus one. That repairs it: after a count of 0, -7 or 0x7fffffff the header says 4, and
        // the contacts hidden before can be read again.
        EXPECT_EQ(headerCount(after), 4);
        EXPECT_EQ(qFromLittleEndian<qint32>(after.constData() + AddrDb::recordOffset(4)), 4);
        EXPECT_EQ(book.RecordsCount(), 4);
        const char *names[] = {"Иван Петров", "Petr Sidorov", "Anna", "New"};
        for (qint32 n = 1; n <= 4; ++n) {
            qint32 number = n;
            ASSERT_TRUE(book.GetRecordByNum(number));
            EXPECT_EQ(book.Name(), QString::fromUtf8(names[n - 1]));
        }
    }
}

// A damaged signature on a large book: each walk shows its box once and ends.
TEST_F(Store, ADamagedBookShowsOneBoxPerWalk)
{
    // 1,000 records written straight, their header's digest then damaged.
    QByteArray file;
    {
        clsMD5 md5;
        AddrDb::Header h;
        h.signature = AddrDb::kSignature;
        h.count = 1000;
        h.digest = md5.digestBytes(h.signature).toLatin1();
        h.digest[0] = h.digest[0] == 'A' ? 'B' : 'A';
        file = AddrDb::encodeHeader(h);
        for (qint32 i = 1; i <= 1000; ++i) {
            AddrDb::Record r;
            r.id = i;
            r.name = AddrDb::fixedField(QStringLiteral("Name %1").arg(i), AddrDb::kNameWidth);
            r.address = AddrDb::fixedField(QStringLiteral("2:5020/%1").arg(i), AddrDb::kAddressWidth);
            r.digest = QByteArray(32, 'F');
            file += AddrDb::encodeRecord(r);
        }
    }
    ASSERT_TRUE(testsupport::writeFile(path, file));
    ASSERT_EQ(book.RecordsCount(), 1000);
    // Without a stop at the first refusal a walk could show 1000 boxes. Contact 999 has the
    // address searched for and "Name" is part of all 1000 names, so the searches fail because of
    // the digest, not for want of a match. GetGroupNames() still returns its full length, 1 + 1000
    // entries.
    const struct { const char *what; std::function<void()> walk; const char *member; } cases[] = {
        {"group names", [&] { EXPECT_EQ(book.GetGroupNames().size(), 1001); }, "GetRecordByNum"},
        {"search by address", [&] { QString a = QStringLiteral("2:5020/999"); EXPECT_FALSE(book.FindContact(a)); }, "GetRecordByNum"},
        {"search by name", [&] { QString a = QStringLiteral("undef"), n = QStringLiteral("Name"); EXPECT_FALSE(book.FindContact(a, n)); },
         "GetRecordByNum"},
        {"addresses for the import", [&] { EXPECT_TRUE(book.liveAddresses().isEmpty()); }, "GetRecordByNum"},
        {"rows of the window", [&] { EXPECT_TRUE(LoadContactRows(book).isEmpty()); }, "GetRecordByNum"},
        {"add", [&] { EXPECT_FALSE(addContact(book, {"", "X", "", "1:1/1", "", ""})); }, "AddRecord"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        c.walk();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("805\r\nCorrupted AdressBook Signature"));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::") + QString::fromLatin1(c.member));
    }
    EXPECT_EQ(testsupport::readFile(path), file);
}

// A book without a file counts as empty rather than broken: readers answer 0, false or a lone
// empty name, with no box and without creating the file.
TEST_F(Store, NoBookReadsEmptyAndShowsNothing)
{
    qint32 one = 1;
    EXPECT_EQ(book.RecordsCount(), 0);
    EXPECT_FALSE(book.GetRecordByNum(one));
    EXPECT_FALSE(book.DeleteContactByNum(one));
    EXPECT_EQ(book.GetGroupNames(), QStringList{QString()});
    QString a = QStringLiteral("2:5020/1");
    EXPECT_FALSE(book.FindContact(a));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(boxes.shown.isEmpty());
    clsAddress unnamed;
    EXPECT_EQ(unnamed.RecordsCount(), 0);
}

// When the file cannot be used, AddRecord() returns false and shows the error number, the text
// and, where there is one, the path. RecordsCount() answers 0 for the same book, so a count of 0
// does not tell an empty book from an unusable one.
TEST_F(Store, FailuresOfTheFileAreShownAndReportedAsSuch)
{
    const QString folder = testsupport::scratchDir() + QStringLiteral("/a-folder.db");
    QDir().mkpath(folder);
    const struct { const char *what; QString path; const char *prompt; } cases[] = {
        {"a folder in its place", folder, "75\r\nНе обычный файл (канал, устройство или папка), он не читается: "},
        {"no path", QString(), "52\r\nBad file name or number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        book.setDBName(c.path);
        boxes.clear();
        EXPECT_FALSE(addContact(book, {"", "X", "", "1:1/1", "", ""}));
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::AddRecord"));
        EXPECT_EQ(boxes.boxes()[0].prompt, QString::fromUtf8(c.prompt) + (c.path.isEmpty() ? QString() : c.path));
        EXPECT_EQ(boxes.boxes()[0].icon(), ui::vbCritical);
        EXPECT_EQ(book.RecordsCount(), 0);
    }
}

// A FIFO or a file past the bound in place of addr.db: every member returns
// at once; those that read or write the book show why, the count and the
// search that the viewer runs for each message stay silent.
TEST_F(Store, SpecialFilesInPlaceOfTheBookAreRefused)
{
    const QString notRegular = QStringLiteral("75\r\nНе обычный файл (канал, устройство или папка), он не читается: ") + path;
    const QString tooLarge = QStringLiteral("75\r\nФайл больше 32 МБ, он не читается: ") + path;
    const struct {
        const char *what;
        bool fifo;
        QString prompt;
    } books[] = {
        {"FIFO", true, notRegular},
        {"one byte past the bound", false, tooLarge},
    };
    const struct {
        const char *member; // "" when silent
        std::function<bool(clsAddress &)> call;
    } members[] = {
        {"AddRecord", [](clsAddress &b) { return addContact(b, {"", "X", "", "1:1/1", "", ""}); }},
        {"GetRecordByNum", [](clsAddress &b) { qint32 one = 1; return b.GetRecordByNum(one); }},
        {"DeleteContactByNum", [](clsAddress &b) { qint32 one = 1; return b.DeleteContactByNum(one); }},
        {"DisplayContacts", [](clsAddress &b) { b.DisplayContacts(); return frmAddress::current()->ListContacts->topLevelItemCount() > 0; }},
        {"", [](clsAddress &b) { QString a = QStringLiteral("1:1/1"); return b.FindContact(a); }},
        {"", [](clsAddress &b) { return b.RecordsCount() != 0; }},
    };
    for (const auto &k : books) {
        SCOPED_TRACE(k.what);
        std::optional<testsupport::FifoTrap> fifo;
        if (k.fifo)
            fifo.emplace(path);
        else
            ASSERT_TRUE(testsupport::makeSparseFile(path, AddrDb::kMaxFileSize + 1));
        for (const auto &m : members) {
            SCOPED_TRACE(m.member);
            boxes.clear();
            EXPECT_FALSE(m.call(book));
            if (*m.member) {
                ASSERT_EQ(boxes.boxes().size(), 1);
                EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::") + QLatin1String(m.member));
                EXPECT_EQ(boxes.boxes()[0].prompt, k.prompt);
            } else {
                EXPECT_TRUE(boxes.boxes().isEmpty());
            }
        }
        if (frmAddress::current())
            frmAddress::current()->close();
        // Gone now, not at some later test's event loop: it points at this test's book.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(frmAddress::current());
        // A plain open of a FIFO for reading blocks until somebody opens it for writing, so a
        // member that opened the path without looking at what it is would hang instead of
        // returning.
        if (fifo) {
            EXPECT_FALSE(fifo->waited());
        }
        fifo.reset();
        QFile::remove(path);
    }
}

// The book stops growing at its bound: the add that would pass it is refused
// and the file stays as it was.
TEST_F(Store, AFullBookRefusesTheNextAdd)
{
    addThree();
    // Integer division drops the rest, which leaves the number of whole records under the bound.
    // With a bound of 33,554,432 bytes this is (33,554,432 - 50) / 340 = 98,689, with 122 bytes
    // over.
    const qint64 lastFitting = (AddrDb::kMaxFileSize - AddrDb::kHeaderSize) / AddrDb::kRecordSize;
    // Grows the file to where the last fitting record would begin, so one place is left.
    // QFile::resize() fills the gap with zeros, and no contacts have to be added one by one.
    ASSERT_TRUE(QFile::resize(path, AddrDb::recordOffset(qint32(lastFitting))));
    {
        // The count in step with the records the file now holds.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(14));
        char count[4];
        qToLittleEndian<qint32>(qint32(lastFitting - 1), count);
        ASSERT_EQ(f.write(count, 4), 4);
    }
    boxes.clear();
    EXPECT_TRUE(addContact(book, {"", "Last", "", "1:1/1", "", ""}));
    EXPECT_EQ(QFileInfo(path).size(), AddrDb::recordOffset(qint32(lastFitting)) + AddrDb::kRecordSize);
    EXPECT_FALSE(addContact(book, {"", "Over", "", "1:1/2", "", ""}));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("75\r\nАдресная книга заполнена (не больше 32 МБ): ") + path);
    EXPECT_EQ(QFileInfo(path).size(), AddrDb::recordOffset(qint32(lastFitting)) + AddrDb::kRecordSize);
    EXPECT_EQ(book.RecordsCount(), lastFitting);
}

// Makes a record write break off halfway. At 1070 bytes, a limit of 1170 lets through 100 of the
// record's 340 bytes. AddRecord() must then return false and leave the count at 3, so readers do
// not reach the fragment.
TEST_F(Store, AFailedRecordWriteLeavesTheCountInStep)
{
    addThree();
    const QByteArray file = testsupport::readFile(path);
    // The file may not grow past 100 more bytes: the record cannot be written whole.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that the store can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Copied from the old limits so that the hard limit stays; were it lowered too, a process
    // without privileges could not raise it again.
    struct rlimit small = old;
    small.rlim_cur = rlim_t(file.size() + 100);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the signal handler are back. An assertion
    // here could leave the test early and let the limit act on the tests that follow.
    const bool added = addContact(book, {"", "Lost", "", "2:5020/66", "", ""});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(added);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::AddRecord"));
    const QByteArray after = testsupport::readFile(path);
    EXPECT_EQ(headerCount(after), 3) << "the count was not raised";
    EXPECT_EQ(after.left(file.size()), file);
    EXPECT_EQ(book.RecordsCount(), 3);
    // The next add takes the place of the broken one.
    ASSERT_TRUE(addContact(book, {"", "Next", "", "2:5020/67", "", ""}));
    EXPECT_EQ(QFileInfo(path).size(), AddrDb::recordOffset(5));
    qint32 four = 4;
    ASSERT_TRUE(book.GetRecordByNum(four));
    EXPECT_EQ(book.Name(), QStringLiteral("Next"));
    EXPECT_EQ(book.Id(), QStringLiteral("4"));
}

TEST_F(Store, CreateEmptyDBStartsABookAfresh)
{
    addThree();
    EXPECT_TRUE(book.CreateEmptyDB());
    const QByteArray file = testsupport::readFile(path);
    EXPECT_EQ(file.size(), 50);
    EXPECT_EQ(headerCount(file), 0);
    EXPECT_EQ(file.mid(18, 32), kSignatureDigest);
}

// An address must be equal as a whole, apart from case and outer blanks; name, nick, phone and
// comment match by a part, in whatever case. So "2:5020/1" finds Petr and not Ivan at "2:5020/12",
// and "2:5020/123" finds nobody although Anna's address begins with it.
TEST_F(Store, FindContactRules)
{
    addThree();
    const QString u = QStringLiteral("undef");
    const struct { const char *what; QString address, name, nick, phone, coment; const char *found; } cases[] = {
        {"address exactly", QStringLiteral("2:5020/1"), u, u, u, u, "Petr Sidorov"},
        {"address in other case, with blanks", QStringLiteral("  2:5020/1234.56@FIDONET "), u, u, u, u, "Anna"},
        {"address prefix is no match", QStringLiteral("2:5020/123"), u, u, u, u, nullptr},
        {"name part, any case, Cyrillic", u, QStringLiteral("ПЕТРОВ"), u, u, u, "Иван Петров"},
        {"name part, Latin", u, QStringLiteral("petr"), u, u, u, "Petr Sidorov"},
        {"nick part", u, u, QStringLiteral("ANN"), u, u, "Anna"},
        {"phone part", u, u, u, QStringLiteral("495"), u, "Иван Петров"},
        {"comment part", u, u, u, u, QStringLiteral("ДАЧЕ"), "Иван Петров"},
        {"empty name matches the first with a name", u, QString(), u, u, u, "Иван Петров"},
        {"empty nick skips the contact without one", u, u, u, u, QString(), "Иван Петров"},
        {"undef text matches no field", u, QStringLiteral("nobody"), u, u, u, nullptr},
        {"unknown address", QStringLiteral("2:5020/99"), u, u, u, u, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Copies, because a successful search writes the contact's fields back into its arguments.
        // Given the name "ПЕТРОВ", n comes back as "Иван Петров", and the other four are filled
        // alike.
        QString a = c.address, n = c.name, k = c.nick, p = c.phone, m = c.coment;
        const bool found = book.FindContact(a, n, k, p, m);
        EXPECT_EQ(found, c.found != nullptr);
        if (c.found) {
            EXPECT_EQ(n, QString::fromUtf8(c.found));
            EXPECT_EQ(a, book.Address());
            EXPECT_EQ(k, book.Nick());
            EXPECT_EQ(p, book.Phone());
            EXPECT_EQ(m, book.Coment());
        } else {
            EXPECT_EQ(QStringList({a, n, k, p, m}), QStringList({c.address, c.name, c.nick, c.phone, c.coment}));
        }
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// With no argument there is nothing to compare, and the user gets a warning rather than a silent
// "not found". The path still does not exist afterwards, so the call creates no book.
TEST_F(Store, FindContactWithoutCriteriaWarnsAndReadsNothing)
{
    EXPECT_FALSE(book.FindContact());
    ASSERT_EQ(boxes.boxes().size(), 1);
    const ui::ShownBox b = boxes.boxes()[0];
    EXPECT_EQ(b.prompt, QStringLiteral("Не определены критерии поиска!\r\nОпределите минимум одно из следующих полей: "
                                       "Address, Name, Nick, Phone или Contact."));
    EXPECT_EQ(b.title, QStringLiteral("Perslist"));
    EXPECT_EQ(b.icon(), ui::vbExclamation);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(Store, GroupNamesFollowTheRecords)
{
    EXPECT_EQ(book.GetGroupNames(), QStringList{QString()});
    addThree();
    ASSERT_TRUE(addContact(book, {"", "No group", "", "1:1/1", "", ""}));
    // The names follow the record numbers and are not merged: "Друзья" appears twice, and the
    // contact without a group adds an empty entry. A caller that wants distinct groups has to drop
    // the repeats and the blanks.
    EXPECT_EQ(book.GetGroupNames(),
              (QStringList{QString(), QStringLiteral("Друзья"), QStringLiteral("Работа"), QStringLiteral("Друзья"), QString()}));
    // The walk loads one record after the other into the members, so it replaces the contact the
    // caller had loaded.
    EXPECT_EQ(book.Name(), QStringLiteral("No group")) << "the last record read stays loaded";
}
