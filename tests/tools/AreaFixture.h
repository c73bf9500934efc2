#pragma once
// Small areas of every base type, written by the program's own writers.
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct Msg {
    QString from, to, subj, text;
};

// The five messages every test area holds.
inline const QList<Msg> kMessages = {
    {"Иван Петров", "All", "Настройка тоссера", "Где HPT кладёт эхи?\rСпасибо.\r"},
    {"Пётр Сидоров", "Иван Петров", "Re: Настройка тоссера", "Смотри конфиг, там всё есть.\r"},
    {"Anna Smirnova", "All", "Linux questions", "Which distro for an old laptop?\r"},
    {"Иван Петров", "Anna Smirnova", "Re: Linux questions", "Try Debian, it is light.\rDEBIAN again.\r"},
    {"Moderator", "All", "Правила", "Не ругаться. Linux only.\r"},
};

struct Area {
    QString name;
    qint32 type = 0;
    QString file;
};

// Appends one message to an area with a base object of its own, as another
// program (a tosser) would beside the one that has the area open.
inline void appendMessage(const Area &a, const Msg &m)
{
    std::unique_ptr<MessageBase> b = MessageBase::create(a.type);
    ASSERT_TRUE(b);
    b->setDBName(a.file);
    b->setEchoName(a.name);
    b->setFrom(m.from);
    b->setFromAddr(QStringLiteral("2:5020/1.1"));
    b->setrTo(m.to);
    b->setrToAddr(QStringLiteral("2:5020/1"));
    b->setSubj(m.subj);
    b->setMessage(m.text);
    EXPECT_EQ(b->WriteMessage(), 0) << qPrintable(a.name);
}

// Writes one area of the given type under the scratch folder.
inline Area makeArea(const QString &name, qint32 type, const QList<Msg> &messages = kMessages)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/areas");
    Area a{name, type, {}};
    switch (type) {
    case BaseTypeCode::Jam: a.file = dir + QLatin1Char('/') + name.toLower() + QStringLiteral(".jhr"); break;
    case BaseTypeCode::Squish: a.file = dir + QLatin1Char('/') + name.toLower() + QStringLiteral(".sqd"); break;
    case BaseTypeCode::Msg: a.file = dir + QLatin1Char('/') + name.toLower(); break;
    default: a.file = dir + QLatin1Char('/') + name.toLower() + QStringLiteral("."); return a; // passthrough
    }
    // Written anew each time: nothing another test wrote into the area, or
    // deleted from it, is seen by the next one.
    if (type == BaseTypeCode::Msg) {
        QDir(a.file).removeRecursively();
    } else {
        const QString stem = a.file.left(a.file.lastIndexOf(QLatin1Char('.')));
        for (const char *ext : {".jhr", ".jdx", ".jdt", ".jlr", ".sqd", ".sqi", ".sql"})
            QFile::remove(stem + QLatin1String(ext));
    }
    QDir().mkpath(type == BaseTypeCode::Msg ? a.file : dir);
    ui::ScriptedUi boxes;
    Mod_UnixTime::setClockForTesting(QDateTime(QDate(2026, 11, 2), QTime(12, 0)));
    for (const Msg &m : messages)
        appendMessage(a, m);
    Mod_UnixTime::setClockForTesting(QDateTime());
    EXPECT_TRUE(boxes.boxes().isEmpty());
    return a;
}

} // namespace
