#pragma once
// Copying and moving one message into other areas, apart from the windows:
// the source message is read first, each target gets a fresh base object, and
// a source whose text cannot be read is written nowhere; a move deletes the
// source only when every target was written and reads back whole. A copy is stored in CP866 where that page holds every character of
// it, else in the page of its source with a CHRS line naming it.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class MessageBase;

namespace MessageFlagBits {
// The attribute word in another base's layout. Between bases of one kind it
// passes whole; between *.MSG and Squish as the FTS-0001 word they share;
// otherwise through the bits all layouts share: private, crash, sent, file
// attached, kill/sent, local, hold.
// `fromType` and `toType` are BaseType() texts ("MSG", "JAM", "SQU", "FIPS").
qint32 Translate(qint32 flags, const QString &fromType, const QString &toType);
// The word without a deleted mark of its layout (JAM's): that of a live message.
qint32 Live(qint32 flags, const QString &type);
} // namespace MessageFlagBits

struct MoveCopyEnv {
    // Base file of an area by its exact name (empty when there is none).
    std::function<QString(const QString &area)> echoFileByName;
    // A fresh base object for a base file (by its last three characters); null for other endings.
    std::function<std::unique_ptr<MessageBase>(const QString &path)> createBase;
    QString netmailDir;      // folder of every *.MSG target
    qint32 netmailFlags = 289;
};

struct MoveCopyOutcome {
    enum Reason { WriteFailed, PassThrough, ReadOnlyBase, NoSuchArea, NotReadBack };
    QStringList written;
    QStringList writtenBases;      // the base (file or *.MSG folder) each written area got its message in, read back or not
    QList<std::pair<QString, Reason>> notWritten;
    bool sourceRead = false;       // false: position outside the area, nothing done
    bool textUnreadable = false;   // the source's text could not be read: nothing written, nothing deleted
    bool sourceDeleted = false;
    bool deleteUnsupported = false; // a move from a base that cannot delete
};

// Reads message n of `source` (open area of type `typeCode`), writes it into every area, deletes it on a move.
MoveCopyOutcome MoveCopyMessages(MessageBase &source, qint32 typeCode, qint32 n, bool move, const QStringList &areas,
                                 const MoveCopyEnv &env);

// The closing box: its text and its buttons and icon.
struct MoveCopyReport {
    QString text;
    int buttons = 0;
};
MoveCopyReport ReportMoveCopy(const MoveCopyOutcome &o, bool move);
