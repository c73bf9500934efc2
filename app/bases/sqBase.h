#pragma once
// Squish bases (.sqd/.sqi/.sql) through our Squish kit. Positions are Squish
// message numbers; the header table holds each message's header as it stood
// at OpenDB (and later writes). Every call opens the area and closes it again.
// A tosser that purges the base renumbers its messages: each row keeps its
// message's UMSGID from the index, and the calls that go to the base find the
// message by it.
#include "CodePage.h"
#include "MessageBase.h"

#include <QByteArrayView>
#include <array>
#include <vector>

struct SqMsgHeader;

class sqBase : public MessageBase {
public:
    sqBase();
    ~sqBase() override;
    sqBase(const sqBase &) = delete;
    sqBase &operator=(const sqBase &) = delete;

    QString BaseType() const override { return QStringLiteral("SQU"); }
    qint32 MessageCountByEcho(const QString &Echo) override;
    void OpenDB() override;
    void GetHeadesByNum(qint32 NumberMessage) override;
    void GetHeadesByNumForTree(qint32 NumberMessage) override;
    void GetMessageByNum(qint32 NumberMessage, bool ReCode = true) override;
    QString GetMessageKlugeByNum(qint32 msgNumber) override;
    QString MsgIdByNum(qint32 NumberMessage) override;
    QString ReplyIdByNum(qint32 NumberMessage) override;
    qint32 GetMessageStatusByNum(qint32 NumberMessage, qint32 Status = -1) override;
    qint32 GetLastReadMsgNum(qint32 msgNumber = 0) override;
    qint32 WriteMessage() override;
    // The row's UMSGID; empty when the index gave none.
    QString MessageKeyByNum(qint32 NumberMessage) const override;
    qint32 PositionOfKey(const QString &key) const override;
    CodePage::TextPage PageByNum(qint32 NumberMessage) const override;

    // A stored date stamp as seconds since 1970 on the same local clock; 0 for no date.
    static qint32 SquishDateToUnix(quint32 stamp);
    // TZUTC value for a local offset in seconds (east positive): [-]hhmm.
    static QString TzutcText(qint32 biasSeconds);
    // The MSGID value of a message's control information; empty when it has none.
    static QByteArray MsgIdOf(QByteArrayView ctrl);
    // The value of a control line ("REPLY") of a message's control information; empty when it has none.
    static QByteArray ControlValueOf(QByteArrayView ctrl, QByteArrayView name);

private:
    struct Row {
        quint32 attr = 0;
        std::array<char, 36> from{}, to{};
        std::array<char, 72> subj{};
        std::array<qint16, 4> orig{}, dest{};
        quint32 written = 0, arrived = 0, replyTo = 0, umsgid = 0;
        std::array<quint32, 9> replies{};
        quint32 uid = 0; // the index's UMSGID: who the row is (0: not known)
        CodePage::TextPage page = CodePage::TextPage::Cp866; // as the CHRS line names it
    };
    static void fillRow(Row &r, const SqMsgHeader &h);
    static void fillRow(Row &r, QByteArrayView storedHeader);
    // One pass over the base with the area flags given: 0 when every message
    // read, -1 when the area did not open, else the first message that did not.
    qint32 readTable(quint32 flags, std::vector<Row> &rows, qint32 &count) const;
    // The number of row n's message in the open area: n while the index holds
    // the row's UMSGID there, else where the index holds it now; 0 when it is
    // gone. A row whose UMSGID is not known keeps its position.
    quint32 currentNumber(quint32 area, qint32 n) const;
    // The value of a control line of message n, read from the base; empty when
    // it has none or the message cannot be read (reported under `location`).
    QString controlValueByNum(qint32 n, QByteArrayView name, const QString &location);
    QByteArray controlInfoOf(quint32 area, qint32 n);
    // The box of a read that failed (with the kit's reason), once per opening of the area.
    void tellUnreadable(qint32 number, const QString &description, const QString &location);
    bool validRow(qint32 n) const { return n >= 1 && n <= m_MessageCount && size_t(n) <= m_table.size(); }

    std::vector<Row> m_table;
    QString m_failInfo; // the kit's reason for the last failure, shown with the error
};
