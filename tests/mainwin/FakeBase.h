/*
 * Stands in for a real message base: a test fills the vector, OpenDB takes its size as the message
 * count, and header reads copy an entry into the fields inherited from MessageBase. Message
 * numbers start at 1 and index the vector at n - 1. Counters and a log record what the models ask
 * for.
 */
#pragma once
// An in-memory message base for the list tests: headers, read marks and the
// calls the lists make, counted.
#include "MessageBase.h"

#include <QStringList>
#include <algorithm>
#include <vector>

struct FakeMsg {
    QString from, to, subj, fromAddr;
    qint32 replyTo = 0, replyFirst = 0, replyNext = 0;
    bool read = false;
    qint32 arrived = 0;
    bool deleted = false;
};

class FakeBase : public MessageBase {
public:
    explicit FakeBase(QString type = QStringLiteral("JAM")) : m_type(std::move(type)) {}
    std::vector<FakeMsg> msgs;
    int headerReads = 0, statusReads = 0;
    QStringList log;

    QString BaseType() const override { return m_type; }
    // Active messages, as a JAM header counts them.
    qint32 MessageCountByEcho(const QString &) override
    {
        // Deleted messages are left out here but stay in m_MessageCount, so numbers do not shift.
        return qint32(std::count_if(msgs.begin(), msgs.end(), [](const FakeMsg &m) { return !m.deleted; }));
    }
    void OpenDB() override { m_MessageCount = qint32(msgs.size()); }
    void GetHeadesByNum(qint32 n) override
    {
        ++headerReads;
        // Leaves the previous header in place; the read has already been counted.
        if (n < 1 || n > m_MessageCount)
            return;
        const FakeMsg &m = msgs[size_t(n - 1)];
        m_From = m.from;
        m_rTo = m.to;
        m_Subj = m.subj;
        m_FromAddr = m.fromAddr;
        m_DateArrived = m.arrived;
        m_ReplayTo = m.replyTo;
        m_ReplayFirst = m.replyFirst;
        m_ReplayNext = m.replyNext;
        m_MessageFlags = m.deleted ? qint32(0x80000000u) : 0;
    }
    void GetHeadesByNumForTree(qint32 n) override { GetHeadesByNum(n); }
    void GetMessageByNum(qint32 n, bool) override { m_Message = QStringLiteral("text %1").arg(n); }
    qint32 GetMessageStatusByNum(qint32 n, qint32 status) override
    {
        if (n < 1 || n > m_MessageCount)
            return 0;
        // -1 asks for the state; other values mark the message read.
        if (status == -1) {
            ++statusReads;
            return msgs[size_t(n - 1)].read ? 1 : 0;
        }
        msgs[size_t(n - 1)].read = true;
        return 0;
    }
    qint32 lastRead = 0;
    qint32 GetLastReadMsgNum(qint32 n) override
    {
        if (n == 0)
            return lastRead;
        log << QStringLiteral("lastread %1").arg(n);
        return 0;
    }
    // Marks the message deleted, as JAM does; refuse leaves it.
    bool refuseDelete = false;
    void DeleteMessageByNum(qint32 n) override
    {
        // Logged even when the delete is refused or out of range.
        log << QStringLiteral("delete %1").arg(n);
        if (!refuseDelete && n >= 1 && n <= qint32(msgs.size()))
            msgs[size_t(n - 1)].deleted = true;
    }
    qint32 WriteMessage() override { return -1; }
    // Keep it within msgs.size(), since the range checks rely on it.
    void setCount(qint32 n) { m_MessageCount = n; }

private:
    QString m_type;
};
