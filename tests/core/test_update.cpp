// Update check against a small HTTP server on 127.0.0.1 run by the test itself.
#include "CheckUpdate.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "frmDownload.h"
#include "modCommon.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkProxy>
#include <QSet>
#include <QTcpServer>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Answers GET requests from a table of path -> (status, body); everything else is 404.
class LocalHttpServer {
public:
    // The server lives in the test's own thread, so it accepts and answers only while the code
    // under test lets the event loop run. Port 0 asks the system for a free port, which base()
    // reads back. One signal can stand for several waiting sockets, hence the loop.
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
        // Setting a path again replaces its answer, and the length flag is updated both ways, so
        // an earlier call without a length does not stick. An entry for the same path in m_cuts or
        // m_trickles still wins, because serve() looks there first.
        m_routes[path] = {status, body};
        if (withLength)
            m_noLength.remove(path);
        else
            m_noLength.insert(path);
    }
    // A body sent `chunk` bytes every `intervalMs`, `chunks` times, with no
    // length; then the connection closes.
    void setTrickle(const QString &path, int chunk, int intervalMs, int chunks)
    {
        m_trickles[path] = {chunk, intervalMs, chunks};
    }
    // A length of `announced` bytes but only `body` sent; then the connection
    // closes (`close`) or stays open without a byte more.
    void setCut(const QString &path, const QByteArray &body, qint64 announced, bool close)
    {
        m_cuts[path] = {body, announced, close};
    }
    // Lets one server serve all cases of a table. Without it, a cut from the case before would go
    // on hiding the plain answer, and old paths would stay in requests.
    void clear()
    {
        m_routes.clear();
        m_noLength.clear();
        m_trickles.clear();
        m_cuts.clear();
        requests.clear();
    }
    // Paths in the order they were asked for, including those answered with 404.
    QStringList requests;

private:
    void serve(QTcpSocket *socket)
    {
        // Sockets from nextPendingConnection belong to the server and would pile up until it is
        // destroyed, so each is deleted when its connection ends.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may arrive in pieces, so the bytes so far are kept in a property of the
            // socket until the blank line that ends the headers is there. The answered flag keeps
            // later bytes from starting a second answer.
            QByteArray request = socket->property("buffer").toByteArray() + socket->readAll();
            socket->setProperty("buffer", request);
            if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            // From "GET /downloads/update.txt HTTP/1.1" the second word is taken. A first line
            // without a space gives an empty path.
            const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
            const QString path = first.size() > 1 ? QString::fromLatin1(first.at(1)) : QString();
            requests << path;
            if (m_trickles.contains(path)) {
                const Trickle t = m_trickles.value(path);
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                // The socket owns the timer, so when the client hangs up early the timer goes with
                // the socket and no write to a deleted object can follow.
                auto *timer = new QTimer(socket);
                auto sent = std::make_shared<int>(0);
                QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, t, sent] {
                    // With 40 chunks, ticks 1 to 40 write one each and tick 41 closes. At 500 ms a
                    // tick, the first bytes come after half a second and the end after about 20.5
                    // s.
                    if (++*sent > t.chunks) {
                        timer->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(QByteArray(t.chunk, 'x'));
                });
                timer->start(t.intervalMs);
                return;
            }
            if (m_cuts.contains(path)) {
                const Cut c = m_cuts.value(path);
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(c.announced)
                              + "\r\nConnection: close\r\n\r\n" + c.body);
                // Closing this way first sends what is still waiting, so the client gets the whole
                // of body before the connection ends. When the socket stays open instead, the
                // client has to decide when to give up.
                if (c.close)
                    socket->disconnectFromHost();
                return;
            }
            const auto route = m_routes.value(path, {404, QByteArray("not found")});
            // The word is Error for any status but 200, which is why the expected prompts read
            // "HTTP 404 Error." and "HTTP 500 Error.".
            const QByteArray reason = route.first == 200 ? "OK" : "Error";
            // Without this header the client cannot know the size beforehand and takes the close
            // below as the end of the body.
            const QByteArray length = m_noLength.contains(path)
                ? QByteArray()
                : "Content-Length: " + QByteArray::number(route.second.size()) + "\r\n";
            socket->write("HTTP/1.1 " + QByteArray::number(route.first) + " " + reason + "\r\n" + length
                          + "Connection: close\r\n\r\n" + route.second);
            socket->disconnectFromHost();
        });
    }

    struct Trickle {
        int chunk = 0, intervalMs = 0, chunks = 0;
    };
    struct Cut {
        QByteArray body;
        // Independent of the size of body: 1000 announced with 500 bytes sent makes a transfer
        // that breaks off halfway.
        qint64 announced = 0;
        bool close = true;
    };
    QTcpServer m_server;
    QHash<QString, std::pair<int, QByteArray>> m_routes;
    QSet<QString> m_noLength;
    QHash<QString, Trickle> m_trickles;
    QHash<QString, Cut> m_cuts;
};

