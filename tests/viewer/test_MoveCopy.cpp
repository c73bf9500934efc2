// Copy and move with fake bases: order of reads, writes and the delete.
#include "MessageBase.h"
#include "MoveCopy.h"
#include "ScriptedUi.h"
#include "Ui.h"

#include <QMap>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What a fake target keeps of a message it wrote, by base.
struct Kept {
    // A null subj has a meaning of its own: it tells WriteMessage to report success and yet store
    // nothing.
    QString from, to, subj, text;
};
using Store = QMap<QString, Kept>;

// A base that writes its calls into a shared log. A target keeps what it
// writes in the store (changed by `keep`), where a fresh object of the same
// base reads it back as its message 1, key "k".
class FakeBase : public MessageBase {
public:
    // The log is held by reference and the store by pointer, so both must outlive the base. A
    // source is made without a store and invents its messages; a writeResult other than 0 makes
    // each write fail.
    FakeBase(QString type, QString name, QStringList &log, qint32 writeResult = 0, Store *store = nullptr,
             std::function<void(Kept &)> keep = {})
        : m_type(std::move(type)), m_name(std::move(name)), m_log(log), m_writeResult(writeResult), m_store(store),
          m_keep(std::move(keep))
    {
    }
    QString BaseType() const override { return m_type; }
    qint32 MessageCountByEcho(const QString &) override { return 0; }
    void OpenDB() override
    {
        note(QStringLiteral("open %1").arg(DBName()));
        // The count comes from the store at opening, so a fresh object sees one message only if an
        // earlier write to the same DBName was really kept.
        m_MessageCount = m_store && m_store->contains(DBName()) ? 1 : 0;
    }
    // The two header reads fill the same fields and differ only in the log, which is how a test
    // tells which of them was used.
    void GetHeadesByNum(qint32 n) override { note(QStringLiteral("head %1").arg(n)); fill(n); }
    void GetHeadesByNumAll(qint32 n) override { note(QStringLiteral("headAll %1").arg(n)); fill(n); }
    void GetHeadesByNumForTree(qint32) override {}
    void GetMessageByNum(qint32 n, bool) override
    {
        note(QStringLiteral("text %1").arg(n));
        // A lost text is both flagged and empty, so the caller can tell it from a message that has
        // no text.
        m_textUnreadable = m_textLost;
        m_Message = m_textLost ? QString() : kept() ? kept()->text : QStringLiteral("text of %1").arg(n);
    }
    qint32 GetMessageStatusByNum(qint32, qint32) override { return 0; }
    qint32 GetLastReadMsgNum(qint32) override { return 0; }
    // Only logs the call; the store keeps its message, so tests check a delete by its place in the
    // log.
    void DeleteMessageByNum(qint32 n) override { note(QStringLiteral("delete %1").arg(n)); }
    // Only a base that holds exactly one message has a key. A source with its count set to 5 gives
    // an empty key for every number.
    QString MessageKeyByNum(qint32 n) const override { return n == 1 && m_MessageCount == 1 ? QStringLiteral("k") : QString(); }
    // The count serves as the position: 1 when the message is there, 0 for not found, as for any
    // other key.
    qint32 PositionOfKey(const QString &key) const override { return key == QLatin1String("k") ? m_MessageCount : 0; }
    qint32 WriteMessage() override
    {
        // Logged only when set, so a reply position carried over into a target shows up as an
        // extra line before the write.
        if (ReplayTo() != 0)
            note(QStringLiteral("replyto %1").arg(ReplayTo()));
        // Logged before the result is looked at, so a failing write leaves a line too. A typical
        // one is "write /b/jam.jhr subj 3 flags 0 [text of 3]".
        note(QStringLiteral("write %1 %2 flags %3 [%4]").arg(DBName(), Subj()).arg(MessageFlags()).arg(Message()));
        if (m_writeResult == 0 && m_store) {
            Kept k{From(), rTo(), Subj(), Message()};
            // The stored copy is altered, not the fields of this object; only a read through
            // another object shows what the target really holds.
            if (m_keep)
                m_keep(k);
            if (!k.subj.isNull())
                m_store->insert(DBName(), k);
            // Set even when nothing was stored. The object that wrote then claims one message
            // while a freshly opened one finds none, so a check made on the writer would be
            // fooled.
            m_MessageCount = 1;
        }
        return m_writeResult;
    }
    void setCount(qint32 n) { m_MessageCount = n; }

private:
    // The name in front, "s" for the source and "t" for a target, keeps the calls apart in the one
    // shared log.
    void note(const QString &s) { m_log << m_name + QLatin1Char(':') + s; }
    const Kept *kept() const
    {
        // Without a store the iterator is only a placeholder, and the test of m_store in the
        // return keeps it from being compared. The pointer returned leads into the map and holds
        // only until the store changes.
        const auto it = m_store ? m_store->constFind(DBName()) : Store::const_iterator();
        return m_store && it != m_store->cend() ? &*it : nullptr;
    }
    void fill(qint32 n)
    {
        // A stored message brings back only the fields in Kept; addresses and flags stay as they
        // were. Without one, the header is made up from the number, so "subj 3" in a log shows
        // which message was read.
        if (const Kept *k = kept()) {
            m_From = k->from;
            m_rTo = k->to;
            m_Subj = k->subj;
            return;
        }
        m_Subj = QStringLiteral("subj %1").arg(n);
        m_From = QStringLiteral("From");
        m_FromAddr = QStringLiteral("2:5020/1");
        m_rTo = QStringLiteral("All");
        m_rToAddr = QStringLiteral("2:5020/2");
        m_MessageFlags = m_flags;
    }

public:
    // Set by a test on the source; fill() hands it over as the flags of the message when a header
    // is read.
    qint32 m_flags = 0;
    bool m_textLost = false; // the text cannot be read

private:
    QString m_type, m_name;
    QStringList &m_log;
    qint32 m_writeResult;
    Store *m_store;
    std::function<void(Kept &)> m_keep;
};

