/*
 * Scans one message base at a time for a text, appending hits to a list model, and stores past
 * search texts in the settings. The hit counter and stop flag are shared by successive scans, so
 * ClearFindResults must run before a new search but not between its areas. During a scan, Yield
 * lets window events run, and a handler may then call StopFind, which the loop sees before its
 * next message. The history functions use only the settings and touch neither counter nor flag.
 */
#include "modFind.h"

#include "MessageBase.h"
#include "SettingsKeys.h"
#include "modCommon.h"

#include <QCoreApplication>
#include <QThread>

namespace modFind {

namespace {

qint32 g_hitCount = 0;
bool g_stopped = false;

void defaultYield(bool sleep)
{
    // Handlers run inside this call, on the scanning thread, so the stop flag can change before it
    // returns.
    QCoreApplication::processEvents();
    if (sleep)
        QThread::msleep(1);
}

YieldHook &yieldHook()
{
    // Built on first use, so a hook can be installed before any scan has yielded.
    static YieldHook hook = defaultYield;
    return hook;
}

// Numbers are stored as the number-to-text conversion writes a positive value: a leading blank.
QString numberText(int n) { return QLatin1Char(' ') + QString::number(n); }

int readCount()
{
    bool ok = false;
    // Trimming drops the blank that numberText puts in front; a missing, unreadable or negative
    // count reads as an empty history.
    const int n = Settings::Get(Settings::SearchCount).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QString entryKey(int n) { return Settings::SearchText.keyAt(n); }

QString readEntry(int n) { return modCommon::GetSettingValue(QString::fromUtf8(Settings::SearchTop), entryKey(n), QString()); }

void writeEntry(int n, const QString &text)
{
    modCommon::SaveSettingValue(QString::fromUtf8(Settings::SearchTop), entryKey(n), text);
}

} // namespace

qint32 HitCount() { return g_hitCount; }

void ClearFindResults(FindResultsModel &list)
{
    list.clear();
    g_hitCount = 0;
    g_stopped = false;
}

void FindInBase(MessageBase &base, const QString &text, FindResultsModel &list, const QString &areaName,
                bool inSubject, bool inText, bool inAddressee, bool inSender, bool firstOnly)
{
    if (!inSubject && !inText && !inAddressee && !inSender)
        return;
    const bool inHeader = inSubject || inAddressee || inSender;
    const auto holds = [&text](const QString &value) { return value.contains(text, Qt::CaseInsensitive); };
    // Taken once, so messages added while the scan yields are not visited.
    const qint32 count = base.MessageCount();
    for (qint32 n = 1; n <= count && !g_stopped; ++n) {
        // A hit in any ticked field; the header first, the text only when the header holds no hit.
        bool hit = false;
        if (inHeader) {
            // A failed read must not match the previous message's header.
            base.setSubj(QString());
            base.setFrom(QString());
            base.setrTo(QString());
            base.GetHeadesByNum(n);
            hit = (inSubject && holds(base.Subj())) || (inSender && holds(base.From())) || (inAddressee && holds(base.rTo()));
        }
        if (!hit && inText) {
            base.setMessage(QString()); // a failed read must not match the previous text
            base.GetMessageByNum(n, true);
            hit = holds(base.Message());
            // The row's label needs this message's subject, which a search in the text alone has
            // not read yet.
            if (hit)
                base.GetHeadesByNum(n);
        }
        if (hit) {
            ++g_hitCount;
            FindHit h;
            // The counter runs on across areas, so keys stay distinct: three hits in one area make
            // the next area start at r4.
            h.key = QStringLiteral("r") + QString::number(g_hitCount);
            h.area = areaName;
            h.letter = QString::number(n) + QLatin1Char(':') + base.Subj();
            h.dbName = base.DBName();
            h.baseType = base.BaseType();
            h.tag = n;
            h.msgKey = base.MessageKeyByNum(n);
            list.add(h);
            if (firstOnly)
                return;
        }
        if (n % 100 == 0)
            Yield(true);
    }
}

void StopFind() { g_stopped = true; }
bool IsFindStopped() { return g_stopped; }

void Yield(bool sleep) { yieldHook()(sleep); }

YieldHook setYieldHook(YieldHook hook)
{
    YieldHook previous = yieldHook();
    // Calling an empty std::function throws, so the default takes its place.
    yieldHook() = hook ? std::move(hook) : YieldHook(defaultYield);
    return previous;
}

QStringList LoadSearchHistory()
{
    QStringList list;
    const int count = readCount();
    for (int n = 1; n <= count; ++n) {
        const QString entry = readEntry(n);
        if (entry.isEmpty())
            break;
        list << entry;
    }
    return list;
}

bool AddToSearchHistory(const QString &text)
{
    if (text.isEmpty())
        return false;
    const int count = readCount();
    QStringList entries;
    for (int n = 1; n <= count; ++n) {
        const QString entry = readEntry(n);
        if (entry.isEmpty())
            break;
        if (entry == text)
            return false;
        entries << entry;
    }
    // The entry is stored before the count that makes it visible to readers.
    writeEntry(count + 1, text);
    if (count + 1 <= kHistorySize) {
        Settings::Save(Settings::SearchCount, numberText(count + 1));
        return true;
    }
    // Keep the ten newest, oldest first.
    entries << text;
    // With ten entries stored, the new text is the eleventh: mid(1) drops the oldest, and slots 1
    // to 10 are rewritten. Slot 11 keeps its copy, but the count of 10 hides it.
    entries = entries.mid(entries.size() - kHistorySize);
    for (int n = 1; n <= entries.size(); ++n)
        writeEntry(n, entries[n - 1]);
    Settings::Save(Settings::SearchCount, numberText(int(entries.size())));
    return true;
}

} // namespace modFind