QByteArray build(int major, int minor, int revision)
{
    return QByteArray::number(major) + '.' + QByteArray::number(minor) + '.' + QByteArray::number(revision);
}
const QByteArray kRunning = build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION);
// Derived from the program's own version, so the tables stay right when that changes: for a
// program at 1.2.3 this is 1.2.4.
const QByteArray kNewer = build(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION + 1);
// The size is given because the data holds a zero byte, at which a plain C string would end. The
// 22 bytes include the literal's own closing zero.
const QByteArray kArchive("Rar!\x1a\x07\x00 archive bytes", 22);

// The hex digits come out in lower case; one case below turns them to upper case to show that the
// comparison ignores case.
QByteArray sha256(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy set for the whole application would otherwise stand between the client and the
        // local server.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(server.listening());
        // Saved with a slash at the end, while url() expects just one slash before "downloads", so
        // the tests also check that the two parts are joined without doubling it.
        Settings::Save(Settings::UpdateServer, server.base() + QStringLiteral("/"));
        // Files left by an earlier test would spoil the later checks of which files exist.
        QDir(modCommon::UpdateTmpDir()).removeRecursively();
    }
    // The setting outlives the fixture but the server and its port do not, so the address is taken
    // out again.
    void TearDown() override { Settings::Save(Settings::UpdateServer, QString()); }

    static QString tmpFile(const char *name) { return modCommon::UpdateTmpDir() + QLatin1Char('/') + QLatin1String(name); }
    QString url(const char *file) const { return server.base() + QStringLiteral("/downloads/") + QLatin1String(file); }

    // GoogleTest makes a new fixture object for each test, so each starts with its own server,
    // port and empty tables.
    LocalHttpServer server;
};

} // namespace

TEST_F(UpdateCheck, SaysWhenNoServerIsSet)
{
    // Replaces the working address that SetUp has just saved. The server is still listening, so
    // the empty request list below proves that nothing was asked of it.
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
    const QString updateFailed = QStringLiteral("Ошибка закачки файла: ") + url("update.txt") + QStringLiteral("\r\nОшибка сервера: HTTP %1 Error.");
    const QString archiveFailed = QStringLiteral("Ошибка закачки файла: ") + url("vlr.lite.rar") + QStringLiteral("\r\nОшибка сервера: HTTP 404 Error.");
    const QString done = QStringLiteral("Скачено успешно в ") + tmp + QStringLiteral("/vlr.lite.rar");
    const QString mismatch = QStringLiteral("Контрольная сумма не совпадает, файл удалён: ") + url("vlr.lite.rar");

    // Build parts compare as numbers from left to right: for a program at 1.2.3, 0.99.99 is older
    // despite its large parts, and 1.3.0 is newer despite its revision of 0. A third line in the
    // description, when there is one, is the SHA-256 of the archive. Lines may end in CR, LF or
    // both.
    const struct {
        const char *what;
        int updateStatus;
        QByteArray update;
        int archiveStatus;
        std::optional<int> answer; // to the download question
        QStringList prompts;       // boxes shown, in order
        int lastIcon;
        // Also false when the archive arrived in full but its checksum differed, since it is then
        // deleted.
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
        {"update.txt missing (404)", 404, "", 200, {}, {updateFailed.arg(404)}, ui::vbCritical, false},
        {"update.txt server error (500)", 500, "01.02.2024\r\n" + kNewer, 200, {}, {updateFailed.arg(500)}, ui::vbCritical,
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
        // Cases without an answer are those where the question must not come up, so their first
        // box is already the final message.
        if (c.answer)
            ui.msgBoxAnswers.push_back(*c.answer);
        modCommon::CheckUpdate();
        QStringList prompts;
        for (const auto &box : ui.boxes())
            prompts << box.prompt;
        EXPECT_EQ(prompts, c.prompts);
        // Must be fatal: last() below needs at least one box.
        ASSERT_FALSE(ui.boxes().isEmpty());
        EXPECT_EQ(ui.boxes().last().icon(), c.lastIcon);
        if (c.answer) {
            EXPECT_EQ(ui.boxes().at(0).buttonSet(), ui::vbYesNo);
        }
        EXPECT_EQ(QFile::exists(tmpFile("vlr.lite.rar")), c.archiveKept);
        if (c.archiveKept) {
            EXPECT_EQ(testsupport::readFile(tmpFile("vlr.lite.rar")), kArchive);
        }
        // The description stays on disk whatever becomes of the archive, even when the user
        // declines; only a failed download of the description itself leaves none.
        EXPECT_EQ(QFile::exists(tmpFile("update.txt")), c.updateStatus == 200);
    }
}

TEST_F(UpdateCheck, ShortOrBadDescriptionIsReported)
{
    // The description needs a date line and a build line. The line end after the date does not
    // count as a second line, so "one line" fails like the empty file, while a second line that is
    // not a build number gives the other error.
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
        // The archive is not asked for once the description has proved unusable.
        EXPECT_EQ(server.requests, QStringList{QStringLiteral("/downloads/update.txt")});
    }
}

