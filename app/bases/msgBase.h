#pragma once
// Netmail folder of FTS-0001 *.MSG files: one message per file, named by its
// number and ".msg". DBName is the folder. Positions follow the files' creation
// times (ties by file number); WriteMessage appends at the end of the table.
#include "CodePage.h"
#include "FtsMessageHeader.h"
#include "MessageBase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <vector>

// One entry of the header table.
struct MsgHeaderEntry {
    FtsMessageHeader Header;
    qint16 OrigZone = 2; // zone of the first MSGID line, 2 without one
    qint16 DestZone = 2; // first zone of the first INTL line, 2 without one
    QString FileName;    // lower case, "17.msg"
    QString DiskName;    // the name as it lies in the folder, "17.MSG"
    QDateTime DateCreated;
    qint64 FileNumber = -1; // the number of a "<digits>.msg" name, else -1
    CodePage::TextPage Page = CodePage::TextPage::Cp866; // as its CHRS line names it
};

class msgBase : public MessageBase {
public:
    msgBase();

    QString BaseType() const override { return QStringLiteral("MSG"); }
    qint32 MessageCountByEcho(const QString &Echo) override;
    void OpenDB() override;
    void GetHeadesByNum(qint32 NumberMessage) override;
    void GetHeadesByNumForTree(qint32 NumberMessage) override;
    void GetHeadesByNumAll(qint32 NumberMessage) override;
    void GetMessageByNum(qint32 NumberMessage, bool ReCode = true) override;
    // The control lines stay inside Message.
    QString GetMessageKlugeByNum(qint32 msgNumber) override { (void)msgNumber; return QString(); }
    QString GetMessageDumpByNum(qint32 NumberMessage) override;
    qint32 GetMessageStatusByNum(qint32 NumberMessage, qint32 Status = -1) override;
    // 0: the position of the file named in "lastread". Other: writes that
    // position's file number into "lastread" and returns 0.
    qint32 GetLastReadMsgNum(qint32 NumberMessage = 0) override;
    void DeleteMessageByNum(qint32 NumberMessage) override;
    // The file name of entry n ("17.msg"), and the entry of a file name.
    QString MessageKeyByNum(qint32 NumberMessage) const override;
    qint32 PositionOfKey(const QString &key) const override;
    CodePage::TextPage PageByNum(qint32 NumberMessage) const override;
    QString MsgIdByNum(qint32 NumberMessage) override;
    QString ReplyIdByNum(qint32 NumberMessage) override;
    // A reply carries a REPLY line: ReplyId, else the MSGID of the parent
    // (ReplayTo = its position in this table); any other message carries none.
    qint32 WriteMessage() override;

    QString ReplayNextS() const override { return QString(); }
    void setReplayNextS(const QString &v) override { (void)v; }

    // The table, for the lists and tests: entry of position n (1-based).
    const MsgHeaderEntry &entry(qint32 n) const { return m_table.at(size_t(n - 1)); }

    // English month abbreviations of the date field.
    const QStringList MonthNames;

    // The FTS-0001 date field "DD Mon YY  HH:MM:SS" (19 characters) of a moment.
    static QByteArray FtsDateTime(const QDateTime &local);

protected:
    // When a file was created: its birth time where the file system keeps one,
    // else its modification time.
    virtual QDateTime fileCreationTime(const QFileInfo &info) const;
    // The number to try first for a new file: one above the highest "<n>.msg" in the folder.
    virtual qint64 nextFileNumber(const QString &folder) const;
    // Gives the finished temporary file `from` its message name `to` with
    // link(2), never over an existing file; 0 or the errno (EEXIST: taken).
    virtual int linkFile(const QString &from, const QString &to) const;
    // Called by a read mark between its check and the write of the attribute word.
    virtual void beforeReadMarkWrite(const QString &path) const { (void)path; }

private:
    QString folderPath() const; // the resolved DBName; throws 76 when it is no folder
    QString filePath(const MsgHeaderEntry &e) const;
    void checkPosition(qint32 n) const;
    // The members GetHeadesByNum fills, from entry n; false (members neutral) on failure.
    bool setHeaderMembers(qint32 NumberMessage, const char *proc);
    // The value of the control line "<name>" of entry n; empty when it has none.
    QByteArray controlValue(qint32 position, QByteArrayView name) const;

    std::vector<MsgHeaderEntry> m_table;
    QString m_tableFolder; // the DBName OpenDB read m_table from
};
