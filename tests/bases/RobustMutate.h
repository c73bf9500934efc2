#pragma once
// Deterministic damage for the robustness tests: one mutation of a file's
// bytes per case, drawn from a fixed-seed generator, and snapshots of a
// folder's files to show that reading changed nothing.
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QString>
#include <QtEndian>
#include <random>
#include <vector>

namespace robust {

using Rng = std::mt19937;

// 0 .. n-1 (0 for n == 0).
inline quint32 pick(Rng &rng, quint64 n)
{
    return n == 0 ? 0 : quint32(std::uniform_int_distribution<quint64>(0, n - 1)(rng));
}

inline QByteArray randomBytes(Rng &rng, qsizetype n)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(pick(rng, 256));
    return b;
}

// The values a damaged length, offset or count field most often holds.
inline quint32 nastyValue(Rng &rng, qsizetype size)
{
    const quint32 k = pick(rng, 64);
    switch (pick(rng, 8)) {
    case 0: return 0;
    case 1: return 0xFFFFFFFFu;
    case 2: return 0x7FFFFFFFu;
    case 3: return 0x80000000u;
    case 4: return quint32(size) + k;
    case 5: return quint32(size) - k;
    case 6: return 0xFFFFFFFFu - k; // small negative
    default: return pick(rng, 1u << 16);
    }
}

// One mutation of binary data; `what` names it for the failure message.
inline QByteArray mutateBinary(QByteArray b, Rng &rng, QString &what)
{
    const qsizetype size = b.size();
    switch (pick(rng, 7)) {
    case 0: {
        const quint32 n = 1 + pick(rng, 8);
        what = QStringLiteral("flip %1 bytes").arg(n);
        for (quint32 i = 0; i < n && size > 0; ++i)
            b[pick(rng, quint64(size))] = char(pick(rng, 256));
        break;
    }
    case 1:
    case 2: {
        if (size < 4)
            break;
        // Fields are mostly aligned; an unaligned one catches the rest.
        qsizetype at = pick(rng, quint64(size - 3));
        if (pick(rng, 4) != 0)
            at &= ~qsizetype(3);
        const quint32 v = nastyValue(rng, size);
        what = QStringLiteral("u32 at %1 = 0x%2").arg(at).arg(v, 0, 16);
        qToLittleEndian(v, b.data() + at);
        break;
    }
    case 3: {
        if (size < 2)
            break;
        const qsizetype at = pick(rng, quint64(size - 1)) & ~qsizetype(1);
        const quint16 values[] = {0, 0xFFFF, 0x7FFF, 0x8000};
        const quint16 v = values[pick(rng, 4)];
        what = QStringLiteral("u16 at %1 = 0x%2").arg(at).arg(v, 0, 16);
        qToLittleEndian(v, b.data() + at);
        break;
    }
    case 4: {
        const qsizetype len = pick(rng, quint64(size));
        what = QStringLiteral("cut at %1 of %2").arg(len).arg(size);
        b.truncate(len);
        break;
    }
    case 5: {
        const qsizetype n = 1 + pick(rng, 600);
        what = QStringLiteral("append %1 bytes").arg(n);
        b += randomBytes(rng, n);
        break;
    }
    default: {
        const qsizetype at = pick(rng, quint64(size) + 1);
        const qsizetype n = 1 + pick(rng, 40);
        what = QStringLiteral("insert %1 bytes at %2").arg(n).arg(at);
        b.insert(at, randomBytes(rng, n));
        break;
    }
    }
    return b;
}

inline QList<QByteArray> splitLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QByteArray joinLines(const QList<QByteArray> &lines, const QByteArray &end = "\n")
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + end;
    return out;
}

