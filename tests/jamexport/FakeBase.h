#pragma once
// An in-memory message base for the export tests. Like the real classes it
// reports a read failure in a box and returns normally.
#include "MessageBase.h"
#include "Ui.h"

#include <QStringList>
#include <vector>

struct FakeMessage {
    QString from, fromAddr, to, subj;
    qint32 date = 0;
    QString text;
    qint32 replyTo = 0, replyFirst = 0, replyNext = 0;
};

class FakeBase : public MessageBase {
public:
    std::vector<FakeMessage> messages;
    qint32 lastRead = 0;
    bool failOpen = false;
    qint32 failHeaderAt = 0;   // position whose header read fails
    qint32 failTextAt = 0;     // position whose text read fails
    QStringList calls;
    QStringList *callsOut = nullptr; // gets `calls` when the base goes

    ~FakeBase() override
    {
        if (callsOut)
            *callsOut = calls;
    }

    // Stands for the reading side's subject decoding, which the export leaves out.
    QString Subj() const override { return QStringLiteral("decoded ") + m_Subj; }
    QString BaseType() const override { return QStringLiteral("JAM"); }
    qint32 MessageCountByEcho(const QString &) override { return qint32(messages.size()); }
    void OpenDB() override
    {
        calls << QStringLiteral("OpenDB ") + m_DBName;
        if (failOpen) {
            ui::MsgBox(QStringLiteral("Error #2 in jamBase::OpenDB"), ui::vbCritical);
            m_MessageCount = 0;
            return;
        }
        m_MessageCount = qint32(messages.size());
    }
    void GetHeadesByNum(qint32 n) override
    {
        if (n == failHeaderAt) {
            ui::MsgBox(QStringLiteral("Error #0 jamBase::GetHeadersByNum"), ui::vbExclamation);
            return;
        }
        if (n < 1 || n > qint32(messages.size()))
            return;
        const FakeMessage &m = messages[n - 1];
        m_From = m.from;
        m_FromAddr = m.fromAddr;
        m_rTo = m.to;
        m_Subj = m.subj;
        m_DateWritten = m.date;
        m_ReplayTo = m.replyTo;
        m_ReplayFirst = m.replyFirst;
        m_ReplayNext = m.replyNext;
    }
    void GetHeadesByNumForTree(qint32 n) override { GetHeadesByNum(n); }
    void GetMessageByNum(qint32 n, bool ReCode = true) override
    {
        calls << QStringLiteral("Text %1 %2").arg(n).arg(ReCode);
        if (n == failTextAt) {
            ui::MsgBox(QStringLiteral("Error #5 in jamBase::GetMessageByNum"), ui::vbCritical);
            return;
        }
        if (n >= 1 && n <= qint32(messages.size()))
            m_Message = messages[n - 1].text;
    }
    qint32 GetMessageStatusByNum(qint32, qint32) override { return 0; }
    qint32 GetLastReadMsgNum(qint32 msgNumber = 0) override
    {
        calls << QStringLiteral("LastRead %1").arg(msgNumber);
        return lastRead;
    }
    qint32 WriteMessage() override { return -1; }

    // n messages with texts "text i" and reply links i+100, i+200, i+300.
    static std::vector<FakeMessage> numbered(int n)
    {
        std::vector<FakeMessage> v;
        for (int i = 1; i <= n; ++i) {
            FakeMessage m;
            m.from = QStringLiteral("Sender %1").arg(i);
            m.fromAddr = QStringLiteral("2:5020/%1").arg(i);
            m.to = QStringLiteral("All");
            m.subj = QStringLiteral("Subject %1").arg(i);
            m.date = 86400 * i;
            m.text = QStringLiteral("text %1\r").arg(i);
            m.replyTo = i + 100;
            m.replyFirst = i + 200;
            m.replyNext = i + 300;
            v.push_back(m);
        }
        return v;
    }
};
