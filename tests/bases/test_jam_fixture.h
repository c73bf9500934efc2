#pragma once
// Builds small JAM bases byte by byte for the tests, independently of jamBase's writer.
#include "ByteReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace jamfx {

struct Msg {
    std::vector<std::pair<quint16, QByteArray>> subs;
    quint32 attr = 0x01000001;
    quint32 replyTo = 0, reply1st = 0, replyNext = 0;
    QByteArray text;
    quint32 number = 0;                 // 0: BaseMsgNum + record
    std::optional<quint32> subfieldLen; // override
    QByteArray sig = QByteArray("JAM\0", 4);
    bool cleared = false;               // an index record -1/-1 and no header
    std::optional<quint32> indexOffset; // override of the record's HeaderOffset
    qint32 dateWritten = 1000000, dateProcessed = 2000000;
};

struct Base {
    std::optional<qint32> active;
    qint32 baseMsgNum = 1;
    quint32 modCounter = 7;
    quint32 highWater = 0;
    std::vector<Msg> msgs;
    QByteArray indexTail; // bytes appended to the .jdx
};

inline void u32(QByteArray &b, quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); }
inline void u16(QByteArray &b, quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); }
inline quint32 at32(const QByteArray &b, qsizetype off) { return qFromLittleEndian<quint32>(b.constData() + off); }

// The JAM CRC-32 straight from its definition, bit by bit: A-Z lower-cased,
// seed 0xFFFFFFFF, reflected polynomial 0xEDB88320, no final inversion.
inline quint32 refJamCrc(QByteArrayView text)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : text) {
        quint8 b = quint8(ch);
        if (b >= 'A' && b <= 'Z')
            b = quint8(b + 32);
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c;
}

struct Built {
    QString jhr;
    std::vector<quint32> headerOffsets; // per message (0 for cleared)
};

// Writes <dir>/<name>.jhr/.jdx/.jdt; the folder is created.
inline Built build(const Base &base, const QString &dir, const QString &name = QStringLiteral("area"))
{
    QDir().mkpath(dir);
    QByteArray jhr, jdx, jdt;
    int live = 0;
    for (const Msg &m : base.msgs)
        live += m.cleared ? 0 : 1;
    jhr += QByteArray("JAM\0", 4);
    u32(jhr, 12345);                             // DateCreated
    u32(jhr, base.modCounter);                   // ModCounter
    u32(jhr, quint32(base.active.value_or(live)));
    u32(jhr, 0);                                 // PasswordCRC
    u32(jhr, quint32(base.baseMsgNum));
    u32(jhr, base.highWater);
    jhr += QByteArray(996, '\0');
    Built out;
    for (size_t k = 0; k < base.msgs.size(); ++k) {
        const Msg &m = base.msgs[k];
        if (m.cleared) {
            u32(jdx, 0xFFFFFFFF);
            u32(jdx, 0xFFFFFFFF);
            out.headerOffsets.push_back(0);
            continue;
        }
        QByteArray subs;
        for (const auto &[id, data] : m.subs) {
            u16(subs, id);
            u16(subs, 0);
            u32(subs, quint32(data.size()));
            subs += data;
        }
        const quint32 off = quint32(jhr.size());
        jhr += m.sig;
        u16(jhr, 1);
        u16(jhr, 0);
        u32(jhr, m.subfieldLen.value_or(quint32(subs.size())));
        u32(jhr, 0);
        u32(jhr, 0xFFFFFFFF);
        u32(jhr, 0xFFFFFFFF);
        u32(jhr, m.replyTo);
        u32(jhr, m.reply1st);
        u32(jhr, m.replyNext);
        u32(jhr, quint32(m.dateWritten));
        u32(jhr, 0);
        u32(jhr, quint32(m.dateProcessed));
        u32(jhr, m.number ? m.number : quint32(base.baseMsgNum + qint32(k)));
        u32(jhr, m.attr);
        u32(jhr, 0);
        u32(jhr, quint32(jdt.size()));
        u32(jhr, quint32(m.text.size()));
        u32(jhr, 0xFFFFFFFF);
        u32(jhr, 0);
        jhr += subs;
        jdt += m.text;
        u32(jdx, 0);
        u32(jdx, m.indexOffset.value_or(off));
        out.headerOffsets.push_back(off);
    }
    jdx += base.indexTail;
    const QString stem = dir + QLatin1Char('/') + name + QLatin1Char('.');
    testsupport::writeFile(stem + QStringLiteral("jhr"), jhr);
    testsupport::writeFile(stem + QStringLiteral("jdx"), jdx);
    testsupport::writeFile(stem + QStringLiteral("jdt"), jdt);
    out.jhr = stem + QStringLiteral("jhr");
    return out;
}

// A .jhr by its bytes: the base header's ActiveMsgs and the number of message
// headers whose Attribute has no deleted bit (-1 when the headers do not walk).
inline std::pair<quint32, int> activeAndLiveHeaders(const QString &jhr)
{
    const QByteArray b = testsupport::readFile(jhr);
    if (b.size() < 1024)
        return {0, -1};
    int live = 0;
    for (qsizetype pos = 1024; pos + 76 <= b.size();) {
        if (b.mid(pos, 4) != QByteArray("JAM\0", 4))
            return {at32(b, 12), -1};
        if (!(at32(b, pos + 52) & 0x80000000u))
            ++live;
        pos += 76 + qsizetype(at32(b, pos + 8));
    }
    return {at32(b, 12), live};
}

// The usual subfields: sender, addressee, subject, MSGID.
inline std::vector<std::pair<quint16, QByteArray>> usual(const QByteArray &from, const QByteArray &to,
                                                         const QByteArray &subj, const QByteArray &msgid)
{
    return {{2, from}, {3, to}, {6, subj}, {4, msgid}};
}

inline QString freshDir(const QString &what)
{
    static int n = 0;
    // The count apart from the name: "lr1" + 23 and "lr" + 123 are not one folder.
    return testsupport::scratchDir() + QStringLiteral("/jam_") + what + QLatin1Char('_') + QString::number(++n);
}

} // namespace jamfx