// A reply past its limit is refused like a failed download, whether the
// server announces its length or not, and leaves no file behind.
TEST_F(UpdateCheck, RepliesPastTheLimitAreRefused)
{
    const QString ask = QStringLiteral("Доступно обновление - билд: %1 от 01.02.2024\r\nЗакачать?").arg(QString::fromLatin1(kNewer));
    const QString updateFailed = QStringLiteral("Ошибка закачки файла: ") + url("update.txt") + QStringLiteral("\r\nФайл больше 64 КБ.");
    const QString archiveFailed = QStringLiteral("Ошибка закачки файла: ") + url("vlr.lite.rar") + QStringLiteral("\r\nФайл больше 8 МБ.");
    const QString done = QStringLiteral("Скачено успешно в ") + modCommon::UpdateTmpDir() + QStringLiteral("/vlr.lite.rar");
    // A good description padded with empty lines to a given size.
    const auto description = [](qint64 size) {
        // The line where a checksum would stand is empty here, and the archive is still accepted,
        // so an empty third line counts as no checksum. The size must be at least that of the text
        // before the padding, or no padding is added and the result is longer than asked.
        QByteArray d = "01.02.2024\r\n" + kNewer + "\r\n";
        return d + QByteArray(size - d.size(), '\n');
    };
    const auto archive = [](qint64 size) { return kArchive + QByteArray(size - kArchive.size(), 'a'); };
    // The limits are inclusive: exactly this many bytes pass and one more is refused. The table
    // tries both sides for each file.
    const qint64 maxDescription = modCommon::kMaxUpdateDescriptionBytes;
    const qint64 maxArchive = modCommon::kMaxUpdateArchiveBytes;
    const struct {
        const char *what;
        QByteArray update, archive;
        // Applies to both files. With a length, the client can refuse from the header alone;
        // without one, it has to count the bytes as they arrive.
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
        // More than one expected box means that the archive is to be fetched. At the description
        // limit the question is declined, which is why that case keeps no archive.
        ui.msgBoxAnswers.push_back(c.prompts.size() > 1 ? ui::vbYes : ui::vbNo);
        modCommon::CheckUpdate();
        QStringList prompts;
        for (const auto &box : ui.boxes())
            prompts << box.prompt;
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(QFile::exists(tmpFile("update.txt")), c.updateKept);
        EXPECT_EQ(QFile::exists(tmpFile("vlr.lite.rar")), c.archiveKept);
        // The size shows that the file at the limit was saved whole, not cut short.
        if (c.archiveKept)
            EXPECT_EQ(QFileInfo(tmpFile("vlr.lite.rar")).size(), maxArchive);
    }
}

