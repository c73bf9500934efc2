/*
 * Turns the Squish base's on-disk records into structs and back, and holds the small conversions
 * that go with them: attribute bits, name hashes, packed dates, addresses and file names. Each
 * read and its matching write walk the same fields in the same order, and that order is the file
 * layout. The attribute functions work from one shared table, so both directions stay in step.
 * Apart from a checksum table built once, nothing here keeps state or touches a file.
 */
#include "SquishKit.h"

#include "ByteReader.h"

#include <QTimeZone>

// ---------------------------------------------------------------- records

static_assert(SqBaseHeader::Size == 256 && SqFrameHeader::Size == 28 && SqMsgHeader::Size == 238
              && SqIndexRecord::Size == 12);

// Each call moves the reader on, so the statements must stay in layout order. Values are taken as
// they stand; neither len nor sz_sqhdr is judged here.
SqBaseHeader SqBaseHeader::read(ByteReader &r)
{
    SqBaseHeader h;
    h.len = r.u16();
    h.rsvd1 = r.u16();
    h.num_msg = r.u32();
    h.high_msg = r.u32();
    h.skip_msg = r.u32();
    h.high_water = r.u32();
    h.uid = r.u32();
    h.base = r.bytes(80).toByteArray();
    h.begin_frame = r.u32();
    h.last_frame = r.u32();
    h.free_frame = r.u32();
    h.last_free_frame = r.u32();
    h.end_frame = r.u32();
    h.max_msg = r.u32();
    h.keep_days = r.u16();
    h.sz_sqhdr = r.u16();
    h.rsvd2 = r.bytes(124).toByteArray();
    return h;
}

void SqBaseHeader::write(ByteWriter &w) const
{
    const qsizetype start = w.size();
    w.u16(len);
    w.u16(rsvd1);
    w.u32(num_msg);
    w.u32(high_msg);
    w.u32(skip_msg);
    w.u32(high_water);
    w.u32(uid);
    w.fixed(base, 80);
    w.u32(begin_frame);
    w.u32(last_frame);
    w.u32(free_frame);
    w.u32(last_free_frame);
    w.u32(end_frame);
    w.u32(max_msg);
    w.u16(keep_days);
    w.u16(sz_sqhdr);
    w.fixed(rsvd2, 124);
    // The static_assert above compares only constants; this check, in builds with assertions,
    // catches a field added, dropped or written at the wrong width.
    Q_ASSERT(w.size() - start == Size);
}

// The id is stored without being compared with SqFrameHeader::Id, so a successful return does not
// show that a frame was found.
SqFrameHeader SqFrameHeader::read(ByteReader &r)
{
    SqFrameHeader f;
    f.id = r.u32();
    f.next_frame = r.u32();
    f.prev_frame = r.u32();
    f.frame_length = r.u32();
    f.msg_length = r.u32();
    f.clen = r.u32();
    f.frame_type = r.u16();
    f.rsvd = r.u16();
    return f;
}

void SqFrameHeader::write(ByteWriter &w) const
{
    w.u32(id);
    w.u32(next_frame);
    w.u32(prev_frame);
    w.u32(frame_length);
    w.u32(msg_length);
    w.u32(clen);
    w.u16(frame_type);
    w.u16(rsvd);
}

static SqFtnAddr readAddr(ByteReader &r)
{
    SqFtnAddr a;
    a.zone = r.u16();
    a.net = r.u16();
    a.node = r.u16();
    a.point = r.u16();
    return a;
}

static void writeAddr(ByteWriter &w, const SqFtnAddr &a)
{
    w.u16(a.zone);
    w.u16(a.net);
    w.u16(a.node);
    w.u16(a.point);
}

// The layout is packed: utc_ofs takes two bytes at offset 172, so replyto starts at 174. Copying
// the struct's memory would bring in padding, hence the reads field by field.
SqMsgHeader SqMsgHeader::read(ByteReader &r)
{
    SqMsgHeader h;
    h.attr = r.u32();
    h.from = r.bytes(36).toByteArray();
    h.to = r.bytes(36).toByteArray();
    h.subj = r.bytes(72).toByteArray();
    h.orig = readAddr(r);
    h.dest = readAddr(r);
    h.date_written = r.u32();
    h.date_arrived = r.u32();
    h.utc_ofs = r.i16();
    h.replyto = r.u32();
    for (quint32 &v : h.replies)
        v = r.u32();
    h.umsgid = r.u32();
    h.ftsc_date = r.bytes(20).toByteArray();
    return h;
}

