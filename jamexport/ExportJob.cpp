#include "ExportJob.h"

#include "MessageBase.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommonDialog.h"
#include "modErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <optional>
#include <vector>
#include <cmath>
#include <cstdio>

namespace jamexport {

namespace {

class PocketRecordWriter : public RecordWriter {
public:
    explicit PocketRecordWriter(modCommon::PocketWriter &w) : m_w(w) {}
    bool write(const QString &indexPath, const ExportMessage &m) override
    {
        return m_w.WritePocketRecord(indexPath, m.number, m.from, m.to, m.subj, m.dateWritten, m.text, m.replyTo,
                                     m.replyFirst, m.replyNext, m.lastRead);
    }

private:
    modCommon::PocketWriter &m_w;
};

class MobileRecordWriter : public RecordWriter {
public:
    bool write(const QString &indexPath, const ExportMessage &m) override
    {
        return modCommon::WriteMobileRecord(indexPath, m.number, m.from, m.to, m.subj, m.dateWritten, m.text,
                                            m.lastRead);
    }
};

// The base classes report every read failure in a box of their own and then
// return normally; while a base call runs, this notes whether a box came up
// and holds it back, so that the export decides what the user is told.
class BoxWatch : public ui::Backend {
public:
    BoxWatch() : m_inner(ui::backend()) { ui::setBackend(this); }
    ~BoxWatch() override { ui::setBackend(&m_inner); }
    BoxWatch(const BoxWatch &) = delete;
    BoxWatch &operator=(const BoxWatch &) = delete;

    bool seen() const { return !m_held.empty(); }
    // Shows the boxes held back, in order.
    void show()
    {
        for (const Held &h : m_held)
            m_inner.msgBox(h.owner, h.prompt, h.buttons, h.title);
        m_held.clear();
    }

    int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) override
    {
        m_held.push_back({owner, prompt, buttons, title});
        return ui::vbOK;
    }
    std::optional<QString> inputBox(QWidget *owner, const QString &prompt, const QString &title,
                                    const QString &defaultText) override
    {
        return m_inner.inputBox(owner, prompt, title, defaultText);
    }
    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *owner, const QFont &font, const QColor &colour) override
    {
        return m_inner.fontDialog(owner, font, colour);
    }
    std::optional<QColor> colorDialog(QWidget *owner, const QColor &start) override
    {
        return m_inner.colorDialog(owner, start);
    }
    QString folderDialog(QWidget *owner, const QString &title, const QString &start) override
    {
        return m_inner.folderDialog(owner, title, start);
    }
    QString fileDialog(const ui::FileDialogRequest &request) override { return m_inner.fileDialog(request); }
    bool printDialog(QWidget *owner, QPrinter &printer) override { return m_inner.printDialog(owner, printer); }

private:
    struct Held {
        QWidget *owner;
        QString prompt;
        int buttons;
        QString title;
    };
    ui::Backend &m_inner;
    std::vector<Held> m_held;
};

// The pair of files an export writes first, beside the user's file.
struct TempPair {
    QString index, text;
    void remove() const
    {
        if (!index.isEmpty())
            QFile::remove(index);
        if (!text.isEmpty())
            QFile::remove(text);
    }
};

QString textExtension(Build build) { return Texts(build).textExtension; }

std::optional<TempPair> makeTempPair(const QString &target, Build build)
{
    const QFileInfo fi(target);
    QTemporaryFile f(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX") +
                     Texts(build).extension);
    f.setAutoRemove(false);
    if (!f.open())
        return std::nullopt;
    TempPair p;
    p.index = f.fileName();
    p.text = modCommon::TextFilePath(p.index, textExtension(build));
    f.close();
    // The pair gets the modes an ordinary new file gets, or the old index file's.
    const QFile::Permissions mode = fi.exists() ? QFile::permissions(target)
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(p.index, mode);
    QFile::remove(p.text);
    return p;
}

// Replaces `to` with `from` in one step.
bool replaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void writeFailedBox(const QString &path)
{
    ui::MsgBox(modErrors::ReportErrorText(VbErr::PathFileAccess, VbError::standardDescription(VbErr::PathFileAccess),
                                          QStringLiteral("frmMain::cmdSave_Click"), path),
               ui::vbExclamation | ui::vbSystemModal, AppTitle());
}

} // namespace

std::unique_ptr<RecordWriter> WriterFor(Build build, modCommon::PocketWriter &pocket)
{
    if (build == Build::Palm)
        return std::make_unique<PocketRecordWriter>(pocket);
    return std::make_unique<MobileRecordWriter>();
}

qint32 ProgressWidth(qint32 scaleWidth, qint32 done, qint32 total)
{
    if (total <= 0)
        return 0;
    return qint32(std::nearbyint(double(scaleWidth) * double(done) / double(total)));
}

