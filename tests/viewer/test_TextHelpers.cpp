// Smileys, the city of an address and the word helpers.
#include "CrLfPositions.h"
#include "ScriptedUi.h"
#include "SpecialFiles.h"
#include "TestSupport.h"
#include "modTextWork.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using modTextWork::SmileyPlacement;

namespace modTextWork {
// Lets gtest print a placement when a comparison fails. It stands in the namespace of
// SmileyPlacement because gtest finds such operators by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const modTextWork::SmileyPlacement &s)
{
    return os << "{" << s.offset << "," << s.length << "," << s.picture.toStdString() << "}";
}
} // namespace modTextWork

namespace {


// A new program folder with the given smiley table and pictures (a refusal
// is told once a run: each call gets a folder no test used before).
QString smileyFolder(const QString &name, const QByteArray &table, const QStringList &pictures)
{
    // Counts over the whole run, so two calls with the same name still get two folders, such as
    // replace1 and replace2.
    static int serial = 0;
    const QString dir = testsupport::scratchDir() + QLatin1Char('/') + name + QString::number(++serial);
    QDir().mkpath(dir + QStringLiteral("/smilez"));
    testsupport::writeFile(dir + QStringLiteral("/smilez/defsmile.txt"), table);
    for (const QString &p : pictures) {
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(Qt::yellow);
        // The format is named outright, so the file is a PNG whatever extension the caller's name
        // has.
        img.save(dir + QStringLiteral("/smilez/") + p, "PNG");
    }
    return dir;
}

} // namespace

