// The six readers, each on a small configuration of its own format.
#include "ByteReader.h"
#include "EchoReaders.h"
#include "TosscfgTestUtil.h"
#include "VbError.h"

#include <gtest/gtest.h>

using namespace tosscfgtest;

namespace {

// The readers return no list; they hand each area to a callback, and this vector gathers what
// arrived. Areas reported before a reader throws therefore stay visible, which the failure tests
// rely on.
std::vector<EchoAreaRecord> g_areas;
const EchoReaders::AddEchoFn collect = [](const EchoAreaRecord &r) { g_areas.push_back(r); };
// Stands in for an area line without an own address. The configurations below never contain this
// address, so finding it in a result proves that the fallback was used.
const EchoReaders::MainAddressFn mainAddress = [] { return QStringLiteral("2:5020/9999.1"); };

// Returns the full path, so a test can pass it on to a reader or put it into an include line.
QString write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
}

// Works on its own copy, so one text can serve all line ends. The text must be written with bare
// LF: a CRLF in it would become CR CR LF.
QByteArray withLineEnds(QByteArray text, const char *end)
{
    text.replace("\n", end);
    return text;
}

const char *const kLineEnds[] = {"\r\n", "\n", "\r"};

} // namespace

class Readers : public ::testing::Test {
protected:
    // Runs once per test, not per loop pass; tests that read several files clear the vector
    // themselves before each one.
    void SetUp() override { g_areas.clear(); }
};

// ---------------------------------------------------------------- Areas.bbs

TEST_F(Readers, AreasBbsTakesMarkedLinesWithEveryLineEnd)
{
    // "!" marks a JAM base and "$" a Squish base, after leading blanks too. The unmarked LOCAL
    // line and the "!" with nothing behind it are passed over without an error. The last line has
    // no line end.
    const QByteArray text = "; areas of the point\n"
                            "!C:\\Fido\\Jam\\rutest RU.TEST 2:5020/1\n"
                            "   $D:\\Sq\\ru    ru.sq   \n"
                            "C:\\Msg\\local LOCAL\n"
                            "!\n"
                            "!/var/fido/jam/linux ru.linux 2:5020/1 2:5020/2";
    for (const char *end : kLineEnds) {
        // Line ends do not show in a log, so the trace names them by their hex digits.
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        g_areas.clear();
        const QString cfg = write(freshDir(QStringLiteral("bbs")), QStringLiteral("areas.bbs"), withLineEnds(text, end));
        EchoReaders::ReadEchos(cfg, collect);
        // Each text reads name, file, type, description, group, own address, uplink, downlinks.
        // JAM gives .jhr and type 3, Squish .sqd and type 2. The addresses behind the name are not
        // taken over, so the last three fields stay empty.
        EXPECT_EQ(describeAll(g_areas), (QStringList{
                                            "RU.TEST|C:\\Fido\\Jam\\rutest.jhr|3||0|||",
                                            "ru.sq|D:\\Sq\\ru.sqd|2||0|||",
                                            "ru.linux|/var/fido/jam/linux.jhr|3||0|||",
                                        }));
    }
}

TEST_F(Readers, AreasBbsFailures)
{
    const QString dir = freshDir(QStringLiteral("bbs-fail"));
    try {
        EchoReaders::ReadEchos(dir + QStringLiteral("/absent.bbs"), collect);
        // Reached only when nothing was thrown; without it a reader that accepts an absent file
        // would pass unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number, VbErr::FileNotFound);
    }
    // A marked line without a name: reading stops there.
    const QString cfg = write(dir, QStringLiteral("areas.bbs"), "!C:\\a A\r\n!C:\\b \t \r\n!C:\\c C\r\n");
    // Here a path is present and only blanks and a tab follow, which is an error, unlike a lone
    // "!". A was already handed over and stays; C is never reached.
    EXPECT_THROW(EchoReaders::ReadEchos(cfg, collect), VbError);
    EXPECT_EQ(describeAll(g_areas), QStringList{"A|C:\\a.jhr|3||0|||"});
}

