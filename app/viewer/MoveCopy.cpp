#include "MoveCopy.h"

#include "JamRecords.h"
#include "MessageBase.h"
#include "Ui.h"
#include "VbError.h"
#include "modErrors.h"

#include <array>

namespace MessageFlagBits {

namespace {
// Bits of private, crash, sent, file attached, kill/sent, local, hold.
constexpr std::array<quint32, 7> kFts{0x0001, 0x0002, 0x0008, 0x0010, 0x0080, 0x0100, 0x0200};
constexpr std::array<quint32, 7> kJam{0x0004, 0x0100, 0x0010, 0x2000, 0x0020, 0x0001, 0x0080};

const std::array<quint32, 7> &layoutOf(const QString &type)
{
    return type == QLatin1String("JAM") ? kJam : kFts;
}
} // namespace

qint32 Translate(qint32 flags, const QString &fromType, const QString &toType)
{
    if (fromType == toType)
        return flags;
    // *.MSG and Squish share the FTS-0001 word; Squish keeps more bits above it.
    const auto fts = [](const QString &t) { return t == QLatin1String("MSG") || t == QLatin1String("SQU"); };
    if (fts(fromType) && fts(toType))
        return flags & 0xFFFF;
    const auto &from = layoutOf(fromType);
    const auto &to = layoutOf(toType);
    quint32 out = 0;
    for (size_t i = 0; i < from.size(); ++i)
        if (quint32(flags) & from[i])
            out |= to[i];
    return qint32(out);
}

qint32 Live(qint32 flags, const QString &type)
{
    return type == QLatin1String("JAM") ? qint32(quint32(flags) & ~Jam::MsgDeleted) : flags;
}

} // namespace MessageFlagBits

namespace {

QString withoutControlLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\r'));
    lines.removeIf([](const QString &line) {
        return line.startsWith(QChar(1)) || line.startsWith(QLatin1String("\n\x01"));
    });
    return lines.join(QLatin1Char('\r'));
}

// What a copy writes of the source message.
struct CopiedFields {
    QString from, to, subj, text;
};

// CP866 when it holds every character; else the source's own page; UTF-8
// when that page lacks one too (a header decoded by another rule than the text).
CodePage::TextPage pageForCopy(const CopiedFields &f, CodePage::TextPage sourcePage)
{
    const auto holds = [&f](CodePage::TextPage p) {
        return CodePage::holdsAll(f.from, p) && CodePage::holdsAll(f.to, p) && CodePage::holdsAll(f.subj, p)
               && CodePage::holdsAll(f.text, p);
    };
    if (holds(CodePage::TextPage::Cp866))
        return CodePage::TextPage::Cp866;
    if (holds(sourcePage))
        return sourcePage;
    return CodePage::TextPage::Utf8;
}

// A text as a read back compares it: without control lines (a *.MSG text
// holds them), lines ended by CR, nothing blank around it.
QString comparable(const QString &text)
{
    QString t = withoutControlLines(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    return t.trimmed();
}

// A name field holds what was written, or its start where a fixed-width field cut it.
bool fieldHolds(const QString &read, const QString &written)
{
    const QString r = read.trimmed(), w = written.trimmed();
    return r == w || (!r.isEmpty() && w.startsWith(r));
}

// A fresh object of the target's base finds the message of `key` and reads
// back what was written. A copy that does not read back whole is taken out
// again where its base can delete, so that the move tried again leaves no
// second one.
bool readsBackWhole(const MoveCopyEnv &env, const QString &file, const QString &dbName, const QString &key,
                    const CopiedFields &written)
{
    if (key.isEmpty() || !env.createBase)
        return false;
    const std::unique_ptr<MessageBase> back = env.createBase(file);
    if (!back)
        return false;
    back->setDBName(dbName);
    back->OpenDBForKey(key);
    const qint32 at = back->PositionOfKey(key);
    if (at < 1)
        return false;
    back->restoreHeader({});
    back->setMessage(QString());
    back->GetHeadesByNum(at);
    back->GetMessageByNum(at);
    if (fieldHolds(back->From(), written.from) && fieldHolds(back->rTo(), written.to)
        && fieldHolds(back->StoredSubj(), written.subj) && comparable(back->Message()) == comparable(written.text))
        return true;
    back->DeleteMessageByNum(at);
    return false;
}

} // namespace

