#pragma once
// What the editor's save, replacements, hot keys and export decide, without
// the window: the checks of the header fields, the members a base object gets
// for each mode and base type, the attribute word, the semaphore file and the
// export's header block.
#include <QList>
#include <QString>
#include <QStringList>

class MessageBase;
class QTextDocument;

namespace EditorSave {

// Message text of the window (CR LF) as the bases take it (CR).
QString CrLfToCr(const QString &text);

// ---- replacements ----
// Pairs from Options\Replacments ("Replacment1", ...): text to find, text to put.
struct Replacement {
    QString find, put;
};
QList<Replacement> ReadReplacementPairs();
// Every pair in order, exact case; a pair with an empty search text is skipped.
QString ApplyReplacements(const QString &text, const QList<Replacement> &pairs);
// One setting value split at its first blank; no blank gives an empty pair.
Replacement ParseReplacement(const QString &value);

// ---- hot keys ----
struct HotKeyEntry {
    int key = 0;       // Qt key code (letters as capitals)
    int modifier = -1; // 2 Ctrl, 1 Shift, -1 none
    QString action;
};
QList<HotKeyEntry> ReadHotKeyTable();
// The texts a key pressed with exactly Ctrl inserts, in table order (none for
// any other shift state).
QStringList HotKeyTexts(const QList<HotKeyEntry> &table, int qtKey, int shiftState);

// ---- checks before anything is written ----
enum class Check { Ok, NoAddressee, NoSender, AskEmptySubject };
Check CheckFields(const QString &from, const QString &to, const QString &subj);
QString CheckText(Check c);

// ---- attribute words ----
// The word a save starts from: JAM 0x1000001, *.MSG "Netmail Flags" (385 when
// missing), Squish 256 (local), others 0.
qint32 DefaultSaveFlags(const QString &baseType);
// The word written: the save's default, with every light the user switched
// since the opening taken as it now stands (only the bits the base type has).
qint32 SaveFlags(const QString &baseType, const QList<int> &litAtOpening, const QList<int> &litNow);

// ---- the members of a save into the current area ----
struct Fields {
    QString from, fromAddr, to, toAddr, subj;
    QString text; // CR LF line ends
};
// The message the editor was opened on, as its base read it.
struct Source {
    QString fromAddr; // its sender's address
    QString replyId;  // its REPLY (a change keeps it)
    qint32 replayTo = 0; // the message it answers, as its base's reader gives it
};
// False when the base type takes no messages (FIPS, unknown): nothing is set.
bool PrepareCurrentArea(MessageBase &base, const Fields &f, qint32 mode, qint32 msgNum, qint32 flags,
                        const Source &source, const QList<Replacement> &pairs);
// A chosen area's base file that a message can be written to ("jhr" JAM, "sqd" Squish).
bool IsWritableEchoFile(const QString &baseFile);

// ---- netmail targets ----
// A chosen area name that means the netmail folder ("netmail" in any case).
bool IsNetmailTarget(const QString &areaName);
// An addressee address the *.MSG writer takes: zone:net/node with an optional
// .point, each number fitting its field, and an optional "@domain" (as the
// address book's pointlist import writes it); blanks around it are allowed.
bool IsNetmailAddress(const QString &address);
// An address IsNetmailAddress takes, without its "@domain" and the blanks
// around it (the *.MSG header and control lines have no room for a domain);
// any other text unchanged.
QString AddressWithoutDomain(const QString &address);
// The box text for an addressee address that IsNetmailAddress refuses.
QString NetmailAddressText(const QString &address);

// ---- semaphore ----
// Creates (or empties) the file of Options\Semaphore; nothing when it is empty.
// False when the file could not be written.
bool CreateFlag();

// ---- export ----
// The six header lines, each ending in CR LF, of the twelve texts (area
// description, own address, area name, message number, count, sender name,
// sender address, date written, addressee name, addressee address, date
// arrived, subject).
QString ExportHeaderBlock(const QStringList &h);
// The document's text with CR LF line ends, each picture as the text it
// stands for (its alternative text).
QString DocumentText(const QTextDocument &doc);
// A document as rich text, as it is shown: colours, bold, italic, underline
// of its text and of the display formats laid over it (the colouring), each
// picture as its text; characters outside ASCII as \uN escapes.
QByteArray ToRtf(const QTextDocument &doc);

} // namespace EditorSave
