/*
 * Asks the update server for a short description, compares its build number with the running one
 * and, if the user agrees, fetches the archive. Both transfers go through download(), which turns
 * Qt's asynchronous reply into a blocking call by running a local event loop. CheckUpdate takes
 * the steps in order and leaves at the first failure or refusal. Since the local loop keeps the
 * program's windows alive, a static flag keeps a second check from emptying the folder the first
 * one writes to.
 */
#include "CheckUpdate.h"

#include "CodePage.h"
#include "RegularFile.h"
#include "SettingsKeys.h"
#include "Ui.h"
#include "frmDownload.h"
#include "modCommon.h"
#include "modErrors.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <limits>
#include <memory>

namespace modCommon {

namespace {

const QString kLocation = QStringLiteral("modCommon::CheckUpdate");

// How a download ended.
struct Download {
    // Set in one place only, after the last flush has succeeded.
    bool ok = false;
    // Comes with a reason too, but CheckUpdate tests this first and leaves without a box.
    bool cancelled = false;
    QString reason; // why it failed, for the box
};

// Whole seconds come out without a fraction: 30000 gives "30", 1500 gives "1.5".
QString secondsText(int ms) { return QString::number(ms / 1000.0); }

// Fetches url into path behind the progress window. Fails on a network or
// HTTP error, a reply of more than maxBytes, no data for UpdateStallMs, a
// body shorter than its announced length, a failed write or "Отмена"; then
// no partial file is left behind.
Download download(const QUrl &url, const QString &path, qint64 maxBytes)
{
    Download result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.reason = QStringLiteral("Адрес сервера не годится для закачки (нужен http или https).");
        return result;
    }
    QFile out;
    FileRefusal refusal;
    // Opened before the request is sent, so a path that cannot be written costs no transfer. The
    // limit given here is as wide as it goes; maxBytes is counted in take().
    if (!OpenBoundedFile(out, path, QIODevice::WriteOnly, std::numeric_limits<qint64>::max(), &refusal)) {
        result.reason = refusal.description;
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Declared after the manager, so it is destroyed first. The manager is its parent and, if it
    // went first, would delete the reply before the pointer does so again.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The reply is held in memory only up to this much between reads.
    reply->setReadBufferSize(64 * 1024);

    frmDownload window(url.toString(), QApplication::activeWindow());
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(UpdateStallMs);

    enum class Stop { None, TooLarge, Stalled, WriteFailed, Cancelled } stop = Stop::None;
    qint64 received = 0;
    // -1 means that no length has been announced, which turns off the length checks below.
    qint64 announced = -1;
    // The first reason wins. It is recorded before abort(), because abort() emits finished() and
    // so ends the loop, and anything that still arrives must find stop already set. The switch
    // below then reports this reason rather than the error abort() leaves in the reply.
    const auto halt = [&](Stop why) {
        if (stop != Stop::None)
            return;
        stop = why;
        reply->abort();
    };
    const auto take = [&](const QByteArray &chunk) {
        if (stop != Stop::None || chunk.isEmpty())
            return;
        received += chunk.size();
        // Counted before writing, so the chunk that passes the limit does not reach the file: with
        // a limit of 65536, 60000 bytes and then 6000 more stop at 66000.
        if (received > maxBytes)
            return halt(Stop::TooLarge);
        if (out.write(chunk) != chunk.size())
            return halt(Stop::WriteFailed);
        window.setProgress(received, announced);
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            announced = length.toLongLong();
        // A length announced past the limit ends the transfer before its body.
        if (announced > maxBytes)
            halt(Stop::TooLarge);
        window.setProgress(received, announced);
        // Headers count as a sign of life, as does each chunk below: the timer measures silence,
        // not the length of the whole transfer.
        stall.start();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        stall.start();
        take(reply->readAll());
    });
    QObject::connect(&stall, &QTimer::timeout, reply.get(), [&] { halt(Stop::Stalled); });
    QObject::connect(&window, &frmDownload::cancelRequested, reply.get(), [&] { halt(Stop::Cancelled); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished() again, and the loop would wait
    // for it in vain.
    if (!reply->isFinished()) {
        stall.start();
        window.show();
        loop.exec();
    }
    stall.stop();
    // Data that came with the end of the reply may still be in its buffer. Taking it can still
    // stop the download, so this comes before the switch. An aborted reply is closed and is not
    // read.
    if (stop == Stop::None && reply->isOpen())
        take(reply->readAll());
    window.hide();

    // 0 when the reply carries no HTTP status, for example when no connection was made; the
    // network error then decides.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    switch (stop) {
    case Stop::TooLarge:
        result.reason = QStringLiteral("Файл больше ") + FileSizeLimitText(maxBytes) + QLatin1Char('.');
        break;
    case Stop::Stalled:
        result.reason = QStringLiteral("Нет данных от сервера %1 с.").arg(secondsText(UpdateStallMs));
        break;
    case Stop::WriteFailed:
        result.reason = QStringLiteral("Не удалось записать файл: ") + path + QStringLiteral(" (") + out.errorString()
            + QLatin1Char(')');
        break;
    case Stop::Cancelled:
        result.cancelled = true;
        result.reason = QStringLiteral("Закачка отменена.");
        break;
    // The order picks the clearest message. Qt also sets a network error for a status such as 404,
    // so the status is tested first, then a body cut short (600 of 1000 bytes), then the other
    // errors.
    case Stop::None:
        if (status != 0 && (status < 200 || status > 299)) {
            const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            result.reason = QStringLiteral("Ошибка сервера: HTTP %1").arg(status)
                + (phrase.isEmpty() ? QString() : QLatin1Char(' ') + phrase) + QLatin1Char('.');
        } else if (error == QNetworkReply::RemoteHostClosedError || (error == QNetworkReply::NoError && announced >= 0 && received < announced)) {
            result.reason = announced >= 0
                ? QStringLiteral("Соединение закрыто до конца файла: получено %1 из %2 байт.").arg(received).arg(announced)
                : QStringLiteral("Соединение закрыто до конца файла: получено %1 байт.").arg(received);
        } else if (error != QNetworkReply::NoError) {
            result.reason = QStringLiteral("Ошибка сети: ") + reply->errorString();
        } else if (announced >= 0 && received > announced) {
            result.reason = QStringLiteral("Получено больше данных, чем объявил сервер (%1 из %2 байт).").arg(received).arg(announced);
        } else if (!out.flush()) {
            result.reason = QStringLiteral("Не удалось записать файл: ") + path + QStringLiteral(" (") + out.errorString()
                + QLatin1Char(')');
        } else {
            // QFile buffers its writes, so a full disk may show only in the flush tested just
            // above.
            result.ok = true;
        }
        break;
    }
    // Closed before the removal, since Windows does not delete a file that is held open like this.
    out.close();
    if (!result.ok)
        QFile::remove(path);
    return result;
}

// The failure box of a download: the address, then the reason.
void downloadFailedBox(const QString &url, const Download &d)
{
    ui::MsgBox(QStringLiteral("Ошибка закачки файла: ") + url + QStringLiteral("\r\n") + d.reason,
               ui::vbOKOnly | ui::vbCritical);
}

// Removes the files (not folders) of dir; files that cannot go are passed over.
void emptyFolder(const QString &dir)
{
    const QDir d(dir);
    // Without the Hidden and System filters entryList would leave such files out, and they would
    // stay in the folder.
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(d.filePath(name));
}

// SHA-256 of a file in lower-case hex. The result is empty when the file cannot be opened or read;
// that cannot equal the non-empty checksum it is compared with, so CheckUpdate treats it as a
// mismatch.
QString sha256OfFile(const QString &path)
{
    QFile f;
    if (!OpenRegularFile(f, path, QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString UpdateTmpDir() { return UserDataDir() + QStringLiteral("/tmp"); }

QStringList SplitTextLines(const QString &text)
{
    // CR LF stands first, or each such pair would split twice and add an empty line. Two lines
    // that both end in CR LF split into three parts, and the empty third is dropped; an empty text
    // gives no lines at all.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    // A line end closes its line; it does not open another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<std::array<qint64, 3>> ParseBuildNumber(const QString &text)
{
    // Nine digits at most keep each part well within qint64, so the conversions below cannot
    // overflow. Blanks are allowed around the whole, not inside it.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,9})\\.(\\d{1,9})\\.(\\d{1,9})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return std::array<qint64, 3>{m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3).toLongLong()};
}

void CheckUpdate()
{
    // The downloads let window messages run; a second check meanwhile is a no-op.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    // Clears the flag on every way out below, so one failed check does not block the later ones.
    const auto release = qScopeGuard([] { busy = false; });

    QString server = Settings::Get(Settings::UpdateServer).trimmed();
    if (server.isEmpty()) {
        ui::MsgBox(QStringLiteral("Сервер обновлений не задан (Options\\UpdateServer)."), ui::vbExclamation);
        return;
    }
    // The paths added below bring their own slash; a server that ends in two slashes loses both.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);

    const QString tmp = UpdateTmpDir();
    if (!QDir().mkpath(tmp)) {
        modErrors::ReportError(75, QStringLiteral("Path/File access error"), kLocation);
        return;
    }
    // Done before the first download, so that an archive left by an earlier check is not taken for
    // this one's.
    emptyFolder(tmp);

    const QString descriptionUrl = server + QStringLiteral("/downloads/update.txt");
    const QString descriptionPath = tmp + QStringLiteral("/update.txt");
    const Download fetched = download(QUrl(descriptionUrl), descriptionPath, kMaxUpdateDescriptionBytes);
    if (fetched.cancelled)
        return;
    if (!fetched.ok) {
        downloadFailedBox(descriptionUrl, fetched);
        return;
    }

    FileRefusal refusal;
    const std::optional<QByteArray> description = ReadBoundedFile(descriptionPath, kMaxUpdateDescriptionBytes, &refusal);
    if (!description) {
        modErrors::ReportError(75, refusal.description, kLocation);
        return;
    }
    const QStringList lines = SplitTextLines(CodePage::fromCp1251(*description));
    // The first line is the date and the second the build, and both are needed; a third may hold
    // the checksum.
    if (lines.size() < 2) {
        modErrors::ReportError(62, QStringLiteral("Input past end of file"), kLocation);
        return;
    }
    const QString date = lines.at(0);
    const QString build = lines.at(1);
    // Lower-cased to match the hex digits sha256OfFile gives.
    const QString checksum = lines.size() > 2 ? lines.at(2).trimmed().toLower() : QString();

    const auto offered = ParseBuildNumber(build);
    if (!offered) {
        modErrors::ReportError(13, QStringLiteral("Type mismatch: build \"") + build + QLatin1Char('"'), kLocation);
        return;
    }
    const std::array<qint64, 3> running{VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION};
    // Arrays compare part by part as numbers, so 1.10.0 is newer than 1.9.5, which a text
    // comparison would get wrong. An equal build counts as no update.
    if (*offered <= running) {
        ui::MsgBox(QStringLiteral("Обновлений нет."), ui::vbInformation);
        return;
    }

    if (ui::MsgBox(QStringLiteral("Доступно обновление - билд: ") + build + QStringLiteral(" от ") + date
                       + QStringLiteral("\r\nЗакачать?"),
                   ui::vbInformation | ui::vbYesNo)
        != ui::vbYes)
        return;

    const QString archiveUrl = server + QStringLiteral("/downloads/vlr.lite.rar");
    const QString archivePath = tmp + QStringLiteral("/vlr.lite.rar");
    const Download archive = download(QUrl(archiveUrl), archivePath, kMaxUpdateArchiveBytes);
    if (archive.cancelled)
        return;
    if (!archive.ok) {
        downloadFailedBox(archiveUrl, archive);
        return;
    }
    if (!checksum.isEmpty() && sha256OfFile(archivePath) != checksum) {
        QFile::remove(archivePath);
        ui::MsgBox(QStringLiteral("Контрольная сумма не совпадает, файл удалён: ") + archiveUrl,
                   ui::vbOKOnly | ui::vbCritical);
        return;
    }
    ui::MsgBox(QStringLiteral("Скачено успешно в ") + tmp + QStringLiteral("/vlr.lite.rar"), ui::vbInformation);
}

} // namespace modCommon