// Areas.bbs as editors write it: tabs between the fields, a byte-order mark at the start.
TEST_F(Readers, AreasBbsWithTabsAndByteOrderMark)
{
    // The mark is a literal of its own and joined with +, because a hex escape would swallow any
    // hex digits that follow it in the same literal.
    const QByteArray bom = "\xEF\xBB\xBF";
    // A mark that is not skipped becomes the first character of its line, so the line no longer
    // begins with "!" and is ignored. With two marks, only the first is skipped: A is lost and B
    // is read.
    const struct {
        const char *what;
        QByteArray text;
        QStringList areas;
    } cases[] = {
        {"tab between path and tag", "!/fido/jam/test\tRU.TEST\n$/fido/sq/ru\tru.sq\n",
         {"RU.TEST|/fido/jam/test.jhr|3||0|||", "ru.sq|/fido/sq/ru.sqd|2||0|||"}},
        {"tabs and blanks mixed", "\t!/fido/a \t A\t2:5020/1\t\n  \t$/fido/b\t\t B \t\n; \tcomment\t!/x X\n",
         {"A|/fido/a.jhr|3||0|||", "B|/fido/b.sqd|2||0|||"}},
        {"mark, then an area line", bom + "!/fido/first FIRST\n!/fido/second SECOND\n",
         {"FIRST|/fido/first.jhr|3||0|||", "SECOND|/fido/second.jhr|3||0|||"}},
        {"mark, then a comment", bom + "; my areas\n$/fido/sq SQ\n", {"SQ|/fido/sq.sqd|2||0|||"}},
        {"mark, then a tab", bom + "\t!/fido/first\tFIRST\n", {"FIRST|/fido/first.jhr|3||0|||"}},
        // Only the file's start is skipped: a mark elsewhere stays in its line, and one
        // mark is all that is skipped.
        {"mark inside the file", "!/fido/a A\n" + bom + "!/fido/b B\n", {"A|/fido/a.jhr|3||0|||"}},
        {"two marks", bom + bom + "!/fido/a A\n!/fido/b B\n", {"B|/fido/b.jhr|3||0|||"}},
        {"mark alone", bom, {}},
    };
    for (const auto &c : cases) {
        for (const char *end : {"\r\n", "\n"}) {
            SCOPED_TRACE(std::string(c.what) + " / " + QByteArray(end).toHex().toStdString());
            g_areas.clear();
            const QString cfg = write(freshDir(QStringLiteral("bbs-ed")), QStringLiteral("areas.bbs"), withLineEnds(c.text, end));
            // A throw is recorded but does not leave the loop, so the remaining cases still run
            // under their own trace.
            EXPECT_NO_THROW(EchoReaders::ReadEchos(cfg, collect));
            EXPECT_EQ(describeAll(g_areas), c.areas);
        }
    }
}

// ---------------------------------------------------------------- HPT

TEST_F(Readers, HptAreaLines)
{
    // Besides plain areas the text holds near misses: commented lines, a bare "EchoArea",
    // NetmailArea and passthrough in two spellings give no area. EchoAreaDefault gives none either
    // and does not change the lines below it: LOCAL1 still gets type 3 and the main address.
    const QByteArray text =
        "# comment EchoArea COMMENTED /x/c\n"
        "EchoArea RU.TEST C:\\Fido\\rutest -b Squish -g B -d \"" + oemBytes(QStringLiteral("Тест эхи")) + "\" -a 2:5020/1.5 2:5020/1 2:5020/2\n"
        "\t  EchoArea INDENTED /var/fido/ind -b Squish\n"
        "   # EchoArea INDENTED.COMMENT /x/ic\n"
        "echoarea lower.case /var/fido/lc -B JAM -G c\n"
        "EchoArea MSGAREA /var/fido/msg -b Msg 2:5020/1@fidonet\n"
        "EchoArea NOLINKS /var/fido/nolinks\n"
        "EchoArea PASS passthrough -g A\n"
        "EchoArea PASS.END Passthrough\n"
        "EchoArea QUOTED /var/fido/q -d \"see 2:5020/7 here\" 2:5020/8\n"
        "EchoAreaDefault -b Squish -a 2:5020/1.5 2:5020/3\n"
        "LocalArea LOCAL1 /var/fido/local\n"
        "BadArea BAD /var/fido/bad -b squish\n"
        "DupeArea DUPES /var/fido/dupes\n"
        "NetmailArea NETMAIL /var/fido/netmail\n"
        "EchoArea\n"
        "EchoArea TYPE.AT.END /var/fido/te -b  Squish\n";
    for (const char *end : kLineEnds) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        g_areas.clear();
        const QString cfg = write(freshDir(QStringLiteral("hpt")), QStringLiteral("config"), withLineEnds(text, end));
        EchoReaders::ReadHPTCfg(cfg, collect, mainAddress);
        // Without -b the base is JAM, without -d the text is "No Description", without -g the
        // group is 0. "-b Msg" gives type 0 and leaves the path bare. The address ending in
        // "@fidonet" is not taken as a link, whereas the one inside QUOTED's description is, and
        // becomes the uplink ahead of 2:5020/8.
        EXPECT_EQ(describeAll(g_areas),
                  (QStringList{
                      "RU.TEST|C:\\Fido\\rutest.sqd|2|Тест эхи|1|2:5020/1.5|2:5020/1|2:5020/2",
                      "INDENTED|/var/fido/ind.sqd|2|No Description|0|2:5020/9999.1||",
                      "lower.case|/var/fido/lc.jhr|3|No Description|2|2:5020/9999.1||",
                      "MSGAREA|/var/fido/msg|0|No Description|0|2:5020/9999.1||",
                      "NOLINKS|/var/fido/nolinks.jhr|3|No Description|0|2:5020/9999.1||",
                      "QUOTED|/var/fido/q.jhr|3|see 2:5020/7 here|0|2:5020/9999.1|2:5020/7|2:5020/8",
                      "LOCAL1|/var/fido/local.jhr|3|No Description|0|2:5020/9999.1||",
                      "BAD|/var/fido/bad.sqd|2|No Description|0|2:5020/9999.1||",
                      "DUPES|/var/fido/dupes.jhr|3|No Description|0|2:5020/9999.1||",
                      // "-b " followed by a blank: an empty type, so no known base.
                      "TYPE.AT.END|/var/fido/te|0|No Description|0|2:5020/9999.1||",
                  }));
    }
}

