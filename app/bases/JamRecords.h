#pragma once
// The records of the four JAM files, each read and written field by field,
// little-endian. A read takes a ByteReader positioned at the record and leaves
// ok() false when the bytes run out.
#include "ByteReader.h"

#include <QByteArray>
#include <QList>

namespace Jam {
// Attribute bits this class acts on.
constexpr quint32 MsgLocal = 0x00000001, MsgRead = 0x00000008, MsgTypeEcho = 0x01000000, MsgDeleted = 0x80000000;
// Subfield kinds.
constexpr quint16 OAddress = 0, DAddress = 1, SenderName = 2, ReceiverName = 3, MsgId = 4, ReplyId = 5,
                  Subject = 6, Pid = 7, Kludge = 2000;
} // namespace Jam

// Offset 0 of the .jhr. Offset 24 is the first word of the reserved area, which
// some tossers use as a high-water mark; it is shown, never changed.
struct JamBaseHeader {
    static constexpr qsizetype Size = 1024;
    QByteArray Signature = QByteArray("JAM\0", 4);
    quint32 DateCreated = 0;
    quint32 ModCounter = 0;
    qint32 ActiveMsgs = 0;
    quint32 PasswordCRC = 0;
    qint32 BaseMsgNum = 1;
    quint32 HighWaterMark = 0;
    QByteArray Reserved = QByteArray(996, '\0'); // bytes 28..1023, kept as read

    // "JAM" and NUL, compared without case, as in message headers.
    bool signatureOk() const;
    static JamBaseHeader read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// The fixed part of a message header in the .jhr; its subfields follow at once.
struct JamMessageHeader {
    static constexpr qsizetype Size = 76;
    QByteArray Signature = QByteArray("JAM\0", 4);
    quint16 Revision = 1;
    quint16 ReservedWord = 0;
    quint32 SubfieldLen = 0;
    quint32 TimesRead = 0;
    quint32 MSGIDcrc = 0xFFFFFFFF;
    quint32 REPLYcrc = 0xFFFFFFFF;
    quint32 ReplyTo = 0;
    quint32 Reply1st = 0;
    quint32 ReplyNext = 0;
    qint32 DateWritten = 0;
    qint32 DateReceived = 0;
    qint32 DateProcessed = 0;
    quint32 MessageNumber = 0;
    quint32 Attribute = 0;
    quint32 Attribute2 = 0;
    quint32 Offset = 0;
    quint32 TxtLen = 0;
    quint32 PasswordCRC = 0xFFFFFFFF;
    quint32 Cost = 0;

    // "JAM" and NUL, compared without case.
    bool signatureOk() const;
    static JamMessageHeader read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// One subfield: 8-byte head and DatLen bytes of data (OEM text).
struct JamSubfield {
    static constexpr qsizetype HeadSize = 8;
    quint16 LoID = 0;
    quint16 HiID = 0;
    QByteArray Data;

    // Reads a subfield whose data must lie within `limit` bytes of the reader's
    // position; a longer DatLen takes the rest (ill-formed, but seen in old bases).
    static JamSubfield read(ByteReader &r, qsizetype limit);
    void write(ByteWriter &w) const;
};

// One record of the .jdx: record k holds message number BaseMsgNum + k.
struct JamIndexRecord {
    static constexpr qsizetype Size = 8;
    quint32 UserCrc = 0xFFFFFFFF;
    quint32 HeaderOffset = 0xFFFFFFFF;

    bool live() const { return HeaderOffset != 0xFFFFFFFF && HeaderOffset != 0; }
    static JamIndexRecord read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// One record of the .jlr.
struct JamLastReadRecord {
    static constexpr qsizetype Size = 16;
    quint32 UserCrc = 0;
    quint32 UserId = 0;
    quint32 Lastread = 0;
    quint32 Highread = 0;

    static JamLastReadRecord read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// One accepted header of the table OpenDB builds: the header fields the lists
// and the writers use, the links as positions, and where the header lies in
// the .jhr. Of its subfields only those the lists read keep their data, in the
// object's list image; the others keep their kind without data, so the order
// of kinds stays as stored. The rest of a header is read from the file when
// it is asked for.
struct JamHeaderEntry {
    qint64 SubfieldOffset = 0;   // in the .jhr file; 0 marks an entry never filled
    quint32 SubfieldLen = 0;
    quint32 MessageNumber = 0;
    quint32 Attribute = 0;
    quint32 Offset = 0;
    quint32 TxtLen = 0;
    qint32 DateWritten = 0;
    qint32 DateProcessed = 0;
    qint32 IndexRecord = -1;     // record number in the .jdx, from 0
    qint32 ReplyToPos = 0, Reply1stPos = 0, ReplyNextPos = 0;
    quint32 ImageLength = 0;     // subfield bytes in the list image
    qint64 ImageOffset = 0;      // first subfield byte in the list image
};

// Lower-cases A-Z only, as the JAM CRCs require.
QByteArray JamLowerAscii(QByteArrayView bytes);
// The JAM CRC-32 of an 8-bit text as stored: A-Z lower-cased, then the JAM
// CRC-32 (no final inversion; an empty text gives 0xFFFFFFFF). The one CRC of
// the .jdx UserCrc, the .jlr UserCRC, MSGIDcrc and REPLYcrc.
quint32 JamCrc(QByteArrayView bytes);
// The subfields of a subfield area; stops at the end of the bytes.
QList<JamSubfield> JamReadSubfields(QByteArrayView area);
