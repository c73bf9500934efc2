// Import of a GoldED configuration: code page, lines, and what reaches the store.
#include "CodePage.h"
#include "ImportCfg.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "SettingsStoreFixture.h"
#include "SpecialFiles.h"
#include "Ui.h"

#include <gtest/gtest.h>
#include <optional>

namespace {
const QString kOptions = QStringLiteral("Options");

// The bytes of a literal, NULs included.
template <size_t N> QByteArray raw(const char (&s)[N]) { return QByteArray(s, qsizetype(N - 1)); }

QString writeConfig(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::scratchDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
}
} // namespace

TEST(GoldedImport, ToldByItsBytes)
{
    const QString russian = QStringLiteral("USERNAME Иван Петров\r\nORIGIN Привет из Москвы\r\n");
    const QString lower = QStringLiteral("; мама мыла раму\n");
    const QString boxes = QStringLiteral("; ╔══ Иван ══╗\n");
    const struct {
        const char *what;
        QByteArray bytes;
        GoldedImport::Encoding encoding;
        QString text;
    } cases[] = {
        {"CP866", CodePage::toCp866(russian), GoldedImport::Encoding::Cp866, russian},
        {"Windows-1251", CodePage::toCp1251(russian), GoldedImport::Encoding::Windows1251, russian},
        {"UTF-8", russian.toUtf8(), GoldedImport::Encoding::Utf8, russian},
        {"ASCII only", QByteArray("USERNAME Ivan\r\n"), GoldedImport::Encoding::Windows1251, QStringLiteral("USERNAME Ivan\r\n")},
        {"CP866 lower-case only", CodePage::toCp866(lower), GoldedImport::Encoding::Cp866, lower},
        {"CP866 with box drawing", CodePage::toCp866(boxes), GoldedImport::Encoding::Cp866, boxes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GoldedImport::Detect(c.bytes), c.encoding);
        EXPECT_EQ(GoldedImport::Decode(c.bytes), c.text);
    }
}