// Ties area names to invented paths and paths to fake bases, with one log and one store for all of
// them. The functions in env() capture this object, so it must outlive the environment and the
// bases made through it.
struct Fixture {
    QStringList log;
    Store store;
    QMap<QString, QString> files{{QStringLiteral("JAMAREA"), QStringLiteral("/b/jam.jhr")},
                                 {QStringLiteral("LOSSY"), QStringLiteral("/b/lossy.jhr")},
                                 {QStringLiteral("EMPTY"), QStringLiteral("/b/empty.sqd")},
                                 {QStringLiteral("SQAREA"), QStringLiteral("/b/sq.sqd")},
                                 {QStringLiteral("BADJAM"), QStringLiteral("/b/bad.JHR")},
                                 {QStringLiteral("PASS"), QStringLiteral("/b/pass.")},
                                 {QStringLiteral("FIPSAREA"), QStringLiteral("/b/f.hdr")},
                                 {QStringLiteral("NETAREA"), QStringLiteral("/b/x.MSG")}};
    MoveCopyEnv env()
    {
        MoveCopyEnv e;
        // A name not in the map gives an empty path, which is what the unknown area "NOPE" relies
        // on.
        e.echoFileByName = [this](const QString &a) { return files.value(a); };
        // Each call makes a new base over the same log and store. A copy written through one
        // object can therefore be read back through another, as long as the path is the same.
        e.createBase = [this](const QString &path) -> std::unique_ptr<MessageBase> {
            // The last three characters in lower case choose the kind: "/b/bad.JHR" gives "jhr",
            // while "/b/pass." gives "ss." and so no base at all.
            const QString k = path.right(3).toLower();
            // Words in the path choose the behaviour, whatever the kind: "bad" makes the write
            // fail with -1.
            const qint32 result = path.contains(QLatin1String("bad")) ? -1 : 0;
            // "lossy" keeps its subject in a page without its characters; "empty" keeps nothing.
            std::function<void(Kept &)> keep;
            if (path.contains(QLatin1String("lossy")))
                keep = [](Kept &m) { m.subj = QStringLiteral("subj ?"); };
            else if (path.contains(QLatin1String("empty")))
                keep = [](Kept &m) { m.subj = QString(); };
            // Captures by reference, which is enough because it is called before this function
            // returns; the base takes its own copy of keep.
            const auto make = [&](const char *type) {
                return std::make_unique<FakeBase>(QString::fromLatin1(type), QStringLiteral("t"), log, result, &store, keep);
            };
            if (k == QLatin1String("jhr"))
                return make("JAM");
            if (k == QLatin1String("sqd"))
                return make("SQU");
            if (k == QLatin1String("msg"))
                return make("MSG");
            if (k == QLatin1String("hdr"))
                return make("FIPS");
            return nullptr;
        };
        e.netmailDir = QStringLiteral("/net");
        // A netmail target takes this folder and this flags word in place of its own path and the
        // source's flags, hence "write /net subj 3 flags 289".
        e.netmailFlags = 289;
        return e;
    }
};

} // namespace

