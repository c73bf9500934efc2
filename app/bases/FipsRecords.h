#pragma once
// Records of the FIPS editor's files: the .hdr message header and the
// areas.wwd area record. Read and written field by field, little-endian;
// fields nobody uses are kept so that a rewritten record keeps every byte.
#include "ByteReader.h"

#include <QByteArray>
#include <array>
#include <optional>
#include <vector>

// One message header of an area's .hdr file; record k (from 1) is position k.
struct FipsHeaderRecord {
    static constexpr qsizetype Size = 238;
    static constexpr quint32 ReadMark = 0x00000008; // bit of Status
    static constexpr qint64 TextBase = 278;         // TextOffset counts from here in the .mes file

    QByteArray Subject = QByteArray(72, '\0');   // CP866
    QByteArray DateText = QByteArray(20, '\0');  // "dd Mon yy  hh:mm:ss"
    QByteArray ToName = QByteArray(36, '\0');    // CP866
    QByteArray FromName = QByteArray(36, '\0');  // CP866
    qint32 Unused164 = 0;
    qint32 Status = 0;
    qint32 Unused172 = 0;
    qint32 ArrivedDate = 0;
    qint32 TextOffset = 0;
    qint32 TextLength = 0;
    qint32 Unused188 = 0;
    qint16 Unused192 = 0;
    qint16 Attribute = 0;
    qint16 Unused196 = 0;
    qint16 FromZone = 0, FromNet = 0, FromNode = 0;
    qint16 Unused204 = 0;
    qint16 ToZone = 0, ToNet = 0, ToNode = 0;
    qint16 Unused212 = 0;
    qint32 ReplyTo = 0;
    std::array<qint32, 5> Unused218{};
};

// One area of areas.wwd; record i (from 0) at i * Size.
struct FipsAreaRecord {
    static constexpr qsizetype Size = 562;
    static constexpr qsizetype BaseFileNameWidth = 128;

    QByteArray Numeric0 = QByteArray(12, '\0');
    QByteArray Description = QByteArray(129, '\0');
    QByteArray Name = QByteArray(101, '\0');
    QByteArray BaseFileName = QByteArray(BaseFileNameWidth, '\0'); // .hdr/.mes name without extension
    qint32 LastRead = 0;                                            // a position of the .hdr file
    std::array<qint32, 2> Unused374{};
    QByteArray Address = QByteArray(21, '\0');
    QByteArray Uplink = QByteArray(31, '\0');
    QByteArray Unused434 = QByteArray(12, '\0');
    std::array<qint32, 7> Unused446{};
    qint32 MessageCount = 0;
    qint32 ReadCounter = 0; // raised for every message newly marked read, up to MessageCount
    std::array<qint32, 3> Unused482{};
    QByteArray Unused494 = QByteArray(68, '\0');
};

