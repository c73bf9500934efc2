#pragma once
// The 190-byte header of a stored *.MSG message, little-endian, field by field.
// Bytes 176..183 hold two 32-bit time stamps (written and arrived) in the
// files this program writes; other tossers put FTS-0001's zones and points there.
#include "ByteReader.h"

#include <QByteArray>
#include <optional>

struct FtsMessageHeader {
    static constexpr qsizetype Size = 190;
    static constexpr qsizetype NameWidth = 36, SubjectWidth = 72, DateTimeWidth = 20;

    QByteArray From, To, Subject, DateTime; // raw fixed-width fields
    qint16 TimesRead = 0, DestNode = 0, OrigNode = 0, Cost = 0, OrigNet = 0, DestNet = 0;
    qint32 Written = 0, Arrived = 0;
    qint16 ReplyTo = 0, Attribute = 0, NextReply = 0;

    static constexpr qsizetype AttributeOffset = 186;

    // nullopt when fewer than 190 bytes are given.
    static std::optional<FtsMessageHeader> read(QByteArrayView bytes)
    {
        ByteReader r(bytes);
        FtsMessageHeader h;
        h.From = r.bytes(NameWidth).toByteArray();
        h.To = r.bytes(NameWidth).toByteArray();
        h.Subject = r.bytes(SubjectWidth).toByteArray();
        h.DateTime = r.bytes(DateTimeWidth).toByteArray();
        h.TimesRead = r.i16();
        h.DestNode = r.i16();
        h.OrigNode = r.i16();
        h.Cost = r.i16();
        h.OrigNet = r.i16();
        h.DestNet = r.i16();
        h.Written = r.i32();
        h.Arrived = r.i32();
        h.ReplyTo = r.i16();
        h.Attribute = r.i16();
        h.NextReply = r.i16();
        if (!r.ok() || r.pos() != Size)
            return std::nullopt;
        return h;
    }

    // Text fields are written as given, cut or NUL-padded to their widths.
    QByteArray write() const
    {
        ByteWriter w;
        w.fixed(From, NameWidth);
        w.fixed(To, NameWidth);
        w.fixed(Subject, SubjectWidth);
        w.fixed(DateTime, DateTimeWidth);
        w.i16(TimesRead);
        w.i16(DestNode);
        w.i16(OrigNode);
        w.i16(Cost);
        w.i16(OrigNet);
        w.i16(DestNet);
        w.i32(Written);
        w.i32(Arrived);
        w.i16(ReplyTo);
        w.i16(Attribute);
        w.i16(NextReply);
        Q_ASSERT(w.size() == Size);
        return w.data();
    }
};