TEST_F(Readers, HptLinkIsEveryAddressButTheOwnOne)
{
    // The own address is no link even when it is a prefix of the uplink's, or the uplink of its own.
    const QString cfg = write(freshDir(QStringLiteral("hpt-links")), QStringLiteral("config"),
                              "EchoArea A /a -a 2:5020/1 2:5020/1.5 2:5020/10 2:5020/1\n"
                              "EchoArea B /b -a 2:5020/1.5 2:5020/1 2:5020/1.5\n");
    EchoReaders::ReadHPTCfg(cfg, collect, mainAddress);
    ASSERT_EQ(g_areas.size(), 2u);
    // Own address 2:5020/1: both its repeats are dropped, 2:5020/1.5 becomes the uplink and
    // 2:5020/10 the downlink. Comparing by prefix would lose these two.
    EXPECT_EQ(g_areas[0].Uplink, QStringLiteral("2:5020/1.5"));
    EXPECT_EQ(g_areas[0].Downlinks, QStringList{"2:5020/10"});
    // The other way round: the own address 2:5020/1.5 begins with the uplink's text, and still
    // only the exact repeat is dropped.
    EXPECT_EQ(g_areas[1].Uplink, QStringLiteral("2:5020/1"));
    EXPECT_TRUE(g_areas[1].Downlinks.isEmpty());
}

TEST_F(Readers, HptIncludesNestedCyclicAndAtTheFirstByte)
{
    const QString dir = freshDir(QStringLiteral("hpt-inc"));
    // Written as a DOS tosser would: "\" separators, other letter case.
    write(dir, QStringLiteral("areas1.inc"),
          "include " + dir.toUtf8() + "\\AREAS2.INC\r\n"
          "include " + dir.toUtf8() + "/config\r\n"
          "EchoArea ONE /one\r\n");
    // Includes itself and the file that includes it, so reading ends only because no file is read
    // twice. The path with "$HOME" and the one to an absent file are passed over without an error.
    write(dir, QStringLiteral("areas2.inc"),
          "include areas1.inc\n"
          "include areas2.inc\n"
          "include $HOME/skipped.inc\n"
          "include " + dir.toUtf8() + "/missing.inc\n"
          "EchoArea TWO /two");
    // The main file opens with an include and has no final line end.
    const QString cfg = write(dir, QStringLiteral("config"),
                              "include " + dir.toUtf8() + "/areas1.inc\n"
                              "EchoArea MAIN /main");
    // The include of AREAS2.INC with a backslash must find areas2.inc on disk, even where the file
    // system tells letter case apart.
    EchoReaders::ReadHPTCfg(cfg, collect, mainAddress);
    QStringList names;
    for (const auto &r : g_areas)
        names << r.Name;
    // A file's own areas come before those of its includes, although here the include line stands
    // first.
    EXPECT_EQ(names, (QStringList{"MAIN", "ONE", "TWO"}));

    g_areas.clear();
    // The starting file is found without regard to letter case as well. Areas1.inc leads back to
    // it under yet another spelling, and TWO still appears only once.
    EchoReaders::ReadHPTCfg(dir + QStringLiteral("/AREAS2.inc"), collect, mainAddress);
    names.clear();
    for (const auto &r : g_areas)
        names << r.Name;
    EXPECT_EQ(names, (QStringList{"TWO", "ONE", "MAIN"}));
}

TEST_F(Readers, HptFailures)
{
    const QString dir = freshDir(QStringLiteral("hpt-fail"));
    try {
        EchoReaders::ReadHPTCfg(dir + QStringLiteral("/absent"), collect, mainAddress);
        ADD_FAILURE() << "no failure";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number, VbErr::FileNotFound);
    }
    // The first line has a name but no path. In the second, two blanks after -g leave the group
    // empty, which is an error, while an empty type after -b is accepted as type 0.
    const char *const bad[] = {"EchoArea NOPATH\n", "EchoArea G /g -g  B\n"};
    for (const char *line : bad) {
        SCOPED_TRACE(line);
        g_areas.clear();
        // The bad line stands between two good ones, which shows both that earlier areas are kept
        // and that reading does not go on.
        const QString cfg = write(dir, QStringLiteral("config"), QByteArray("EchoArea OK /ok\n") + line + "EchoArea LATE /late\n");
        EXPECT_THROW(EchoReaders::ReadHPTCfg(cfg, collect, mainAddress), VbError);
        // An ASSERT, because the next line reads element 0.
        ASSERT_EQ(g_areas.size(), 1u);
        EXPECT_EQ(g_areas[0].Name, QStringLiteral("OK"));
    }
}