namespace FipsRecords {

namespace detail {
inline bool fixed(ByteReader &r, QByteArray &out, qsizetype width)
{
    out = r.bytes(width).toByteArray();
    return r.ok();
}
template <std::size_t N>
inline void words(ByteReader &r, std::array<qint32, N> &out)
{
    for (auto &w : out)
        w = r.i32();
}
template <std::size_t N>
inline void words(ByteWriter &w, const std::array<qint32, N> &in)
{
    for (qint32 v : in)
        w.i32(v);
}
} // namespace detail

// Reads one header at the reader's position; nullopt when fewer than Size bytes remain.
inline std::optional<FipsHeaderRecord> readHeader(ByteReader &r)
{
    if (r.remaining() < FipsHeaderRecord::Size)
        return std::nullopt;
    FipsHeaderRecord h;
    detail::fixed(r, h.Subject, 72);
    detail::fixed(r, h.DateText, 20);
    detail::fixed(r, h.ToName, 36);
    detail::fixed(r, h.FromName, 36);
    h.Unused164 = r.i32();
    h.Status = r.i32();
    h.Unused172 = r.i32();
    h.ArrivedDate = r.i32();
    h.TextOffset = r.i32();
    h.TextLength = r.i32();
    h.Unused188 = r.i32();
    h.Unused192 = r.i16();
    h.Attribute = r.i16();
    h.Unused196 = r.i16();
    h.FromZone = r.i16();
    h.FromNet = r.i16();
    h.FromNode = r.i16();
    h.Unused204 = r.i16();
    h.ToZone = r.i16();
    h.ToNet = r.i16();
    h.ToNode = r.i16();
    h.Unused212 = r.i16();
    h.ReplyTo = r.i32();
    detail::words(r, h.Unused218);
    if (!r.ok())
        return std::nullopt;
    return h;
}

inline QByteArray writeHeader(const FipsHeaderRecord &h)
{
    ByteWriter w;
    w.fixed(h.Subject, 72);
    w.fixed(h.DateText, 20);
    w.fixed(h.ToName, 36);
    w.fixed(h.FromName, 36);
    w.i32(h.Unused164);
    w.i32(h.Status);
    w.i32(h.Unused172);
    w.i32(h.ArrivedDate);
    w.i32(h.TextOffset);
    w.i32(h.TextLength);
    w.i32(h.Unused188);
    w.i16(h.Unused192);
    w.i16(h.Attribute);
    w.i16(h.Unused196);
    w.i16(h.FromZone);
    w.i16(h.FromNet);
    w.i16(h.FromNode);
    w.i16(h.Unused204);
    w.i16(h.ToZone);
    w.i16(h.ToNet);
    w.i16(h.ToNode);
    w.i16(h.Unused212);
    w.i32(h.ReplyTo);
    detail::words(w, h.Unused218);
    Q_ASSERT(w.size() == FipsHeaderRecord::Size);
    return w.data();
}

// Reads one area record at the reader's position; nullopt when fewer than Size bytes remain.
inline std::optional<FipsAreaRecord> readArea(ByteReader &r)
{
    if (r.remaining() < FipsAreaRecord::Size)
        return std::nullopt;
    FipsAreaRecord a;
    detail::fixed(r, a.Numeric0, 12);
    detail::fixed(r, a.Description, 129);
    detail::fixed(r, a.Name, 101);
    detail::fixed(r, a.BaseFileName, FipsAreaRecord::BaseFileNameWidth);
    a.LastRead = r.i32();
    detail::words(r, a.Unused374);
    detail::fixed(r, a.Address, 21);
    detail::fixed(r, a.Uplink, 31);
    detail::fixed(r, a.Unused434, 12);
    detail::words(r, a.Unused446);
    a.MessageCount = r.i32();
    a.ReadCounter = r.i32();
    detail::words(r, a.Unused482);
    detail::fixed(r, a.Unused494, 68);
    if (!r.ok())
        return std::nullopt;
    return a;
}

inline QByteArray writeArea(const FipsAreaRecord &a)
{
    ByteWriter w;
    w.fixed(a.Numeric0, 12);
    w.fixed(a.Description, 129);
    w.fixed(a.Name, 101);
    w.fixed(a.BaseFileName, FipsAreaRecord::BaseFileNameWidth);
    w.i32(a.LastRead);
    detail::words(w, a.Unused374);
    w.fixed(a.Address, 21);
    w.fixed(a.Uplink, 31);
    w.fixed(a.Unused434, 12);
    detail::words(w, a.Unused446);
    w.i32(a.MessageCount);
    w.i32(a.ReadCounter);
    detail::words(w, a.Unused482);
    w.fixed(a.Unused494, 68);
    Q_ASSERT(w.size() == FipsAreaRecord::Size);
    return w.data();
}

// Every whole record of areas.wwd, in file order; a partial trailing record is ignored.
inline std::vector<FipsAreaRecord> readAreas(QByteArrayView file)
{
    std::vector<FipsAreaRecord> out;
    out.reserve(std::size_t(file.size() / FipsAreaRecord::Size));
    ByteReader r(file);
    while (auto a = readArea(r))
        out.push_back(std::move(*a));
    return out;
}

} // namespace FipsRecords
