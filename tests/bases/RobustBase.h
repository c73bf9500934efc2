#pragma once
// Reads a message base the way the windows do, every position and every
// member, and checks that reading left the base's files as they were.
#include "MessageBase.h"
#include "RobustMutate.h"
#include "ScriptedUi.h"

#include <functional>
#include <gtest/gtest.h>

namespace robust {

// Everything the lists and the message window read of a base; returns
// MessageCount. `edges` adds the positions 0, -1 and MessageCount + 1.
inline qint32 readEverything(MessageBase &b, const QString &echo, bool edges = true)
{
    b.OpenDB();
    const qint32 count = b.MessageCount();
    EXPECT_GE(b.MessageCountByEcho(echo), 0);
    std::vector<qint32> positions;
    if (edges)
        positions = {0, -1, count + 1};
    for (qint32 n = 1; n <= count; ++n)
        positions.push_back(n);
    for (const qint32 n : positions) {
        b.GetHeadesByNum(n);
        b.GetHeadesByNumForTree(n);
        b.GetHeadesByNumAll(n);
        b.GetMessageByNum(n);
        b.GetMessageByNum(n, false);
        b.GetMessageKlugeByNum(n);
        b.GetMessageDumpByNum(n);
        b.GetMessageStatusByNum(n, -1);
        // What the members hand out must be readable text.
        (void)b.From().size();
        (void)b.Subj().size();
        (void)b.Message().size();
    }
    b.GetLastReadMsgNum(0);
    return count;
}

// The fuzz loop of one format: `files` holds the sound files (names relative to
// the case folder); each case damages one of them, writes all into a clean
// folder, reads everything and checks the count against `maxCount` of the
// damaged files. `open` sets the object up (DBName) for the folder.
struct FuzzSpec {
    const char *name;
    qint32 typeCode;
    Snapshot files;
    std::function<QString(const QString &dir)> dbName;
    std::function<QString(const QString &dir)> echo;
    std::function<qint64(const Snapshot &damaged)> maxCount;
    int cases = 200;
    quint32 seed = 20240601;
};

inline void writeAll(const QString &dir, const Snapshot &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ASSERT_TRUE(testsupport::writeFile(dir + QLatin1Char('/') + it.key(), it.value()));
}

inline void runFuzz(const FuzzSpec &spec)
{
    Rng rng(spec.seed);
    const QStringList names = spec.files.keys();
    ui::ScriptedUi boxes;
    int withMessages = 0;
    for (int i = 0; i < spec.cases; ++i) {
        Snapshot damaged = spec.files;
        const QString file = names[pick(rng, quint64(names.size()))];
        QString what;
        damaged[file] = mutateBinary(damaged[file], rng, what);
        SCOPED_TRACE(QStringLiteral("%1 case %2: %3: %4").arg(QString::fromLatin1(spec.name)).arg(i).arg(file, what).toStdString());
        const QString dir = cleanDir(QStringLiteral("robust_%1").arg(QString::fromLatin1(spec.name)));
        writeAll(dir, damaged);
        const Snapshot before = snapshot(dir);
        boxes.clear();
        auto base = MessageBase::create(spec.typeCode);
        ASSERT_TRUE(base);
        base->setDBName(spec.dbName(dir));
        const qint32 count = readEverything(*base, spec.echo(dir));
        EXPECT_GE(count, 0);
        EXPECT_LE(count, spec.maxCount(damaged));
        EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
        // A second open of the same object must give the same table.
        base->OpenDB();
        EXPECT_EQ(base->MessageCount(), count);
        withMessages += count > 0 ? 1 : 0;
    }
    // Most damage must leave a table to read, or the cases test nothing past OpenDB.
    EXPECT_GT(withMessages, spec.cases / 4);
}

inline bool anyBox(const ui::ScriptedUi &ui, const QString &text)
{
    for (const auto &b : ui.boxes())
        if (b.prompt.contains(text))
            return true;
    return false;
}

} // namespace robust
