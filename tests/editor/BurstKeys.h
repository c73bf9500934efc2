#pragma once
// The keys of the bursts the type-ahead tests type: a reply is "F4, its line,
// F2, Return"; the multi-area posting ticks the first two areas of the choice,
// types its line, F2, Return to go on without a subject, and closes "Mail
// Sended.".
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

namespace burstkeys {

// One key a character of a line: the character's code (Latin, or Cyrillic
// under a Russian keymap).
inline QList<int> text(const QString &line) {
  QList<int> keys;
  for (const QChar ch : line)
    keys << ch.unicode();
  return keys;
}

inline QList<int> replies(const QStringList &lines) {
  QList<int> keys;
  for (const QString &line : lines)
    keys << Qt::Key_F4 << text(line) << Qt::Key_F2 << Qt::Key_Return;
  return keys;
}

inline QList<int> posting(const QString &line) {
  return QList<int>{Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_Return}
         << text(line)
         << QList<int>{Qt::Key_F2, Qt::Key_Return, Qt::Key_Return};
}

} // namespace burstkeys
