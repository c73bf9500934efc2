// Frames of the data file: reading and checking them, and the saves that
// write them.
#include "SquishKitPrivate.h"

#include "ByteReader.h"
#include "Mod_UnixTime.h"

#include <vector>

namespace sqkit {

// The frame header in bytes (read at ofs), checked against the file.
bool parseFrame(const Area &a, quint64 ofs, QByteArrayView bytes, SqFrameHeader *out)
{
    ByteReader r(bytes);
    *out = SqFrameHeader::read(r);
    if (out->id != SqFrameHeader::Id)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": no frame at offset %1").arg(ofs));
    if (out->frame_length > a.sqdSize - ofs - SqFrameHeader::Size)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": frame at %1 runs past the file").arg(ofs));
    return true;
}

// A frame header at ofs, checked against the file. `msgHeader`, when given,
// gets the message header behind it when the file holds one.
bool readFrame(const Area &a, quint64 ofs, SqFrameHeader *out, QByteArray *msgHeader)
{
    if (ofs < quint64(SqBaseHeader::Size) || ofs > a.sqdSize || quint64(SqFrameHeader::Size) > a.sqdSize - ofs)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": frame offset %1 outside the file").arg(ofs));
    constexpr quint64 both = SqFrameHeader::Size + SqMsgHeader::Size;
    const qsizetype len = msgHeader && both <= a.sqdSize - ofs ? qsizetype(both) : SqFrameHeader::Size;
    QByteArray bytes;
    if (!readAt(a.sqd.get(), ofs, len, &bytes, a.sqdPath))
        return false;
    if (msgHeader)
        *msgHeader = len == qsizetype(both) ? bytes.sliced(SqFrameHeader::Size) : QByteArray();
    return parseFrame(a, ofs, bytes, out);
}

// A message frame: normal, its lengths inside the frame.
bool checkMessageFrame(const Area &a, quint64 ofs, const SqFrameHeader &f)
{
    if (f.frame_type != SqFrameHeader::Normal)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": frame at %1 holds no message").arg(ofs));
    if (f.msg_length < quint32(SqMsgHeader::Size) || f.msg_length > f.frame_length
        || f.clen > f.msg_length - SqMsgHeader::Size)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": message lengths of frame at %1 do not fit").arg(ofs));
    return true;
}

// The free frame that fits `need` most closely, or 0; a damaged free chain is not used.
static quint32 pickFreeFrame(const Area &a, quint32 head, quint32 need, SqFrameHeader *picked)
{
    quint32 best = 0;
    quint64 steps = 0;
    const quint64 maxSteps = a.sqdSize / SqFrameHeader::Size;
    for (quint32 ofs = head; ofs != 0; ++steps) {
        SqFrameHeader f;
        if (steps > maxSteps || !readFrame(a, ofs, &f) || f.frame_type != SqFrameHeader::Free)
            return 0;
        if (f.frame_length >= need && (best == 0 || f.frame_length < picked->frame_length)) {
            best = ofs;
            *picked = f;
        }
        ofs = f.next_frame;
    }
    return best;
}