TEST(Smileys, PlacesPicturesAtTheirOffsets)
{
    // An entry is the smiley, an underscore and the picture path, where * stands for the program
    // folder and backslashes become slashes: with /f, *\smilez\s.png turns into /f/smilez/s.png.
    // Entries without an underscore, and empty ones, are passed over.
    const QStringList table{QStringLiteral(":)_*\\smilez\\s.png"), QStringLiteral(":(_*\\smilez\\sad.png"),
                            QStringLiteral("no underscore here"), QStringLiteral(""),
                            QStringLiteral(";)_*\\my_pic.png")};
    const QString s = QStringLiteral("/f/smilez/s.png"), sad = QStringLiteral("/f/smilez/sad.png"),
                  my = QStringLiteral("/f/my");
    const struct {
        const char *what;
        const char *text;
        QList<SmileyPlacement> expected;
    } cases[] = {
        {"three pictures for :)))", "a :)))\r\n", {{1, 3, s}, {4, 1, s}, {5, 1, s}}},
        {"three pictures also at the end of the text", " :)))", {{0, 3, s}, {3, 1, s}, {4, 1, s}}},
        {"the right characters after a bracketed word", "x (see) :))", {{7, 3, s}, {10, 1, s}}},
        {"no picture at the start of the text", ":) x", {}},
        {"no picture after a line break", "x\r\n:) y", {}},
        {"a blank between the repeats ends them", "x :) ) y", {{1, 3, s}}},
        {"each smiley of the table in turn", "x :( y :) z", {{6, 3, s}, {1, 3, sad}}},
        {"two in a row: the second has no blank before it", "x :):)", {{1, 3, s}}},
        {"picture path cut at its underscore", "x ;)", {{1, 3, my}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modTextWork::PlanSmileys(QString::fromUtf8(c.text), table, QStringLiteral("/f")), c.expected);
    }
    // A table with the one entry "nothing" is what LoadSmiles leaves when it has no smileys. It
    // must plan no pictures.
    EXPECT_TRUE(modTextWork::PlanSmileys(QStringLiteral("x :)"), {QStringLiteral("nothing")}, QStringLiteral("/f")).isEmpty());
}

TEST(Smileys, LoadSmilesReadsTheTable)
{
    // The table is split at line breaks, so a break at the end of the file gives one more, empty
    // entry. An empty file and a missing one both end as "nothing".
    const struct { const char *what; QByteArray bytes; bool present; QStringList table; } cases[] = {
        {"CR LF lines", ":)_a.png\r\n:(_b.png\r\n", true, {":)_a.png", ":(_b.png", ""}},
        {"LF lines", ":)_a.png\n:(_b.png", true, {":)_a.png", ":(_b.png"}},
        {"Windows code page", "\xe0_a.png", true, {QStringLiteral("а_a.png")}},
        {"empty file", "", true, {"nothing"}},
        {"missing file", "", false, {"nothing"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testsupport::scratchDir() + QStringLiteral("/load") + QString::number(n++);
        // The folder exists in each case, so the missing case lacks the table file and nothing
        // else.
        QDir().mkpath(dir + QStringLiteral("/smilez"));
        if (c.present)
            testsupport::writeFile(dir + QStringLiteral("/smilez/defsmile.txt"), c.bytes);
        // The table is global. A stale entry shows whether loading replaces it even when there is
        // no file to load.
        modTextWork::SmileyTable = {QStringLiteral("stale")};
        modTextWork::LoadSmiles(dir);
        EXPECT_EQ(modTextWork::SmileyTable, c.table);
    }
}

TEST(Smileys, ReplaceSmilesInsertsImagesWithoutTheClipboard)
{
    const QString dir = smileyFolder(QStringLiteral("replace"), ":)_*\\smilez\\s.png\r\n", {QStringLiteral("s.png")});
    modTextWork::LoadSmiles(dir);
    // The user's clipboard must survive, so pictures may not be pasted in through it. The text put
    // here is compared at the end.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's text"));
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("a (b) :)))\r\nnext :) line\r\n"));
    // Starts from a clean flag, as putting pictures in must not make the document look edited by
    // the user.
    doc.setModified(false);
    // Three pictures for ":)))" and one for the smiley on the second line. Each first picture also
    // swallows the blank before it, which is why "(b)" and "next" touch theirs.
    EXPECT_EQ(modTextWork::ReplaceSmiles(&doc, dir), 4);
    const QChar pic(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(crLfTextOf(doc), QStringLiteral("a (b)") + QString(3, pic) + QStringLiteral("\r\nnext") + pic
                                   + QStringLiteral(" line\r\n"));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's text"));
}

TEST(Smileys, MissingPictureIsReportedAndEndsTheRun)
{
    // The first entry has its picture and the second one does not. As the table order rules, ":)"
    // is replaced before the run meets the missing file.
    const QString dir = smileyFolder(QStringLiteral("missing"), ":)_*\\smilez\\s.png\r\n:(_*\\smilez\\gone.png\r\n",
                                     {QStringLiteral("s.png")});
    modTextWork::LoadSmiles(dir);
    ui::ScriptedUi script;
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("x :( y :) z"));
    // One picture went in before the failure and stays in. The smiley without a picture file
    // remains as text, and the user gets one box.
    EXPECT_EQ(modTextWork::ReplaceSmiles(&doc, dir), 1);
    ASSERT_EQ(script.boxes().size(), 1);
    EXPECT_TRUE(script.boxes().first().prompt.contains(QStringLiteral("modTextWork::ReplaceSmiles")));
    EXPECT_EQ(crLfTextOf(doc), QStringLiteral("x :( y") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral(" z"));
}

TEST(City, AnchoredWholeAddressMatch)
{
    // Odd lines on purpose: one net that ends in the digits of another (12:345), one line with
    // leading blanks and no blank after the equals sign, and a net whose node line stands before
    // its own line.
    const QString file = QStringLiteral("2:5020 = Москва\r\n2:5020/215 = Зеленоград\r\n12:345 = Далеко\r\n"
                                        "  2:463 =Киев\r\n2:5030/1 = Узел\r\n2:5030 = Питер\r\n");
    // A line for the exact node wins, even when the net's line comes earlier: 2:5020/215.3 drops
    // its point and finds 2:5020/215. Otherwise the first line of the net answers. 2:50 must not
    // match 2:5020, nor 2:345 match 12:345, and a bracket in the address must not act as part of a
    // search pattern.
    const struct { const char *address, *city; } cases[] = {
        {"2:5020/215.3", "Зеленоград"},
        {"2:5020/1234.56", "Москва"},
        {"2:5020", "Москва"},
        {"2:50/12", "Unknown City"},
        {"2:345/1", "Unknown City"},
        {"12:345/1", "Далеко"},
        {"2:463/68", "Киев"},
        {"2:5030/2", "Узел"}, // the first line of the net, whichever it is
        {"2:5030/1.1", "Узел"},
        {"", "Unknown City"},
        {"1:2(3/4", "Unknown City"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(modTextWork::CityFromText(file, QString::fromUtf8(c.address)), QString::fromUtf8(c.city));
    }
}

TEST(City, ReadsTheFileInTheWindowsCodePage)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/city");
    QDir(dir).removeRecursively(); // no city.txt yet, whatever ran before
    QDir().mkpath(dir);
    // A lookup without a file gives no city, and this answer must not stick: the file written next
    // has to be noticed.
    EXPECT_EQ(modTextWork::GetCityByAddress(QStringLiteral("2:5020/1"), dir), QStringLiteral("Unknown City"));
    testsupport::writeFile(dir + QStringLiteral("/city.txt"), "2:5020 = \xcc\xee\xf1\xea\xe2\xe0\n1:261 = Baltimore");
    EXPECT_EQ(modTextWork::GetCityByAddress(QStringLiteral("2:5020/1"), dir), QStringLiteral("Москва"));
    EXPECT_EQ(modTextWork::GetCityByAddress(QStringLiteral("1:261/38"), dir), QStringLiteral("Baltimore"));
    // Lines ended by a lone CR are told apart as well. The second line is asked for, since the
    // first would be found even without any splitting.
    testsupport::writeFile(dir + QStringLiteral("/city.txt"), "2:5020 = A\r1:261 = B\r");
    EXPECT_EQ(modTextWork::GetCityByAddress(QStringLiteral("1:261/38"), dir), QStringLiteral("B"));
}

// city.txt is read once and again only when it changes; a file that is too
// large or not a regular file gives no city.
TEST(City, ReadOnceAndAgainWhenChanged)
{
    // Catches the boxes for the oversized file and the FIFO, which are outside the subject of this
    // test.
    ui::ScriptedUi boxes; // the refusals below are told
    const QString dir = testsupport::scratchDir() + QStringLiteral("/city-once");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/city.txt");
    const auto city = [&dir](const char *address) { return modTextWork::GetCityByAddress(QString::fromLatin1(address), dir); };
    ASSERT_TRUE(testsupport::writeFile(file, "2:5020 = Moscow\n2:5030 = Piter\n"));
    // The counter runs on through the whole program and other tests raise it too, so differences
    // are compared and not absolute values.
    const int before = modTextWork::CityFileReads();
    // A hundred lookups for two nets come to one read of the file.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(city("2:5020/1"), QStringLiteral("Moscow"));
        EXPECT_EQ(city("2:5030/7.1"), QStringLiteral("Piter"));
    }
    EXPECT_EQ(modTextWork::CityFileReads(), before + 1);

    // The second change keeps the length of the first (Moskva, Moskwa), so the size alone would
    // not give it away. An empty content stands for removal, where the replace flag is not looked
    // at.
    const struct { const char *what; QByteArray content; bool replace; const char *city; } changes[] = {
        {"written again, longer", "2:5020 = Moskva\n", false, "Moskva"},
        {"replaced by a file of the same size", "2:5020 = Moskwa\n", true, "Moskwa"},
        {"removed", QByteArray(), true, "Unknown City"},
        {"there again", "2:5020 = Tver\n", false, "Tver"},
    };
    int reads = modTextWork::CityFileReads();
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        if (c.content.isEmpty()) {
            QFile::remove(file);
        } else if (c.replace) {
            ASSERT_TRUE(testsupport::writeFile(file + QStringLiteral(".new"), c.content));
            // QFile::rename refuses to overwrite, so the old file has to go first. The new one was
            // written under another name and is a different file in the same place.
            QFile::remove(file);
            ASSERT_TRUE(QFile::rename(file + QStringLiteral(".new"), file));
        } else {
            ASSERT_TRUE(testsupport::writeFile(file, c.content));
        }
        EXPECT_EQ(city("2:5020/1"), QString::fromLatin1(c.city));
        // Asked a second time after each change: this answer must come from memory, or the count
        // below would be one too high.
        EXPECT_EQ(city("2:5020/2"), QString::fromLatin1(c.city));
        // Finding the file gone counts as no read. Each of the other changes costs exactly one.
        reads += c.content.isEmpty() ? 0 : 1;
        EXPECT_EQ(modTextWork::CityFileReads(), reads);
    }

    // Past the size limit: no city, and not read again while it stays so.
    QByteArray big = "2:5020 = Huge\n";
    // The valid first line alone puts the file over the limit. It would give Huge if the beginning
    // of the file were used, so the result shows that nothing of it is.
    big += QByteArray(modTextWork::kMaxTextFileBytes, ' ');
    ASSERT_TRUE(testsupport::writeFile(file, big));
    EXPECT_EQ(city("2:5020/1"), QStringLiteral("Unknown City"));
    EXPECT_EQ(city("2:5020/1"), QStringLiteral("Unknown City"));
    // The refused attempt counts as one read, and the second lookup adds none.
    EXPECT_EQ(modTextWork::CityFileReads(), reads + 1);
    // A FIFO in its place is not waited on.
    QFile::remove(file);
    // Opening a FIFO for reading normally waits until somebody writes to it. Nobody does here, so
    // a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_EQ(city("2:5020/1"), QStringLiteral("Unknown City"));
    QFile::remove(file);
}

