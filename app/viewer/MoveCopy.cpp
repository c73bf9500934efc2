#include "MoveCopy.h"

#include "MessageBase.h"
#include "Ui.h"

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

} // namespace MessageFlagBits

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
    // A *.MSG text holds its control lines; every writer writes its own, so
    // the copy's text is the message's lines alone.
    QString text = source.Message();
    if (typeCode == BaseTypeCode::Msg) {
        QStringList lines = text.split(QLatin1Char('\r'));
        lines.removeIf([](const QString &line) {
            return line.startsWith(QChar(1)) || line.startsWith(QLatin1String("\n\x01"));
        });
        text = lines.join(QLatin1Char('\r'));
    }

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
        target->setFrom(source.From());
        target->setFromAddr(source.FromAddr());
        target->setrTo(source.rTo());
        target->setrToAddr(source.rToAddr());
        target->setSubj(source.Subj());
        target->setMessageFlags(netmail ? env.netmailFlags
                                        : MessageFlagBits::Translate(source.MessageFlags(), source.BaseType(),
                                                                     target->BaseType()));
        // ReplayTo is a position in the source area: in another area it would
        // name an unrelated message (or none, and the writer refuses it).
        target->setReplayTo(0);
        target->setDateWritten(source.DateWritten());
        target->setDateArrived(source.DateArrived());
        target->setKeepDates(true);
        target->setMessage(text);
        if (target->WriteMessage() == 0) {
            o.written.append(area);
            o.writtenBases.append(target->DBName());
        } else
            o.notWritten.append({area, MoveCopyOutcome::WriteFailed});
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
    if (!o.sourceRead) {
        lines << QStringLiteral("Письмо не найдено в области: ничего не записано.");
    } else {
        if (!o.written.isEmpty())
            lines << QStringLiteral("Записано в: ") + o.written.join(QStringLiteral(", "));
        QStringList failed;
        for (const auto &[area, reason] : o.notWritten) {
            QString why;
            switch (reason) {
            case MoveCopyOutcome::WriteFailed: why = QStringLiteral("ошибка записи"); break;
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
