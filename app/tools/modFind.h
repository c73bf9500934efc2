#pragma once
// The scan of one open base for a text, the hit counter and stop flag of the
// search, and the search history kept under Search\top.
#include "FindResultsModel.h"

#include <QString>
#include <QStringList>
#include <functional>

class MessageBase;

namespace modFind {

// Rows added since the last ClearFindResults.
qint32 HitCount();

void ClearFindResults(FindResultsModel &list);
// Scans every message of the open base for the text (case ignored) in the
// fields switched on: a message is a hit when any of them holds the text. Each
// hit is a row; with firstOnly the scan of this base ends at its first hit.
// Reads the stop flag before each message.
void FindInBase(MessageBase &base, const QString &text, FindResultsModel &list, const QString &areaName,
                bool inSubject, bool inText, bool inAddressee, bool inSender, bool firstOnly);
void StopFind();
bool IsFindStopped();

// Lets the window system run. The scan calls it every 100 messages (with a
// 1 ms sleep) and the window once per area; tests replace it.
using YieldHook = std::function<void(bool sleep)>;
void Yield(bool sleep);
// Installs a hook; an empty one brings back the default. Returns the previous hook.
YieldHook setYieldHook(YieldHook hook);

// History: entries "s 1".."s n" oldest first, "count" = n; at most ten.
inline constexpr int kHistorySize = 10;
QStringList LoadSearchHistory();
// Adds a text not yet in the history (case counts); an empty text is refused.
// False when nothing was added.
bool AddToSearchHistory(const QString &text);

} // namespace modFind