// A save counts its message with its last write, the base header. One that
// stopped before it (a killed writer, a power loss) may have linked a frame
// past the chain's last frame. That frame is no message: an append past the
// end of the frames (overwritten by the next append), a free frame still on
// the free chain, or one taken off it, which `stray` names for reuse. The real
// last frame of the free chain goes to `freeTail`. False when the link points
// at anything else: a counted message, a frame that is not there, or a free
// chain that cannot be followed.
static bool findUnfinished(const Area &a, const SqFrameHeader &last, quint32 *stray, SqFrameHeader *strayFrame,
                           quint32 *freeTail)
{
    const quint32 x = last.next_frame;
    *stray = 0;
    *freeTail = a.hdr.last_free_frame;
    if (x >= a.hdr.end_frame)
        return true;
    quint64 steps = 0;
    const quint64 maxSteps = a.sqdSize / SqFrameHeader::Size;
    quint32 tail = 0;
    for (quint32 ofs = a.hdr.free_frame; ofs != 0; ++steps) {
        SqFrameHeader f;
        if (steps > maxSteps || !readFrame(a, ofs, &f) || f.frame_type != SqFrameHeader::Free)
            return false;
        if (ofs == x) {
            *freeTail = a.hdr.last_free_frame;
            return true;
        }
        tail = ofs;
        ofs = f.next_frame;
    }
    *freeTail = tail;
    if (x == a.hdr.last_frame || !readFrame(a, x, strayFrame)
        || (strayFrame->frame_type != SqFrameHeader::Free && strayFrame->frame_type != SqFrameHeader::Normal)
        || quint64(x) + SqFrameHeader::Size + strayFrame->frame_length > a.hdr.end_frame)
        return false;
    QByteArray index;
    const quint64 records = std::min<quint64>(a.hdr.num_msg, a.sqiSize / SqIndexRecord::Size);
    if (!readAt(a.sqi.get(), 0, qsizetype(records * SqIndexRecord::Size), &index, a.sqiPath))
        return false;
    for (ByteReader r(index); r.remaining() >= SqIndexRecord::Size;)
        if (SqIndexRecord::read(r).ofs == x)
            return false;
    *stray = x;
    return true;
}

namespace {

// The undo list of a save: what each write replaced and the sizes the files
// had before it.
class SaveJournal {
public:
    explicit SaveJournal(Area &a) : m_a(a), m_sqdSize(a.sqdSize), m_sqiSize(a.sqiSize) {}

    // Writes data at pos of the .sqi (index) or the .sqd.
    bool write(bool index, quint64 pos, QByteArrayView data)
    {
        QByteArray old;
        const quint64 size = index ? m_sqiSize : m_sqdSize;
        if (pos < size && !readAt(fd(index), pos, qsizetype(std::min<quint64>(quint64(data.size()), size - pos)), &old,
                                  path(index)))
            return false;
        // Kept before writing: a write that lands in part is undone as well.
        m_undo.push_back({index, pos, std::move(old)});
        return writeAt(fd(index), pos, data, path(index)) && going(index);
    }

    // Cuts the .sqi at size.
    bool cutIndex(quint64 size)
    {
        QByteArray old;
        if (size < m_sqiSize && !readAt(fd(true), size, qsizetype(m_sqiSize - size), &old, path(true)))
            return false;
        m_undo.push_back({true, size, std::move(old)});
        return truncateAt(fd(true), size, path(true)) && going(true);
    }

    // Puts the files back as they were and fails with the reason of the failed write.
    bool rollBack()
    {
        if (m_stopped)
            return false;
        const int code = kit().lastError;
        const QString text = kit().lastErrorText;
        bool restored = true;
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
            restored = writeAt(fd(it->index), it->pos, it->old, path(it->index)) && restored;
        for (const bool index : {false, true}) {
            const quint64 size = index ? m_sqiSize : m_sqdSize;
            if (fileSize(fd(index)) > size)
                restored = truncateAt(fd(index), size, path(index)) && restored;
        }
        m_undo.clear();
        m_a.indexCache.clear();
        return fail(code, restored ? text : text + QStringLiteral("; the base could not be put back as it was"));
    }

private:
    struct Undo {
        bool index;
        quint64 pos;
        QByteArray old;
    };
    int fd(bool index) const { return index ? m_a.sqi.get() : m_a.sqd.get(); }
    const QString &path(bool index) const { return index ? m_a.sqiPath : m_a.sqdPath; }
    // The test seam that stops a save after a write, as a killed writer stops.
    bool going(bool index)
    {
        if (hookAllows(Fma::TestIo::Written, path(index)))
            return true;
        m_stopped = true;
        m_a.indexCache.clear();
        return fail(Fma::ErrIo, path(index) + QStringLiteral(": the save was stopped"));
    }