// One mutation of a text configuration. `lines` are lines of the format (area
// lines, includes, sections) that are inserted, whole or cut, with damage.
inline QByteArray mutateText(const QByteArray &text, Rng &rng, QString &what, const std::vector<QByteArray> &lines)
{
    QList<QByteArray> all = splitLines(text);
    const qsizetype at = pick(rng, quint64(all.size()) + 1);
    const QByteArray sample = lines.empty() ? QByteArray("x") : lines[pick(rng, lines.size())];
    switch (pick(rng, 12)) {
    case 0: {
        QByteArray b = text;
        const quint32 n = 1 + pick(rng, 8);
        for (quint32 i = 0; i < n && !b.isEmpty(); ++i)
            b[pick(rng, quint64(b.size()))] = char(pick(rng, 256));
        what = QStringLiteral("flip %1 bytes").arg(n);
        return b;
    }
    case 1: {
        QByteArray b = text;
        const qsizetype p = pick(rng, quint64(b.size()) + 1);
        b.insert(p, QByteArray(1 + pick(rng, 4), '\0'));
        what = QStringLiteral("NULs at %1").arg(p);
        return b;
    }
    case 2:
        all.insert(at, sample + ' ' + QByteArray(70000 + pick(rng, 1000), 'x'));
        what = QStringLiteral("long line at %1").arg(at);
        break;
    case 3:
        all.insert(at, QByteArray(100000, ' ') + sample);
        what = QStringLiteral("long indent at %1").arg(at);
        break;
    case 4:
        all.insert(at, sample + " \"unterminated " + randomBytes(rng, pick(rng, 8)));
        what = QStringLiteral("open quote at %1").arg(at);
        break;
    case 5: {
        const QByteArray cut = sample.left(pick(rng, quint64(sample.size()) + 1));
        all.insert(at, cut);
        what = QStringLiteral("cut line at %1: %2").arg(at).arg(QString::fromLatin1(cut));
        break;
    }
    case 6:
        all.insert(at, sample);
        what = QStringLiteral("line at %1: %2").arg(at).arg(QString::fromLatin1(sample));
        break;
    case 7:
        if (!all.isEmpty()) {
            const qsizetype k = pick(rng, quint64(all.size()));
            all.removeAt(k);
            what = QStringLiteral("line %1 removed").arg(k);
        }
        break;
    case 8: {
        const qsizetype len = pick(rng, quint64(text.size()));
        what = QStringLiteral("cut at %1").arg(len);
        return text.left(len);
    }
    case 9: {
        const qsizetype n = 1 + pick(rng, 300);
        what = QStringLiteral("append %1 bytes").arg(n);
        return text + randomBytes(rng, n);
    }
    case 10: {
        // Tokens of the format in a random order, words doubled or lost.
        QList<QByteArray> words = sample.split(' ');
        std::shuffle(words.begin(), words.end(), rng);
        if (!words.isEmpty() && pick(rng, 2))
            words.removeAt(pick(rng, quint64(words.size())));
        all.insert(at, words.join(' '));
        what = QStringLiteral("shuffled line at %1").arg(at);
        break;
    }
    default: {
        static const char *const ends[] = {"\r", "\r\n", "", "\n\n"};
        const char *end = ends[pick(rng, 4)];
        what = QStringLiteral("line ends 0x%1").arg(QString::fromLatin1(QByteArray(end).toHex()));
        return joinLines(all, end);
    }
    }
    return joinLines(all);
}

// Every file under `dir` by its relative path.
using Snapshot = QMap<QString, QByteArray>;

inline Snapshot snapshot(const QString &dir)
{
    Snapshot s;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        s.insert(QDir(dir).relativeFilePath(path), testsupport::readFile(path));
    }
    return s;
}

// The names of the files that differ between two snapshots, added or removed included.
inline QStringList changedFiles(const Snapshot &a, const Snapshot &b)
{
    QStringList out;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            out << it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            out << it.key();
    return out;
}

// An empty folder of this name under the scratch folder.
inline QString cleanDir(const QString &name)
{
    const QString dir = testsupport::scratchDir() + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

} // namespace robust