// A line a reader refuses is named in its error: the file it stands in (an
// HPT include's own) and its number there, counted from 1, blank lines too.
TEST_F(Readers, ARefusedLineIsNamedByFileAndNumber)
{
    const QString dir = freshDir(QStringLiteral("line-named"));
    const QString inc = write(dir, QStringLiteral("areas.inc"), "# areas\r\n\r\nEchoArea G /g -g  B\r\n");
    // The readers take different arguments, so each case wraps its own call in a function of the
    // path. An empty "named" stands for the main file, whose path is known only once the loop has
    // written it.
    const struct {
        const char *what;
        QString file;
        QByteArray text;
        std::function<void(const QString &)> read;
        QString named; // the file the error names
        int line;
    } cases[] = {
        {"Areas.bbs", QStringLiteral("areas.bbs"), "!/fido/a A\n\n; note\n!/fido/b \t \n!/fido/c C\n",
         [](const QString &f) { EchoReaders::ReadEchos(f, collect); }, QString(), 4},
        {"HPT", QStringLiteral("config"), "EchoArea OK /ok\nEchoArea NOPATH\n",
         [](const QString &f) { EchoReaders::ReadHPTCfg(f, collect, mainAddress); }, QString(), 2},
        {"HPT include", QStringLiteral("config"), "EchoArea OK /ok\ninclude " + inc.toUtf8() + "\nEchoArea LATE /late\n",
         [](const QString &f) { EchoReaders::ReadHPTCfg(f, collect, mainAddress); }, inc, 3},
        {"squish.cfg", QStringLiteral("squish.cfg"), "; sq\r\nEchoArea OK /ok -$\r\nEchoArea BAD\r\n",
         [](const QString &f) { EchoReaders::ReadSQUISHCfg(f, collect, mainAddress); }, QString(), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_areas.clear();
        const QString cfg = write(dir, c.file, c.text);
        try {
            c.read(cfg);
            ADD_FAILURE() << "no failure";
        } catch (const VbError &e) {
            EXPECT_TRUE(e.description.endsWith(QStringLiteral(" (%1, line %2)").arg(c.named.isEmpty() ? cfg : c.named).arg(c.line)))
                << e.description.toStdString();
        }
        // In each case a good area precedes the refused line, so an empty list would mean that the
        // reader failed too early.
        ASSERT_FALSE(g_areas.empty());
    }
}

// ---------------------------------------------------------------- squish.cfg

TEST_F(Readers, SquishCfgAreaLines)
{
    // "-$" makes a Squish base, and so does "-$m500" alone. Without either, MSGS becomes type 1
    // and its path gets no ending. The hyphen in "Fido-Point" must not be taken for the start of
    // an option.
    const QByteArray text = "; squish areas\n"
                            "EchoArea RU.TEST C:\\Sq\\rutest -$ -$gC -$n\"Word\" -p2:5020/1.5\n"
                            "EchoArea MSGS C:\\Msg\\msgs\n"
                            "EchoArea FP C:\\Fido-Point\\x -$ -$nTwo words -$gb\n"
                            "\tLocalArea IND /sq/ind -$m500\n"
                            "  ; EchoArea COMMENTED /x\n"
                            "NetArea NETMAIL /sq/net -$\n";
    for (const char *end : kLineEnds) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        g_areas.clear();
        const QString cfg = write(freshDir(QStringLiteral("sq")), QStringLiteral("squish.cfg"), withLineEnds(text, end));
        EchoReaders::ReadSQUISHCfg(cfg, collect, mainAddress);
        // A description may be quoted or run unquoted up to the next option: "Two words" stops
        // before "-$gb". Group letters count in either case, C as 2 and b as 1. The own address
        // comes from -p, else from the callback. NetArea gives no area.
        EXPECT_EQ(describeAll(g_areas), (QStringList{
                                            "RU.TEST|C:\\Sq\\rutest.sqd|2|Word|2|2:5020/1.5||",
                                            "MSGS|C:\\Msg\\msgs|1|No Description|0|2:5020/9999.1||",
                                            "FP|C:\\Fido-Point\\x.sqd|2|Two words|1|2:5020/9999.1||",
                                            "IND|/sq/ind.sqd|2|No Description|0|2:5020/9999.1||",
                                        }));
    }
}

