#include "clsCRC32.h"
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
