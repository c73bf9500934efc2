// The index: records by message number, and the header pass that follows it.
#include "SquishKitPrivate.h"

#include "ByteReader.h"

#include <QtEndian>

namespace sqkit {

// Answers from a block of records cached in the Area and loads a new block when msgn, counted from
// 1, lies outside it. readHeader empties the cache, so records read before the last header read
// are not served.
bool readIndex(Area &a, quint32 msgn, SqIndexRecord *out)
{
    const quint64 pos = quint64(msgn - 1) * SqIndexRecord::Size;
    // For msgn 0 the subtraction above has wrapped, so it needs its own test. The size check
    // subtracts only after pos is known to lie within the file, so it cannot wrap.
    if (msgn == 0 || pos > a.sqiSize || SqIndexRecord::Size > a.sqiSize - pos)
        return fail(Fma::ErrDamaged, a.sqiPath + QStringLiteral(": no index record for message %1").arg(msgn));
    // Listing reads the index in order: read it ahead in blocks.
    const quint32 cached = quint32(a.indexCache.size() / SqIndexRecord::Size);
    // An empty cache makes `cached` 0, and then one of the two comparisons holds for any number,
    // so the first read takes this path too.
    if (msgn - 1 < a.indexFirst || msgn - 1 >= a.indexFirst + cached) {
        constexpr quint64 block = 4096;
        // Rounded down to whole records: with 10 records in the file and msgn 9, min(4096, 2)
        // gives a block of two. The check above ensures at least one.
        const quint64 len = std::min<quint64>(block * SqIndexRecord::Size, (a.sqiSize - pos) / SqIndexRecord::Size * SqIndexRecord::Size);
        if (!readAt(a.sqi.get(), pos, qsizetype(len), &a.indexCache, a.sqiPath)) {
            // readAt resizes the buffer before it reads, so after a failure the buffer would pass
            // for loaded records.
            a.indexCache.clear();
            return false;
        }
        a.indexFirst = msgn - 1;
    }
    ByteReader r(QByteArrayView(a.indexCache).sliced(qsizetype(msgn - 1 - a.indexFirst) * SqIndexRecord::Size, SqIndexRecord::Size));
    *out = SqIndexRecord::read(r);
    return true;
}

// An index shorter than the header's count is no error here. Callers must go by the size of the
// result, not by num_msg.
bool readWholeIndex(const Area &a, QByteArray *out)
{
    const quint64 records = std::min<quint64>(a.hdr.num_msg, a.sqiSize / SqIndexRecord::Size);
    return readAt(a.sqi.get(), 0, qsizetype(records * SqIndexRecord::Size), out, a.sqiPath);
}

} // namespace sqkit

using namespace sqkit;

quint32 FmaMsgnToUid(FMAHANDLE area, quint32 msgn)
{
    std::lock_guard g(kit().mutex);
    Area *a = checkRunning() ? findArea(area) : nullptr;
    SqIndexRecord idx;
    if (!a || msgn < 1 || msgn > a->hdr.num_msg || !readIndex(*a, msgn, &idx))
        return 0;
    return idx.umsgid == 0xFFFFFFFFu ? 0 : idx.umsgid;
}

// Scans the index in message order. With ids 5, 9, 12 and uid 10, an exact search gives 0 and an
// inexact one gives 2, the last message seen with a smaller id. Records with id 0xFFFFFFFF still
// count in the numbering.
quint32 FmaUidToMsgn(FMAHANDLE area, quint32 uid, bool exact)
{
    std::lock_guard g(kit().mutex);
    const Area *a = checkRunning() ? findArea(area) : nullptr;
    QByteArray bytes;
    if (!a || uid == 0 || !readWholeIndex(*a, &bytes))
        return 0;
    ByteReader r(bytes);
    quint32 below = 0;
    for (quint32 n = 1; r.remaining() >= SqIndexRecord::Size; ++n) {
        const SqIndexRecord x = SqIndexRecord::read(r);
        if (x.umsgid == 0xFFFFFFFFu)
            continue;
        if (x.umsgid == uid)
            return n;
        if (x.umsgid < uid)
            below = n;
    }
    return exact ? 0 : below;
}