// HPT and squish.cfg written by today's editors: a byte-order mark at the start
// of the file (of an included file too), tabs between the fields.
TEST_F(Readers, HptAndSquishCfgWithTabsAndByteOrderMark)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QString dir = freshDir(QStringLiteral("text-ed"));
    // Has a mark of its own, so a reader that skips it only in the main file would lose INC.
    const QString inc = write(dir, QStringLiteral("areas.inc"), bom + "EchoArea INC\t/fido/inc\t-b\tSquish\n");
    // "hpt" chooses the reader. In the include cases INC is expected last, since included areas
    // follow the file's own.
    const struct {
        const char *what;
        bool hpt;
        QByteArray text;
        QStringList names;
    } cases[] = {
        {"HPT: mark, then an area line", true, bom + "EchoArea FIRST /fido/first\nEchoArea SECOND /fido/second\n",
         {"FIRST|/fido/first.jhr|3", "SECOND|/fido/second.jhr|3"}},
        {"HPT: mark, then a comment", true, bom + "# EchoArea COMMENTED /x\nEchoArea A /fido/a\n", {"A|/fido/a.jhr|3"}},
        {"HPT: mark, then an include", true, bom + "include " + inc.toUtf8() + "\nEchoArea A /fido/a\n",
         {"A|/fido/a.jhr|3", "INC|/fido/inc.sqd|2"}},
        {"HPT: tabs", true, "EchoArea\tTAB\t/fido/tab \t-b Squish\t-g\tB\ninclude\t" + inc.toUtf8() + "\n",
         {"TAB|/fido/tab.sqd|2", "INC|/fido/inc.sqd|2"}},
        {"squish.cfg: mark, then an area line", false, bom + "EchoArea FIRST /sq/first -$\nEchoArea MSG /sq/msg\n",
         {"FIRST|/sq/first.sqd|2", "MSG|/sq/msg|1"}},
        {"squish.cfg: mark, then a comment", false, bom + "; EchoArea COMMENTED /x -$\nEchoArea A /sq/a -$\n",
         {"A|/sq/a.sqd|2"}},
        {"squish.cfg: tabs", false, "EchoArea\tTAB\t\t/sq/tab\t-$\t-$gB\n", {"TAB|/sq/tab.sqd|2"}},
    };
    for (const auto &c : cases) {
        for (const char *end : {"\r\n", "\n"}) {
            SCOPED_TRACE(std::string(c.what) + " / " + QByteArray(end).toHex().toStdString());
            g_areas.clear();
            const QString cfg = write(dir, QStringLiteral("config"), withLineEnds(c.text, end));
            if (c.hpt)
                EXPECT_NO_THROW(EchoReaders::ReadHPTCfg(cfg, collect, mainAddress));
            else
                EXPECT_NO_THROW(EchoReaders::ReadSQUISHCfg(cfg, collect, mainAddress));
            QStringList got;
            // Only name, file and type are compared; they already show whether tabs split the
            // fields and whether -b or -$ was understood.
            for (const auto &r : g_areas)
                got << QStringList{r.Name, r.File, QString::number(r.Type)}.join(QLatin1Char('|'));
            EXPECT_EQ(got, c.names);
        }
    }
}

// ---------------------------------------------------------------- FastEcho

namespace {

// Builds a fixed-width field: longer text is cut, shorter text is filled up with zero bytes. Text
// of exactly the full width has no closing zero.
QByteArray field(const QByteArray &text, int width)
{
    QByteArray f = text.left(width);
    f.append(QByteArray(width - f.size(), '\0'));
    return f;
}

// The defaults describe an area the reader accepts as JAM: address 0, group 0, storage 0. Storage
// 1 is JAM as well, 2 is Squish, and 7 gives no area. A value other than 0 in at66 makes the
// reader skip the record.
struct FeArea {
    QByteArray name, path, desc;
    quint8 aka = 0, group = 0, storage = 0;
    quint16 at66 = 0;
};

// Lays out one record of 190 bytes. The name starts at 0, the three single bytes at 60, at66 at
// byte 66, the path at 82 and the description at 138. Change a width only together with the zeros
// around it, or all later fields shift.
QByteArray feArea(const FeArea &a)
{
    ByteWriter w;
    w.bytes(field(a.name, 52));
    w.zeros(8);
    w.u8(a.aka);
    w.u8(a.group);
    w.u8(a.storage);
    w.zeros(1 + 2);
    w.u16(a.at66);
    w.zeros(8 + 6);
    w.bytes(field(a.path, 56));
    w.bytes(field(a.desc, 52));
    EXPECT_EQ(w.size(), 190);
    return w.data();
}

// Builds 32 entries of 42 bytes: four 16-bit numbers, 28 bytes of domain and 6 zeros, 1344 bytes
// in all. Entry 0 is 2:5020/1.0 and entry 1 is 2:5020/1.5; the others are zero.
QByteArray feAkaTable()
{
    ByteWriter w;
    const qint16 points[] = {0, 5};
    for (int i = 0; i < 32; ++i) {
        const bool used = i < 2;
        w.i16(used ? 2 : 0);
        w.i16(used ? 5020 : 0);
        w.i16(used ? 1 : 0);
        // "points" has two elements, so it may be indexed only for the used entries.
        w.i16(used ? points[i] : 0);
        w.bytes(field(used ? "fidonet" : "", 28));
        w.zeros(6);
    }
    return w.data();
}

} // namespace