void SqMsgHeader::write(ByteWriter &w) const
{
    const qsizetype start = w.size();
    w.u32(attr);
    w.fixed(from, 36);
    w.fixed(to, 36);
    w.fixed(subj, 72);
    writeAddr(w, orig);
    writeAddr(w, dest);
    w.u32(date_written);
    w.u32(date_arrived);
    w.i16(utc_ofs);
    w.u32(replyto);
    for (quint32 v : replies)
        w.u32(v);
    w.u32(umsgid);
    w.fixed(ftsc_date, 20);
    Q_ASSERT(w.size() - start == Size);
}

SqIndexRecord SqIndexRecord::read(ByteReader &r)
{
    SqIndexRecord x;
    x.ofs = r.u32();
    x.umsgid = r.u32();
    x.hash = r.u32();
    return x;
}

void SqIndexRecord::write(ByteWriter &w) const
{
    w.u32(ofs);
    w.u32(umsgid);
    w.u32(hash);
}

namespace {

// Pairs of kit bit and Squish bit, one to one. SQ_XX2 and SQ_MSGUID have no partner, so converting
// to the kit layout drops them.
constexpr std::pair<quint32, quint32> kAttrMap[] = {
    {Fma::FMA_LOCAL, Fma::SQ_LOCAL},       {Fma::FMA_INTRANSIT, Fma::SQ_TRANSIT}, {Fma::FMA_PRIVATE, Fma::SQ_PRIVATE},
    {Fma::FMA_READ, Fma::SQ_READ},         {Fma::FMA_SENT, Fma::SQ_SENT},         {Fma::FMA_KILLSENT, Fma::SQ_KILL},
    {Fma::FMA_HOLD, Fma::SQ_HOLD},         {Fma::FMA_CRASH, Fma::SQ_CRASH},       {Fma::FMA_FILEREQ, Fma::SQ_FREQ},
    {Fma::FMA_FILEATT, Fma::SQ_FILEATT},   {Fma::FMA_RETRECREQ, Fma::SQ_RRQ},     {Fma::FMA_ISRETREC, Fma::SQ_CPT},
    {Fma::FMA_ORPHAN, Fma::SQ_ORPHAN},     {Fma::FMA_SCANNED, Fma::SQ_SCANNED},   {Fma::FMA_FILEUPD, Fma::SQ_URQ},
    {Fma::FMA_AUDITREQ, Fma::SQ_ARQ},
};

} // namespace

// ---------------------------------------------------------------- helpers of the format

quint32 FmaAttrToSquish(quint32 kitAttr)
{
    // Bits without a table entry are ignored. FMA_PRIVATE with FMA_LOCAL (0x5) gives SQ_PRIVATE
    // with SQ_LOCAL (0x101).
    quint32 sq = 0;
    for (const auto &[k, s] : kAttrMap)
        if (kitAttr & k)
            sq |= s;
    return sq;
}

quint32 SquishAttrToFma(quint32 squishAttr)
{
    quint32 k = 0;
    for (const auto &[kb, s] : kAttrMap)
        if (squishAttr & s)
            k |= kb;
    return k;
}

// Converting all ones yields every Squish bit in the table, 0x1FBFF, so the mask follows the table
// when a pair is added.
quint32 FmaMappedSquishBits() { return FmaAttrToSquish(0xFFFFFFFFu); }

quint32 SquishHash(QByteArrayView to)
{
    quint32 hash = 0;
    for (char c : to) {
        // The name fields are padded with NULs, so hashing stops at the first one and a padded
        // field hashes like the bare name.
        if (c == '\0')
            break;
        quint8 ch = quint8(c);
        if (ch >= 'A' && ch <= 'Z')
            ch = quint8(ch - 'A' + 'a');
        // Only ASCII letters are lowered, so the result does not depend on the locale. "Ab" gives
        // 0x61, then 0x610 + 0x62 = 0x672.
        hash = (hash << 4) + ch;
        // The top four bits are folded into bits 4 to 7 by OR, not XOR, before the next shift
        // pushes them out. Stored hashes depend on this exact step.
        if (const quint32 g = hash & 0xF0000000u) {
            hash |= g >> 24;
            hash |= g;
        }
    }
    // Bit 31 is always cleared in the result, so a comparison with a stored hash must allow for
    // that.
    return hash & 0x7FFFFFFFu;
}

