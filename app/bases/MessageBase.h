#pragma once
// The one member set of the four message-base classes. Positions run from 1 to
// MessageCount in the order of the table that the last OpenDB built. Texts are
// program text (Unicode); the classes convert to and from the base's code page.
// Every member handles its own failures (box, neutral result) unless its class
// says otherwise.
#include "BaseBusy.h"
#include "CodePage.h"

#include <QString>
#include <memory>

class MessageBase {
public:
    virtual ~MessageBase() = default;

    // "MSG", "JAM", "SQU" or "FIPS".
    virtual QString BaseType() const = 0;

    QString DBName() const { return m_DBName; }
    // Opens, reads and clears nothing.
    void setDBName(const QString &v) { m_DBName = v; }
    QString EchoName() const { return m_EchoName; }
    void setEchoName(const QString &v) { m_EchoName = v; }

    qint32 MessageCount() const { return m_MessageCount; }
    // Number of messages in the base at `Echo`, without opening it or touching this object.
    virtual qint32 MessageCountByEcho(const QString &Echo) = 0;

    virtual void OpenDB() = 0;
    // Reads what finding the message of `key` and reading it back needs (a
    // write read back): the whole table, unless a class can read that one
    // message alone. Only PositionOfKey, the reads and the delete of that
    // message may follow.
    virtual void OpenDBForKey(const QString &key)
    {
        (void)key;
        OpenDB();
    }
    // Records the last OpenDB left out of the table as damaged (reported in its box).
    virtual qint32 SkippedRecords() const { return 0; }
    virtual void GetHeadesByNum(qint32 NumberMessage) = 0;
    virtual void GetHeadesByNumForTree(qint32 NumberMessage) = 0;
    // *.MSG and JAM: the header with the addresses as the message stores them.
    virtual void GetHeadesByNumAll(qint32 NumberMessage) { (void)NumberMessage; }
    // ReCode is read only by JAM: true reads the stored text as OEM, false as ANSI.
    // A text that cannot be read leaves Message empty and TextUnreadable true.
    virtual void GetMessageByNum(qint32 NumberMessage, bool ReCode = true) = 0;
    // The last GetMessageByNum could not read its text (a file missing, cut
    // short or damaged). Only the first such read after OpenDB shows a box.
    bool TextUnreadable() const { return m_textUnreadable; }
    // The last OpenDB found none of the base's files: an area configured
    // before its first message, or one whose files are gone. It opened empty.
    bool NoBaseFiles() const { return m_noBaseFiles; }
    virtual QString GetMessageKlugeByNum(qint32 msgNumber) { (void)msgNumber; return QString(); }
    virtual QString GetMessageDumpByNum(qint32 NumberMessage) { (void)NumberMessage; return QString(); }
    // -1: 1 when read, else 0. Other: set the read mark (write only when missing), return 0.
    virtual qint32 GetMessageStatusByNum(qint32 NumberMessage, qint32 Status = -1) = 0;
    // 0: last-read position; other: store it as last-read.
    virtual qint32 GetLastReadMsgNum(qint32 msgNumber = 0) = 0;
    virtual void DeleteMessageByNum(qint32 NumberMessage) { (void)NumberMessage; }
    // What names message n while other messages come and go: its JAM message
    // number, Squish UMSGID or *.MSG file name; empty where positions name the
    // messages (FIPS) or the number is not known.
    virtual QString MessageKeyByNum(qint32 NumberMessage) const { (void)NumberMessage; return QString(); }
    // The position of the table that holds the message of a key; 0 when none does.
    virtual qint32 PositionOfKey(const QString &key) const { (void)key; return 0; }
    // The box text for a message of a key that this base no longer holds.
    QString MessageGoneText(const QString &key) const;
    // The MSGID and the REPLY of message n as stored ("2:5020/215.3 6c4d1f8e");
    // empty when it carries none.
    virtual QString MsgIdByNum(qint32 NumberMessage) { (void)NumberMessage; return QString(); }
    virtual QString ReplyIdByNum(qint32 NumberMessage) { (void)NumberMessage; return QString(); }
    // 0 when written, -1 when refused (a box names the reason) or failed.
    virtual qint32 WriteMessage() = 0;
    // The page message n is stored in, as its CHRS control line names it.
    virtual CodePage::TextPage PageByNum(qint32 NumberMessage) const { (void)NumberMessage; return CodePage::TextPage::Cp866; }
    // The page WriteMessage stores the texts and names in, with a CHRS line
    // naming it: CP866 unless a copy keeps the page of its source.
    CodePage::TextPage WritePage() const { return m_WritePage; }
    void setWritePage(CodePage::TextPage v) { m_WritePage = v; }