TEST_F(UpdateCheck, SecondCheckEmptiesTmp)
{
    server.set(QStringLiteral("/downloads/update.txt"), 200, "01.02.2024\r\n" + kNewer + "\r\n");
    server.set(QStringLiteral("/downloads/vlr.lite.rar"), 200, kArchive);
    {
        // The block ends the first scripted session before the second one starts, so each has its
        // own answers and boxes.
        ui::ScriptedUi ui;
        ui.msgBoxAnswers.push_back(ui::vbYes);
        modCommon::CheckUpdate();
    }
    // Without this, the final check could pass although there had been nothing to remove.
    ASSERT_TRUE(QFile::exists(tmpFile("vlr.lite.rar")));
    // A file that no download made, to show that the whole directory is emptied and not just the
    // known names.
    ASSERT_TRUE(testsupport::writeFile(tmpFile("left-over.bin"), "x"));

    // Now the server offers the running build, so no new archive is fetched and update.txt is the
    // only file that the second check writes.
    server.set(QStringLiteral("/downloads/update.txt"), 200, "01.02.2024\r\n" + kRunning + "\r\n");
    ui::ScriptedUi ui;
    modCommon::CheckUpdate();
    EXPECT_EQ(QDir(modCommon::UpdateTmpDir()).entryList(QDir::Files), QStringList{QStringLiteral("update.txt")});
    // Nothing is written beside the program.
    EXPECT_FALSE(QFile::exists(modCommon::ProgramDir() + QStringLiteral("/tmp/vlr.lite.rar")));
}

namespace {

// The progress window of the download running now, when it is shown.
frmDownload *downloadWindow()
{
    // A hidden window does not count, so the null result means that no progress window is on
    // screen, even if an object still exists.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<frmDownload *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// While CheckUpdate runs, looks at its progress window every 20 ms and hands
// it to `act` until `act` says it is done; gives up by itself after 15 s.
class WhileDownloading {
public:
    // Must be made before CheckUpdate is called, which does not return until the download is over.
    // The timer fires from the event loop that runs meanwhile, so `act` works on the live window
    // in the middle of the download.
    explicit WhileDownloading(std::function<bool(frmDownload *)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            // 750 polls of 20 ms make the 15 s. They count from construction, so time without a
            // window uses them up too.
            if (++m_polls > 750)
                return m_poll.stop();
            // `act` is called again at the next poll as long as it returns false, so it can wait
            // for a certain state of the window.
            if (frmDownload *d = downloadWindow(); d && m_act(d))
                m_poll.stop();
        });
        m_poll.start(20);
    }

private:
    std::function<bool(frmDownload *)> m_act;
    QTimer m_poll;
    int m_polls = 0;
};

class UpdateDownload : public UpdateCheck {
protected:
    void SetUp() override
    {
        UpdateCheck::SetUp();
        // One second keeps the stall cases short, and the expected reason text names this same
        // number of seconds.
        modCommon::UpdateStallMs = 1000;
    }
    void TearDown() override
    {
        // The limit is a variable shared by the whole process, so it is put back for tests that
        // use the plain fixture.
        modCommon::UpdateStallMs = 30000;
        UpdateCheck::TearDown();
    }
    const QString ask = QStringLiteral("Доступно обновление - билд: %1 от 01.02.2024\r\nЗакачать?").arg(QString::fromLatin1(kNewer));
};

} // namespace