TEST(GoldedImport, ReadsKeywordsAsTheFirstWordOfALine)
{
    const struct {
        const char *what;
        const char *text;
        QStringList names;
        const char *address; // nullptr: none found
        QStringList akas;
        const char *semaphore; // nullptr: none found
    } cases[] = {
        {"name with a comment", "USERNAME Ivan Petrov   ; me\n", {"Ivan Petrov"}, nullptr, {}, nullptr},
        {"address and its comment", "ADDRESS 2:999/999.1 ; point\n", {}, "2:999/999.1", {}, nullptr},
        {"first ADDRESS wins", "ADDRESS 2:1/1\nADDRESS 2:2/2\n", {}, "2:1/1", {}, nullptr},
        {"ADDRESS without a colon gives nothing", "ADDRESS none\nADDRESS 2:3/3\n", {}, "2:3/3", {}, nullptr},
        {"address is the word with the colon", "ADDRESS  main 2:5020/1.7@fidonet x\n", {}, "2:5020/1.7@fidonet", {}, nullptr},
        {"AKA lines in order", "AKA 2:1/1.1\nAKA 2:1/1.2 ; second\n", {}, nullptr, {"2:1/1.1", "2:1/1.2"}, nullptr},
        {"indented keywords and tabs", "  AKA\t2:1/1.1\n\tUSERNAME\tIvan\n", {"Ivan"}, nullptr, {"2:1/1.1"}, nullptr},
        {"keyword elsewhere in the line", "ORIGIN my AKA 2:1/1 USERNAME x ADDRESS 2:2/2\n", {}, nullptr, {}, nullptr},
        {"keywords in any case", "username Ivan\nAddress 2:1/1\naka 2:1/2\nsemaphore echoscan /s\n", {"Ivan"}, "2:1/1",
         {"2:1/2"}, "/s"},
        {"comment lines are skipped", ";USERNAME Ivan\n;ADDRESS 2:1/1\n", {}, nullptr, {}, nullptr},
        {"longer keywords are other keywords", "AKAMATCH 2:1/1 2:5020/*\nUSERNAMES x\n", {}, nullptr, {}, nullptr},
        {"last semaphore wins, whole path", "SEMAPHORE ECHOSCAN /a\nSemaphore EchoScan C:\\Golded\\echo scan.sem\n", {}, nullptr,
         {}, "C:\\Golded\\echo scan.sem"},
        {"other semaphores are not the echo scan", "SEMAPHORE NETSCAN /n\n", {}, nullptr, {}, nullptr},
        {"CR LF and lone CR line ends", "USERNAME A\r\nUSERNAME B\rUSERNAME C", {"A", "B", "C"}, nullptr, {}, nullptr},
        {"keyword without a value", "USERNAME\nAKA ;\n", {}, nullptr, {}, nullptr},
        {"byte-order mark before the first line", "\xEF\xBB\xBFUSERNAME Ivan\n", {"Ivan"}, nullptr, {}, nullptr},
        {"byte-order mark before a later line", "USERNAME A\n\xEF\xBB\xBFUSERNAME B\n", {"A", "B"}, nullptr, {}, nullptr},
        {"byte-order mark starting a value", "AKA \xEF\xBB\xBF" "2:1/1\nADDRESS \xEF\xBB\xBF" "2:2/2\n", {}, "2:2/2", {"2:1/1"}, nullptr},
        {"a value of a mark alone is none", "AKA \xEF\xBB\xBF\nAKA 2:1/2\nSEMAPHORE ECHOSCAN \xEF\xBB\xBF \n", {}, nullptr, {"2:1/2"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const GoldedImport::Result r = GoldedImport::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(r.names, c.names);
        EXPECT_EQ(r.hasAddress, c.address != nullptr);
        EXPECT_EQ(r.address, c.address ? QString::fromUtf8(c.address) : QString());
        EXPECT_EQ(r.akas, c.akas);
        EXPECT_EQ(r.hasSemaphore, c.semaphore != nullptr);
        EXPECT_EQ(r.semaphore, c.semaphore ? QString::fromUtf8(c.semaphore) : QString());
    }
}

// Values holding a NUL: the store reads them back up to the NUL.
TEST(GoldedImport, ValuesEndAtANul)
{
    const struct { const char *what; QByteArray text; QStringList names; } cases[] = {
        {"a NUL first is an empty value", raw("USERNAME \0x\nUSERNAME B\n"), {"B"}},
        {"a NUL inside ends the value", raw("USERNAME Iv\0an\nUSERNAME B\n"), {"Iv", "B"}},
        {"blanks before the NUL go", raw("USERNAME A \0 b\n"), {"A"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GoldedImport::Parse(QString::fromLatin1(c.text)).names, c.names);
    }
}

// What the import stores is what the program reads back: the names and AKAs
// behind a damaged value are not lost.
TEST(GoldedImport, StoresOnlyWhatReadsBack)
{
    FreshStore store;
    ui::ScriptedUi boxes;
    const QByteArray file = raw("USERNAME Ivan\r\nUSERNAME \0x\r\nUSERNAME Petr\r\nUSERNAME Iv\xEF\xBB\xBF" "an\r\n"
                                "AKA \xEF\xBB\xBF\r\nAKA \xEF\xBB\xBF" "2:5020/1.1\r\nAKA 2:5020/1.2\r\n"
                                "ADDRESS 2:5020/1\0junk\r\n");
    ASSERT_TRUE(modCommon::ImportCfg(writeConfig(QStringLiteral("nul-bom.cfg"), file)));
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(Settings::ReadList(Settings::UserName),
              (QStringList{QStringLiteral("Ivan"), QStringLiteral("Petr"), QStringLiteral("Iv\uFEFFan")}));
    EXPECT_EQ(Settings::ReadList(Settings::AkA), (QStringList{QStringLiteral("2:5020/1.1"), QStringLiteral("2:5020/1.2")}));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("MainAddress")), QStringLiteral("2:5020/1"));
    // Every stored value reads back as stored.
    const QMap<QString, QString> values = FreshStore::section(kOptions);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_EQ(modCommon::GetSettingValue(kOptions, it.key(), QString()), it.value()) << qPrintable(it.key());
}

// A file without a single value to take is no import: nothing is written and
// the import button stays.
TEST(GoldedImport, AFileWithNothingToTakeSaysSo)
{
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 7"));
    const struct { const char *what; QByteArray bytes; } cases[] = {
        {"comments only", QByteArray("; USERNAME Ivan\n; ADDRESS 2:5020/1\n")},
        {"an empty file", QByteArray()},
        {"keywords without values", QByteArray("USERNAME\nAKA ;x\nADDRESS none\nSEMAPHORE ECHOSCAN\n")},
        {"values that read back empty", raw("USERNAME \0a\nAKA \xEF\xBB\xBF\n")},
        {"another program's file", QByteArray("[Settings]\nName=Ivan\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        FreshStore::set(kOptions, QStringLiteral("UserName0"), QStringLiteral("Old"));
        ui::ScriptedUi boxes;
        const QString path = writeConfig(QStringLiteral("nothing.cfg"), c.bytes);
        EXPECT_FALSE(modCommon::ImportCfg(path));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].prompt, QStringLiteral("Import Error!\r\nВ файле ") + path +
                                             QStringLiteral(" не найдено ни одной строки USERNAME, ADDRESS, AKA или SEMAPHORE ECHOSCAN."));
        EXPECT_EQ(boxes.shown[0].icon(), ui::vbExclamation);
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Vellora 1.0 build 7"));
        EXPECT_EQ(FreshStore::section(kOptions), (QMap<QString, QString>{{QStringLiteral("UserName0"), QStringLiteral("Old")}}));
    }
}

TEST(GoldedImport, WritesWhatTheFileHolds)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QStringList namesAfter;
        const char *addressAfter;
        QStringList akasAfter;
        const char *semaphoreAfter;
    } cases[] = {
        {"CP866 file", CodePage::toCp866(QStringLiteral("USERNAME Иван Петров\r\nADDRESS 2:5020/1.7\r\nAKA 2:5020/1.8\r\n"
                                                        "SEMAPHORE ECHOSCAN C:\\sem\\echo.now\r\n")),
         {"Иван Петров"}, "2:5020/1.7", {"2:5020/1.8"}, "C:\\sem\\echo.now"},
        {"Windows code page file", CodePage::toCp1251(QStringLiteral("USERNAME Иван\nUSERNAME Ваня\nADDRESS 2:1/1\n")),
         {"Иван", "Ваня"}, "2:1/1", {"old aka 0", "old aka 1", "old aka 2"}, "/old/sem"},
        {"no address, no semaphore: stored ones stay", QByteArray("USERNAME X\n"), {"X"}, "9:9/9", {"old aka 0", "old aka 1", "old aka 2"},
         "/old/sem"},
        {"more AKAs than stored names", QByteArray("AKA 1:1/1\nAKA 1:1/2\nAKA 1:1/3\nAKA 1:1/4\n"),
         {"old name 0", "old name 1", "old name 2"}, "9:9/9", {"1:1/1", "1:1/2", "1:1/3", "1:1/4"}, "/old/sem"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        for (int i = 0; i < 3; ++i) {
            FreshStore::set(kOptions, QStringLiteral("UserName%1").arg(i), QStringLiteral("old name %1").arg(i));
            FreshStore::set(kOptions, QStringLiteral("AkA%1").arg(i), QStringLiteral("old aka %1").arg(i));
        }
        FreshStore::set(kOptions, QStringLiteral("MainAddress"), QStringLiteral("9:9/9"));
        FreshStore::set(kOptions, QStringLiteral("Semaphore"), QStringLiteral("/old/sem"));
        ui::ScriptedUi boxes;
        ASSERT_TRUE(modCommon::ImportCfg(writeConfig(QStringLiteral("golded.cfg"), c.bytes)));
        EXPECT_TRUE(boxes.shown.isEmpty());
        QStringList names, akas;
        for (int i = 0; i < 8; ++i) {
            if (auto v = FreshStore::get(kOptions, QStringLiteral("UserName%1").arg(i)))
                names << *v;
            if (auto v = FreshStore::get(kOptions, QStringLiteral("AkA%1").arg(i)))
                akas << *v;
        }
        EXPECT_EQ(names, c.namesAfter);
        EXPECT_EQ(akas, c.akasAfter);
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("MainAddress")), QString::fromUtf8(c.addressAfter));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Semaphore")), QString::fromUtf8(c.semaphoreAfter));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Imported")), QStringLiteral("1"));
    }
}