TEST_F(Readers, FastEchoAreasFromTheEndWithTheirAddresses)
{
    // The 20 bytes in front keep the table away from offset 0, so the reader has to search for it.
    QByteArray file(20, '\0');
    file += feAkaTable();
    file += feArea({"RU.JAM", "C:\\FE\\RUJAM", oemBytes(QStringLiteral("Тест")), 0, 'C', 0, 0});
    file += feArea({"RU.SQ", "C:\\FE\\RUSQ", "Squish", 1, 3, 2, 0});
    // This and the next three areas are each left out for a different reason: storage 7, a path
    // that begins with a blank, a path without a backslash, and at66 set.
    file += feArea({"RU.PASS", "C:\\FE\\PASS", "", 0, 0, 7, 0});
    file += feArea({"RU.BLANK", " C:\\FE\\BLANK", "", 0, 0, 0, 0});
    file += feArea({"RU.NOSLASH", "NOSLASH", "", 0, 0, 0, 0});
    file += feArea({"RU.TAKEN", "C:\\FE\\TAKEN", "", 0, 0, 0, 1});
    // The length 13 is needed, since a plain literal would end at the zero byte. That byte comes
    // out as a blank in the file name. The group "#" is no letter and becomes 0.
    file += feArea({"RU.ODD", QByteArray("C:\\FE\\ODD\0OLD", 13), "", 1, '#', 1, 0});
    const QString cfg = write(freshDir(QStringLiteral("fe")), QStringLiteral("fastecho.cfg"), file);
    EchoReaders::ReadFastechoCfg(cfg, collect);
    // Records are taken from the end of the file, so the order is reversed. A group may be a
    // letter or a number: "C" gives 2, while the 3 of RU.SQ stays 3. The address always shows its
    // point and domain.
    EXPECT_EQ(describeAll(g_areas), (QStringList{
                                        "RU.ODD|C:\\FE\\ODD OLD.jhr|3||0|2:5020/1.5@fidonet||",
                                        "RU.SQ|C:\\FE\\RUSQ.sqd|2|Squish|3|2:5020/1.5@fidonet||",
                                        "RU.JAM|C:\\FE\\RUJAM.jhr|3|Тест|2|2:5020/1.0@fidonet||",
                                    }));
}

// The table is the first "fido" whose entry 0 is an address; "fido" in a path
// before it is passed over, in the table's window or in an earlier one.
TEST_F(Readers, FastEchoTableBehindPathsWithFido)
{
    const QByteArray path = "C:\\FIDONET\\IN";
    // Makes a block of zero bytes with the path laid over it at pathAt; -1 means no path. The
    // replaced stretch is as long as the path, so the block keeps its size.
    const auto filler = [&path](qsizetype size, qsizetype pathAt) {
        QByteArray b(size, '\0');
        if (pathAt >= 0)
            b.replace(pathAt, path.size(), path);
        return b;
    };
    // The zone is the first 16-bit number of the entry, so clearing two bytes leaves "fidonet" in
    // place but makes entry 0 no address.
    QByteArray zoneZero = feAkaTable();
    zoneZero[0] = zoneZero[1] = 0;
    // At offset 994 the path's "FIDO" covers bytes 997 to 1000, so it is split at 1000. The last
    // two cases hold no valid table but fill the same 32 * 42 bytes, so the area record still
    // follows at the usual distance.
    const struct {
        const char *what;
        QByteArray file;
        QString aka;
    } cases[] = {
        {"table alone", filler(20, -1) + feAkaTable(), "2:5020/1.0@fidonet"},
        {"path in the table's window", filler(120, 30) + feAkaTable(), "2:5020/1.0@fidonet"},
        {"path in the window before", filler(1100, 200) + feAkaTable(), "2:5020/1.0@fidonet"},
        {"path across the windows' border", filler(1100, 994) + feAkaTable(), "2:5020/1.0@fidonet"},
        {"path after the table", filler(20, -1) + feAkaTable() + filler(1000, 400), "2:5020/1.0@fidonet"},
        {"paths only", filler(120, 30) + filler(32 * 42, 500), "0:0/0.0@"},
        {"zone 0 in entry 0", filler(20, -1) + zoneZero.left(42) + filler(31 * 42, -1), "0:0/0.0@"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_areas.clear();
        // The area uses address 0, so its own address tells directly whether entry 0 of the right
        // table was found.
        const QByteArray file = c.file + feArea({"RU.SQ", "C:\\FE\\RUSQ", "", 0, 0, 2, 0});
        const QString cfg = write(freshDir(QStringLiteral("fe-fido")), QStringLiteral("fastecho.cfg"), file);
        EchoReaders::ReadFastechoCfg(cfg, collect);
        ASSERT_EQ(g_areas.size(), 1u);
        EXPECT_EQ(g_areas[0].AkA, c.aka);
    }
}

TEST_F(Readers, FastEchoFailures)
{
    const QString dir = freshDir(QStringLiteral("fe-fail"));
    try {
        EchoReaders::ReadFastechoCfg(dir + QStringLiteral("/absent.cfg"), collect);
        ADD_FAILURE() << "no failure";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number, VbErr::FileNotFound);
    }
    // No address table: addresses are empty. An index of 32 or more ends the
    // reading after the areas behind it in the file.
    QByteArray file = feArea({"RU.BAD", "C:\\FE\\BAD", "", 32, 0, 0, 0});
    // Written last, so it is read first: RU.OK is handed over before index 32 in RU.BAD ends the
    // reading.
    file += feArea({"RU.OK", "C:\\FE\\OK", "", 5, 0, 0, 0});
    const QString cfg = write(dir, QStringLiteral("fastecho.cfg"), file);
    EXPECT_THROW(EchoReaders::ReadFastechoCfg(cfg, collect), VbError);
    // Index 5 is within range, so without a table it yields zeros and an empty domain instead of
    // an error.
    EXPECT_EQ(describeAll(g_areas), QStringList{"RU.OK|C:\\FE\\OK.jhr|3||0|0:0/0.0@||"});

    // Short files are read without going past their end.
    for (int size : {0, 1, 100, 189, 191, 250}) {
        SCOPED_TRACE(size);
        g_areas.clear();
        const QString small = write(dir, QStringLiteral("small.cfg"), QByteArray(size, 'x'));
        EchoReaders::ReadFastechoCfg(small, collect);
        EXPECT_TRUE(g_areas.empty());
    }
}

