// A FIFO in the place of a base file: every reader refuses it (a box where a
// read fails, a neutral result) instead of waiting on it for good.
#include "../platform/SquishFixture.h"
#include "MsgFixture.h"
#include "RobustBase.h"
#include "jamBase.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

using namespace robust;

namespace {

// Replaces the file at `path` with a FIFO.
void makeFifo(const QString &path)
{
    // mkfifo fails if the name exists, so the file has to go first. When there was none, as in the
    // FIPS row, the failed removal does no harm.
    QFile::remove(path);
    // The assertion leaves this helper alone, not the test that called it; the lstat check at the
    // end of a row catches a FIFO that was not made.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

QString jamOfTwo(const QString &dir)
{
    const QString jhr = dir + QStringLiteral("/area.jhr");
    // Building the base gets a ScriptedUi of its own, apart from the one whose boxes the test
    // judges.
    ui::ScriptedUi quiet;
    jamBase b;
    b.CreateDefaultBase(jhr);
    b.setDBName(jhr);
    for (int i = 1; i <= 2; ++i) {
        b.setFrom(QStringLiteral("Sender"));
        b.setFromAddr(QStringLiteral("2:5020/1"));
        b.setrTo(QStringLiteral("All"));
        b.setSubj(QStringLiteral("Subject %1").arg(i));
        b.setMessage(QStringLiteral("text\r"));
        EXPECT_EQ(b.WriteMessage(), 0);
    }
    b.GetLastReadMsgNum(1);
    return jhr;
}

// Written from the fixture's bytes, without going through the Squish class. The last-read file
// holds UMSGID 1.
QString squishOfTwo(const QString &dir)
{
    sqfixture::Base base;
    base.messages.resize(2);
    base.build();
    testsupport::writeFile(dir + QStringLiteral("/area.sqd"), base.sqd);
    testsupport::writeFile(dir + QStringLiteral("/area.sqi"), base.sqi);
    testsupport::writeFile(dir + QStringLiteral("/area.sql"), sqfixture::le32(1));
    return dir + QStringLiteral("/area.sqd");
}

QString msgOfOne(const QString &dir)
{
    msgfixture::put(dir, QStringLiteral("1.msg"), msgfixture::message(msgfixture::Header{}, "text\r"));
    // The explicit length keeps the NUL high byte; the bare literal would give a file of one byte.
    msgfixture::put(dir, QStringLiteral("lastread"), QByteArray("\1\0", 2));
    return dir;
}

} // namespace

TEST(SpecialFiles, FifoInPlaceOfABaseFile)
{
    // A FIFO for a last-read file costs neither messages nor a box. One for the JAM text file
    // still lists both messages, as headers and index are intact, but reading a text gives a box.
    // The *.MSG message file drops out of the list quietly. The FIPS row makes no base at all: its
    // function returns the name, and the FIFO is the one file there.
    const struct {
        const char *what;
        qint32 type;
        std::function<QString(const QString &dir)> make; // the base; returns DBName
        const char *fifo;                                  // the file that becomes a FIFO
        qint32 count;
        bool box;
    } rows[] = {
        {"JAM last-read file", BaseTypeCode::Jam, jamOfTwo, "area.jlr", 2, false},
        {"JAM header file", BaseTypeCode::Jam, jamOfTwo, "area.jhr", 0, true},
        {"JAM index file", BaseTypeCode::Jam, jamOfTwo, "area.jdx", 0, true},
        {"JAM text file", BaseTypeCode::Jam, jamOfTwo, "area.jdt", 2, true},
        {"Squish last-read file", BaseTypeCode::Squish, squishOfTwo, "area.sql", 2, false},
        {"Squish data file", BaseTypeCode::Squish, squishOfTwo, "area.sqd", 0, true},
        {"*.MSG lastread", BaseTypeCode::Msg, msgOfOne, "lastread", 1, false},
        {"*.MSG message file", BaseTypeCode::Msg, msgOfOne, "1.msg", 0, false},
        {"FIPS header file", BaseTypeCode::Fips, [](const QString &d) { return d + QStringLiteral("/AREA1.hdr"); },
         "AREA1.hdr", 0, true},
    };
    ui::ScriptedUi ui;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString dir = cleanDir(QStringLiteral("special_files"));
        const QString name = row.make(dir);
        makeFifo(dir + QLatin1Char('/') + QLatin1String(row.fifo));
        // Clears what building the base may have shown, so the boxes judged below come from
        // reading.
        ui.clear();
        auto base = MessageBase::create(row.type);
        ASSERT_TRUE(base);
        base->setDBName(name);
        // Positions outside the table are left out, as they could raise boxes of their own. Nobody
        // opens the other end of the FIFO, so a plain blocking open here would hang the test run
        // instead of failing it.
        EXPECT_EQ(readEverything(*base, name, false), row.count);
        EXPECT_EQ(!ui.boxes().isEmpty(), row.box) << (ui.boxes().isEmpty() ? "" : qPrintable(ui.boxes()[0].prompt));
        // The FIFO is still a FIFO: nothing wrote a file in its place.
        struct stat st {};
        // lstat looks at the name itself and does not follow a link, so a link put in its place
        // would be noticed too.
        ASSERT_EQ(::lstat(QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(row.fifo)).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}
