#include "CheckUpdate.h"

#include "CodePage.h"
#include "SettingsKeys.h"
#include "Ui.h"
#include "modCommon.h"
#include "modErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <memory>

namespace modCommon {

namespace {

const QString kLocation = QStringLiteral("modCommon::CheckUpdate");
constexpr int kTransferTimeoutMs = 60000;

// Fetches url into path; false on any network or HTTP error, a reply of
// more than maxBytes or a failed write, and then no partial file is left
// behind. Blocks user input meanwhile.
bool download(const QUrl &url, const QString &path, qint64 maxBytes)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The reply is held in memory only up to this much between reads.
    reply->setReadBufferSize(64 * 1024);
    bool writeFailed = false;
    bool tooLarge = false;
    qint64 received = 0;
    const auto take = [&](const QByteArray &chunk) {
        if (tooLarge || writeFailed)
            return;
        received += chunk.size();
        if (received > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (out.write(chunk) != chunk.size())
            writeFailed = true;
    };
    // A length announced past the limit ends the transfer before its body.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] { take(reply->readAll()); });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!tooLarge && reply->isOpen())
        take(reply->readAll());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 && !writeFailed
        && !tooLarge && out.flush();
    out.close();
    if (!ok)
        QFile::remove(path);
    return ok;
}

// Removes the files (not folders) of dir; files that cannot go are passed over.
void emptyFolder(const QString &dir)
{
    const QDir d(dir);
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(d.filePath(name));
}

QString sha256OfFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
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
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    // A line end closes its line; it does not open another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<std::array<qint64, 3>> ParseBuildNumber(const QString &text)
{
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
    const auto release = qScopeGuard([] { busy = false; });

    QString server = Settings::Get(Settings::UpdateServer).trimmed();
    if (server.isEmpty()) {
        ui::MsgBox(QStringLiteral("Сервер обновлений не задан (Options\\UpdateServer)."), ui::vbExclamation);
        return;
    }
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);

    const QString tmp = UpdateTmpDir();
    if (!QDir().mkpath(tmp)) {
        modErrors::ReportError(75, QStringLiteral("Path/File access error"), kLocation);
        return;
    }
    emptyFolder(tmp);

    const QString descriptionUrl = server + QStringLiteral("/downloads/update.txt");
    const QString descriptionPath = tmp + QStringLiteral("/update.txt");
    if (!download(QUrl(descriptionUrl), descriptionPath, kMaxUpdateDescriptionBytes)) {
        ui::MsgBox(QStringLiteral("Ошибка закачки файла: ") + descriptionUrl, ui::vbOKOnly | ui::vbCritical);
        return;
    }

    QFile description(descriptionPath);
    if (!description.open(QIODevice::ReadOnly)) {
        modErrors::ReportError(75, QStringLiteral("Path/File access error"), kLocation);
        return;
    }
    const QStringList lines = SplitTextLines(CodePage::fromCp1251(description.read(kMaxUpdateDescriptionBytes)));
    description.close();
    if (lines.size() < 2) {
        modErrors::ReportError(62, QStringLiteral("Input past end of file"), kLocation);
        return;
    }
    const QString date = lines.at(0);
    const QString build = lines.at(1);
    const QString checksum = lines.size() > 2 ? lines.at(2).trimmed().toLower() : QString();

    const auto offered = ParseBuildNumber(build);
    if (!offered) {
        modErrors::ReportError(13, QStringLiteral("Type mismatch: build \"") + build + QLatin1Char('"'), kLocation);
        return;
    }
    const std::array<qint64, 3> running{VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION};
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
    if (!download(QUrl(archiveUrl), archivePath, kMaxUpdateArchiveBytes)) {
        ui::MsgBox(QStringLiteral("Ошибка закачки файла: ") + archiveUrl, ui::vbOKOnly | ui::vbCritical);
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