// Every failure of a download names its reason under the address, and leaves
// no file behind; the progress window shows what has come of what was announced.
TEST_F(UpdateDownload, FailuresNameTheirReason)
{
    const QString update = QStringLiteral("/downloads/update.txt"), archive = QStringLiteral("/downloads/vlr.lite.rar");
    const QByteArray description = "01.02.2024\r\n" + kNewer + "\r\n";
    const QString failed = QStringLiteral("Ошибка закачки файла: %1\r\n");
    // Whole sends a complete answer with the given status, Cut sends less than announced and
    // closes, and Stall sends less and leaves the connection open.
    enum Kind { Whole, Cut, Stall };
    const struct {
        const char *what;
        QString path;
        Kind kind;
        int status;
        QByteArray body;
        // Not used for Whole, where the server announces the real size. The case past the archive
        // limit sends no body at all, so it shows that the announced number alone is enough for a
        // refusal, ahead of the message about a closed connection.
        qint64 announced;
        QString reason;
        QString progress; // the progress line seen while it ran, when checked
    } cases[] = {
        {"archive: connection closed before the announced length", archive, Cut, 200, QByteArray(500, 'a'), 1000,
         QStringLiteral("Соединение закрыто до конца файла: получено 500 из 1000 байт."), QString()},
        {"archive: no data any more", archive, Stall, 200, QByteArray(100, 'a'), 1000,
         QStringLiteral("Нет данных от сервера 1 с."), QStringLiteral("Получено: 100 байт из 1000 байт")},
        {"archive: server error", archive, Whole, 500, "oops", 0, QStringLiteral("Ошибка сервера: HTTP 500 Error."), QString()},
        {"archive: past the limit as announced", archive, Cut, 200, "", modCommon::kMaxUpdateArchiveBytes + 1,
         QStringLiteral("Файл больше 8 МБ."), QString()},
        {"description: no data any more", update, Stall, 200, "01.02", 100, QStringLiteral("Нет данных от сервера 1 с."),
         QStringLiteral("Получено: 5 байт из 100 байт")},
        {"description: connection closed", update, Cut, 200, "01.02", 100,
         QStringLiteral("Соединение закрыто до конца файла: получено 5 из 100 байт."), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.clear();
        // Both files start out good and only the one under test is then spoiled. A cut may share
        // its path with a plain answer, because the server looks up cuts first.
        server.set(update, 200, description);
        server.set(archive, 200, kArchive);
        if (c.kind == Whole)
            server.set(c.path, c.status, c.body);
        else
            server.setCut(c.path, c.body, c.announced, c.kind == Cut);
        ui::ScriptedUi ui;
        ui.msgBoxAnswers.push_back(ui::vbYes);
        QString seen;
        // Keeps the first progress line that shows received bytes. The address is compared because
        // the description has a progress window of its own, which must not be taken for that of
        // the archive.
        WhileDownloading watch([&](frmDownload *d) {
            if (d->lblFile->text().endsWith(c.path) && !d->lblBytes->text().startsWith(QStringLiteral("Получено: 0 байт")))
                seen = d->lblBytes->text();
            return !seen.isEmpty();
        });
        modCommon::CheckUpdate();
        QStringList prompts;
        for (const auto &box : ui.boxes())
            prompts << box.prompt;
        const QString failure = failed.arg(server.base() + c.path) + c.reason;
        // A failed description ends the check before the question, leaving one box; a failed
        // archive comes after the question was answered yes, leaving two.
        EXPECT_EQ(prompts, c.path == archive ? QStringList({ask, failure}) : QStringList{failure})
            << prompts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ui.boxes().last().icon(), ui::vbCritical);
        EXPECT_FALSE(QFile::exists(tmpFile("vlr.lite.rar")));
        // Checked just for the stalls, where the window stays up for the full second. In the other
        // cases the download may be over before a poll sees it.
        if (!c.progress.isEmpty()) {
            EXPECT_EQ(seen, c.progress);
        }
        EXPECT_FALSE(downloadWindow()) << "the progress window goes with the download";
    }

    // No server at the address at all.
    QTcpServer gone;
    // Listening for a moment gets a free port from the system; once it is closed again, a
    // connection to that port finds no listener.
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
    gone.close();
    // Saved without the slash at the end, unlike in SetUp, yet the address in the message must
    // come out in the same form.
    Settings::Save(Settings::UpdateServer, base);
    ui::ScriptedUi ui;
    modCommon::CheckUpdate();
    ASSERT_EQ(ui.boxes().size(), 1);
    // Just the start is compared, as the words after it depend on the network error.
    EXPECT_TRUE(ui.boxes()[0].prompt.startsWith(failed.arg(base + update) + QStringLiteral("Ошибка сети: ")))
        << ui.boxes()[0].prompt.toStdString();
}

