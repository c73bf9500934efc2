// Update check against a small HTTP server on 127.0.0.1 run by the test itself.
#include "CheckUpdate.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "modCommon.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkProxy>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Answers GET requests from a table of path -> (status, body); everything else is 404.
class LocalHttpServer {
public:
    LocalHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    bool listening() const { return m_server.isListening(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Without `withLength` the body runs to the end of the connection.
    void set(const QString &path, int status, const QByteArray &body, bool withLength = true)
    {
        m_routes[path] = {status, body};
        if (withLength)
            m_noLength.remove(path);
        else
            m_noLength.insert(path);
    }
    void clear() { m_routes.clear(); m_noLength.clear(); requests.clear(); }
    QStringList requests;

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray request = socket->property("buffer").toByteArray() + socket->readAll();
            socket->setProperty("buffer", request);
            if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
            const QString path = first.size() > 1 ? QString::fromLatin1(first.at(1)) : QString();
            requests << path;
            const auto route = m_routes.value(path, {404, QByteArray("not found")});
            const QByteArray reason = route.first == 200 ? "OK" : "Error";
            const QByteArray length = m_noLength.contains(path)
                ? QByteArray()
                : "Content-Length: " + QByteArray::number(route.second.size()) + "\r\n";
            socket->write("HTTP/1.1 " + QByteArray::number(route.first) + " " + reason + "\r\n" + length
                          + "Connection: close\r\n\r\n" + route.second);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, std::pair<int, QByteArray>> m_routes;
    QSet<QString> m_noLength;
};

QByteArray build(int major, int minor, int revision)
{
    return QByteArray::number(major) + '.' + QByteArray::number(minor) + '.' + QByteArray::number(revision);
}
const QByteArray kRunning = build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION);
const QByteArray kNewer = build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION + 1);
const QByteArray kArchive("Rar!\x1a\x07\x00 archive bytes", 22);

QByteArray sha256(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(server.listening());
        Settings::Save(Settings::UpdateServer, server.base() + QStringLiteral("/"));
        QDir(modCommon::UpdateTmpDir()).removeRecursively();
    }
    void TearDown() override { Settings::Save(Settings::UpdateServer, QString()); }

    static QString tmpFile(const char *name) { return modCommon::UpdateTmpDir() + QLatin1Char('/') + QLatin1String(name); }
    QString url(const char *file) const { return server.base() + QStringLiteral("/downloads/") + QLatin1String(file); }

    LocalHttpServer server;
};

} // namespace