TEST(MoveCopy, OrderOfReadsWritesAndDelete)
{
    // type is what the fake source answers from BaseType(), code is what MoveCopyMessages is told;
    // a row has to keep them in step. log is the complete sequence of calls, so an extra read
    // fails a case just as a missing one does. One target that fails is enough to keep the source,
    // but the areas after it are still written.
    const struct {
        const char *what;
        const char *type;
        qint32 code;
        bool move;
        QStringList areas;
        QStringList log;
        bool deleted;
        int icon;
    } cases[] = {
        // A move reads each copy back from a fresh object of its base before it deletes.
        {"move JAM into JAM and Squish", "JAM", BaseTypeCode::Jam, true, {"JAMAREA", "SQAREA"},
         {"s:headAll 3", "s:text 3", "t:write /b/jam.jhr subj 3 flags 0 [text of 3]", "t:open /b/jam.jhr", "t:head 1",
          "t:text 1", "t:write /b/sq.sqd subj 3 flags 0 [text of 3]", "t:open /b/sq.sqd", "t:head 1", "t:text 1",
          "s:delete 3"},
         true, ui::vbInformation},
        {"copy from *.MSG reads the full header", "MSG", BaseTypeCode::Msg, false, {"JAMAREA"},
         {"s:headAll 3", "s:text 3", "t:write /b/jam.jhr subj 3 flags 0 [text of 3]"}, false, ui::vbInformation},
        {"a failing target keeps the source", "JAM", BaseTypeCode::Jam, true, {"BADJAM", "JAMAREA"},
         {"s:headAll 3", "s:text 3", "t:write /b/bad.JHR subj 3 flags 0 [text of 3]",
          "t:write /b/jam.jhr subj 3 flags 0 [text of 3]", "t:open /b/jam.jhr", "t:head 1", "t:text 1"},
         false, ui::vbExclamation},
        {"pass-through and FIPS targets count as not written", "JAM", BaseTypeCode::Jam, true,
         {"PASS", "FIPSAREA", "JAMAREA"},
         {"s:headAll 3", "s:text 3", "t:write /b/jam.jhr subj 3 flags 0 [text of 3]", "t:open /b/jam.jhr", "t:head 1",
          "t:text 1"},
         false, ui::vbExclamation},
        // ... and takes the copy out again, so that the move tried again leaves no second one.
        {"a copy that reads back changed keeps the source", "JAM", BaseTypeCode::Jam, true, {"LOSSY", "JAMAREA"},
         {"s:headAll 3", "s:text 3", "t:write /b/lossy.jhr subj 3 flags 0 [text of 3]", "t:open /b/lossy.jhr",
          "t:head 1", "t:text 1", "t:delete 1", "t:write /b/jam.jhr subj 3 flags 0 [text of 3]", "t:open /b/jam.jhr",
          "t:head 1", "t:text 1"},
         false, ui::vbExclamation},
        {"a copy the target does not hold keeps the source", "JAM", BaseTypeCode::Jam, true, {"EMPTY"},
         {"s:headAll 3", "s:text 3", "t:write /b/empty.sqd subj 3 flags 0 [text of 3]", "t:open /b/empty.sqd"},
         false, ui::vbExclamation},
        {"a copy is not read back", "JAM", BaseTypeCode::Jam, false, {"LOSSY"},
         {"s:headAll 3", "s:text 3", "t:write /b/lossy.jhr subj 3 flags 0 [text of 3]"}, false, ui::vbInformation},
        {"netmail target goes to the netmail folder with its flags", "JAM", BaseTypeCode::Jam, false, {"NETAREA"},
         {"s:headAll 3", "s:text 3", "t:write /net subj 3 flags 289 [text of 3]"}, false, ui::vbInformation},
        {"move from Squish cannot delete", "SQU", BaseTypeCode::Squish, true, {"JAMAREA"},
         {"s:head 3", "s:text 3", "t:write /b/jam.jhr subj 3 flags 0 [text of 3]", "t:open /b/jam.jhr", "t:head 1",
          "t:text 1"},
         false, ui::vbExclamation},
        {"unknown area", "JAM", BaseTypeCode::Jam, false, {"NOPE"}, {"s:headAll 3", "s:text 3"}, false, ui::vbExclamation},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi ui;
        Fixture fx;
        // Shares the log with the targets, which is what lets one list show that the delete comes
        // after the last read-back.
        FakeBase source(QString::fromUtf8(c.type), QStringLiteral("s"), fx.log);
        // The position asked for, 3, must lie within the count.
        source.setCount(5);
        // Leftovers of another message must not be copied.
        source.setSubj(QStringLiteral("stale"));
        const MoveCopyOutcome o = MoveCopyMessages(source, c.code, 3, c.move, c.areas, fx.env());
        EXPECT_EQ(fx.log, c.log);
        EXPECT_EQ(o.sourceDeleted, c.deleted);
        // A copy that does not read back is told in the program's error box.
        const bool notReadBack = std::any_of(o.notWritten.begin(), o.notWritten.end(),
                                             [](const auto &w) { return w.second == MoveCopyOutcome::NotReadBack; });
        // One box at most, however many areas were tried. A failed write or an area without a base
        // raises none here and is told only in the report.
        EXPECT_EQ(ui.boxes().size(), notReadBack ? 1 : 0);
        const MoveCopyReport r = ReportMoveCopy(o, c.move);
        // buttons also holds bits for the choice of buttons; 0x70 leaves the icon alone.
        EXPECT_EQ(r.buttons & 0x70, c.icon);
        if (c.icon == ui::vbInformation) {
            EXPECT_EQ(r.text, c.move ? QStringLiteral("Перемещение успешно выполнено!") : QStringLiteral("Копирование успешно выполнено!"));
        }
    }
}