    Area &m_a;
    quint64 m_sqdSize, m_sqiSize;
    std::vector<Undo> m_undo;
    bool m_stopped = false;
};

} // namespace

// Only the attribute word of a stored message changes; the index's read bit
// follows it. Both or neither: a failed index write puts the word back.
bool saveAttribute(Area &a, Msg &m, const FmaMsg &obj)
{
    const quint64 attrPos = quint64(m.frameOfs) + SqFrameHeader::Size;
    QByteArray bytes;
    if (!readAt(a.sqd.get(), attrPos, 4, &bytes, a.sqdPath))
        return false;
    const quint32 stored = ByteReader(bytes).u32();
    const quint32 wanted = (stored & ~FmaMappedSquishBits()) | FmaAttrToSquish(obj.attr);
    if (wanted == stored)
        return true;
    SqIndexRecord idx;
    const bool indexMatches = readIndex(a, m.msgn, &idx) && idx.ofs == m.frameOfs;
    SaveJournal j(a);
    ByteWriter w;
    w.u32(wanted);
    if (!j.write(false, attrPos, w.data()))
        return j.rollBack();
    // An index that does not match the message is left alone.
    const quint32 hash = (wanted & Fma::SQ_READ) ? (idx.hash | 0x80000000u) : (idx.hash & 0x7FFFFFFFu);
    if (indexMatches && hash != idx.hash) {
        ByteWriter hw;
        hw.u32(hash);
        a.indexCache.clear();
        if (!j.write(true, quint64(m.msgn - 1) * SqIndexRecord::Size + 8, hw.data()))
            return j.rollBack();
    }
    if (m.header.size() == SqMsgHeader::Size)
        m.header.replace(0, 4, w.data());
    return true;
}