// A server that trickles without end in sight: the progress window shows
// what has come, and "Отмена", Esc, Ctrl+Q or closing the window stop the
// download at once, without a failure box and without a file left behind.
TEST_F(UpdateDownload, ATrickleCanBeStopped)
{
    const struct {
        const char *what;
        // Called from within a poll, while CheckUpdate is still waiting for the download.
        std::function<void(frmDownload *)> stop;
    } ways[] = {
        {"Отмена", [](frmDownload *d) { d->cmdCancel->click(); }},
        {"Esc", [](frmDownload *d) { QTest::keyClick(d->cmdCancel, Qt::Key_Escape); }},
        {"Ctrl+Q", [](frmDownload *d) { QTest::keyClick(d->cmdCancel, Qt::Key_Q, Qt::ControlModifier); }},
        {"closing the window", [](frmDownload *d) { d->close(); }},
    };
    // Data comes more often than this: only a stop ends the download early.
    modCommon::UpdateStallMs = 5000;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        server.clear();
        server.set(QStringLiteral("/downloads/update.txt"), 200, "01.02.2024\r\n" + kNewer + "\r\n");
        // 1 KiB every half second, no length; it would end by itself after 20 s.
        server.setTrickle(QStringLiteral("/downloads/vlr.lite.rar"), 1024, 500, 40);
        ui::ScriptedUi ui;
        ui.msgBoxAnswers.push_back(ui::vbYes);
        QString seen, button;
        bool busyBar = false, focusOnCancel = false;
        // Waits until the amount is shown in КБ, which takes at least the first chunk, so the stop
        // hits a download that has already received data.
        WhileDownloading watch([&](frmDownload *d) {
            if (!d->lblFile->text().endsWith(QStringLiteral("vlr.lite.rar")) || !d->lblBytes->text().contains(QStringLiteral("КБ")))
                return false;
            // All that is checked later is read before the stop, since the window may be gone
            // after it.
            seen = d->lblBytes->text();
            button = d->cmdCancel->text();
            // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator in place
            // of a percentage.
            busyBar = d->prgDownload->maximum() == 0;
            focusOnCancel = d->focusWidget() == d->cmdCancel;
            // With VLR_GRAB_DIR set, a picture of the window is saved there. Each way of stopping
            // writes to the same name, so the last one remains.
            if (const QString dir = qEnvironmentVariable("VLR_GRAB_DIR"); !dir.isEmpty())
                d->grab().save(dir + QStringLiteral("/download.png"));
            way.stop(d);
            // Ends the polling, so the stop is sent just once.
            return true;
        });
        modCommon::CheckUpdate();
        QStringList prompts;
        for (const auto &box : ui.boxes())
            prompts << box.prompt;
        // The question is the only box: a stop by the user is not reported as a failure.
        EXPECT_EQ(prompts, QStringList{ask}) << "no box after a stop: " << prompts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(seen.startsWith(QStringLiteral("Получено: "))) << seen.toStdString();
        EXPECT_TRUE(seen.endsWith(QStringLiteral(" КБ"))) << seen.toStdString();
        EXPECT_EQ(button, QStringLiteral("Отмена"));
        EXPECT_TRUE(busyBar) << "no length: the bar cannot show a share";
        EXPECT_TRUE(focusOnCancel);
        EXPECT_FALSE(QFile::exists(tmpFile("vlr.lite.rar")));
        EXPECT_FALSE(downloadWindow());
    }
}

TEST(UpdateBuildNumber, ParsesThreeNumbersOnly)
{
    using B = std::array<qint64, 3>;
    EXPECT_EQ(modCommon::ParseBuildNumber(QStringLiteral("1.0.12")), (B{1, 0, 12}));
    // Spaces around the text are ignored, and 10 is read as a number, not digit by digit.
    EXPECT_EQ(modCommon::ParseBuildNumber(QStringLiteral(" 2.10.3 ")), (B{2, 10, 3}));
    // Too few or too many parts, an empty part, letters and a minus sign are all refused. So is a
    // part of ten digits, although 1234567890 would fit the result type.
    for (const char *bad : {"", "1.0", "1.0.1.2", "1.0.x", "-1.0.1", "1..2", "1.0.1234567890"})
        EXPECT_FALSE(modCommon::ParseBuildNumber(QString::fromLatin1(bad))) << bad;
    // CR LF counts as one line end; taken as two, it would put an empty line between a and b.
    EXPECT_EQ(modCommon::SplitTextLines(QStringLiteral("a\r\nb\rc\nd")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // A line end closes its line and starts no further one: the first ends "a", the second ends an
    // empty line, and nothing follows.
    EXPECT_EQ(modCommon::SplitTextLines(QStringLiteral("a\r\n\r\n")), (QStringList{QStringLiteral("a"), QString()}));
    EXPECT_TRUE(modCommon::SplitTextLines(QString()).isEmpty());
}