// A message whose text cannot be read (its .jdt gone, say) is copied and
// moved nowhere: no target is written, the source stays, and the box says
// why, never "успешно".
TEST(MoveCopy, AMoveOfAMessageWhoseTextCannotBeReadKeepsIt)
{
    // A copy is tried too: it has no source to lose, but would otherwise write a message with no
    // text into the target.
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Fixture fx;
        FakeBase source(QStringLiteral("JAM"), QStringLiteral("s"), fx.log);
        source.setCount(5);
        source.m_textLost = true;
        const MoveCopyOutcome o = MoveCopyMessages(source, BaseTypeCode::Jam, 3, move,
                                                   {QStringLiteral("JAMAREA"), QStringLiteral("NETAREA")}, fx.env());
        // The log ends with the failed read: no area is opened or written, not even the netmail
        // folder.
        EXPECT_EQ(fx.log, (QStringList{"s:headAll 3", "s:text 3"}));
        EXPECT_TRUE(o.textUnreadable);
        EXPECT_FALSE(o.sourceDeleted);
        EXPECT_TRUE(o.written.isEmpty() && o.writtenBases.isEmpty());
        const MoveCopyReport r = ReportMoveCopy(o, move);
        EXPECT_EQ(r.text, move ? QStringLiteral("Текст письма не удалось прочитать: письмо не перемещено, ничего не записано.")
                               : QStringLiteral("Текст письма не удалось прочитать: письмо не скопировано, ничего не записано."));
        EXPECT_EQ(r.buttons & 0x70, ui::vbExclamation);
    }
}

TEST(MoveCopy, ReportNamesWhatFailed)
{
    Fixture fx;
    FakeBase source(QStringLiteral("JAM"), QStringLiteral("s"), fx.log);
    source.setCount(5);
    // One area of each outcome: JAMAREA is written, PASS has no base and BADJAM fails with -1. The
    // report must give each its own reason and, as not all were written, say that the source
    // stays.
    const MoveCopyOutcome o = MoveCopyMessages(source, BaseTypeCode::Jam, 2, true,
                                               {QStringLiteral("JAMAREA"), QStringLiteral("PASS"), QStringLiteral("BADJAM")}, fx.env());
    const QString text = ReportMoveCopy(o, true).text;
    EXPECT_TRUE(text.contains(QStringLiteral("Записано в: JAMAREA")));
    EXPECT_TRUE(text.contains(QStringLiteral("PASS (транзитная область)")));
    EXPECT_TRUE(text.contains(QStringLiteral("BADJAM (ошибка записи)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Исходное письмо не удалено.")));
}

TEST(MoveCopy, PositionOutsideTheAreaDoesNothing)
{
    Fixture fx;
    FakeBase source(QStringLiteral("JAM"), QStringLiteral("s"), fx.log);
    source.setCount(2);
    // With two messages the valid positions are 1 and 2, so these are the values just below and
    // just above, and a negative one.
    for (qint32 n : {0, 3, -1}) {
        const MoveCopyOutcome o = MoveCopyMessages(source, BaseTypeCode::Jam, n, true, {QStringLiteral("JAMAREA")}, fx.env());
        EXPECT_FALSE(o.sourceRead);
        // Not even a header may be read. The one log serves all three values because it has to
        // stay empty throughout.
        EXPECT_TRUE(fx.log.isEmpty());
    }
}