TEST_F(UpdateCheck, SaysWhenNoServerIsSet)
{
    Settings::Save(Settings::UpdateServer, QString());
    ui::ScriptedUi ui;
    modCommon::CheckUpdate();
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes().at(0).prompt.contains(QStringLiteral("Сервер обновлений не задан")));
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(UpdateCheck, OffersOnlyNewerBuildsAndChecksTheArchive)
{
    const QString tmp = modCommon::UpdateTmpDir();
    const QString ask = QStringLiteral("Доступно обновление - билд: %1 от 01.02.2024\r\nЗакачать?");
    const QString none = QStringLiteral("Обновлений нет.");
    const QString updateFailed = QStringLiteral("Ошибка закачки файла: ") + url("update.txt");
    const QString archiveFailed = QStringLiteral("Ошибка закачки файла: ") + url("vlr.lite.rar");
    const QString done = QStringLiteral("Скачено успешно в ") + tmp + QStringLiteral("/vlr.lite.rar");
    const QString mismatch = QStringLiteral("Контрольная сумма не совпадает, файл удалён: ") + url("vlr.lite.rar");

    const struct {
        const char *what;
        int updateStatus;
        QByteArray update;
        int archiveStatus;
        std::optional<int> answer; // to the download question
        QStringList prompts;       // boxes shown, in order
        int lastIcon;
        bool archiveKept;
    } cases[] = {
        {"same build", 200, "01.02.2024\r\n" + kRunning + "\r\n", 200, {}, {none}, ui::vbInformation, false},
        {"same build written with leading zeros, LF ends", 200,
         "01.02.2024\n0" + build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION) + "\n", 200, {}, {none},
         ui::vbInformation, false},
        {"older build", 200,
         "01.02.2024\r\n" + build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION - 1) + "\r\n", 200, {},
         {none}, ui::vbInformation, false},
        {"older major with a larger minor", 200, "01.02.2024\r\n" + build(VLR_VERSION_MAJOR - 1, 99, 99), 200, {},
         {none}, ui::vbInformation, false},
        {"newer build, CR ends, declined", 200, "01.02.2024\r" + kNewer + "\r", 200, ui::vbNo,
         {ask.arg(QString::fromLatin1(kNewer))}, ui::vbInformation, false},
        {"newer build downloaded", 200, "01.02.2024\r\n" + kNewer + "\r\n", 200, ui::vbYes,
         {ask.arg(QString::fromLatin1(kNewer)), done}, ui::vbInformation, true},
        {"newer minor beats a larger revision", 200,
         "01.02.2024\r\n" + build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR + 1, 0) + "\r\n", 200, ui::vbYes,
         {ask.arg(QString::fromLatin1(build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR + 1, 0))), done}, ui::vbInformation,
         true},
        {"date in Windows-1251", 200, "1 \xf4\xe5\xe2\xf0\xe0\xeb\xff\n" + kNewer + "\n", 200, ui::vbNo,
         {QStringLiteral("Доступно обновление - билд: %1 от 1 февраля\r\nЗакачать?").arg(QString::fromLatin1(kNewer))},
         ui::vbInformation, false},
        {"update.txt missing (404)", 404, "", 200, {}, {updateFailed}, ui::vbCritical, false},
        {"update.txt server error (500)", 500, "01.02.2024\r\n" + kNewer, 200, {}, {updateFailed}, ui::vbCritical,
         false},
        {"archive missing (404)", 200, "01.02.2024\r\n" + kNewer + "\r\n", 404, ui::vbYes,
         {ask.arg(QString::fromLatin1(kNewer)), archiveFailed}, ui::vbCritical, false},
        {"checksum matches", 200, "01.02.2024\r\n" + kNewer + "\r\n" + sha256(kArchive).toUpper() + "\r\n", 200,
         ui::vbYes, {ask.arg(QString::fromLatin1(kNewer)), done}, ui::vbInformation, true},
        {"checksum differs", 200, "01.02.2024\r\n" + kNewer + "\r\n" + sha256("other") + "\r\n", 200, ui::vbYes,
         {ask.arg(QString::fromLatin1(kNewer)), mismatch}, ui::vbCritical, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.clear();
        server.set(QStringLiteral("/downloads/update.txt"), c.updateStatus, c.update);
        server.set(QStringLiteral("/downloads/vlr.lite.rar"), c.archiveStatus, kArchive);
        ui::ScriptedUi ui;
        if (c.answer)
            ui.msgBoxAnswers.push_back(*c.answer);
        modCommon::CheckUpdate();
        QStringList prompts;
        for (const auto &box : ui.boxes())
            prompts << box.prompt;
        EXPECT_EQ(prompts, c.prompts);
        ASSERT_FALSE(ui.boxes().isEmpty());
        EXPECT_EQ(ui.boxes().last().icon(), c.lastIcon);
        if (c.answer) {
            EXPECT_EQ(ui.boxes().at(0).buttonSet(), ui::vbYesNo);
        }
        EXPECT_EQ(QFile::exists(tmpFile("vlr.lite.rar")), c.archiveKept);
        if (c.archiveKept) {
            EXPECT_EQ(testsupport::readFile(tmpFile("vlr.lite.rar")), kArchive);
        }
        EXPECT_EQ(QFile::exists(tmpFile("update.txt")), c.updateStatus == 200);
    }
}

