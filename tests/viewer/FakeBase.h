/*
 * Gives tests a message base whose content they set by hand and whose use they can check
 * afterwards. A test fills it through setMessages, which also sets the inherited count; the
 * header, tree and text calls then copy one entry into the inherited m_ fields, where the caller
 * reads them. Positions start at 1, and one outside the list leaves those fields as they were.
 * Many calls, such as open, head and delete, add a line to log in the order they arrive, while the
 * kludge and dump getters add none.
 */
#pragma once
// A message base in memory that notes its calls.
#include "MessageBase.h"

#include <QList>
#include <QStringList>
#include <array>

struct FakeMessage {
    QString from, fromAddr, to, toAddr, subj, text, kludges;
    qint32 flags = 0, date = 0;
};

class MemoryBase : public MessageBase {
public:
    explicit MemoryBase(QString type = QStringLiteral("JAM")) : m_type(std::move(type)) {}
    QList<FakeMessage> messages;
    QStringList log;
    qint32 lastReadResult = 0;

    void setMessages(const QList<FakeMessage> &m) { messages = m; m_MessageCount = qint32(m.size()); }
    QString BaseType() const override { return m_type; }
    qint32 MessageCountByEcho(const QString &) override { return countByEcho < 0 ? m_MessageCount : countByEcho; }
    void OpenDB() override { log << QStringLiteral("open"); }
    void GetHeadesByNum(qint32 n) override { log << QStringLiteral("head %1").arg(n); load(n); }
    void GetHeadesByNumAll(qint32 n) override { log << QStringLiteral("headAll %1").arg(n); load(n); }
    void GetHeadesByNumForTree(qint32 n) override
    {
        log << QStringLiteral("tree %1").arg(n);
        if (n >= 1 && n <= links.size()) {
            m_ReplayTo = links[n - 1][0];
            m_ReplayFirst = links[n - 1][1];
            m_ReplayNext = links[n - 1][2];
        }
    }
    // ReplayTo, ReplayFirst, ReplayNext per position.
    QList<std::array<qint32, 3>> links;
    // A negative value means that the real message count is reported; 0 or more replaces it, so a
    // test can make the two counts differ.
    qint32 countByEcho = -1;
    void GetMessageByNum(qint32 n, bool) override
    {
        log << QStringLiteral("text %1").arg(n);
        if (n >= 1 && n <= messages.size())
            m_Message = messages[n - 1].text;
    }
    QString GetMessageKlugeByNum(qint32 n) override { return n >= 1 && n <= messages.size() ? messages[n - 1].kludges : QString(); }
    QString GetMessageDumpByNum(qint32 n) override { return QStringLiteral("DUMP %1").arg(n); }
    qint32 GetMessageStatusByNum(qint32 n, qint32 s) override { log << QStringLiteral("status %1 %2").arg(n).arg(s); return 0; }
    // Position 0 gives 0 whatever lastReadResult holds.
    qint32 GetLastReadMsgNum(qint32 n) override { log << QStringLiteral("lastread %1").arg(n); return n ? lastReadResult : 0; }
    // Only a base of type MSG drops the message, so later ones move down: after deleting 2 of 3,
    // the old 3 is number 2. Other types just log the call and keep their count. The links list is
    // not shifted in either case.
    void DeleteMessageByNum(qint32 n) override
    {
        log << QStringLiteral("delete %1").arg(n);
        if (m_type == QLatin1String("MSG") && n >= 1 && n <= messages.size()) {
            messages.removeAt(n - 1);
            m_MessageCount = qint32(messages.size());
        }
    }
    qint32 WriteMessage() override { log << QStringLiteral("write"); return 0; }

private:
    void load(qint32 n)
    {
        if (n < 1 || n > messages.size())
            return;
        const FakeMessage &m = messages[n - 1];
        m_From = m.from;
        m_FromAddr = m.fromAddr;
        m_rTo = m.to;
        m_rToAddr = m.toAddr;
        m_Subj = m.subj;
        m_MessageFlags = m.flags;
        m_DateWritten = m.date;
    }
    QString m_type;
};