// ---------------------------------------------------------------- FIPS

namespace {
// The fields add up to 434 bytes, and the final zeros fill the record to 562. That last count is
// taken from the current size, so it adapts when a field changes.
QByteArray fipsRecord(const QByteArray &name, const QByteArray &base, const QByteArray &desc, const QByteArray &aka,
                      const QByteArray &uplink)
{
    ByteWriter w;
    w.zeros(12);
    w.bytes(field(desc, 129));
    w.bytes(field(name, 101));
    w.bytes(field(base, 128));
    w.zeros(4 + 8);
    w.bytes(field(aka, 21));
    w.bytes(field(uplink, 31));
    w.zeros(562 - w.size());
    return w.data();
}
} // namespace

TEST_F(Readers, FipsRecordsWithTheirCount)
{
    const QString dir = freshDir(QStringLiteral("fips"));
    // The third base has a zero byte with text behind it. Here the name ends at that byte, whereas
    // the FastEcho reader turns it into a blank. The empty uplink must stay empty.
    QByteArray three = fipsRecord("RU.ONE", "RUONE", "First", "2:5020/1.5", "2:5020/1")
        + fipsRecord("RU.TWO", "RUTWO", "Second", "2:5020/1.6", "2:5020/2")
        + fipsRecord("RU.THREE", QByteArray("RUTHREE\0junk", 12), "Third", "2:5020/1.7", "");
    const QString cfg = write(dir, QStringLiteral("AREAS.WWD"), three);
    EchoReaders::ReadFIPSCfg(cfg, collect);
    // The records hold bare base names; the reader puts the folder of the configuration file in
    // front of them and adds .hdr.
    const QString folder = dir + QLatin1Char('/');
    EXPECT_EQ(describeAll(g_areas), (QStringList{
                                        "RU.ONE|" + folder + "RUONE.hdr|9|First|0|2:5020/1.5|2:5020/1|",
                                        "RU.TWO|" + folder + "RUTWO.hdr|9|Second|0|2:5020/1.6|2:5020/2|",
                                        "RU.THREE|" + folder + "RUTHREE.hdr|9|Third|0|2:5020/1.7||",
                                    }));

    // The count is the size over 562, rounded to the nearest, a half to the even.
    const struct {
        qsizetype extra;
        size_t count;
    } sizes[] = {{0, 3}, {200, 3}, {300, 4}, {281, 4}, {-281, 2}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(s.extra);
        g_areas.clear();
        const QByteArray bytes = s.extra >= 0 ? three + QByteArray(s.extra, '\0') : three.left(three.size() + s.extra);
        EchoReaders::ReadFIPSCfg(write(dir, QStringLiteral("areas.wwd"), bytes), collect);
        EXPECT_EQ(g_areas.size(), s.count);
    }
    g_areas.clear();
    // An absent file gives an empty list here, not the FileNotFound of the Areas.bbs, HPT and
    // FastEcho readers.
    EchoReaders::ReadFIPSCfg(dir + QStringLiteral("/none/areas.wwd"), collect);
    EXPECT_TRUE(g_areas.empty());
}

