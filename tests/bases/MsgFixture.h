/*
 * Builds message files in memory and writes them into numbered test folders. A header is 190
 * bytes: 164 of padded text, then little-endian integers in a fixed order, with the message text
 * straight after it.
 */
#pragma once
// Small *.MSG files built byte by byte for the tests.
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace msgfixture {

struct Header {
    // The explicit lengths count the terminating NUL, which the plain constructor would drop: 6
    // letters and a NUL make 7.
    QByteArray from = QByteArray("Sender\0", 7);
    QByteArray to = QByteArray("Addressee\0", 10);
    QByteArray subj = QByteArray("Subject\0", 8);
    QByteArray dateTime = QByteArray("05 Jan 04  09:05:03\0", 20);
    qint16 timesRead = 0, destNode = 2, origNode = 1, cost = 0, origNet = 5020, destNet = 5030;
    qint32 written = 1000, arrived = 2000;
    qint16 replyTo = 0, attribute = 0, nextReply = 0;
};

inline void put16(QByteArray &b, qint16 v)
{
    char x[2];
    qToLittleEndian(v, x);
    b.append(x, 2);
}

inline void put32(QByteArray &b, qint32 v)
{
    char x[4];
    qToLittleEndian(v, x);
    b.append(x, 4);
}

// A field cut or padded with `pad` to its width.
inline QByteArray field(const QByteArray &v, int width, char pad = '\0')
{
    // Cutting first keeps the pad count from going negative; 7 bytes in a width of 36 get 29 pads,
    // and a value that fills the width keeps no NUL.
    QByteArray f = v.left(width);
    f.append(QByteArray(width - f.size(), pad));
    return f;
}

inline QByteArray header(const Header &h)
{
    QByteArray b;
    b += field(h.from, 36);
    b += field(h.to, 36);
    b += field(h.subj, 72);
    b += field(h.dateTime, 20);
    for (qint16 v : {h.timesRead, h.destNode, h.origNode, h.cost, h.origNet, h.destNet})
        put16(b, v);
    // The 32-bit pair starts at offset 176, after 164 text bytes and six 16-bit values.
    put32(b, h.written);
    put32(b, h.arrived);
    for (qint16 v : {h.replyTo, h.attribute, h.nextReply})
        put16(b, v);
    return b;
}

inline QByteArray message(const Header &h, const QByteArray &text) { return header(h) + text; }

// A fresh folder under the test's scratch folder.
inline QString newFolder()
{
    // Counts across the whole process, so each call gets a new number.
    static int n = 0;
    const QString path = testsupport::scratchDir() + QStringLiteral("/msg%1").arg(++n);
    QDir().mkpath(path);
    return path;
}

inline void put(const QString &folder, const QString &name, const QByteArray &bytes)
{
    testsupport::writeFile(folder + QLatin1Char('/') + name, bytes);
}

} // namespace msgfixture