TEST_F(UpdateCheck, ShortOrBadDescriptionIsReported)
{
    const struct {
        const char *what;
        QByteArray update;
        const char *error;
    } cases[] = {
        {"one line", "01.02.2024\r\n", "Error #62"},
        {"empty file", "", "Error #62"},
        {"build is no number", "01.02.2024\r\nnext\r\n", "Error #13"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.clear();
        server.set(QStringLiteral("/downloads/update.txt"), 200, c.update);
        ui::ScriptedUi ui;
        modCommon::CheckUpdate();
        ASSERT_EQ(ui.boxes().size(), 1);
        EXPECT_TRUE(ui.boxes().at(0).prompt.startsWith(QLatin1String(c.error))) << ui.boxes().at(0).prompt.toStdString();
        EXPECT_TRUE(ui.boxes().at(0).prompt.contains(QStringLiteral("Location: modCommon::CheckUpdate")));
        EXPECT_EQ(server.requests, QStringList{QStringLiteral("/downloads/update.txt")});
    }
}

// A reply past its limit is refused like a failed download, whether the
// server announces its length or not, and leaves no file behind.
TEST_F(UpdateCheck, RepliesPastTheLimitAreRefused)
{
    const QString ask = QStringLiteral("Доступно обновление - билд: %1 от 01.02.2024\r\nЗакачать?").arg(QString::fromLatin1(kNewer));
    const QString updateFailed = QStringLiteral("Ошибка закачки файла: ") + url("update.txt");
    const QString archiveFailed = QStringLiteral("Ошибка закачки файла: ") + url("vlr.lite.rar");
    const QString done = QStringLiteral("Скачено успешно в ") + modCommon::UpdateTmpDir() + QStringLiteral("/vlr.lite.rar");
    // A good description padded with empty lines to a given size.
    const auto description = [](qint64 size) {
        QByteArray d = "01.02.2024\r\n" + kNewer + "\r\n";
        return d + QByteArray(size - d.size(), '\n');
    };
    const auto archive = [](qint64 size) { return kArchive + QByteArray(size - kArchive.size(), 'a'); };
    const qint64 maxDescription = modCommon::kMaxUpdateDescriptionBytes;
    const qint64 maxArchive = modCommon::kMaxUpdateArchiveBytes;
    const struct {
        const char *what;
        QByteArray update, archive;
        bool withLength;
        QStringList prompts;
        bool updateKept, archiveKept;
    } cases[] = {
        {"description at the limit", description(maxDescription), kArchive, true, {ask}, true, false},
        {"description past the limit", description(maxDescription + 1), kArchive, true, {updateFailed}, false, false},
        {"description past the limit, no length", description(maxDescription + 1), kArchive, false, {updateFailed}, false, false},
        {"archive at the limit", description(100), archive(maxArchive), true, {ask, done}, true, true},
        {"archive past the limit", description(100), archive(maxArchive + 1), true, {ask, archiveFailed}, true, false},
        {"archive past the limit, no length", description(100), archive(maxArchive + 1), false, {ask, archiveFailed}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.clear();
        server.set(QStringLiteral("/downloads/update.txt"), 200, c.update, c.withLength);
        server.set(QStringLiteral("/downloads/vlr.lite.rar"), 200, c.archive, c.withLength);
        ui::ScriptedUi ui;
        ui.msgBoxAnswers.push_back(c.prompts.size() > 1 ? ui::vbYes : ui::vbNo);
        modCommon::CheckUpdate();
        QStringList prompts;
        for (const auto &box : ui.boxes())
            prompts << box.prompt;
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(QFile::exists(tmpFile("update.txt")), c.updateKept);
        EXPECT_EQ(QFile::exists(tmpFile("vlr.lite.rar")), c.archiveKept);
        if (c.archiveKept)
            EXPECT_EQ(QFileInfo(tmpFile("vlr.lite.rar")).size(), maxArchive);
    }
}

TEST_F(UpdateCheck, SecondCheckEmptiesTmp)
{
    server.set(QStringLiteral("/downloads/update.txt"), 200, "01.02.2024\r\n" + kNewer + "\r\n");
    server.set(QStringLiteral("/downloads/vlr.lite.rar"), 200, kArchive);
    {
        ui::ScriptedUi ui;
        ui.msgBoxAnswers.push_back(ui::vbYes);
        modCommon::CheckUpdate();
    }
    ASSERT_TRUE(QFile::exists(tmpFile("vlr.lite.rar")));
    ASSERT_TRUE(testsupport::writeFile(tmpFile("left-over.bin"), "x"));

    server.set(QStringLiteral("/downloads/update.txt"), 200, "01.02.2024\r\n" + kRunning + "\r\n");
    ui::ScriptedUi ui;
    modCommon::CheckUpdate();
    EXPECT_EQ(QDir(modCommon::UpdateTmpDir()).entryList(QDir::Files), QStringList{QStringLiteral("update.txt")});
    // Nothing is written beside the program.
    EXPECT_FALSE(QFile::exists(modCommon::ProgramDir() + QStringLiteral("/tmp/vlr.lite.rar")));
}

TEST(UpdateBuildNumber, ParsesThreeNumbersOnly)
{
    using B = std::array<qint64, 3>;
    EXPECT_EQ(modCommon::ParseBuildNumber(QStringLiteral("1.0.12")), (B{1, 0, 12}));
    EXPECT_EQ(modCommon::ParseBuildNumber(QStringLiteral(" 2.10.3 ")), (B{2, 10, 3}));
    for (const char *bad : {"", "1.0", "1.0.1.2", "1.0.x", "-1.0.1", "1..2", "1.0.1234567890"})
        EXPECT_FALSE(modCommon::ParseBuildNumber(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(modCommon::SplitTextLines(QStringLiteral("a\r\nb\rc\nd")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(modCommon::SplitTextLines(QStringLiteral("a\r\n\r\n")), (QStringList{QStringLiteral("a"), QString()}));
    EXPECT_TRUE(modCommon::SplitTextLines(QString()).isEmpty());
}
