#include "OptionsModel.h"

#include "Registry.h"
#include "RegistryStore.h"
#include "SettingsKeys.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommon.h"

namespace OptionsModel {

namespace {

constexpr qint32 kInvalidPropertyValue = 380;

QString section(const char *s) { return QString::fromUtf8(s); }

QString raw(const QString &sec, const QString &key) { return modCommon::GetSettingValue(sec, key, QString()); }

// Reads numbers; a value that is no number is listed and answers the default.
class Reader {
public:
    explicit Reader(QList<LoadProblem> *problems) : m_problems(problems) {}

    qint32 number(const SettingKey &k) { return number(k.sectionName(), k.keyName(), Settings::Get(k), modCommon::CLng(k.defaultText())); }
    qint32 number(const QString &sec, const QString &key, const QString &text, qint32 fallback)
    {
        try {
            return modCommon::CLng(text);
        } catch (const VbError &e) {
            note(sec, key, e);
            return fallback;
        }
    }
    // A check box's value: 0 cleared, 1 ticked.
    bool flag(const SettingKey &k)
    {
        const bool fallback = modCommon::CLng(k.defaultText()) != 0;
        const QString text = Settings::Get(k);
        try {
            const qint32 v = modCommon::CLng(text);
            if (v != 0 && v != 1)
                throw VbError(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
            return v == 1;
        } catch (const VbError &e) {
            note(k.sectionName(), k.keyName(), e);
            return fallback;
        }
    }
    void note(const QString &sec, const QString &key, const VbError &e)
    {
        if (m_problems)
            m_problems->append({sec, key, e.number, e.description});
    }

private:
    QList<LoadProblem> *m_problems;
};

QList<StoredEntry> readEntries(const SettingList &list)
{
    QList<StoredEntry> out;
    const QStringList values = Settings::ReadList(list);
    for (qsizetype i = 0; i < values.size(); ++i)
        out.append({values[i], int(i) + list.first});
    return out;
}

void readSchemes(OptionsData &d, Reader &r)
{
    const QString sec = section(Settings::Shemes);
    const QString defaultText = QString::fromUtf8(Settings::ShemeDefault);
    d.schemes.clear();
    for (int i = 0;; ++i) {
        NamedSheme s;
        s.name = i == 0 ? Settings::Get(Settings::ShemeName0) : raw(sec, Settings::ShemeName.keyAt(i));
        const QString key = Settings::Sheme.keyAt(i);
        try {
            s.colours = ColorSheme::Parse(modCommon::GetSettingValue(sec, key, defaultText));
        } catch (const VbError &e) {
            r.note(sec, key, e);
            s.colours = ColorSheme::DefaultRecord();
        }
        d.schemes.append(s);
        if (raw(sec, Settings::ShemeName.keyAt(i + 1)).isEmpty())
            break;
    }
    const QString wanted = Settings::Get(Settings::DefaultColorSheme);
    d.shemeIndex = -1;
    for (int i = 0; i < d.schemes.size(); ++i) {
        if (QString::number(i) == wanted) {
            d.shemeIndex = i;
            d.buttons = d.schemes[i].colours;
            break;
        }
    }
}

void readReplacements(OptionsData &d)
{
    const QString sec = section(Settings::Replacments);
    d.replacements.clear();
    for (int i = 1;; ++i) {
        const QString def = i == 1 ? QString::fromUtf8(Settings::Replacment1SettingsDefault) : QString();
        d.replacements.append(ParseReplacement(modCommon::GetSettingValue(sec, Settings::Replacment.keyAt(i), def)));
        if (raw(sec, Settings::Replacment.keyAt(i + 1)).isEmpty())
            break;
    }
}

void readNetmail(OptionsData &d)
{
    const QString sec = section(Settings::Options);
    d.netmail.clear();
    for (int i = 0;; ++i) {
        const QString dir = raw(sec, Settings::NetmailDir.keyAt(i));
        if (dir.isEmpty())
            break;
        const QString name =
            modCommon::GetSettingValue(sec, Settings::NetmailName.keyAt(i), QStringLiteral("Netmail") + QString::number(i));
        d.netmail.append({name, dir, i});
    }
}

void readHotKeys(OptionsData &d, Reader &r)
{
    d.hotKeys.clear();
    const QString countText = Settings::Get(Settings::HotKeysCount);
    d.hotKeysStored = !countText.isEmpty();
    if (!d.hotKeysStored)
        return;
    // The count is only checked: the rows come from the keys themselves, so a
    // damaged count loses no hot key.
    r.number(Settings::HotKeysCount.sectionName(), Settings::HotKeysCount.keyName(), countText, 0);
    const QString sec = section(Settings::HotKeys);
    d.hotKeys.append({modCommon::GetSettingValue(sec, Settings::HotKey.keyAt(0), QString::fromUtf8(Settings::HotKeySettingsDefault)),
                      raw(sec, Settings::HotKeyAction.keyAt(0))});
    for (int i = 1; i < kMaxHotKeys; ++i) {
        const QString key = raw(sec, Settings::HotKey.keyAt(i));
        if (key.isEmpty())
            break;
        d.hotKeys.append({key, raw(sec, Settings::HotKeyAction.keyAt(i))});
    }
}

const SettingKey &fontKey(int i)
{
    static const SettingKey *const keys[FontCount] = {&Settings::EcholistFont,     &Settings::TreeViewFont,
                                                      &Settings::MainTextViewFont, &Settings::EditorWindowFont,
                                                      &Settings::FromFont,         &Settings::ToFont,
                                                      &Settings::SubjFont};
    return *keys[i];
}

const SettingKey &templateKey(int i)
{
    static const SettingKey *const keys[TemplateCount] = {&Settings::Greeting, &Settings::Changed,   &Settings::Quote,
                                                          &Settings::Moved,    &Settings::Signature, &Settings::TagLine,
                                                          &Settings::TirLine};
    return *keys[i];
}

// Writes stop at the first refusal; SaveSettingValue has shown it.
class Writer {
public:
    bool ok = true;
    void put(const QString &sec, const QString &key, const QString &value)
    {
        if (ok)
            ok = modCommon::SaveSettingValue(sec, key, value);
    }
    void put(const SettingKey &k, const QString &value) { put(k.sectionName(), k.keyName(), value); }
};

// Deletes the stored entries of a list from index `from` on: every value named
// by one of `prefixes` and a decimal index, gaps or not, so the list stored is
// exactly the one written.
void clearListFrom(const QString &sec, const QStringList &prefixes, int from)
{
    const QString path = modCommon::kSettingsRoot + sec;
    for (const QString &name : RegistryStore::valueNames(Registry::HKEY_CURRENT_USER, path)) {
        for (const QString &p : prefixes) {
            if (!name.startsWith(p, Qt::CaseInsensitive))
                continue;
            bool isNumber = false;
            const QString digits = name.mid(p.size());
            const int index = digits.toInt(&isNumber);
            if (isNumber && QString::number(index) == digits && index >= from)
                Registry::DeleteRegValue(Registry::HKEY_CURRENT_USER, path, name);
        }
    }
}

// Writes the entries from the list's first index and clears the stored ones
// behind them; each entry then knows the index it is stored under.
void putList(Writer &w, const SettingList &list, QList<StoredEntry> &entries, const QString &boxText)
{
    const QString sec = section(list.section);
    if (entries.isEmpty()) {
        w.put(sec, list.keyAt(list.first), boxText);
    } else {
        for (qsizetype i = 0; i < entries.size(); ++i)
            w.put(sec, list.keyAt(list.first + int(i)), entries[i].text);
    }
    if (!w.ok)
        return;
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i].stored = list.first + int(i);
    clearListFrom(sec, {QString::fromUtf8(list.prefix)}, list.first + int(std::max<qsizetype>(1, entries.size())));
}

} // namespace

qint32 CheckedFlags(qint32 word)
{
    qint32 out = 0;
    for (qint32 bit : kFlagBits)
        if (word & bit)
            out |= bit;
    return out;
}

QString FontKey(int index) { return fontKey(index).keyName(); }
QString FontDefault(int index) { return fontKey(index).defaultText(); }
QString TemplateKey(int index) { return templateKey(index).keyName(); }
QString TemplateDefault(int index) { return index == TirLine ? ui::appTitle() : templateKey(index).defaultText(); }

Replacement ParseReplacement(const QString &stored)
{
    const qsizetype blank = stored.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {stored, QString()};
    return {stored.left(blank), stored.mid(blank + 1)};
}

QString FormatReplacement(const Replacement &r) { return r.what + QLatin1Char(' ') + r.with; }

OptionsData Read(QList<LoadProblem> *problems, const ColorShemeRecord &buttonsNow)
{
    Reader r(problems);
    OptionsData d;
    d.buttons = buttonsNow;
    d.importShown = Settings::Get(Settings::Imported) == QLatin1String("0");

    d.names = readEntries(Settings::UserName);
    d.nameText = d.names.isEmpty() ? QString() : d.names.first().text;
    d.mainAddress = Settings::Get(Settings::MainAddress);
    d.akas = readEntries(Settings::AkA);
    d.akaText = d.akas.isEmpty() ? QString() : d.akas.first().text;
    d.semaphore = Settings::Get(Settings::Semaphore);

    readSchemes(d, r);
    readReplacements(d);

    d.cfgMsgBase = Settings::Get(Settings::cfgMsgBase);
    d.tosserId = r.number(Settings::TosserId);

    readNetmail(d);
    d.netmailTop = Settings::Get(Settings::NetmailPosition).toLower() == QLatin1String("top");
    d.netmailFlags = CheckedFlags(r.number(Settings::NetmailFlags));

    for (int i = 0; i < FontCount; ++i)
        d.fonts[i] = Settings::Get(fontKey(i));

    d.npPrefix = Settings::Get(Settings::NpPrefix);
    d.stopped = Settings::Get(Settings::Stopped);
    d.uptime = Settings::Get(Settings::Uptime);
    d.notLoading = Settings::Get(Settings::NotLoading);
    d.npEnabled = r.flag(Settings::NpEnabled);
    d.uptimeEnabled = r.flag(Settings::UptimeEnabled);

    d.extProcess = Settings::Get(Settings::ExtProcess);
    d.extProcessParams = Settings::Get(Settings::ExtProcessParams);
    d.allowExternal = r.flag(Settings::AllowExternal);
    const qint32 startUp = r.number(Settings::StartUpType);
    d.startUpType = startUp == 0 ? 0 : 1;

    readHotKeys(d, r);

    for (int i = 0; i < TemplateCount; ++i)
        d.templates[i] = Settings::Get(templateKey(i), TemplateDefault(i));
    return d;
}

bool Save(OptionsData &d)
{
    Writer w;
    const QString options = section(Settings::Options);

    putList(w, Settings::UserName, d.names, d.nameText);
    w.put(Settings::MainAddress, d.mainAddress);
    putList(w, Settings::AkA, d.akas, d.akaText);
    w.put(Settings::Semaphore, d.semaphore);

    const bool shemeNamed = d.shemeIndex >= 0 && d.shemeIndex < d.schemes.size();
    const QString shemes = section(Settings::Shemes);
    for (qsizetype i = 0; i < d.schemes.size(); ++i) {
        if (shemeNamed && i == d.shemeIndex)
            d.schemes[i].colours = d.buttons; // FillColors
        w.put(shemes, Settings::ShemeName.keyAt(int(i)), d.schemes[i].name);
        w.put(shemes, Settings::Sheme.keyAt(int(i)), ColorSheme::Format(d.schemes[i].colours));
    }
    if (w.ok)
        clearListFrom(shemes, {QString::fromUtf8(Settings::ShemeName.prefix), QString::fromUtf8(Settings::Sheme.prefix)},
                      int(d.schemes.size()));

    for (qsizetype k = 0; k < d.netmail.size(); ++k) {
        w.put(options, Settings::NetmailName.keyAt(int(k)), d.netmail[k].name);
        w.put(options, Settings::NetmailDir.keyAt(int(k)), d.netmail[k].dir);
    }
    if (w.ok) {
        for (qsizetype k = 0; k < d.netmail.size(); ++k)
            d.netmail[k].stored = int(k);
        clearListFrom(options, {QString::fromUtf8(Settings::NetmailDir.prefix), QString::fromUtf8(Settings::NetmailName.prefix)},
                      int(d.netmail.size()));
    }

    w.put(Settings::cfgMsgBase, d.cfgMsgBase);
    w.put(Settings::NetmailFlags, QString::number(d.netmailFlags));
    w.put(Settings::NetmailPosition, d.netmailTop ? QStringLiteral("Top") : QStringLiteral("Bottom"));

    if (shemeNamed) {
        w.put(Settings::DefaultColorSheme, QString::number(d.shemeIndex));
        for (ShemeColour c : ColorSheme::kKeyWriteOrder)
            w.put(options, ColorSheme::ColourKey(c), QString::number(d.buttons[c]));
    }

    const QString repl = section(Settings::Replacments);
    for (qsizetype k = 0; k < d.replacements.size(); ++k)
        w.put(repl, Settings::Replacment.keyAt(int(k) + 1), FormatReplacement(d.replacements[k]));
    if (w.ok)
        clearListFrom(repl, {QString::fromUtf8(Settings::Replacment.prefix)}, int(d.replacements.size()) + 1);

    for (int i = 0; i < FontCount; ++i)
        w.put(fontKey(i), d.fonts[i]);

    w.put(Settings::NpPrefix, d.npPrefix);
    w.put(Settings::Stopped, d.stopped);
    w.put(Settings::Uptime, d.uptime);
    w.put(Settings::NotLoading, d.notLoading);
    w.put(Settings::NpEnabled, d.npEnabled ? QStringLiteral("1") : QStringLiteral("0"));
    w.put(Settings::UptimeEnabled, d.uptimeEnabled ? QStringLiteral("1") : QStringLiteral("0"));

    w.put(Settings::ExtProcess, d.extProcess);
    w.put(Settings::ExtProcessParams, d.extProcessParams);
    w.put(Settings::StartUpType, QString::number(d.startUpType));

    if (w.ok) {
        const QString hk = section(Settings::HotKeys);
        Registry::DeleteRegKey(Registry::HKEY_CURRENT_USER, modCommon::kSettingsRoot + hk);
        if (!d.hotKeys.isEmpty()) {
            w.put(Settings::HotKeysCount, QString::number(d.hotKeys.size()));
            for (qsizetype i = 0; i < d.hotKeys.size(); ++i) {
                w.put(hk, Settings::HotKey.keyAt(int(i)), d.hotKeys[i].key);
                w.put(hk, Settings::HotKeyAction.keyAt(int(i)), d.hotKeys[i].action);
            }
        }
    }

    for (int i = 0; i < TemplateCount; ++i)
        w.put(templateKey(i), d.templates[i]);
    return w.ok;
}

void RemoveStoredEntry(const QString &sec, const QStringList &prefixes, int index)
{
    if (prefixes.isEmpty() || index < 0)
        return;
    const QString path = modCommon::kSettingsRoot + sec;
    for (int j = index;; ++j) {
        const QString nextKey = prefixes.first() + QString::number(j + 1);
        if (raw(sec, nextKey).isEmpty()) {
            for (const QString &p : prefixes)
                Registry::DeleteRegValue(Registry::HKEY_CURRENT_USER, path, p + QString::number(j));
            return;
        }
        for (const QString &p : prefixes) {
            const QString v = raw(sec, p + QString::number(j + 1));
            if (v.isEmpty())
                Registry::DeleteRegValue(Registry::HKEY_CURRENT_USER, path, p + QString::number(j));
            else
                modCommon::SaveSettingValue(sec, p + QString::number(j), v);
        }
    }
}

void RemoveName(int stored) { RemoveStoredEntry(section(Settings::Options), {QStringLiteral("UserName")}, stored); }
void RemoveAka(int stored) { RemoveStoredEntry(section(Settings::Options), {QStringLiteral("AkA")}, stored); }
void RemoveNetmail(int stored)
{
    RemoveStoredEntry(section(Settings::Options), {QStringLiteral("Netmail Dir"), QStringLiteral("Netmail Name")}, stored);
}
void RemoveReplacement(int stored)
{
    if (stored >= 1)
        RemoveStoredEntry(section(Settings::Replacments), {QStringLiteral("Replacment")}, stored);
}

void RemoveSheme(int index)
{
    if (index < 0)
        return;
    RemoveStoredEntry(section(Settings::Shemes), {QStringLiteral("ShemeName"), QStringLiteral("Sheme")}, index);
    const QString current = Settings::Get(Settings::DefaultColorSheme);
    bool isNumber = false;
    const int d = current.toInt(&isNumber);
    if (!isNumber)
        return;
    if (d == index)
        Settings::Save(Settings::DefaultColorSheme, QStringLiteral("0"));
    else if (d > index)
        Settings::Save(Settings::DefaultColorSheme, QString::number(d - 1));
}

} // namespace OptionsModel
