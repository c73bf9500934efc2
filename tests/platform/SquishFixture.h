/*
 * A test fills Message and free-frame lists; build() lays them out as frames after the base header
 * and leaves the finished bytes in memory, and write() runs build() and saves them. Frame
 * positions are absolute offsets in the .sqd, so tests can reach a record through frameOffsets and
 * read fields with u32At or patch bytes with le32. Message frames and free frames share the same
 * byte stream but are linked as two separate chains.
 */
#pragma once
// Builds small Squish bases for tests with the kit's record writers: messages
// in order, free frames where asked, index and last-read files.
#include "ByteReader.h"
#include "SquishKit.h"
#include "TestSupport.h"

#include <vector>

namespace sqfixture {

struct Message {
    quint32 attr = 0;
    QByteArray from = "Sender", to = "All", subj = "Subject";
    SqFtnAddr orig{2, 5020, 1, 0}, dest{2, 5020, 0, 0};
    quint32 written = 0, arrived = 0, replyTo = 0, umsgid = 0; // umsgid 0: number the messages 1, 2, ...
    std::array<quint32, 9> replies{};
    QByteArray ctrl, text = "Hello\r";
};

struct Base {
    std::vector<Message> messages;
    // Free frames: (number of messages before it, frame length).
    std::vector<std::pair<size_t, quint32>> freeFrames;
    // Results of build(), valid until the lists above change.
    QByteArray sqd, sqi;
    SqBaseHeader header;
    std::vector<quint32> frameOffsets; // of the messages

    // Each call recomputes all results from the lists, but the assigned umsgid values are written
    // back into messages, so a second build keeps the first numbering.
    void build()
    {
        ByteWriter body;
        // Offsets start past the base header, so 0 is free to mean "no frame" in links and header
        // fields.
        const quint32 start = SqBaseHeader::Size;
        std::vector<quint32> freeOfs;
        quint32 prevMsg = 0, prevFree = 0;
        std::vector<std::pair<quint32, SqFrameHeader>> frames;
        frameOffsets.clear();
        quint32 uid = 1;
        // The length excludes the frame header: with {0, 100} and one message, the free frame sits
        // at start and the message at start + SqFrameHeader::Size + 100.
        auto addFree = [&](quint32 len) {
            SqFrameHeader f;
            f.frame_type = SqFrameHeader::Free;
            f.frame_length = len;
            f.prev_frame = prevFree;
            const quint32 ofs = start + quint32(body.size());
            // The successor's offset is known only now, so the earlier frame's forward link is
            // filled in afterwards.
            if (prevFree)
                for (auto &fr : frames)
                    if (fr.first == prevFree)
                        fr.second.next_frame = ofs;
            frames.emplace_back(ofs, f);
            body.zeros(SqFrameHeader::Size + len);
            freeOfs.push_back(ofs);
            prevFree = ofs;
        };
        // Runs one step past the last message so that free frames can also trail the base.
        for (size_t i = 0; i <= messages.size(); ++i) {
            for (const auto &[before, len] : freeFrames)
                if (before == i)
                    addFree(len);
            if (i == messages.size())
                break;
            Message m = messages[i];
            if (m.umsgid == 0)
                m.umsgid = uid;
            // Keeps uid above every number used so far: requested ids 0, 10, 0 become 1, 10, 11
            // and leave uid at 12.
            uid = std::max(uid, m.umsgid + 1);
            messages[i].umsgid = m.umsgid;
            SqMsgHeader h;
            h.attr = m.attr | Fma::SQ_MSGUID;
            h.from = m.from;
            h.to = m.to;
            h.subj = m.subj;
            h.orig = m.orig;
            h.dest = m.dest;
            h.date_written = m.written;
            h.date_arrived = m.arrived;
            h.replyto = m.replyTo;
            h.replies = m.replies;
            h.umsgid = m.umsgid;
            SqFrameHeader f;
            // Counts the message header, control data and text, but not the frame header; clen
            // below covers the control part alone.
            f.msg_length = quint32(SqMsgHeader::Size + m.ctrl.size() + m.text.size());
            f.frame_length = f.msg_length;
            f.clen = quint32(m.ctrl.size());
            f.prev_frame = prevMsg;
            const quint32 ofs = start + quint32(body.size());
            if (prevMsg)
                for (auto &fr : frames)
                    if (fr.first == prevMsg)
                        fr.second.next_frame = ofs;
            frames.emplace_back(ofs, f);
            // Zeros hold the place until all links are known; the loop after this one overwrites
            // them.
            body.zeros(SqFrameHeader::Size);
            ByteWriter hw;
            h.write(hw);
            body.bytes(hw.data());
            body.bytes(m.ctrl);
            body.bytes(m.text);
            frameOffsets.push_back(ofs);
            prevMsg = ofs;
        }
        QByteArray data = body.data();
        for (const auto &[ofs, f] : frames) {
            ByteWriter fw;
            f.write(fw);
            // The replacement must be exactly SqFrameHeader::Size bytes, or every later offset
            // would shift.
            data.replace(qsizetype(ofs - start), SqFrameHeader::Size, fw.data());
        }
        header = SqBaseHeader{};
        header.num_msg = header.high_msg = quint32(messages.size());
        header.uid = uid;
        header.begin_frame = frameOffsets.empty() ? 0 : frameOffsets.front();
        header.last_frame = frameOffsets.empty() ? 0 : frameOffsets.back();
        header.free_frame = freeOfs.empty() ? 0 : freeOfs.front();
        header.last_free_frame = freeOfs.empty() ? 0 : freeOfs.back();
        header.end_frame = start + quint32(data.size());
        ByteWriter all;
        header.write(all);
        all.bytes(data);
        sqd = all.data();
        ByteWriter ix;
        for (size_t i = 0; i < messages.size(); ++i) {
            SqIndexRecord r;
            r.ofs = frameOffsets[i];
            r.umsgid = messages[i].umsgid;
            // The top bit of the hash marks a message as read.
            r.hash = SquishHash(messages[i].to) | ((messages[i].attr & Fma::SQ_READ) ? 0x80000000u : 0);
            r.write(ix);
        }
        sqi = ix.data();
    }

    // Writes name.sqd/.sqi (and .sql when given) in the scratch folder; returns the .sqd path.
    QString write(const QString &name, const QByteArray *sql = nullptr, const char *ext = ".sqd")
    {
        build();
        const QString dir = testsupport::scratchDir() + QStringLiteral("/");
        const QString e = QString::fromLatin1(ext);
        // The index and last-read names follow the case of the fourth character, so ".SQD" gives
        // ".SQI" and ".SQL"; ext needs at least four characters.
        const QString extI = e.left(3) + (e.at(3).isUpper() ? QStringLiteral("I") : QStringLiteral("i"));
        const QString extL = e.left(3) + (e.at(3).isUpper() ? QStringLiteral("L") : QStringLiteral("l"));
        testsupport::writeFile(dir + name + e, sqd);
        testsupport::writeFile(dir + name + extI, sqi);
        if (sql)
            testsupport::writeFile(dir + name + extL, *sql);
        return dir + name + e;
    }
};

inline quint32 u32At(const QByteArray &b, qsizetype pos)
{
    ByteReader r(b);
    r.seek(pos);
    return r.u32();
}

inline QByteArray le32(quint32 v)
{
    ByteWriter w;
    w.u32(v);
    return w.data();
}

} // namespace sqfixture
