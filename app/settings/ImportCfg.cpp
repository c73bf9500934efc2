#include "ImportCfg.h"

#include "CodePage.h"
#include "Registry.h"
#include "RegularFile.h"
#include "SettingsKeys.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommon.h"
#include "modErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace GoldedImport {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Splits off the first word of `s` (after leading blanks); `rest` is what follows it.
QString firstWord(QStringView s, QStringView *rest)
{
    qsizetype b = 0;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    qsizetype e = b;
    while (e < s.size() && !isBlank(s[e]))
        ++e;
    if (rest)
        *rest = s.mid(e);
    return s.mid(b, e - b).toString();
}

constexpr QChar kByteOrderMark(0xFEFF);

// A value as the store gives it back: without leading byte-order marks (which
// the store's reading drops) and ending at a NUL (where its reading stops),
// blanks trimmed. Empty when nothing of it would read back.
QString storable(QStringView v)
{
    v = v.trimmed();
    while (v.startsWith(kByteOrderMark))
        v = v.mid(1).trimmed();
    if (const qsizetype nul = v.indexOf(QChar(0)); nul >= 0)
        v = v.left(nul);
    return v.trimmed().toString();
}

// The value after a keyword: up to ";" or the end, as it would read back.
QString valueOf(QStringView rest)
{
    const qsizetype semi = rest.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        rest = rest.left(semi);
    return storable(rest);
}

bool keyword(const QString &word, const char *kw) { return word.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0; }

void clearStoredPast(const SettingList &list, int from)
{
    const QString sec = QString::fromUtf8(list.section);
    for (int i = from;; ++i) {
        if (modCommon::GetSettingValue(sec, list.keyAt(i), QString()).isEmpty())
            return;
        Registry::DeleteRegValue(Registry::HKEY_CURRENT_USER, modCommon::kSettingsRoot + sec, list.keyAt(i));
    }
}

bool writeList(const SettingList &list, const QStringList &values)
{
    if (values.isEmpty())
        return true;
    const QString sec = QString::fromUtf8(list.section);
    for (qsizetype i = 0; i < values.size(); ++i)
        if (!modCommon::SaveSettingValue(sec, list.keyAt(int(i)), values[i]))
            return false;
    clearStoredPast(list, int(values.size()));
    return true;
}

} // namespace

Encoding Detect(QByteArrayView bytes)
{
    bool high = false;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            high = true;
            break;
        }
    if (!high)
        return Encoding::Windows1251;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (!utf8.hasError())
        return Encoding::Utf8;
    // Bytes that are common letters in one page and rare signs in the other:
    // 0x80-0xAF (А-Я, а-п) in CP866, 0xF0-0xFF (р-я) in Windows-1251. 0xB0-0xDF
    // (box drawing in CP866, capitals in Windows-1251) and 0xE0-0xEF (letters
    // in both) tell nothing.
    qsizetype oem = 0, ansi = 0;
    for (char c : bytes) {
        const uchar b = uchar(c);
        if (b >= 0x80 && b <= 0xAF)
            ++oem;
        else if (b >= 0xF0)
            ++ansi;
    }
    return oem > ansi ? Encoding::Cp866 : Encoding::Windows1251;
}

QString Decode(QByteArrayView bytes)
{
    switch (Detect(bytes)) {
    case Encoding::Utf8: return QString::fromUtf8(bytes);
    case Encoding::Cp866: return CodePage::fromCp866(bytes);
    case Encoding::Windows1251: break;
    }
    return CodePage::fromCp1251(bytes);
}

Result Parse(const QString &text)
{
    Result r;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineEnd);
    for (QString line : lines) {
        // A byte-order mark before a line: the file's own, or one of files joined.
        while (line.startsWith(kByteOrderMark))
            line.remove(0, 1);
        if (line.startsWith(QLatin1Char(';')))
            continue;
        QStringView rest;
        const QString word = firstWord(line, &rest);
        if (keyword(word, "USERNAME")) {
            const QString v = valueOf(rest);
            if (!v.isEmpty())
                r.names << v;
        } else if (keyword(word, "ADDRESS")) {
            if (r.hasAddress)
                continue;
            // The word that holds the first ":".
            QStringView value = rest;
            const qsizetype semi = value.indexOf(QLatin1Char(';'));
            if (semi >= 0)
                value = value.left(semi);
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            qsizetype b = colon, e = colon;
            while (b > 0 && !isBlank(value[b - 1]))
                --b;
            while (e < value.size() && !isBlank(value[e]))
                ++e;
            const QString address = storable(value.mid(b, e - b));
            if (address.isEmpty())
                continue;
            r.address = address;
            r.hasAddress = true;
        } else if (keyword(word, "AKA")) {
            const QString v = valueOf(rest);
            if (!v.isEmpty())
                r.akas << v;
        } else if (keyword(word, "SEMAPHORE")) {
            QStringView after;
            if (!keyword(firstWord(rest, &after), "ECHOSCAN"))
                continue;
            const QString v = valueOf(after);
            if (!v.isEmpty()) {
                r.semaphore = v;
                r.hasSemaphore = true;
            }
        }
    }
    return r;
}

bool Write(const Result &r)
{
    if (!writeList(Settings::UserName, r.names))
        return false;
    if (r.hasAddress && !Settings::Save(Settings::MainAddress, r.address))
        return false;
    if (!writeList(Settings::AkA, r.akas))
        return false;
    if (r.hasSemaphore && !Settings::Save(Settings::Semaphore, r.semaphore))
        return false;
    return Settings::Save(Settings::Imported, QStringLiteral("1"));
}

} // namespace GoldedImport

namespace modCommon {

bool ImportCfg(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        ui::MsgBox(QStringLiteral("Import Error!\r\nFile ") + path + QStringLiteral(" not Found!"), ui::vbExclamation,
                   ui::appTitle());
        return false;
    }
    FileRefusal refusal;
    const std::optional<QByteArray> bytes = ReadBoundedFile(path, kMaxImportCfgBytes, &refusal);
    if (!bytes) {
        modErrors::ReportError(refusal.number, refusal.description, QStringLiteral("modCommon::ImportCfg"));
        return false;
    }
    const GoldedImport::Result found = GoldedImport::Parse(GoldedImport::Decode(*bytes));
    if (found.names.isEmpty() && !found.hasAddress && found.akas.isEmpty() && !found.hasSemaphore) {
        // Nothing to take: nothing is written and the import stays offered.
        ui::MsgBox(QStringLiteral("Import Error!\r\nВ файле ") + path +
                       QStringLiteral(" не найдено ни одной строки USERNAME, ADDRESS, AKA или SEMAPHORE ECHOSCAN."),
                   ui::vbExclamation, ui::appTitle());
        return false;
    }
    return GoldedImport::Write(found);
}

} // namespace modCommon
