#include "clsCRC32.h"
#include "JamRecords.h"
#include "test_jam_fixture.h"
#include "MessageBase.h"

#include <gtest/gtest.h>

TEST(clsCRC32, Values)
{
    clsCRC32 crc;
    EXPECT_EQ(crc.tableEntry(1), 0x77073096u);
    EXPECT_EQ(crc.tableEntry(128), 0xEDB88320u);
    EXPECT_EQ(crc.tableEntry(255), 0x2D02EF8Du);
    EXPECT_EQ(crc.GetStringCRC32(QString()), 0);
    // UTF-16LE units, not the 8-bit text (0x352441C2).
    EXPECT_EQ(quint32(crc.GetStringCRC32(QStringLiteral("abc"))), 0xAD957AB0u);
    EXPECT_EQ(crc.GetStringCRC32(QStringLiteral("abc")), -1382712656);
    EXPECT_EQ(crc.GetStringCRC32(QStringLiteral("а")), qint32(~quint32(crc.UpdateCRC32(QByteArray("\x30\x04", 2), -1))));
    EXPECT_EQ(clsCRC32::InvertCRC(0), -1);
    EXPECT_EQ(clsCRC32::InvertCRC(-1), 0);
    EXPECT_EQ(clsCRC32::Crc32OfBytes("abc"), 0x352441C2u);
}

TEST(MessageBase, UnknownTypeCodesMakeNoObject)
{
    for (qint32 code : {0, 7, -1, 4})
        EXPECT_EQ(MessageBase::create(code), nullptr) << code;
    EXPECT_EQ(MessageBase::createForPath(QStringLiteral("/x/area.txt")), nullptr);
}

// The JAM CRC-32 of names, MSGID and REPLY texts: no final inversion, so an
// empty text gives 0xFFFFFFFF; only A-Z are lower-cased. Expected values were
// computed outside the program (zlib.crc32(text) ^ 0xFFFFFFFF).
TEST(JamCrc, KnownValues)
{
    const struct { const char *what; QByteArray text; quint32 crc; } cases[] = {
        {"empty text", "", 0xFFFFFFFFu},
        {"check string", "123456789", 0x340BC6D9u},
        {"name", "sysop", 0x754FADB6u},
        {"upper case is lowered", "SysOp", 0x754FADB6u},
        {"all", "ALL", 0xC4E78E22u},
        {"CP866 capital A is not lowered", "\x80", 0xC0459352u},
        {"CP866 small a", "\xA0", 0xFB2BB39Au},
        {"MSGID text", "2:5020/9.1 1A2B3C", 0xEE31EEADu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JamCrc(c.text), c.crc);
        EXPECT_EQ(jamfx::refJamCrc(c.text), c.crc);
    }
    EXPECT_EQ(clsCRC32::JamCrc32OfBytes("123456789"), 0x340BC6D9u);
    EXPECT_EQ(clsCRC32::JamCrc32OfBytes("ABC"), ~clsCRC32::Crc32OfBytes("ABC"));
}
