/*
 * Converts the records of a JAM message base between bytes and structs, field by field in file
 * order, and computes a CRC that ignores ASCII case. Each read advances the caller's ByteReader
 * and each write appends to the caller's ByteWriter, so records can follow one another in one
 * buffer. The fixed-size reads test neither the reader's state nor the signature; that is left to
 * the caller.
 */
#include "JamRecords.h"

#include "clsCRC32.h"

JamBaseHeader JamBaseHeader::read(ByteReader &r)
{
    JamBaseHeader h;
    h.Signature = r.bytes(4).toByteArray();
    h.DateCreated = r.u32();
    h.ModCounter = r.u32();
    h.ActiveMsgs = r.i32();
    h.PasswordCRC = r.u32();
    h.BaseMsgNum = r.i32();
    h.HighWaterMark = r.u32();
    h.Reserved = r.bytes(996).toByteArray();
    return h;
}

void JamBaseHeader::write(ByteWriter &w) const
{
    // The writer may already hold earlier records, so the check counts from here: 4 + 6 * 4 + 996
    // = 1024 bytes.
    const qsizetype start = w.size();
    w.fixed(Signature, 4);
    w.u32(DateCreated);
    w.u32(ModCounter);
    w.i32(ActiveMsgs);
    w.u32(PasswordCRC);
    w.i32(BaseMsgNum);
    w.u32(HighWaterMark);
    w.fixed(Reserved, 996);
    Q_ASSERT(w.size() - start == Size);
}

namespace {
bool jamSignature(const QByteArray &sig)
{
    // The size test comes first because first(3) and at(3) need four bytes. "Jam" with a NUL
    // passes, "JAM" with a space does not.
    return sig.size() == 4 && sig.first(3).toUpper() == "JAM" && sig.at(3) == '\0';
}
} // namespace

bool JamBaseHeader::signatureOk() const { return jamSignature(Signature); }

bool JamMessageHeader::signatureOk() const { return jamSignature(Signature); }

JamMessageHeader JamMessageHeader::read(ByteReader &r)
{
    JamMessageHeader h;
    h.Signature = r.bytes(4).toByteArray();
    h.Revision = r.u16();
    h.ReservedWord = r.u16();
    h.SubfieldLen = r.u32();
    h.TimesRead = r.u32();
    h.MSGIDcrc = r.u32();
    h.REPLYcrc = r.u32();
    h.ReplyTo = r.u32();
    h.Reply1st = r.u32();
    h.ReplyNext = r.u32();
    h.DateWritten = r.i32();
    h.DateReceived = r.i32();
    h.DateProcessed = r.i32();
    h.MessageNumber = r.u32();
    h.Attribute = r.u32();
    h.Attribute2 = r.u32();
    h.Offset = r.u32();
    h.TxtLen = r.u32();
    h.PasswordCRC = r.u32();
    h.Cost = r.u32();
    return h;
}

void JamMessageHeader::write(ByteWriter &w) const
{
    // The fixed part is 4 + 2 * 2 + 17 * 4 = 76 bytes; subfields are written on their own.
    const qsizetype start = w.size();
    w.fixed(Signature, 4);
    w.u16(Revision);
    w.u16(ReservedWord);
    w.u32(SubfieldLen);
    w.u32(TimesRead);
    w.u32(MSGIDcrc);
    w.u32(REPLYcrc);
    w.u32(ReplyTo);
    w.u32(Reply1st);
    w.u32(ReplyNext);
    w.i32(DateWritten);
    w.i32(DateReceived);
    w.i32(DateProcessed);
    w.u32(MessageNumber);
    w.u32(Attribute);
    w.u32(Attribute2);
    w.u32(Offset);
    w.u32(TxtLen);
    w.u32(PasswordCRC);
    w.u32(Cost);
    Q_ASSERT(w.size() - start == Size);
}

// The limit counts the head as well as the data.
JamSubfield JamSubfield::read(ByteReader &r, qsizetype limit)
{
    JamSubfield f;
    f.LoID = r.u16();
    f.HiID = r.u16();
    const quint32 datLen = r.u32();
    const qsizetype rest = std::min<qsizetype>(limit - HeadSize, r.remaining());
    if (!r.ok() || rest < 0) {
        r.skip(r.remaining() + 1); // mark the reader failed
        return f;
    }
    // A length running past the end is cut to what is there: with 20 bytes left and a stated
    // length of 50, the head takes 8 and Data gets 12.
    const qsizetype len = qsizetype(datLen) <= rest ? qsizetype(datLen) : rest;
    f.Data = r.bytes(len).toByteArray();
    return f;
}

void JamSubfield::write(ByteWriter &w) const
{
    w.u16(LoID);
    w.u16(HiID);
    // The length comes from Data, so a subfield cut short on reading is written with its real
    // length.
    w.u32(quint32(Data.size()));
    w.bytes(Data);
}

JamIndexRecord JamIndexRecord::read(ByteReader &r)
{
    JamIndexRecord x;
    x.UserCrc = r.u32();
    x.HeaderOffset = r.u32();
    return x;
}

void JamIndexRecord::write(ByteWriter &w) const
{
    w.u32(UserCrc);
    w.u32(HeaderOffset);
}

JamLastReadRecord JamLastReadRecord::read(ByteReader &r)
{
    JamLastReadRecord x;
    x.UserCrc = r.u32();
    x.UserId = r.u32();
    x.Lastread = r.u32();
    x.Highread = r.u32();
    return x;
}

void JamLastReadRecord::write(ByteWriter &w) const
{
    w.u32(UserCrc);
    w.u32(UserId);
    w.u32(Lastread);
    w.u32(Highread);
}

QByteArray JamLowerAscii(QByteArrayView bytes)
{
    QByteArray out = bytes.toByteArray();
    // Changes A to Z alone, whatever the locale; bytes above 127, such as Cyrillic letters, stay
    // as they are.
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// "Sysop" and "SYSOP" give the same CRC.
quint32 JamCrc(QByteArrayView bytes) { return clsCRC32::JamCrc32OfBytes(JamLowerAscii(bytes)); }

QList<JamSubfield> JamReadSubfields(QByteArrayView area)
{
    QList<JamSubfield> out;
    ByteReader r(area);
    // A tail too short for a head is ignored, and an empty area gives an empty list.
    while (r.remaining() >= JamSubfield::HeadSize) {
        JamSubfield f = JamSubfield::read(r, r.remaining());
        if (!r.ok())
            break;
        out.append(std::move(f));
    }
    return out;
}
