#pragma once
// JAM message bases: <name>.jhr (headers), .jdx (index), .jdt (texts), .jlr
// (last-read records). OpenDB reads the .jdx, then the .jhr front to back, and
// keeps a compact table: per message the fields the lists use and, as bytes, the
// subfields they read, decoded when a header is asked for; the rest of a header
// is read from the .jhr when needed. Every write holds the JAM lock (first byte
// of the .jhr) from its first read to its last write.
#include "CodePage.h"
#include "JamRecords.h"
#include "MessageBase.h"

#include <functional>
#include <optional>
#include <vector>

class PosixFile;
struct VbError;

class jamBase : public MessageBase {
public:
    jamBase() = default;
    ~jamBase() override;

    QString BaseType() const override { return QStringLiteral("JAM"); }
    // Stores the count; the table is not touched.
    void setMessageCount(qint32 n) { m_MessageCount = n; }
    qint32 MessageCountByEcho(const QString &Echo) override;

    // Yields while it reads: meanwhile the table read last from the same base
    // stays, and a delete or a write through this object, or another OpenDB,
    // makes it read the base once more before the new table takes its place.
    void OpenDB() override;
    // The one message of `key` at position 1, read through its index record
    // and header alone; anything out of the ordinary reads the whole table.
    void OpenDBForKey(const QString &key) override;
    qint32 SkippedRecords() const override { return m_skippedRecords; }
    void GetHeadesByNum(qint32 NumberMessage) override;
    void GetHeadesByNumForTree(qint32 NumberMessage) override;
    // GetHeadesByNum, and the addresses as the header stores them: the
    // addressee's from its subfield (empty without one), the sender's from its
    // subfield when MSGID and REPLYTO name none.
    void GetHeadesByNumAll(qint32 NumberMessage) override;
    void GetMessageByNum(qint32 NumberMessage, bool ReCode = true) override;
    QString GetMessageKlugeByNum(qint32 NumberMessage) override;
    QString MsgIdByNum(qint32 NumberMessage) override;
    QString ReplyIdByNum(qint32 NumberMessage) override;
    QString GetMessageDumpByNum(qint32 NumberMessage) override;
    qint32 GetMessageStatusByNum(qint32 NumberMessage, qint32 Status = -1) override;
    qint32 GetLastReadMsgNum(qint32 msgNumber = 0) override;
    void DeleteMessageByNum(qint32 NumberMessage) override;
    // The message number: BaseMsgNum plus the message's .jdx record.
    QString MessageKeyByNum(qint32 NumberMessage) const override;
    qint32 PositionOfKey(const QString &key) const override;
    qint32 WriteMessage() override;
    CodePage::TextPage PageByNum(qint32 NumberMessage) const override;

    // Subjects holding "?koi8-r" are decoded when read.
    QString Subj() const override;
    QString StoredSubj() const override;
    QString ReplayNextS() const override { return QString(); }
    void setReplayNextS(const QString &) override {}

    // The subject decoder: =XX escapes as bytes, then KOI8-R to program text.
    QString DeCode(const QString &text) const;

    // Writes an empty base header (signature, creation time, BaseMsgNum 1) at
    // the start of `path`, creating the file.
    void CreateDefaultBase(const QString &path);
    // Writes `text` to a new file in the per-user data folder; returns its path
    // (empty when nothing could be written). Reports nothing.
    static QString SaveDebugDump(const QString &text);

    // The table entry of a position, or null.
    const JamHeaderEntry *entry(qint32 n) const;
    // The subfields of a position as stored.
    QList<JamSubfield> subfields(qint32 n) const;
    qint32 BaseMsgNum() const { return m_baseMsgNum; }

    // What OpenDB calls to keep the windows responsive; tests replace it.
    static void setYieldHook(std::function<void()> hook);

    // The JAM companion of DBName: cut after the dot of the first ".jhr" and
    // append `ext`; the bare extension when DBName holds no ".jhr".
    QString companionName(const QString &ext) const;

private:
    struct SubView {
        quint16 LoID;
        QByteArrayView Data;
    };
    static void parseSubViews(QByteArrayView area, std::vector<SubView> &out);
    // The subfields of an entry in the list image (valid until the next call).
    const std::vector<SubView> &listSubViews(const JamHeaderEntry &e) const;
    // An entry's subfield area as the .jhr holds it; from the list image when
    // the file no longer holds that header.
    QByteArray storedSubfieldArea(const JamHeaderEntry &e) const;
    // The page the CHRS kludge of an entry's list subfields names.
    CodePage::TextPage pageOf(const std::vector<SubView> &subs) const;
    QString subText(const JamHeaderEntry &e, const SubView &s, CodePage::TextPage page) const;
    void applyMsgIdRule(QByteArrayView t);
    void applyReplyToRule(const QString &t);
    void failWithDump(qint32 n, qint32 number, const QString &description, const QString &location);
    // Entry n, or null after the out-of-range box with its debug dump.
    const JamHeaderEntry *entryOrDump(qint32 n, const QString &location);
    qint32 positionOfNumber(qint64 number) const;
    // The save under the base's lock; a last-read mark it could not move is
    // left in `markFailure`, to be told once the lock is given back.
    qint32 writeLocked(std::optional<VbError> *markFailure);
    // Under the base's lock: the last-read of the user's record in the .jlr
    // set to position `msgNumber`; throws what fails.
    void storeLastRead(qint32 msgNumber, const JamBaseHeader &bh);
    // After a save, under its lock: the mark moved to the message before the
    // new one; a failure is returned, the mark's, never the save's.
    std::optional<VbError> moveMarkAfterWrite(const JamBaseHeader &bh);
    static void reportLastReadError(const VbError &e);
    // The base header at the start of the .jhr, refused when short or unsigned.
    static JamBaseHeader readBaseHeader(PosixFile &jhr, const QString &jhrPath);
    void resetTable();
    // One read of the base into the table (OpenDB's loop).
    void readTable();
    // The .jdt is missing or shorter than the table's headers say: read marks
    // and last-read positions are not written then, so that nothing in the
    // area changes until its texts are back.
    bool textsMissing() const;

    std::vector<JamHeaderEntry> m_table;
    std::vector<qint32> m_posOfRecord; // .jdx record -> position, 0 when skipped
    QByteArray m_image;                // the subfields the lists read, of every entry
    mutable std::vector<SubView> m_subs; // scratch of listSubViews
    QString m_tableBase;               // DBName the table belongs to
    qint32 m_baseMsgNum = 1;
    qint32 m_skippedRecords = 0;       // index records OpenDB left out as damaged
    bool m_anyChrs = false;            // the image keeps a CHRS line of another page than CP866
    mutable qint64 m_textsEnd = -1;    // end of the texts the table's headers point at; -1 not yet known
    bool m_busy = false;               // OpenDB runs (it yields)
    bool m_readAgain = false;          // written or opened again at its yield: OpenDB reads once more
};
