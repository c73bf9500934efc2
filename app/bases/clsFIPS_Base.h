#pragma once
// Message bases of the FIPS editor: an area's .hdr headers and .mes texts,
// with read marks and the last-read position kept in the FIPS files
// themselves (the status word of each header, the area's record in
// areas.wwd). Nothing is ever written as a new message.
#include "FipsRecords.h"
#include "MessageBase.h"

#include <QDateTime>
#include <functional>
#include <optional>
#include <vector>

class clsFIPS_Base : public MessageBase {
public:
    QString BaseType() const override { return QStringLiteral("FIPS"); }

    // The count that areas.wwd records for the area of the .hdr file `Echo`; 0 without a record.
    qint32 MessageCountByEcho(const QString &Echo) override;
    // Loads the headers of DBName and finds the area's record in areas.wwd.
    void OpenDB() override;
    void GetHeadesByNum(qint32 NumberMessage) override;
    // The lists use GetHeadesByNum for FIPS areas; this fills the same members.
    void GetHeadesByNumForTree(qint32 NumberMessage) override { GetHeadesByNum(NumberMessage); }
    // Splits the text into Message, control lines and SEEN-BY lines. 0 does nothing.
    void GetMessageByNum(qint32 NumberMessage, bool ReCode = true) override;
    CodePage::TextPage PageByNum(qint32 NumberMessage) const override;
    qint32 GetMessageStatusByNum(qint32 NumberMessage, qint32 Status = -1) override;
    // 0: the stored last-read position; > 0: store it and return 0; < 0: nothing.
    qint32 GetLastReadMsgNum(qint32 NumberMessage = 0) override;
    // FIPS bases are read only here.
    qint32 WriteMessage() override { return 0; }

    QString ReplayNextS() const override { return QString(); }
    void setReplayNextS(const QString &) override {}
    void setReplayNext(qint32 v) { m_ReplayNext = v; }
    void setReplayFirst(qint32) {}

    // The date text of the current header without its NULs.
    QString msgDateTime() const { return m_msgDateTime; }
    // What the last GetMessageByNum split off: control lines (each ending CR LF)
    // and the SEEN-BY part (each line ending CR).
    QString GetMessageKluge() const { return m_kluge; }
    QString GetMessageSeenBy() const { return m_seenBy; }

    // A FidoNet date ("dd Mon yy  hh:mm:ss", English or Russian month) formatted
    // with `pattern` (dd, mm, yy, yyyy, hh, nn, ss); "" when it is no date.
    static QString ParseFtsDate(const QString &text, const QString &pattern);
    // The same date as a date-time; nullopt when it is no date.
    static std::optional<QDateTime> FtsDateTime(const QString &text);
    // A fixed-width CP866 field cut at its first NUL, as program text.
    static QString OemToAnsiText(QByteArrayView field);

    // Index of the area's record in areas.wwd found by the last OpenDB; -1 when none.
    qint32 areaRecordIndex() const { return m_areaIndex; }

private:
    // The stored text of a header up to its NUL; none when it has no text. Throws what fails.
    std::optional<QByteArray> storedText(const FipsHeaderRecord &h) const;
    // Applies `change` to this area's record of areas.wwd (looked up again when
    // the file changed since OpenDB); false, nothing written, when there is none.
    bool updateAreaRecord(const std::function<bool(FipsAreaRecord &)> &change);
    // This area's record of areas.wwd, checked or looked up again the same way.
    std::optional<FipsAreaRecord> readAreaRecord();

    std::vector<FipsHeaderRecord> m_table;
    FipsHeaderRecord m_current;
    // Files of the base that the last OpenDB opened; later reads and writes use these.
    QString m_hdrPath, m_mesPath, m_areasPath;
    qint32 m_areaIndex = -1;
    QString m_areaKey; // the base file name areas.wwd keys the area by, NUL-padded
    QString m_msgDateTime, m_kluge, m_seenBy;
};
