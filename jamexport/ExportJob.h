#pragma once
// The export of one JAM area into a small edition's base: the steps of the
// converter window's "&Convert" without the window itself.
#include "BuildInfo.h"
#include "modCommon.h"

#include <QString>
#include <functional>
#include <memory>

class MessageBase;

namespace jamexport {

// One message as the export hands it to a writer.
struct ExportMessage {
    qint32 number = 0;
    QString from;   // name, two blanks, address
    QString to;
    QString subj;
    qint32 dateWritten = 0;
    QString text;
    qint32 replyTo = 0, replyFirst = 0, replyNext = 0;
    qint32 lastRead = 0;
};

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    virtual bool write(const QString &indexPath, const ExportMessage &m) = 0;
};

// The writer of a build: the handheld one (with its library-wide state) or the phone one.
std::unique_ptr<RecordWriter> WriterFor(Build build, modCommon::PocketWriter &pocket = modCommon::Pocket());

// Where the export shows how far it is and learns that it should stop.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    // After every tenth message and after the last one.
    virtual void moved(qint32 done, qint32 total) = 0;
    // Lets pending window messages run.
    virtual void yield() = 0;
    virtual bool stopRequested() = 0;
};

enum class ExportResult {
    NoBase,         // no base path: the "Error!" box was shown
    NoFile,         // the save dialog was cancelled
    Completed,      // written (or nothing to write) and confirmed
    ReadFailed,     // the base could not be opened; the user's file is untouched
    WriteFailed,    // a target file could not be written; the user's file is untouched
    Stopped,        // stopped by the user; the user's file is untouched
};

// Copies every message of an opened base into the index file at indexPath,
// the last one written with the base's last-read position. A message the base fails
// to read is left out (its box is not shown) and counted in `skipped`; stops
// at the first message the writer fails on.
ExportResult ExportMessages(MessageBase &base, Build build, RecordWriter &writer, const QString &indexPath,
                            ExportProgress &progress, qint32 *skipped = nullptr);

// Width of the progress bar after `done` of `total` (nearest, ties to even).
qint32 ProgressWidth(qint32 scaleWidth, qint32 done, qint32 total);

struct ExportRequest {
    Build build = Build::Palm;
    QString jamPath;      // the base's .jhr file
    QString areaName;     // default file name
    QString libraryDir;   // the dialog starts in the folder above it
};

using BaseFactory = std::function<std::unique_ptr<MessageBase>()>;

// The whole "&Convert": checks the base path, asks for the target file, reads
// the base and writes a fresh pair of files beside the target, which replaces
// the target pair only when everything was written.
ExportResult RunExport(const ExportRequest &request, RecordWriter &writer, ExportProgress &progress,
                       const BaseFactory &makeBase = {});

// The name chosen in the dialog with the build's extension added when missing.
QString TargetName(const QString &chosen, const QString &extension);

} // namespace jamexport
