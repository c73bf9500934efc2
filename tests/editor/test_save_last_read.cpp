// A reply saved into the open JAM area moves the user's last-read mark, as the
// program wires its windows on the demo point: the area, opened again, starts
// at the message before the reply, and the reply waits unread after it.
#include "BaseLock.h"
#include "CodePage.h"
#include "DemoProgram.h"
#include "JamRecords.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

class SaveLastRead : public DemoProgram {
protected:
    // The 16-byte records of a .jlr, by user CRC.
    static QMap<quint32, QByteArray> records(const QByteArray &jlr)
    {
        QMap<quint32, QByteArray> out;
        for (qsizetype at = 0; at + 16 <= jlr.size(); at += 16)
            out.insert(qFromLittleEndian<quint32>(jlr.constData() + at), jlr.mid(at, 16));
        return out;
    }
};

TEST_F(SaveLastRead, ReopenedAreaStartsBeforeTheSavedReply)
{
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *b = w->baseObjectIfAny(BaseTypeCode::Jam);
    ASSERT_NE(b, nullptr);
    const qint32 count = b->MessageCount();
    ASSERT_GE(count, 3);
    const QString jlrPath = b->DBName().chopped(3) + QStringLiteral("jlr");
    clickRow(1);
    const QByteArray jlrBefore = testsupport::readFile(jlrPath);
    const quint32 me = JamCrc(CodePage::toCp866(Settings::Get(Settings::UserName0)));

    command("mnuReplyQuote");
    ASSERT_TRUE(editor.isVisible());
    boxes.clear();
    editor.ToolBar_ButtonClick(1);
    ASSERT_FALSE(editor.isVisible()) << boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    ASSERT_EQ(w->flatModel()->rowCount(), count + 1);

    // The user's record points at the message before the reply; the others are as they were.
    const QMap<quint32, QByteArray> before = records(jlrBefore), after = records(testsupport::readFile(jlrPath));
    ASSERT_TRUE(after.contains(me));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != me) {
            EXPECT_EQ(after.value(it.key()), it.value()) << std::hex << it.key();
        }
    }
    EXPECT_EQ(after.size(), before.size() + (before.contains(me) ? 0 : 1));

    // Another area, then this one again: it opens at the message before the reply.
    openArea(QStringLiteral("Netmail"));
    openArea(QStringLiteral("RU.LINUX"));
    b = w->baseObjectIfAny(BaseTypeCode::Jam);
    ASSERT_EQ(b->MessageCount(), count + 1);
    EXPECT_EQ(w->CurrentMsgNum(), count);
    const QModelIndexList selected = w->MailList2->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row() + 1, w->MsgRowMap(count));
    EXPECT_EQ(b->GetMessageStatusByNum(count + 1, -1), 0); // the reply waits unread
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
}

// Another program (a tosser) takes the base's lock the moment the save gives
// it back and keeps it: the save has moved the user's mark under its own lock,
// and the only box is the one that says the message was saved.
TEST_F(SaveLastRead, LockTakenRightAfterTheSaveGivesNoFailureBox)
{
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *b = w->baseObjectIfAny(BaseTypeCode::Jam);
    ASSERT_NE(b, nullptr);
    const qint32 count = b->MessageCount();
    ASSERT_GE(count, 3);
    const QString jlrPath = b->DBName().chopped(3) + QStringLiteral("jlr");
    const QByteArray jhrPath = QFile::encodeName(b->DBName());
    clickRow(1);
    const quint32 me = JamCrc(CodePage::toCp866(Settings::Get(Settings::UserName0)));

    command("mnuReplyQuote");
    ASSERT_TRUE(editor.isVisible());
    boxes.clear();
    int foreign = -1;
    BaseLock::setRetry(2, std::chrono::milliseconds(10));
    BaseLock::setReleaseHook([&] {
        if (foreign >= 0)
            return;
        // An open-file-description lock on a descriptor of its own conflicts
        // with ours as another program's lock does.
        foreign = ::open(jhrPath.constData(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        EXPECT_EQ(fcntl(foreign, F_OFD_SETLK, &fl), 0);
    });
    const auto restore = qScopeGuard([&] {
        BaseLock::setReleaseHook(nullptr);
        BaseLock::setRetry(50, std::chrono::milliseconds(100));
        if (foreign >= 0)
            ::close(foreign);
    });
    editor.ToolBar_ButtonClick(1);
    ASSERT_FALSE(editor.isVisible()) << boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(foreign, 0);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    ASSERT_EQ(w->flatModel()->rowCount(), count + 1);
    // The user's record points at the message before the reply.
    const QByteArray jlr = testsupport::readFile(jlrPath);
    bool found = false;
    for (qsizetype at = 0; at + 16 <= jlr.size(); at += 16)
        if (qFromLittleEndian<quint32>(jlr.constData() + at) == me) {
            found = true;
            EXPECT_EQ(qFromLittleEndian<quint32>(jlr.constData() + at + 8), b->MessageKeyByNum(count).toUInt());
        }
    EXPECT_TRUE(found);
}

} // namespace
