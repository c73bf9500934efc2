#pragma once
// What the settings window reads from and writes to the settings store, as
// plain data. The window fills its controls from OptionsData and collects them
// back into it; every rule about keys, defaults, lists and order is here.
#include "ColorSheme.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// An entry of a stored list shown in the window, with the index it is stored
// under; -1 for an entry added in the window and not saved yet.
struct StoredEntry {
    QString text;
    int stored = -1;
    bool operator==(const StoredEntry &) const = default;
};

struct NamedSheme {
    QString name;
    ColorShemeRecord colours{};
    bool operator==(const NamedSheme &) const = default;
};

struct NetmailRow {
    QString name;
    QString dir;
    int stored = -1; // the row's tag: its stored index, -1 when added in the window
    bool operator==(const NetmailRow &) const = default;
};

struct Replacement {
    QString what;
    QString with;
    bool operator==(const Replacement &) const = default;
};

struct HotKeyRow {
    QString key;
    QString action;
    bool operator==(const HotKeyRow &) const = default;
};

// Indexes of the font keys and of the template texts.
enum FontIndex : int { EcholistFont, TreeViewFont, MainTextViewFont, EditorWindowFont, FromFont, ToFont, SubjFont, FontCount };
enum TemplateIndex : int { Greeting, Changed, Quote, Moved, Signature, TagLine, TirLine, TemplateCount };

struct OptionsData {
    bool importShown = true;

    QList<StoredEntry> names;
    QString nameText;          // the name box's text
    QString mainAddress;
    QList<StoredEntry> akas;
    QString akaText;
    QString semaphore;

    QList<NamedSheme> schemes;
    int shemeIndex = -1;       // the scheme named in the box, -1 for none
    ColorShemeRecord buttons = ColorSheme::ButtonsBeforeScheme();

    QList<Replacement> replacements;

    QString cfgMsgBase;
    qint32 tosserId = 0;

    QList<NetmailRow> netmail;
    bool netmailTop = false;
    qint32 netmailFlags = 0x181;

    std::array<QString, FontCount> fonts;

    QString npPrefix, stopped, uptime, notLoading;
    bool npEnabled = false;
    bool uptimeEnabled = true;

    QString extProcess, extProcessParams;
    bool allowExternal = false;
    int startUpType = 1;

    bool hotKeysStored = false; // the section had a Count
    QList<HotKeyRow> hotKeys;

    std::array<QString, TemplateCount> templates;

    bool operator==(const OptionsData &) const = default;
};

// A stored value that could not be read; the value took its default.
struct LoadProblem {
    QString section;
    QString key;
    qint32 number = 0;
    QString description;
};

namespace OptionsModel {

// Most hot-key rows.
constexpr int kMaxHotKeys = 10;

// Flags of new netmail: the six boxes' bits, in box order.
inline constexpr std::array<qint32, 6> kFlagBits = {0x0001, 0x0002, 0x0004, 0x0080, 0x0100, 0x0200};
// The word the boxes hold after loading a stored word: only the six bits stay.
qint32 CheckedFlags(qint32 word);

// Keys of the font labels and template boxes, in index order, with their defaults.
QString FontKey(int index);
QString FontDefault(int index);
QString TemplateKey(int index);
QString TemplateDefault(int index); // TirLine: the application title

// A stored replacement: the text before the first blank and the text after it.
Replacement ParseReplacement(const QString &stored);
QString FormatReplacement(const Replacement &r);

// Every value of the window. A value that cannot be read takes its default
// alone and is listed in `problems`; the rest still fill. `buttonsNow` are the
// colours kept when no scheme has the stored default index.
OptionsData Read(QList<LoadProblem> *problems, const ColorShemeRecord &buttonsNow = ColorSheme::ButtonsBeforeScheme());

// Writes every page in the window's order; stops at the first write the store
// refuses (already reported) and answers false. AllowExternal and TosserId are
// written at once by their controls, never here.
bool Save(OptionsData &data);

// Removes stored entry `index` of a list (one or more keys per entry, the first
// of `prefixes` deciding where the list ends) and moves every stored entry
// behind it down by one, so the list keeps no gap.
void RemoveStoredEntry(const QString &section, const QStringList &prefixes, int index);

// The same for each list of the window, written at once.
void RemoveName(int stored);
void RemoveAka(int stored);
void RemoveNetmail(int stored);
void RemoveReplacement(int stored); // stored index from 1
// Removes scheme `index` and keeps DefaultColorSheme on the same scheme; when
// that scheme is the one removed, on scheme 0.
void RemoveSheme(int index);

// After an entry with stored index `removed` left the store: the indexes of the
// entries behind it, one lower.
template <typename T> void ShiftAfterRemoval(QList<T> &entries, int removed)
{
    for (T &e : entries)
        if (e.stored > removed)
            --e.stored;
}

} // namespace OptionsModel