TEST(GoldedImport, MissingFileWritesNothing)
{
    FreshStore store;
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 7"));
    ui::ScriptedUi boxes;
    const QString path = testsupport::scratchDir() + QStringLiteral("/no-such-golded.cfg");
    EXPECT_FALSE(modCommon::ImportCfg(path));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].prompt, QStringLiteral("Import Error!\r\nFile ") + path + QStringLiteral(" not Found!"));
    EXPECT_EQ(boxes.shown[0].icon(), ui::vbExclamation);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Vellora 1.0 build 7"));
    EXPECT_TRUE(FreshStore::all().isEmpty());
}

// A FIFO or a file past the bound in place of the configuration is refused at
// once with a box that names the file and the reason; nothing is written.
TEST(GoldedImport, SpecialFilesAreRefusedWithABox)
{
    const QString path = testsupport::scratchDir() + QStringLiteral("/special-golded.cfg");
    const struct {
        const char *what;
        bool fifo;
        const char *reason;
    } cases[] = {
        {"FIFO", true, "Не обычный файл (канал, устройство или папка), он не читается: "},
        {"one byte past the bound", false, "Файл больше 16 МБ, он не читается: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        ui::ScriptedUi boxes;
        std::optional<testsupport::FifoTrap> fifo;
        if (c.fifo)
            fifo.emplace(path);
        else
            ASSERT_TRUE(testsupport::makeSparseFile(path, modCommon::kMaxImportCfgBytes + 1));
        EXPECT_FALSE(modCommon::ImportCfg(path));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].prompt, QStringLiteral("Error #75\r\nLocation: modCommon::ImportCfg\r\nDescription: ")
                                             + QString::fromUtf8(c.reason) + path);
        EXPECT_TRUE(FreshStore::all().isEmpty());
        if (fifo) {
            EXPECT_FALSE(fifo->waited());
        }
        fifo.reset();
        QFile::remove(path);
    }
}