TEST(MoveCopy, FlagsTranslatedThroughTheCommonBits)
{
    // in is laid out as the source's kind of base has it, out as the target's. A bit with no
    // counterpart is dropped. The SQU to JAM and JAM to SQU rows are each other's reverse, so
    // their four bits survive a trip both ways. 0xFFFF8101 is the 16-bit word 0x8101 widened with
    // its sign, and only the low 16 bits pass.
    const struct { const char *from, *to; qint32 in, out; } cases[] = {
        // JAM private, crash, read, deleted -> FTS private, crash
        {"JAM", "MSG", 0x4 | 0x100 | 0x8 | qint32(0x80000000), 0x1 | 0x2},
        // FTS private, local, received, in transit -> JAM private, local
        {"MSG", "JAM", 0x1 | 0x100 | 0x4 | 0x20, 0x4 | 0x1},
        {"SQU", "JAM", 0x8 | 0x10 | 0x80 | 0x200, 0x10 | 0x2000 | 0x20 | 0x80},
        {"JAM", "SQU", 0x10 | 0x2000 | 0x20 | 0x80, 0x8 | 0x10 | 0x80 | 0x200},
        // One kind of base: the word passes whole
        {"JAM", "JAM", 0x01000001, 0x01000001},
        {"JAM", "JAM", 0x4 | 0x8 | 0x01000000 | 0x00400000, 0x4 | 0x8 | 0x01000000 | 0x00400000},
        {"SQU", "SQU", 0x0101 | 0x00010000, 0x0101 | 0x00010000},
        // *.MSG and Squish share the FTS-0001 word, without the sign of a 16-bit one
        {"MSG", "SQU", 0x1 | 0x4 | 0x20 | 0x0800, 0x1 | 0x4 | 0x20 | 0x0800},
        {"MSG", "SQU", qint32(0xFFFF8101), 0x8101},
        {"SQU", "MSG", 0x0101 | 0x00010000, 0x0101},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + "->" + c.to);
        EXPECT_EQ(MessageFlagBits::Translate(c.in, QString::fromUtf8(c.from), QString::fromUtf8(c.to)), c.out);
    }
}

// A copy is a live message: the deleted bit of a JAM word is dropped, every other bit kept.
TEST(MoveCopy, TheWordOfALiveMessage)
{
    // The top bit means deleted only in a JAM word, so the same bit in a Squish word has to come
    // through; this is why Live needs the type.
    const struct { const char *type; qint32 in, out; } cases[] = {
        {"JAM", qint32(0x80000000 | 0x01000001 | 0x8), 0x01000001 | 0x8},
        {"JAM", 0x01000001, 0x01000001},
        {"SQU", qint32(0x80000000 | 0x0101), qint32(0x80000000 | 0x0101)},
        {"MSG", 0x0101, 0x0101},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(MessageFlagBits::Live(c.in, QString::fromUtf8(c.type)), c.out);
    }
    // Through a copy: the target gets the live word.
    Fixture fx;
    FakeBase source(QStringLiteral("JAM"), QStringLiteral("s"), fx.log);
    source.setCount(5);
    // Set before the copy, because the flags are taken over when the header is read.
    source.m_flags = qint32(0x80000000 | 0x01000001);
    MoveCopyMessages(source, BaseTypeCode::Jam, 1, false, {QStringLiteral("JAMAREA")}, fx.env());
    // A copy is not read back, so the write is the last entry. The flags are logged in decimal:
    // 0x01000001 appears as 16777217.
    EXPECT_EQ(fx.log.last(), QStringLiteral("t:write /b/jam.jhr subj 1 flags %1 [text of 1]").arg(0x01000001));
}

TEST(MoveCopy, SourceFlagsReachTheTargetTranslated)
{
    Fixture fx;
    FakeBase source(QStringLiteral("JAM"), QStringLiteral("s"), fx.log);
    source.setCount(5);
    source.m_flags = 0x4 | 0x100; // private, crash
    source.setReplayTo(2);         // a position in the source area, not in the target
    MoveCopyMessages(source, BaseTypeCode::Jam, 1, false, {QStringLiteral("SQAREA")}, fx.env());
    // Header, text and write make three entries; a reply position carried along would add "replyto
    // 2" as a fourth.
    ASSERT_EQ(fx.log.size(), 3);
    // Private goes from 0x4 to 0x1 and crash from 0x100 to 0x2, which together make 3.
    EXPECT_EQ(fx.log.last(), QStringLiteral("t:write /b/sq.sqd subj 1 flags 3 [text of 1]"));
}
