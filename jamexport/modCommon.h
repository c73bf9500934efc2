#pragma once
// Writers of the two small editions' bases. Each call appends one message to
// an index file (12-byte header, one fixed record per message) and its text
// file (the index path with the last three characters replaced), opening and
// closing both itself. A call returns false when a file could not be read or
// written; what it wrote before that stays.
#include "clsHuffman.h"

#include <QString>
#include <memory>

namespace jamexport::modCommon {

constexpr qint32 PocketHeaderSize = 12;
constexpr qint32 PocketRecordSize = 140;
constexpr qint32 MobileHeaderSize = 12;
constexpr qint32 MobileRecordSize = 142;
constexpr qint32 TextFieldWidth = 36;
constexpr qint32 DateFieldWidth = 18;

// The index path with its last three characters replaced by `ext`.
QString TextFilePath(const QString &indexPath, const QString &ext);

// State of the handheld writer: the running total of text lengths (0 until
// the first call, which starts it at 1024) and the coder, made on first use.
class PocketWriter {
public:
    bool WritePocketRecord(const QString &FileName, qint32 MsgNum, const QString &From, const QString &rTo,
                           const QString &Subj, qint32 DateWritten, const QString &Message, qint32 ReplayTo,
                           qint32 ReplayFirst, qint32 ReplayNext, qint32 LastRead);
    // Drops the coder; the next compressed text makes a new one.
    void ReleaseCoder() { m_coder.reset(); }
    bool hasCoder() const { return m_coder != nullptr; }
    qint64 runningTotal() const { return m_total; }

private:
    qint64 m_total = 0;
    std::unique_ptr<clsHuffman> m_coder;
};

// The handheld writer of this library (its state lives as long as the library).
PocketWriter &Pocket();

bool WritePocketRecord(const QString &FileName, qint32 MsgNum, const QString &From, const QString &rTo,
                       const QString &Subj, qint32 DateWritten, const QString &Message, qint32 ReplayTo,
                       qint32 ReplayFirst, qint32 ReplayNext, qint32 LastRead);

bool WriteMobileRecord(const QString &FileName, qint32 MsgNum, const QString &From, const QString &rTo,
                       const QString &Subj, qint32 DateWritten, const QString &Message, qint32 LastRead);

// The four bytes in reverse order.
qint32 SwapLong(qint32 value);

} // namespace jamexport::modCommon
