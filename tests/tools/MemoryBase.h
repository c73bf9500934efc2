/*
 * Serves messages from a vector through the MessageBase interface, so that a test can scan or save
 * texts it spells out without an area on disk, the header and text getters copying message n,
 * counted from 1, into the inherited current-message fields.
 */
#pragma once
// An in-memory message base: subjects and texts given by the test.
#include "MessageBase.h"

#include <QStringList>
#include <vector>

struct MemoryMessage {
    QString subj;
    QString text; // CR line ends, as the bases give them
    QString from, to;
};

class MemoryBase : public MessageBase {
public:
    std::vector<MemoryMessage> messages;
    QString type = QStringLiteral("JAM");
    // Counts text requests, out-of-range ones too, so a test can tell how often a scan reads.
    qint32 textReads = 0;

    // The count comes from the member, since the argument has been moved from by then.
    explicit MemoryBase(std::vector<MemoryMessage> m = {}) : messages(std::move(m)) { m_MessageCount = qint32(messages.size()); }

    QString BaseType() const override { return type; }
    qint32 MessageCountByEcho(const QString &) override { return qint32(messages.size()); }
    void OpenDB() override { m_MessageCount = qint32(messages.size()); }
    void GetHeadesByNum(qint32 n) override
    {
        // A number out of range leaves the fields of the previous message in place.
        if (n < 1 || n > qint32(messages.size()))
            return;
        m_Subj = messages[size_t(n - 1)].subj;
        m_From = messages[size_t(n - 1)].from;
        m_rTo = messages[size_t(n - 1)].to;
    }
    void GetHeadesByNumForTree(qint32 n) override { GetHeadesByNum(n); }
    void GetMessageByNum(qint32 n, bool = true) override
    {
        ++textReads;
        if (n >= 1 && n <= qint32(messages.size()))
            m_Message = messages[size_t(n - 1)].text;
    }
    qint32 GetMessageStatusByNum(qint32, qint32) override { return 0; }
    qint32 GetLastReadMsgNum(qint32) override { return 0; }
    qint32 WriteMessage() override { return -1; }
};