// Returns 0 when all headers were delivered, -1 when the kit or the handle is unusable, else the
// number of the message that stopped the pass; messages before it have been delivered. The
// callback runs under the kit's mutex and must not close the area, which the loop still uses.
qint32 FmaReadHeaders(FMAHANDLE area, const std::function<void(quint32, QByteArrayView, quint32, QByteArrayView)> &each)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return -1;
    Area *a = findArea(area);
    if (!a)
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle")), -1;
    const quint32 total = a->hdr.num_msg;
    if (total == 0)
        return 0;
    QByteArray index;
    if (!readWholeIndex(*a, &index))
        return 1;
    const quint32 records = quint32(index.size() / SqIndexRecord::Size);
    auto indexAt = [&](quint32 n) {
        ByteReader r(QByteArrayView(index).sliced(qsizetype(n - 1) * SqIndexRecord::Size, SqIndexRecord::Size));
        return SqIndexRecord::read(r);
    };
    constexpr quint64 both = SqFrameHeader::Size + SqMsgHeader::Size;
    constexpr quint64 window = 256 * 1024;
    constexpr quint64 kCtrlLimit = 4096;
    constexpr int umsgidAt = 214; // offset of the UMSGID in the message header
    // The .sqd bytes [start, start + buf.size()) last read.
    QByteArray buf;
    quint64 start = 0;
    std::array<char, SqMsgHeader::Size> hdr{};
    QByteArray ctrlRead; // control information that lies past the bytes read
    for (quint32 n = 1; n <= total; ++n) {
        if (n > records)
            return fail(Fma::ErrDamaged, a->sqiPath + QStringLiteral(": no index record for message %1").arg(n)), qint32(n);
        const quint64 ofs = indexAt(n).ofs;
        if (ofs < quint64(SqBaseHeader::Size) || ofs > a->sqdSize || quint64(SqFrameHeader::Size) > a->sqdSize - ofs)
            return fail(Fma::ErrDamaged, a->sqdPath + QStringLiteral(": frame offset %1 outside the file").arg(ofs)),
                   qint32(n);
        const quint64 len = std::min(both, a->sqdSize - ofs);
        if (ofs < start || ofs - start > quint64(buf.size()) || len > quint64(buf.size()) - (ofs - start)) {
            // One read for this frame and the ones that follow it closely.
            quint64 end = ofs + len;
            // Extends the read while offsets do not go backwards and the headers end within the
            // window. A frame placed before its predecessor ends the run and gets a read of its
            // own later.
            for (quint32 k = n + 1, prev = quint32(ofs); k <= records && k <= total; ++k) {
                const quint32 next = indexAt(k).ofs;
                if (next < prev || next > a->sqdSize || both > a->sqdSize - next || next + both > ofs + window)
                    break;
                end = std::max(end, next + both);
                prev = next;
            }
            start = ofs;
            // If the long read fails, this message's bytes are tried alone, so trouble in a later
            // frame is not blamed on message n.
            if (!readAt(a->sqd.get(), ofs, qsizetype(end - ofs), &buf, a->sqdPath)
                && (end == ofs + len || !readAt(a->sqd.get(), ofs, qsizetype(len), &buf, a->sqdPath))) {
                buf.clear();
                return qint32(n);
            }
        }
        const QByteArrayView bytes = QByteArrayView(buf).sliced(qsizetype(ofs - start), qsizetype(len));
        SqFrameHeader f;
        if (!parseFrame(*a, ofs, bytes, &f) || !checkMessageFrame(*a, ofs, f))
            return qint32(n);
        if (bytes.size() != qsizetype(both))
            return fail(Fma::ErrDamaged, a->sqdPath + QStringLiteral(": the file ends early")), qint32(n);
        // Copied out because the attribute and UMSGID are changed below, while buf may still serve
        // later messages.
        std::copy_n(bytes.data() + SqFrameHeader::Size, hdr.size(), hdr.begin());
        // As FmaReadMsg gives it: the UMSGID-valid bit cleared and the UMSGID 0.
        const quint32 attr = qFromLittleEndian<quint32>(hdr.data());
        if (attr & Fma::SQ_MSGUID) {
            qToLittleEndian<quint32>(attr & ~Fma::SQ_MSGUID, hdr.data());
            qToLittleEndian<quint32>(0, hdr.data() + umsgidAt);
        }
        // The control information follows the header; mostly it is in the
        // bytes read already (frames lie close), else it is read on its own.
        const quint64 ctrlAt = ofs + both;
        const quint64 ctrlLen = ctrlAt > a->sqdSize ? 0 : std::min<quint64>({f.clen, kCtrlLimit, a->sqdSize - ctrlAt});
        QByteArrayView ctrl;
        if (ctrlAt - start + ctrlLen <= quint64(buf.size()))
            ctrl = QByteArrayView(buf).sliced(qsizetype(ctrlAt - start), qsizetype(ctrlLen));
        else if (readAt(a->sqd.get(), ctrlAt, qsizetype(ctrlLen), &ctrlRead, a->sqdPath))
            ctrl = ctrlRead;
        const quint32 uid = indexAt(n).umsgid;
        // The views point into hdr, buf or ctrlRead, which the next round reuses, so the callback
        // must copy what it keeps. Control information that could not be read arrives empty and
        // does not stop the pass.
        each(n, QByteArrayView(hdr.data(), hdr.size()), uid == 0xFFFFFFFFu ? 0 : uid, ctrl);
    }
    return 0;
}
