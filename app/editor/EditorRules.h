#pragma once
// Rules of the editor window that need no window: the caret's line, Ctrl+Y,
// the line break at column 78, the own address for a netmail reply, the
// address choice, the flag lights per base type, hot-key texts and what the
// window shows when it opens in each mode. Positions count characters from 0
// with CR LF as two, as the window's text offsets do.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class MessageBase;
struct TemplateContext;

namespace EditorRules {

// --- caret line and column ---
// 1-based line of the caret: the first line whose running total of lengths
// (each plus 2 for its CR LF) is greater than the caret; 0 for an empty text.
qint32 GetLineCount(const QString &text, qsizetype caret);
// 1-based column of the caret in its line.
qsizetype CaretColumn(const QString &text, qsizetype caret);

// --- Ctrl+Y ---
struct Range {
    qsizetype start = 0, length = 0;
    bool operator==(const Range &) const = default;
};
// The caret's line with the CR LF that ends it; on the last line up to the end of the text.
Range LineToDelete(const QString &text, qsizetype caret);

// --- line break while typing ---
constexpr qsizetype kWrapColumn = 78;
// Where a Space typed at the caret breaks the line: the position after the
// last blank before the caret in the caret's own line, when the caret stands
// at column 78 or further; nullopt when nothing breaks (short line, or no
// blank in the line).
std::optional<qsizetype> WrapBreak(const QString &text, qsizetype caret);

// --- file insertion ---
// The block a file insertion puts in: the begin and the end marker each on a
// line of its own, the file's lines between them, each once (quoted: each
// after " > "). `lines` is the file split at every line end, so an empty last
// entry is the line end of the last line, not a line. A line break goes
// before the block unless it starts a line (`atLineStart`), and after it
// unless the text after it starts on a line of its own (`atLineEnd`).
QString FileInsertBlock(const QStringList &lines, bool quoted, const QString &begin, const QString &end,
                        bool atLineStart, bool atLineEnd);

// --- own address ---
// The own address for a netmail reply to `address`: the first of `ownAddresses`
// whose zone and net equal the destination's (compared as numbers); `current`
// when none does or the address has no zone and net.
QString SetCurrentOurNetMailAKA(const QString &address, const QStringList &ownAddresses, const QString &current);
// Mode 4: the AKA of the first area (in the reader's order) whose name occurs
// in the quote, any case; nullopt when none does.
std::optional<QString> AkaOfAreaInQuote(const QString &quote, const QStringList &areaNames, const QStringList &areaAkas);

// --- address choice ---
// The first FidoNet address (zone:net/node[.point]) in a text; empty when none.
QString FirstAddress(const QString &text);
// The text with every whole occurrence of the old address in its last origin
// line replaced by the new one; quotes and longer addresses are left alone.
QString ReplaceOriginAddress(const QString &text, const QString &oldAddress, const QString &newAddress);

// --- flag lights ---
namespace Flag {
constexpr int Loc = 0, KillSent = 1, Snt = 2, Crh = 3, Dir = 4, Pvt = 5, RqR = 6, RqA = 7, ReR = 8, Hld = 9, Att = 10,
              Frq = 11, Typ = 15;
}
struct FlagBit {
    quint32 bit;
    int button;
};
// The bits of the attribute word that have a light, per base type ("MSG", "JAM", "SQU").
QList<FlagBit> FlagBits(const QString &baseType);
// The lit buttons for an attribute word, "Typ" included (lit except for *.MSG).
QList<int> LitButtons(const QString &baseType, qint32 flags);
// *.MSG messages marked kill-after-sending ask whether to delete the original.
bool AskDeleteOriginal(const QString &baseType, qint32 flags);
// The attribute word to save: the bits of the base type follow the lights,
// every other bit of `flags` stays.
qint32 FlagsFromButtons(const QString &baseType, qint32 flags, const QList<int> &lit);
// The attribute word of a new message (mode 0): JAM 0x1000001, *.MSG the
// "Netmail Flags" setting (default 385), Squish 256 (local), FIPS 0.
qint32 NewMessageFlags(const QString &baseType);

// --- hot keys ---
struct HotKey {
    int key = 0;       // Qt key code of the letter (upper case) or character
    int modifier = -1; // 2 Ctrl, 1 Shift, -1 none
};
// "Ctrl + x" is Ctrl with X; the key is the text's last character, any case.
HotKey ParseHotKey(const QString &text);

// --- opening in each mode ---
enum class Body { Empty, Quote, KeptLines };
struct Opening {
    QString txtFrom, cboAddress, cboToAddress, txtTo, txtSubj;
    QString caption;
    Body body = Body::Empty;
};
// What the window shows for a mode. `base` holds the message's header (after
// GetHeadesByNum); `userName` and `ownAddress` are the defaults the window
// read; `contact` is the name, address and kind of a mode-9 opening.
Opening OpeningFor(qint32 mode, const MessageBase &base, const QString &areaName, const QString &userName,
                   const QString &ownAddress, const QStringList &contact = {});
// The lines of a forwarded, changed or viewed message but its kludges (lines
// holding byte 1), empty lines kept, each with CR LF.
QString KeptLines(const QString &message);
// The message without the SEEN-BY lines of its end: of the last lines that are
// blank, kludges (holding byte 1, as "^APATH:") or begin with "SEEN-BY:" (any
// case), those that begin with "SEEN-BY:" go. A SEEN-BY line with text after
// it is the writer's own and stays. Lines end at CR LF, a lone CR or a lone
// LF; the other lines keep their ends.
QString WithoutSeenBy(const QString &message);
// The body the window puts in before the header: the quote of the Message of
// EditorBase (split at CR) in modes 1, 2 and 4, its kept lines in modes 5, 8
// and 99, nothing otherwise; a reply and a forward take the message without
// its SEEN-BY lines. The base holds the message (GetMessageByNum).
QString OpeningBody(const TemplateContext &ctx);
// A body shorter than this is dropped (modes other than 0 and 99; view mode
// shows its message whatever its length).
constexpr qsizetype kShortestBody = 4;
// The caret after the opening: modes 1 and 2 at the start of the line after
// the quote, where the answer is written; mode 5 seventy characters before the
// end of the header; other modes in the first run of three CR LF of the final
// text (the start of the text without such a run). After a quote and in a
// view the caret stands at the start of the line that holds that offset;
// otherwise at the start of an empty line, so that a word typed at once joins
// no line: the nearest at or before the offset, else the first after it, else
// the start of the text; never in the footer, which starts at `headerLength`.
// `headerLength` and `bodyEnd` are offsets in the final text, macros resolved
// (bodyEnd -1: no body); `bodyTaken`: the body had 4 characters or more and
// went into the text.
qsizetype CaretAfterOpening(qint32 mode, bool bodyTaken, qsizetype headerLength, qsizetype bodyEnd,
                            const QString &finalText);

// The frame's top-left corner for a window of `size` opened with no place of
// its own: centred on `over` (the screen when `over` is empty), and moved onto
// `screen` so that the frame's corner and as much of the window as fits lie on it.
QPoint FirstPlace(const QSize &size, const QRect &over, const QRect &screen);

// The frame's top-left corner read from the window's inner corner and the
// frame extents the window system gives, or none while such a reading is not
// to be trusted: before the window was first active after showing (a window
// manager still framing it reports inner places inside the new frame and
// extents in the making), with a negative extent, or with no extents once a
// frame was seen (`framed`: the extents are not known at that moment).
std::optional<QPoint> FramePlace(const QPoint &inner, const QMargins &frame, bool activated, bool framed);

} // namespace EditorRules