bool saveNew(Area &a, Msg &m, const FmaMsg &obj, quint32 flags, qint32 textLen)
{
    const FmaPropList &l = *obj.props;
    // Refresh the header: the lock is held, so what we read now stays true.
    if (!readHeader(a))
        return false;
    if (m.msgn != a.hdr.num_msg + 1)
        return fail(Fma::ErrBadArgument, a.sqdPath + QStringLiteral(": the base changed; message %1 is taken").arg(m.msgn));
    const quint64 indexPos = quint64(a.hdr.num_msg) * SqIndexRecord::Size;
    if (a.sqiSize < indexPos)
        return fail(Fma::ErrDamaged, a.sqiPath + QStringLiteral(": the index holds fewer records than the base counts"));

    SqMsgHeader h;
    auto field = [](const QByteArray &v, int width) { return cutAtNul(v).left(width - 1); };
    h.from = field(propOr(l, Fma::FMP_SENDERNAME), 36);
    h.to = field(propOr(l, Fma::FMP_RECEVRNAME), 36);
    h.subj = field(propOr(l, Fma::FMP_SUBJECT), 72);
    FmaParseAddr(QString::fromLatin1(cutAtNul(propOr(l, Fma::FMP_ORIGADDR))), &h.orig);
    FmaParseAddr(QString::fromLatin1(cutAtNul(propOr(l, Fma::FMP_DESTADDR))), &h.dest);
    h.date_written = ByteReader(propOr(l, Fma::FMP_DTTMWRITTEN)).u32();
    // The date also as FTS-0001 text, as the format keeps it beside the packed one.
    if (const QDateTime written = FmaUnpackDttm(h.date_written); written.isValid())
        h.ftsc_date = Mod_UnixTime::FtsDateText(written);
    h.date_arrived = ByteReader(propOr(l, Fma::FMP_DTTMARRIVED)).u32();
    h.umsgid = a.hdr.uid;
    h.attr = FmaAttrToSquish(obj.attr) | Fma::SQ_MSGUID;

    QByteArray ctrl;
    if (flags & Fma::SaveAddMsgId)
        ctrl += "\x01MSGID: " + cutAtNul(propOr(l, Fma::FMP_ORIGADDR)) + ' '
                + QByteArray::number(nextSerial(), 16).rightJustified(8, '0');
    for (const auto &[id, data] : l.props)
        if (const QString k = kludgeName(id); !k.isEmpty())
            ctrl += '\x01' + k.toLatin1() + ": " + cutAtNul(data);

    QByteArray text;
    const QByteArray textProp = propOr(l, Fma::FMP_MESSAGETEXT);
    if (!textProp.isEmpty()) {
        if (textProp.size() != 4)
            return fail(Fma::ErrBadArgument, QStringLiteral("the text property holds no string address"));
        const auto it = kit().strings.find(ByteReader(textProp).u32());
        if (it == kit().strings.end())
            return fail(Fma::ErrBadArgument, QStringLiteral("the text property points to no string"));
        text = textLen < 0 ? cutAtNul(it->second) : it->second.left(textLen);
    }

    const quint64 need64 = quint64(SqMsgHeader::Size) + quint64(ctrl.size()) + quint64(text.size());
    if (need64 > 0x7FFFFFFFu)
        return fail(Fma::ErrBadArgument, QStringLiteral("the message is too long"));
    const quint32 need = quint32(need64);

    // The chain's tail must be a sound last frame before we link to it. A frame
    // linked past it by a save that stopped short is no message yet.
    SqFrameHeader last;
    quint32 stray = 0, freeTail = a.hdr.last_free_frame;
    SqFrameHeader strayFrame;
    if (a.hdr.last_frame != 0) {
        if (!readFrame(a, a.hdr.last_frame, &last) || !checkMessageFrame(a, a.hdr.last_frame, last)
            || (last.next_frame != 0 && !findUnfinished(a, last, &stray, &strayFrame, &freeTail)))
            return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": the frame chain is broken at its last frame (%1)")
                                                         .arg(a.hdr.last_frame));
    } else if (a.hdr.num_msg != 0 || a.hdr.begin_frame != 0) {
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": the frame chain has no last frame"));
    }

    SqBaseHeader nh = a.hdr;
    nh.last_free_frame = freeTail;
    SqFrameHeader f;
    f.prev_frame = a.hdr.last_frame;
    f.msg_length = need;
    f.clen = quint32(ctrl.size());
    SqIndexRecord idx;
    idx.umsgid = h.umsgid;
    idx.hash = SquishHash(h.to) | ((h.attr & Fma::SQ_READ) ? 0x80000000u : 0);
    ByteWriter mw;
    h.write(mw);
    mw.bytes(ctrl);
    mw.bytes(text);
    auto putU32 = [](SaveJournal &j, quint64 pos, quint32 v) {
        ByteWriter w;
        w.u32(v);
        return j.write(false, pos, w.data());
    };

    const bool reuseStray = stray != 0 && need <= strayFrame.frame_length;
    SqFrameHeader freeFrame;
    quint32 ofs = reuseStray ? stray : pickFreeFrame(a, a.hdr.free_frame, need, &freeFrame);
    const bool reused = !reuseStray && ofs != 0;
    if (reuseStray) {
        f.frame_length = strayFrame.frame_length;
    } else if (reused) {
        f.frame_length = freeFrame.frame_length;
    } else {
        const quint64 end = a.hdr.end_frame;
        const quint64 lastEnd = a.hdr.last_frame ? quint64(a.hdr.last_frame) + SqFrameHeader::Size + last.frame_length : 0;
        if (end < quint64(SqBaseHeader::Size) || end > a.sqdSize || end < lastEnd)
            return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": end of the frames (%1) does not fit the file").arg(end));
        if (end + SqFrameHeader::Size + need > 0xFFFFFFFFu)
            return fail(Fma::ErrBadArgument, a.sqdPath + QStringLiteral(": the base would pass 4 GiB"));
        ofs = quint32(end);
        f.frame_length = need;
        nh.end_frame = quint32(end + SqFrameHeader::Size + need);
    }
    nh.num_msg += 1;
    nh.high_msg = nh.num_msg;
    nh.uid = a.hdr.uid + 1 == 0xFFFFFFFFu ? a.hdr.uid + 2 : a.hdr.uid + 1;
    if (nh.begin_frame == 0)
        nh.begin_frame = ofs;
    nh.last_frame = ofs;
    idx.ofs = ofs;
    ByteWriter fw;
    f.write(fw);

    // All or nothing: every write keeps what it replaces, and any failure puts
    // the files back as they were. The base header is written last: until then
    // the message does not count, and a save that stops short (a killed
    // writer) leaves the old base, which the next save takes up.
    SaveJournal j(a);
    a.indexCache.clear();
    if (stray != 0 && !reuseStray) {
        // 0. Too small for this message: back to the end of the free chain.
        SqFrameHeader ff;
        ff.frame_type = SqFrameHeader::Free;
        ff.frame_length = strayFrame.frame_length;
        ff.prev_frame = freeTail;
        ByteWriter w;
        ff.write(w);
        if (!j.write(false, stray, w.data()) || (freeTail != 0 && !putU32(j, quint64(freeTail) + 4, stray)))
            return j.rollBack();
        if (freeTail == 0)
            nh.free_frame = stray;
        nh.last_free_frame = stray;
        if (reused && ofs == freeTail)
            freeFrame.next_frame = stray;
    }
    // 1. The message: a frame of its own stays off every chain, so it goes in
    //    whole; a free frame keeps its header (and its place on the free
    //    chain) until it is unlinked below.
    if (reused ? !j.write(false, quint64(ofs) + SqFrameHeader::Size, mw.data())
               : !j.write(false, ofs, fw.data() + mw.data()))
        return j.rollBack();
    // 2. Its index record, past the count; records left past it by others go.
    ByteWriter iw;
    idx.write(iw);
    if (!j.write(true, indexPos, iw.data()))
        return j.rollBack();
    if (a.sqiSize > indexPos + SqIndexRecord::Size && !j.cutIndex(indexPos + SqIndexRecord::Size))
        return j.rollBack();
    // 3. The link from the last message.
    if (a.hdr.last_frame != 0 && last.next_frame != ofs && !putU32(j, quint64(a.hdr.last_frame) + 4, ofs))
        return j.rollBack();
    // 4. A free frame leaves the free chain: the backward link first, so the
    //    chain read forwards stays whole until the frame is off it; the ends of
    //    the chain are in the base header, which then says so before the frame
    //    turns into a message.
    if (reused) {
        if (freeFrame.next_frame ? !putU32(j, quint64(freeFrame.next_frame) + 8, freeFrame.prev_frame) : false)
            return j.rollBack();
        if (freeFrame.prev_frame ? !putU32(j, quint64(freeFrame.prev_frame) + 4, freeFrame.next_frame) : false)
            return j.rollBack();
        if (nh.free_frame == ofs || nh.last_free_frame == ofs) {
            if (nh.free_frame == ofs)
                nh.free_frame = freeFrame.next_frame;
            if (nh.last_free_frame == ofs)
                nh.last_free_frame = freeFrame.prev_frame;
            SqBaseHeader ih = a.hdr;
            ih.free_frame = nh.free_frame;
            ih.last_free_frame = nh.last_free_frame;
            ByteWriter w;
            ih.write(w);
            if (!j.write(false, 0, w.data()))
                return j.rollBack();
        }
        if (!j.write(false, ofs, fw.data()))
            return j.rollBack();
    }
    // 5. The base header: from here on the message counts.
    ByteWriter hw;
    nh.write(hw);
    if (!j.write(false, 0, hw.data()))
        return j.rollBack();

    a.hdr = nh;
    a.sqdSize = std::max<quint64>(a.sqdSize, quint64(ofs) + SqFrameHeader::Size + f.frame_length);
    a.sqiSize = indexPos + SqIndexRecord::Size;
    m.frameOfs = ofs;
    m.frame = f;
    m.index = idx;
    m.saved = true;
    return true;
}

} // namespace sqkit