MoveCopyOutcome MoveCopyMessages(MessageBase &source, qint32 typeCode, qint32 n, bool move, const QStringList &areas,
                                 const MoveCopyEnv &env)
{
    MoveCopyOutcome o;
    if (n < 1 || n > source.MessageCount())
        return o;
    // Nothing of an earlier message may pass into the copy: what the reader
    // does not fill stays empty.
    source.restoreHeader({});
    source.setMessage(QString());
    if (typeCode == BaseTypeCode::Msg || typeCode == BaseTypeCode::Jam)
        source.GetHeadesByNumAll(n);
    else
        source.GetHeadesByNum(n);
    source.GetMessageByNum(n);
    o.sourceRead = true;
    // A text that could not be read is never passed on as if whole: nothing
    // is written, and the source stays.
    if (source.TextUnreadable()) {
        o.textUnreadable = true;
        return o;
    }
    // A *.MSG text holds its control lines; every writer writes its own, so
    // the copy's text is the message's lines alone.
    QString text = source.Message();
    if (typeCode == BaseTypeCode::Msg)
        text = withoutControlLines(text);
    // The subject as the message holds it: a deleted JAM message's list marks are not its own.
    const CopiedFields fields{source.From(), source.rTo(), source.StoredSubj(), text};
    const CodePage::TextPage page = pageForCopy(fields, source.PageByNum(n));

    for (const QString &area : areas) {
        if (area.isEmpty())
            continue;
        const QString file = env.echoFileByName ? env.echoFileByName(area) : QString();
        if (file.isEmpty()) {
            o.notWritten.append({area, MoveCopyOutcome::NoSuchArea});
            continue;
        }
        const QString kind = file.right(3).toLower();
        if (kind == QLatin1String("hdr")) {
            o.notWritten.append({area, MoveCopyOutcome::ReadOnlyBase});
            continue;
        }
        std::unique_ptr<MessageBase> target = env.createBase ? env.createBase(file) : nullptr;
        if (!target) {
            o.notWritten.append({area, MoveCopyOutcome::PassThrough});
            continue;
        }
        const bool netmail = kind == QLatin1String("msg");
        target->setDBName(netmail ? env.netmailDir : file);
        target->setEchoName(area);
        target->setFrom(source.From());
        target->setFromAddr(source.FromAddr());
        target->setrTo(source.rTo());
        target->setrToAddr(source.rToAddr());
        target->setSubj(fields.subj);
        // A copy is a live message, whatever its source is.
        target->setMessageFlags(netmail ? env.netmailFlags
                                        : MessageFlagBits::Translate(
                                              MessageFlagBits::Live(source.MessageFlags(), source.BaseType()),
                                              source.BaseType(), target->BaseType()));
        // ReplayTo is a position in the source area: in another area it would
        // name an unrelated message (or none, and the writer refuses it).
        target->setReplayTo(0);
        target->setDateWritten(source.DateWritten());
        target->setDateArrived(source.DateArrived());
        target->setKeepDates(true);
        target->setMessage(text);
        target->setWritePage(page);
        if (target->WriteMessage() != 0) {
            o.notWritten.append({area, MoveCopyOutcome::WriteFailed});
            continue;
        }
        o.writtenBases.append(target->DBName());
        // A move gives up its source only for copies that read back whole.
        if (move && !readsBackWhole(env, file, target->DBName(), target->MessageKeyByNum(target->MessageCount()), fields)) {
            modErrors::ReportError(VbErr::PathFileAccess,
                                   QStringLiteral("Письмо, записанное в область ") + area
                                       + QStringLiteral(", не читается обратно целиком: исходное письмо не удалено."),
                                   QStringLiteral("frmMain::MoveCopyMessage"), target->DBName());
            o.notWritten.append({area, MoveCopyOutcome::NotReadBack});
            continue;
        }
        o.written.append(area);
    }

    if (move && o.notWritten.isEmpty() && !o.written.isEmpty()) {
        if (typeCode == BaseTypeCode::Jam || typeCode == BaseTypeCode::Msg) {
            source.DeleteMessageByNum(n);
            o.sourceDeleted = true;
        } else {
            o.deleteUnsupported = true;
        }
    }
    return o;
}

MoveCopyReport ReportMoveCopy(const MoveCopyOutcome &o, bool move)
{
    const bool allDone = o.sourceRead && o.notWritten.isEmpty() && !o.written.isEmpty() && (!move || o.sourceDeleted);
    if (allDone)
        return {move ? QStringLiteral("Перемещение успешно выполнено!") : QStringLiteral("Копирование успешно выполнено!"),
                ui::vbInformation | ui::vbSystemModal};
    QStringList lines;
    if (o.textUnreadable) {
        lines << (move ? QStringLiteral("Текст письма не удалось прочитать: письмо не перемещено, ничего не записано.")
                       : QStringLiteral("Текст письма не удалось прочитать: письмо не скопировано, ничего не записано."));
    } else if (!o.sourceRead) {
        lines << QStringLiteral("Письмо не найдено в области: ничего не записано.");
    } else {
        if (!o.written.isEmpty())
            lines << QStringLiteral("Записано в: ") + o.written.join(QStringLiteral(", "));
        QStringList failed;
        for (const auto &[area, reason] : o.notWritten) {
            QString why;
            switch (reason) {
            case MoveCopyOutcome::WriteFailed: why = QStringLiteral("ошибка записи"); break;
            case MoveCopyOutcome::NotReadBack: why = QStringLiteral("не читается после записи"); break;
            case MoveCopyOutcome::PassThrough: why = QStringLiteral("транзитная область"); break;
            case MoveCopyOutcome::ReadOnlyBase: why = QStringLiteral("база FIPS только для чтения"); break;
            case MoveCopyOutcome::NoSuchArea: why = QStringLiteral("область не найдена"); break;
            }
            failed << area + QStringLiteral(" (") + why + QLatin1Char(')');
        }
        if (!failed.isEmpty())
            lines << QStringLiteral("Не записано в: ") + failed.join(QStringLiteral(", "));
        if (move)
            lines << (o.deleteUnsupported ? QStringLiteral("Исходное письмо не удалено: база этого типа не поддерживает удаление.")
                                          : QStringLiteral("Исходное письмо не удалено."));
    }
    return {lines.join(QStringLiteral("\r\n")), ui::vbExclamation | ui::vbSystemModal};
}