    // Header members of the current message.
    virtual QString From() const { return m_From; }
    void setFrom(const QString &v) { m_From = v; }
    QString FromAddr() const { return m_FromAddr; }
    void setFromAddr(const QString &v) { m_FromAddr = v; }
    QString rTo() const { return m_rTo; }
    void setrTo(const QString &v) { m_rTo = v; }
    QString rToAddr() const { return m_rToAddr; }
    void setrToAddr(const QString &v) { m_rToAddr = v; }
    // JAM decodes marked subjects here.
    virtual QString Subj() const { return m_Subj; }
    void setSubj(const QString &v) { m_Subj = v; }
    // The subject the message itself holds, after GetHeadesByNum: Subj()
    // without the marks the lists show (JAM: those of a deleted message).
    virtual QString StoredSubj() const { return Subj(); }
    QString Message() const { return m_Message; }
    void setMessage(const QString &v) { m_Message = v; }
    qint32 DateWritten() const { return m_DateWritten; }
    void setDateWritten(qint32 v) { m_DateWritten = v; }
    qint32 DateArrived() const { return m_DateArrived; }
    void setDateArrived(qint32 v) { m_DateArrived = v; }
    // True: WriteMessage dates the message with DateWritten and DateArrived (a
    // copy of a stored message); false: with the time of writing and no arrival.
    bool KeepDates() const { return m_KeepDates; }
    void setKeepDates(bool v) { m_KeepDates = v; }
    qint32 MessageFlags() const { return m_MessageFlags; }
    void setMessageFlags(qint32 v) { m_MessageFlags = v; }
    qint32 ReplayTo() const { return m_ReplayTo; }
    void setReplayTo(qint32 v) { m_ReplayTo = v; }
    // The REPLY WriteMessage gives the new message: the MSGID of a message of
    // another base, or the REPLY a changed message keeps. Empty: the MSGID of
    // the message at ReplayTo, when it names one.
    QString ReplyId() const { return m_ReplyId; }
    void setReplyId(const QString &v) { m_ReplyId = v; }
    qint32 ReplayNext() const { return m_ReplayNext; }
    qint32 ReplayFirst() const { return m_ReplayFirst; }
    virtual QString ReplayNextS() const { return m_ReplayNextS; }
    virtual void setReplayNextS(const QString &v) { m_ReplayNextS = v; }

    // The header members as one value, so that a window can read other
    // messages' headers for its lists and then put the current one back.
    struct HeaderState {
        QString From, FromAddr, rTo, rToAddr, Subj, ReplayNextS;
        qint32 DateWritten = 0, DateArrived = 0, MessageFlags = 0, ReplayTo = 0, ReplayNext = 0, ReplayFirst = 0;
    };
    HeaderState saveHeader() const
    {
        return {m_From, m_FromAddr, m_rTo, m_rToAddr, m_Subj, m_ReplayNextS,
                m_DateWritten, m_DateArrived, m_MessageFlags, m_ReplayTo, m_ReplayNext, m_ReplayFirst};
    }
    void restoreHeader(const HeaderState &h)
    {
        m_From = h.From; m_FromAddr = h.FromAddr; m_rTo = h.rTo; m_rToAddr = h.rToAddr; m_Subj = h.Subj;
        m_ReplayNextS = h.ReplayNextS; m_DateWritten = h.DateWritten; m_DateArrived = h.DateArrived;
        m_MessageFlags = h.MessageFlags; m_ReplayTo = h.ReplayTo; m_ReplayNext = h.ReplayNext; m_ReplayFirst = h.ReplayFirst;
    }

    // The class for an area type code (1 *.MSG, 2 Squish, 3 JAM, 9 FIPS); null for others.
    static std::unique_ptr<MessageBase> create(qint32 typeCode);
    // The class for a base path by its last three characters ("msg", "jhr", "sqd", "hdr").
    static std::unique_ptr<MessageBase> createForPath(const QString &path);

protected:
    // A text read starts empty: one that cannot be read shows nothing of the one before.
    void beginTextRead()
    {
        m_Message.clear();
        m_textUnreadable = false;
    }
    // The text could not be read: `tell` shows the area's box, once per opening.
    void textUnreadable(const std::function<void()> &tell)
    {
        m_textUnreadable = true;
        BaseBusy::Unreadable(*this, tell);
    }
    QString m_DBName, m_EchoName;
    qint32 m_MessageCount = 0;
    QString m_From, m_FromAddr, m_rTo, m_rToAddr, m_Subj, m_Message, m_ReplayNextS, m_ReplyId;
    qint32 m_DateWritten = 0, m_DateArrived = 0, m_MessageFlags = 0;
    qint32 m_ReplayTo = 0, m_ReplayNext = 0, m_ReplayFirst = 0;
    bool m_KeepDates = false;
    bool m_textUnreadable = false;
    bool m_noBaseFiles = false;
    CodePage::TextPage m_WritePage = CodePage::TextPage::Cp866;
};

// Area type codes.
namespace BaseTypeCode {
constexpr qint32 Msg = 1, Squish = 2, Jam = 3, Fips = 9;
// The code of a class's BaseType() name ("MSG", "SQU", "JAM", "FIPS"); 0 for others.
qint32 of(const QString &baseType);
}