quint32 FmaPackDttm(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    // Seven bits hold the year, which limits it to 1980 to 2107. Other dates give 0, which
    // FmaUnpackDttm reads as no date.
    if (!d.isValid() || d.year() < 1980 || d.year() > 1980 + 127)
        return 0;
    // The date fills the low half and the time the high half, with seconds halved, so odd seconds
    // are lost. 2024-03-15 13:45:30 gives date 0x586F and time 0x6DAF, together 0x6DAF586F.
    const quint32 date = quint32(d.day()) | (quint32(d.month()) << 5) | (quint32(d.year() - 1980) << 9);
    const quint32 time = quint32(t.second() / 2) | (quint32(t.minute()) << 5) | (quint32(t.hour()) << 11);
    return date | (time << 16);
}

QDateTime FmaUnpackDttm(quint32 stamp)
{
    const int day = int(stamp & 0x1F), month = int((stamp >> 5) & 0x0F), year = 1980 + int((stamp >> 9) & 0x7F);
    const int sec = int((stamp >> 16) & 0x1F) * 2, min = int((stamp >> 21) & 0x3F), hour = int((stamp >> 27) & 0x1F);
    if (stamp == 0 || day == 0 || month < 1 || month > 12)
        return QDateTime();
    // Out-of-range days, hours and minutes roll over, as a date serial would.
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    // Day 31 of February 2023 becomes 3 March, and hour 25 becomes 01:00 the next day. UTC serves
    // as a zone without clock changes, so the stored digits come back unshifted; it does not mean
    // the stamp was in UTC.
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).addSecs(qint64(hour) * 3600 + qint64(min) * 60 + sec);
}

bool FmaParseAddr(const QString &text, SqFtnAddr *addr)
{
    *addr = SqFtnAddr{};
    QString t = text.trimmed();
    // A domain after "@" is ignored: "2:5020/100.3@net" gives zone 2, net 5020, node 100, point 3.
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    if (at >= 0)
        t = t.left(at);
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    // The slash is required, and a colon must come before it. The zone and point may be left out
    // and then stay 0.
    if (slash < 0 || (colon >= 0 && colon > slash))
        return false;
    bool ok = true;
    auto num = [&](QStringView s) -> quint16 {
        bool good = false;
        const int v = s.toInt(&good);
        // -1 is accepted and stored as 65535. An empty part fails the conversion, so "2:5020/" is
        // rejected.
        if (!good || v < -1 || v > 65535)
            ok = false;
        return quint16(v);
    };
    if (colon >= 0)
        addr->zone = num(QStringView(t).mid(0, colon));
    // Without a colon, colon is -1, so the net starts at position 0 and runs up to the slash.
    addr->net = num(QStringView(t).mid(colon + 1, slash - colon - 1));
    const QStringView rest = QStringView(t).mid(slash + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    addr->node = num(dot < 0 ? rest : rest.left(dot));
    if (dot >= 0)
        addr->point = num(rest.mid(dot + 1));
    // Some parts may already be filled in when a later one fails; clearing them keeps a
    // half-parsed address from reaching the caller.
    if (!ok)
        *addr = SqFtnAddr{};
    return ok;
}

std::array<QString, 3> FmaBaseFileNames(const QString &name)
{
    QString base = name;
    bool lower = false;
    const qsizetype sep = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    // With no separator sep is -1. The length test makes sure that the last four characters belong
    // to the file name and not to a directory, and the final letter may be anything.
    if (base.size() - sep > 4 && base.at(base.size() - 4) == QLatin1Char('.')
        && base.mid(base.size() - 3, 2).compare(QLatin1String("sq"), Qt::CaseInsensitive) == 0) {
        // The case of the "s" alone decides: "gen.sqd" gives lower-case extensions, while
        // "gen.SQD" and plain "gen" give upper-case ones.
        lower = base.at(base.size() - 3) == QLatin1Char('s');
        base.chop(4);
    }
    auto ext = [&](const char *e) { return base + (lower ? QString::fromLatin1(e) : QString::fromLatin1(e).toUpper()); };
    return {ext(".sqd"), ext(".sqi"), ext(".sql")};
}

quint32 JamGetCrc32(QByteArrayView bytes)
{
    // Built on the first call and reused after that; the language makes this initialization happen
    // once even with several threads.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    // Unlike SquishHash, this does not stop at a NUL, so padding must be cut off beforehand. Empty
    // input returns the seed, 0xFFFFFFFF.
    for (char c : bytes) {
        quint8 ch = quint8(c);
        if (ch >= 'A' && ch <= 'Z')
            ch = quint8(ch - 'A' + 'a');
        crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}