// ---------------------------------------------------------------- BBToss

TEST_F(Readers, BBTossSectionsWithEveryLineEnd)
{
    // S and j stand for Squish and JAM, in either letter case, and P gives no area. ODD has an
    // unknown type and no path, NOKEYS has no keys at all; both are still reported.
    const QByteArray text = "; BBToss areas\n"
                            "[RU.TEST]\n"
                            "Basetyp=S\n"
                            "Path=C:\\BB\\rutest\n"
                            "Group=c\n"
                            "Mainaka=2:5020/1.5\n"
                            "Desc=Test area\n"
                            "[PASS]\n"
                            "Basetyp=P\n"
                            "Path=C:\\BB\\pass\n"
                            "[ODD]\n"
                            "basetyp=X\n"
                            "Group=A\n"
                            "[JAMMY]\n"
                            "BASETYP=j\n"
                            "PATH=C:\\BB\\jammy\n"
                            "group=B\n"
                            "[NOKEYS]\n";
    for (const char *end : kLineEnds) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        g_areas.clear();
        const QString cfg = write(freshDir(QStringLiteral("bbt")), QStringLiteral("areas.ini"), withLineEnds(text, end));
        EchoReaders::ReadBBTossCfg(cfg, collect);
        // An unknown or absent type becomes 7 and an absent path ".". The group is the capital
        // letter's code minus 65: c gives 67 - 65 = 2. Without a Group key the code counts as 0,
        // hence -65.
        EXPECT_EQ(describeAll(g_areas), (QStringList{
                                            "RU.TEST|C:\\BB\\rutest.sqd|2|Test area|2|2:5020/1.5||",
                                            "ODD|.|7||0|||",
                                            "JAMMY|C:\\BB\\jammy.jhr|3||1|||",
                                            "NOKEYS|.|7||-65|||",
                                        }));
        // Absent keys must arrive as empty text. A character of code 0 left in a field could be
        // hard to see in the comparison above, so it is looked for directly.
        for (const auto &r : g_areas)
            EXPECT_FALSE(r.File.contains(QChar(0)) || r.AkA.contains(QChar(0)) || r.Description.contains(QChar(0)));
    }
}

// An editor's UTF-8 byte-order mark before the first section.
TEST_F(Readers, BBTossByteOrderMarkBeforeTheFirstSection)
{
    // The mark sits right before "[". If it were kept, the line would not begin a section and
    // RU.BOM would be lost with its keys.
    const QString cfg = write(freshDir(QStringLiteral("bbt-bom")), QStringLiteral("areas.ini"),
                              "\xEF\xBB\xBF[RU.BOM]\r\nBasetyp=J\r\nPath=C:\\BB\\rubom\r\n");
    EchoReaders::ReadBBTossCfg(cfg, collect);
    EXPECT_EQ(describeAll(g_areas), QStringList{"RU.BOM|C:\\BB\\rubom.jhr|3||-65|||"});
}

TEST_F(Readers, BBTossEmptyGroupEndsTheReading)
{
    // B has a Group key without text, which is an error, while no Group key at all gives -65. A is
    // kept and C is not reached.
    const QString cfg = write(freshDir(QStringLiteral("bbt-fail")), QStringLiteral("areas.ini"),
                              "[A]\r\nBasetyp=J\r\nPath=C:\\a\r\nGroup=A\r\n[B]\r\nBasetyp=J\r\nGroup=\r\n[C]\r\nGroup=A\r\n");
    EXPECT_THROW(EchoReaders::ReadBBTossCfg(cfg, collect), VbError);
    EXPECT_EQ(describeAll(g_areas), QStringList{"A|C:\\a.jhr|3||0|||"});
    g_areas.clear();
    // As with FIPS, an absent file means no areas and no error.
    EchoReaders::ReadBBTossCfg(QStringLiteral("/nonexistent/areas.ini"), collect);
    EXPECT_TRUE(g_areas.empty());
}

// ---------------------------------------------------------------- helpers

TEST(EchoReaderHelpers, BinaryDigits)
{
    // Zero is written as eight digits, while other values get no leading zeros: 5 is "101". A
    // negative number gives an empty text.
    EXPECT_EQ(EchoReaders::ToBinaryDigits(0), QStringLiteral("00000000"));
    EXPECT_EQ(EchoReaders::ToBinaryDigits(5), QStringLiteral("101"));
    EXPECT_EQ(EchoReaders::ToBinaryDigits(-1), QString());
    // The way back takes empty text as 0 and accepts leading zeros; a character other than 0 or 1
    // raises VbError.
    EXPECT_EQ(EchoReaders::FromBinaryDigits(QString()), 0);
    EXPECT_EQ(EchoReaders::FromBinaryDigits(QStringLiteral("00000101")), 5);
    EXPECT_THROW(EchoReaders::FromBinaryDigits(QStringLiteral("1x")), VbError);
}