ExportResult ExportMessages(MessageBase &base, Build build, RecordWriter &writer, const QString &indexPath,
                            ExportProgress &progress, qint32 *skipped)
{
    const qint32 n = base.MessageCount();
    // Each message is written once the next readable one is known, so that
    // the last record written carries the last-read position even when the
    // base's last messages are damaged.
    std::optional<ExportMessage> pending;
    for (qint32 i = 1; i <= n; ++i) {
        ExportMessage m;
        bool unreadable = false;
        {
            BoxWatch watch;
            base.GetHeadesByNum(i);
            base.GetMessageByNum(i, true);
            // A text that cannot be read shows its box only once per opening.
            unreadable = watch.seen() || base.TextUnreadable();
        }
        if (unreadable) {
            // A damaged message is left out; the export tells how many at its end.
            if (skipped)
                ++*skipped;
        } else {
            m.number = i;
            m.from = base.From() + QStringLiteral("  ") + base.FromAddr();
            m.to = base.rTo();
            // The subject as stored: the export does not decode "?koi8-r" subjects.
            m.subj = base.MessageBase::Subj();
            m.dateWritten = base.DateWritten();
            m.text = base.Message();
            if (build == Build::Palm) {
                m.replyTo = base.ReplayTo();
                m.replyFirst = base.ReplayFirst();
                m.replyNext = base.ReplayNext();
            }
            if (pending && !writer.write(indexPath, *pending))
                return ExportResult::WriteFailed;
            pending = m;
        }
        if (i == n && pending) {
            {
                BoxWatch watch;
                pending->lastRead = base.GetLastReadMsgNum(0);
            }
            if (!writer.write(indexPath, *pending))
                return ExportResult::WriteFailed;
        }
        if (i % 10 == 0 || i == n) {
            progress.moved(i, n);
            progress.yield();
            if (progress.stopRequested())
                return ExportResult::Stopped;
        }
    }
    return ExportResult::Completed;
}

QString TargetName(const QString &chosen, const QString &extension)
{
    if (chosen.endsWith(extension, Qt::CaseInsensitive))
        return chosen;
    return chosen + extension;
}

ExportResult RunExport(const ExportRequest &request, RecordWriter &writer, ExportProgress &progress,
                       const BaseFactory &makeBase)
{
    const BuildTexts &texts = Texts(request.build);
    if (request.jamPath.isEmpty()) {
        ui::MsgBox(QStringLiteral("Error!\r\nYou not select JAM base!"), ui::vbExclamation, AppTitle());
        return ExportResult::NoBase;
    }
    // Another kind's base (Squish, *.MSG, FIPS) is no JAM base, nor damaged:
    // said before any dialog.
    if (!request.jamPath.endsWith(QLatin1String(".jhr"), Qt::CaseInsensitive)) {
        ui::MsgBox(QStringLiteral("Конвертер переводит только области JAM (файл .jhr), а выбрана база другого типа:\r\n")
                       + request.jamPath,
                   ui::vbExclamation, AppTitle());
        return ExportResult::NoBase;
    }

    modCommonDialog::DialogFilter = texts.filter;
    modCommonDialog::DialogFilterIndex = 0;
    modCommonDialog::SaveDialogTitle = QStringLiteral("Save Converted Base As...");
    QString chosen = modCommonDialog::ShowSaveDialog(request.libraryDir, request.areaName);
    chosen.remove(QChar(0));
    if (chosen.isEmpty())
        return ExportResult::NoFile;
    const QString target = TargetName(chosen, texts.extension);
    if (target != chosen && QFileInfo::exists(target)) {
        const int answer = ui::MsgBox(QStringLiteral("Файл ") + target + QStringLiteral(" уже существует.\r\nЗаменить его?"),
                                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, AppTitle(),
                                      modCommonDialog::DialogOwner);
        if (answer != ui::vbYes)
            return ExportResult::NoFile;
    }

    std::unique_ptr<MessageBase> base = makeBase ? makeBase() : MessageBase::create(BaseTypeCode::Jam);
    if (!base) {
        ui::MsgBox(modErrors::ReportErrorText(VbErr::CantCreateObject, VbError::standardDescription(VbErr::CantCreateObject),
                                              QStringLiteral("frmMain::cmdSave_Click"), QStringLiteral("jamBase")),
                   ui::vbExclamation | ui::vbSystemModal, AppTitle());
        return ExportResult::ReadFailed;
    }
    base->setDBName(request.jamPath);
    qint32 skipped = 0;
    {
        BoxWatch watch;
        base->OpenDB();
        // Damaged records left out of the table are told once at the end;
        // any other failure is shown as the base reported it.
        skipped = base->SkippedRecords();
        if (watch.seen() && skipped == 0) {
            watch.show();
            return ExportResult::ReadFailed;
        }
    }

    if (base->MessageCount() > 0) {
        const std::optional<TempPair> temp = makeTempPair(target, request.build);
        if (!temp) {
            writeFailedBox(target);
            return ExportResult::WriteFailed;
        }
        const qint32 skippedAtOpen = skipped;
        const ExportResult r = ExportMessages(*base, request.build, writer, temp->index, progress, &skipped);
        if (r == ExportResult::WriteFailed)
            writeFailedBox(target);
        if (r != ExportResult::Completed) {
            temp->remove();
            return r;
        }
        // Not one message could be read (the message texts unreadable, say):
        // that is the base's failure, not the target's.
        if (skipped - skippedAtOpen >= base->MessageCount()) {
            temp->remove();
            ui::MsgBox(QStringLiteral("Не удалось прочитать ни одного сообщения базы (%1): ").arg(base->MessageCount())
                           + request.jamPath,
                       ui::vbExclamation, AppTitle());
            return ExportResult::ReadFailed;
        }
        const QString targetText = modCommon::TextFilePath(target, texts.textExtension);
        if (!replaceFile(temp->text, targetText) || !replaceFile(temp->index, target)) {
            temp->remove();
            writeFailedBox(target);
            return ExportResult::WriteFailed;
        }
    }

    QString done = QStringLiteral("Okay! Complited.");
    if (skipped > 0)
        done += QStringLiteral("\r\nПропущено повреждённых записей базы: %1").arg(skipped);
    ui::MsgBox(done, ui::vbInformation, AppTitle());
    return ExportResult::Completed;
}

} // namespace jamexport