// A smiley table past the size limit is reported and leaves no smileys.
TEST(Smileys, TableTooLargeIsReported)
{
    // The table begins with a usable entry, so an empty result cannot come from bad contents, just
    // from the size.
    QByteArray table = ":)_*\\smilez\\s.png\r\n";
    table += QByteArray(modTextWork::kMaxTextFileBytes, ' ');
    const QString dir = smileyFolder(QStringLiteral("smiley-big"), table, {QStringLiteral("s.png")});
    ui::ScriptedUi boxes;
    modTextWork::LoadSmiles(dir);
    EXPECT_EQ(modTextWork::SmileyTable, QStringList{QStringLiteral("nothing")});
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes().first().prompt.contains(QStringLiteral("modTextWork::LoadSmiles")));
    EXPECT_TRUE(boxes.boxes().first().prompt.contains(QStringLiteral("Файл больше 8 МБ, он не читается: ") + dir));
}

// The smiley table and the city list, read again and again as messages are
// shown: a file that is there but cannot be read is refused at once, told once
// in Russian naming the file, and gives no smileys and no city.
TEST(ProgramFiles, RefusedOnceWithAReason)
{
    // Each maker puts one kind of unreadable file at the given path, and each reason is the
    // beginning of the message, followed directly by the path. /proc/self/mem opens like a regular
    // file, but a read from its start fails, as nothing is mapped at address 0.
    const struct { const char *what; std::function<bool(const QString &)> make; const char *reason; } cases[] = {
        {"FIFO", [](const QString &f) { return ::mkfifo(QFile::encodeName(f).constData(), 0600) == 0; },
         "Не обычный файл (канал, устройство или папка), он не читается: "},
        {"folder", [](const QString &f) { return QDir().mkpath(f); }, "Не обычный файл (канал, устройство или папка), он не читается: "},
        {"sparse file of 20 GB", [](const QString &f) { return testsupport::makeSparseFile(f, qint64(20) << 30); },
         "Файл больше 8 МБ, он не читается: "},
        {"link to nothing", [](const QString &f) { return ::symlink("gone", QFile::encodeName(f).constData()) == 0; },
         "Ссылка ведёт к файлу, которого нет: "},
        {"every read fails", [](const QString &f) { return ::symlink("/proc/self/mem", QFile::encodeName(f).constData()) == 0; },
         "Не удалось прочитать файл: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, because refusals are told once per file and a reused path
        // would stay silent.
        QTemporaryDir tmp(testsupport::scratchDir() + QStringLiteral("/filesXXXXXX"));
        ASSERT_TRUE(tmp.isValid());
        const QString dir = tmp.path();
        QDir().mkpath(dir + QStringLiteral("/smilez"));
        const QString smileys = dir + QStringLiteral("/smilez/defsmile.txt"), cities = dir + QStringLiteral("/city.txt");
        ASSERT_TRUE(c.make(smileys));
        ASSERT_TRUE(c.make(cities));
        ui::ScriptedUi boxes;
        for (int i = 0; i < 3; ++i) {
            // Set back to a usable entry in each round, so that every refused load has to clear
            // the table itself.
            modTextWork::SmileyTable = {QStringLiteral(":)_x.png")};
            modTextWork::LoadSmiles(dir);
            EXPECT_EQ(modTextWork::SmileyTable, QStringList{QStringLiteral("nothing")});
            EXPECT_EQ(modTextWork::GetCityByAddress(QStringLiteral("2:5020/%1").arg(i), dir), QStringLiteral("Unknown City"));
        }
        // Three rounds with two refused files make six refusals but two boxes, one per file. The
        // smiley table is loaded first, so its box is the first.
        ASSERT_EQ(boxes.boxes().size(), 2);
        EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("modTextWork::LoadSmiles")));
        EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QString::fromUtf8(c.reason) + smileys)) << qPrintable(boxes.boxes()[0].prompt);
        EXPECT_TRUE(boxes.boxes()[1].prompt.contains(QStringLiteral("modTextWork::GetCityByAddress")));
        EXPECT_TRUE(boxes.boxes()[1].prompt.contains(QString::fromUtf8(c.reason) + cities)) << qPrintable(boxes.boxes()[1].prompt);
        QFile::remove(smileys);
        QFile::remove(cities);
    }
    // A missing file is no fault: nothing is told.
    QTemporaryDir empty(testsupport::scratchDir() + QStringLiteral("/filesXXXXXX"));
    ui::ScriptedUi boxes;
    modTextWork::LoadSmiles(empty.path());
    EXPECT_EQ(modTextWork::GetCityByAddress(QStringLiteral("2:5020/1"), empty.path()), QStringLiteral("Unknown City"));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST(Words, WordAroundAPoint)
{
    const QString text = QStringLiteral("hello 2:5020/1 there\r\nnext");
    // The scan starts one character before the index and stops at a blank or an LF. Index 14 is
    // the blank after the address, so it starts at 13, still inside the word. Index 0 has nothing
    // before it, and 99 lies behind the end: both give an empty word.
    const struct { int c; const char *word; } cases[] = {
        {0, ""},
        {6, ""},          // over the first character, a blank before it
        {7, "2:5020/1"},  // the scan begins at the character before the one under the point
        {14, "2:5020/1"}, // over the blank after the word
        {18, "there\r"},  // a CR stays in the word
        {25, "next"},
        {99, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(modTextWork::WordAroundIndex(text, c.c), QString::fromUtf8(c.word));
    }
}

TEST(Words, WordAtTheCaret)
{
    const QString text = QStringLiteral("addr 2:5020/1 next\r\nline +AREA\r\nfoo bar");
    // Here blanks alone part the words, so line breaks stay inside: caret 14 stands on the n of
    // next and yields "next", the break and "line". A caret past the end counts as the end and
    // finds bar, while caret 0 finds nothing even though a word starts there.
    const struct { int caret; const char *word; } cases[] = {
        {0, ""},
        {8, "2:5020/1"},
        {14, "next\r\nline"}, // just after the address and its blank: the next word
        {3, "addr"},
        {25, "+AREA\r\nfoo"},
        {999, "bar"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caret);
        EXPECT_EQ(modTextWork::WordAtCaret(text, c.caret), QString::fromUtf8(c.word));
    }
}
