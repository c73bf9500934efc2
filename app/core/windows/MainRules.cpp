/*
 * Computes decisions of the main window from plain values and returns them, so that the caller can
 * apply them to its widgets. ArrangeControls() clamps both pane sizes first and builds the
 * rectangles from the clamped values. ShouldStartExternal() gets its counts through callbacks and
 * uses ReadStoredNumber() to tell a stored count from unreadable text. The key functions translate
 * Qt keys and modifiers into the numbers of Vk and a bit set. No state is kept between calls.
 */
#include "MainRules.h"

#include "FontText.h"
#include "VbError.h"
#include "modCommon.h"

#include <QStringList>

namespace MainRules {

LayoutResult ArrangeControls(const LayoutInput &in)
{
    LayoutResult r;
    if (in.minimized)
        return r;
    r.applied = true;
    const qint32 gapX = 3 * in.PixelTwipsX;
    const qint32 gapY = 3 * in.PixelTwipsY;
    qint32 apw = in.AreaPaneWidth;
    qint32 lph = in.ListPaneHeight;

    // A pane no wider than the gap (45 twips at 15 per pixel) counts as closed: the list is
    // hidden, but the gap's width stays so that the splitter can still be grabbed. The visibility
    // fields are set only on a change.
    if (apw <= gapX) {
        apw = gapX;
        if (in.echoListVisible)
            r.showEchoList = false;
    } else if (!in.echoListVisible) {
        r.showEchoList = true;
    }

    // Both gaps are taken off, so the list pane cannot push the viewer below the status bar. With
    // H 6000, CB 600, SB 300 and a gap of 45 the room is 5010. In a very low window it is
    // negative, and the next test then closes the pane.
    const qint32 room = in.H - in.CB - in.SB - 2 * gapY;
    if (room < lph)
        lph = room;

    if (lph <= gapY) {
        lph = gapY;
        if (in.picture1Visible) {
            r.showPicture1 = false;
            r.showMailList = false;
            r.showMailList2 = false;
        }
    } else if (!in.picture1Visible) {
        r.showPicture1 = true;
        // Only the list of the current mode comes back; with any other mode text just Picture1
        // does.
        if (in.listMode == QLatin1String("TreeView"))
            r.showMailList = true;
        else if (in.listMode == QLatin1String("ListView"))
            r.showMailList2 = true;
    }

    const qint32 colH = in.H - in.SB - in.CB;
    if (colH >= 0) {
        r.echoList = QRect(0, in.CB, apw, colH);
        // One pixel wider than the gap, so the splitter reaches over the edge of the right-hand
        // panes.
        r.splitter1 = QRect(apw, in.CB, gapX + in.PixelTwipsX, colH);
    } else {
        r.echoList = QRect(0, in.CB, apw, 0);
        r.splitter1 = QRect(apw, in.CB, gapX + in.PixelTwipsX, 0);
    }

    const qint32 rightW = in.W - apw - gapX;
    QRect pane = in.listPane;
    if (rightW >= 0) {
        pane = QRect(apw + gapX, in.CB, rightW, lph);
        r.listPane = pane;
    }
    // Centred in the new pane, or in the old one when the window is too narrow for a new place.
    r.prBar = QPoint((pane.width() - in.prBarW) / 2, (pane.height() - in.prBarH) / 2);

    r.viewerPos = QPoint(apw + gapX, in.CB + lph + gapY);
    const qint32 vh = in.H - in.CB - in.SB - lph - gapY;
    r.viewerH = vh >= 0 ? vh : 0;
    r.viewerWSet = true;
    if (rightW < 0) {
        r.viewerW = 0;
    } else {
        // Starts one pixel above the gap and ends one below it. With CB 600, a list height of 2000
        // and 15 twips per pixel it runs from 2585 to 2660, while the gap is 2600 to 2645.
        r.splitter2 = QRect(apw + gapX, in.CB + lph - in.PixelTwipsY, rightW, gapY + 2 * in.PixelTwipsY);
        r.viewerW = rightW;
    }
    r.AreaPaneWidth = apw;
    r.ListPaneHeight = lph;
    return r;
}

QString StoredNumber(qint64 value)
{
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

std::optional<qint64> ReadStoredNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

qint32 ColorFromText(const QString &text) { return modCommon::CLng(text); }

FontSpec ParseFontText(const QString &text)
{
    const FontText::Attributes a = FontText::Parse(text);
    // The parts are checked before the size, so a text that fails both tests raises error 9.
    if (a.parts < 3)
        throw VbError(VbErr::SubscriptOutOfRange);
    if (!a.sizeIsNumber)
        throw VbError(VbErr::TypeMismatch);
    return {a.face, a.bold, a.italic, a.pointSize};
}

QFont ToQFont(const FontSpec &spec)
{
    QFont font;
    FontText::SetFace(font, spec.name);
    if (spec.size > 0)
        font.setPointSizeF(spec.size);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    return font;
}

QString AppTitle(int major, int minor, int revision)
{
    return QStringLiteral("Vellora %1.%2 build %3").arg(major).arg(minor).arg(revision);
}

bool ShouldStartExternal(const QString &allowExternal, const QString &startUpType, const QString &extProcess,
                         const std::vector<AreaCount> &areas,
                         const std::function<QString(const QString &, const QString &)> &storedCount)
{
    if (allowExternal != QLatin1String("1") || extProcess.isEmpty())
        return false;
    // Any start-up type but "1" starts the program without looking at the areas.
    if (startUpType != QLatin1String("1"))
        return true;
    for (const AreaCount &a : areas) {
        if (a.type != 3 && a.type != 2 && a.type != 9)
            continue;
        const qint32 current = a.current ? a.current() : 0;
        // The current count is passed as the default, so an area with nothing stored compares as
        // equal and does not start the program. A stored " 10" against a current 12 does.
        const QString stored = storedCount(a.name, QString::number(current));
        const auto n = ReadStoredNumber(stored);
        // A stored count that is no number counts as unchanged.
        if (n && *n < current)
            return true;
    }
    return false;
}

int VirtualKey(int qtKey, Qt::KeyboardModifiers mods)
{
    // The keypad keys come first because Qt gives them the same key value as the main ones: 4 on
    // the keypad is 100, on the main row 0. Keypad keys not named here, such as the arrows without
    // Num Lock, go on to the second switch.
    const bool keypad = mods & Qt::KeypadModifier;
    if (keypad) {
        switch (qtKey) {
        case Qt::Key_2: return Vk::Num2;
        case Qt::Key_4: return Vk::Num4;
        case Qt::Key_6: return Vk::Num6;
        case Qt::Key_8: return Vk::Num8;
        case Qt::Key_Asterisk: return Vk::Multiply;
        case Qt::Key_Plus: return Vk::Add;
        case Qt::Key_Minus: return Vk::Subtract;
        default: break;
        }
    }
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Vk::Enter;
    case Qt::Key_Escape: return Vk::Escape;
    case Qt::Key_PageUp: return Vk::PageUp;
    case Qt::Key_PageDown: return Vk::PageDown;
    case Qt::Key_Left: return Vk::Left;
    case Qt::Key_Up: return Vk::Up;
    case Qt::Key_Right: return Vk::Right;
    case Qt::Key_Down: return Vk::Down;
    case Qt::Key_Insert: return Vk::Insert;
    case Qt::Key_Delete: return Vk::Delete;
    case Qt::Key_F2: return Vk::F2;
    case Qt::Key_F4: return Vk::F4;
    case Qt::Key_F5: return Vk::F5;
    default: return 0;
    }
}

int ShiftState(Qt::KeyboardModifiers mods)
{
    // The bits add up, so Shift with Ctrl gives 3.
    return ((mods & Qt::ShiftModifier) ? 1 : 0) | ((mods & Qt::ControlModifier) ? 2 : 0)
           | ((mods & Qt::AltModifier) ? 4 : 0);
}

} // namespace MainRules
