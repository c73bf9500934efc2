#pragma once
// A large JAM base written from raw bytes, for tests and benchmarks: `count`
// messages, each with the caller's subfields and the same text.
#include "ByteReader.h"
#include "CodePage.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <utility>

namespace genjam {

// Adds one subfield (id, length, data) to a header's subfield block.
inline void subfield(ByteWriter &w, quint16 id, const QByteArray &data)
{
    w.u16(id);
    w.u16(0);
    w.u32(quint32(data.size()));
    w.bytes(data);
}

struct Base {
    int count = 0;
    int textRepeats = 1;   // of the two-line Russian text, in CP866
    int threadSize = 0;    // reply links in threads of that many; 0: no links
    std::function<void(int i, ByteWriter &subfields)> subfields; // of message i (from 0)
};

// Writes stem + "jhr", "jdx" and "jdt"; false when a file cannot be written.
inline bool write(const QString &stem, const Base &base)
{
    ByteWriter jhr, jdx;
    QByteArray jdt;
    jhr.bytes(QByteArray("JAM\0", 4));
    jhr.u32(1);
    jhr.u32(0);
    jhr.i32(base.count);
    jhr.u32(0);
    jhr.i32(1);
    jhr.zeros(1000);
    const QByteArray text = CodePage::toCp866(QStringLiteral("Привет всем!\rЭто тестовое сообщение.\r")).repeated(base.textRepeats);
    const int t = base.threadSize;
    for (int i = 0; i < base.count; ++i) {
        const quint32 number = quint32(i + 1);
        const bool root = t > 0 && i % t == 0;
        ByteWriter s;
        if (base.subfields)
            base.subfields(i, s);
        jdx.u32(0);
        jdx.u32(quint32(jhr.size()));
        jhr.bytes(QByteArray("JAM\0", 4));
        jhr.u16(1);
        jhr.u16(0);
        jhr.u32(quint32(s.size()));
        jhr.u32(0); // time read
        jhr.u32(0); // MSGID and REPLY CRCs
        jhr.u32(0);
        jhr.u32(t == 0 || root ? 0 : number - quint32(i % t)); // ReplyTo: the thread's root
        jhr.u32(root ? number + 1 : 0);                        // Reply1st
        jhr.u32(t > 0 && !root && i % t != t - 1 ? number + 1 : 0); // ReplyNext
        jhr.i32(1700000000 + i);
        jhr.i32(0);
        jhr.i32(1700000000 + i);
        jhr.u32(number);
        jhr.u32(0x01000001);
        jhr.u32(0);
        jhr.u32(quint32(jdt.size()));
        jhr.u32(quint32(text.size()));
        jhr.u32(0);
        jhr.u32(0);
        jhr.bytes(s.data());
        jdt += text;
    }
    for (const auto &[ext, bytes] : {std::pair{"jhr", jhr.data()}, std::pair{"jdx", jdx.data()}, std::pair{"jdt", jdt}}) {
        QFile f(stem + QLatin1String(ext));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace genjam
