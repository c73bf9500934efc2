/*
 * Draws a button into an off-screen image and turns mouse, key and accessibility input into
 * signals. An input handler updates m_pressState, m_hoverState and m_keyPress, sets the text
 * colour, then calls Redraw, which paints m_canvas and asks for an update; paintEvent copies the
 * canvas. The colour has to be set before Redraw, which draws the caption with it. Clicks by
 * mouse, Space, Enter or action meet in clicked(). Pictures are kept twice, as given and as a
 * prepared work copy for drawing. ReadProperties and WriteProperties exchange the fields with a
 * PropertyBag.
 */
#include "VellButton.h"

#include "VbColor.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScopedValueRollback>
#include <cmath>

namespace {

// A top byte of 0x80 marks an index into the system colours: 0x8000000F is index 15. These are not
// RGB values and go through TranslateColor before they are painted.
constexpr qint32 ColorBtnFace = qint32(0x8000000F);
constexpr qint32 ColorBtnShadow = qint32(0x80000010);
constexpr qint32 ColorBtnText = qint32(0x80000012);
constexpr qint32 ColorBtnHighlight = qint32(0x80000014);
constexpr qint32 Color3DDkShadow = qint32(0x80000015);
constexpr qint32 Color3DLight = qint32(0x80000016);

// An RGB value (0x00BBGGRR) as a colour; -1 (no colour) paints white.
QColor rgbColour(qint32 rgb) { return VbColor::toQColor(rgb < 0 ? 0x00FFFFFF : rgb); }

// One bit per button, added up: left and right held together give 3. A result of 1 means the left
// button and neither of the other two.
qint16 buttonsOf(Qt::MouseButtons b)
{
    return qint16((b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0));
}

qint16 shiftOf(Qt::KeyboardModifiers m)
{
    return qint16((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0));
}

// A rectangle from its left, top, right and bottom edges (right and bottom exclusive).
QRect ltrb(int l, int t, int r, int b) { return QRect(l, t, std::max(0, r - l), std::max(0, b - t)); }

// Loading and saving both use this as the default font, so a button in its host's font stores
// none.
QFont hostFont(const QWidget *w) { return w->parentWidget() ? w->parentWidget()->font() : QApplication::font(); }

// The button in the accessibility tree: a push button named by its accessible
// name, else its caption, else its tip, with a press action. One with a check
// state (checkable, or an indicator its host lights) is a check box, as Qt
// reports a checkable button: screen readers speak the state of that role only.
class VellButtonAccessible : public QAccessibleWidget {
public:
    explicit VellButtonAccessible(VellButton *b) : QAccessibleWidget(b, QAccessible::Button) {}

    // Worked out at each query, since a button can become checkable or an indicator after this
    // interface was built.
    QAccessible::Role role() const override
    {
        return button()->Checkable() || button()->isIndicator() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            s = QString(button()->Caption()).remove(QLatin1Char('&'));
        if ((t == QAccessible::Name || t == QAccessible::Description) && s.isEmpty())
            s = button()->ToolTipText();
        return s;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->pressing();
        if (button()->Checkable() || button()->isIndicator()) {
            s.checkable = true;
            s.checked = button()->shownChecked();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names{pressAction()};
        if (button()->Checkable() || button()->isIndicator())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() || (name == toggleAction() && (button()->Checkable() || button()->isIndicator())))
            button()->press();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    VellButton *button() const { return static_cast<VellButton *>(widget()); }
};

QAccessibleInterface *vellButtonAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("VellButton") && object && object->isWidgetType())
        return new VellButtonAccessible(static_cast<VellButton *>(object));
    return nullptr;
}

} // namespace

VellButton::VellButton(QWidget *parent) : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(vellButtonAccessible), true);
    Q_UNUSED(accessible);
    // Without tracking, moves come just while a mouse button is held, and mouseMoveEvent could not
    // bring the hover back after a release.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_textColour = TranslateColor(m_foreColor);
}

VellButton::~VellButton() = default;

// Turns a colour value into plain RGB. 0x00FF0000 has an empty top byte and comes back unchanged;
// 0x80000010 is index 16 and is looked up; 0x8000001F is index 31, past the limit of 30, and gives
// -1, as does another top byte. Callers must expect -1: rgbColour paints it white and
// ApplyMaskColor takes it as no mask.
qint32 VellButton::TranslateColor(qint32 colour, qint32)
{
    const quint32 c = quint32(colour);
    if ((c & 0xFF000000u) == 0)
        return colour;
    if ((c & 0xFF000000u) != 0x80000000u || (c & 0x00FFFFFFu) > 30)
        return -1;
    const QPalette pal = QApplication::palette();
    switch (c & 0xFF) {
    case 21: return VbColor::fromQColor(pal.color(QPalette::Shadow));
    case 22: return VbColor::fromQColor(pal.color(QPalette::Midlight));
    default: return VbColor::fromQColor(VbColor::toQColor(colour));
    }
}

// Row of the skin picture for an edge value of the up or hover look. Rows are 23 pixels high, so
// edge 5 gives row 3, which starts at y 69. For -1 there is no row, and callers must draw nothing.
int VellButton::upRow(qint32 edge)
{
    switch (edge) {
    case 0: return 0;
    case 4: return 1;
    case 5: return 3;
    default: return -1;
    }
}

int VellButton::downRow(qint32 edge)
{
    switch (edge) {
    case 2: return 2;
    case 10: return 4;
    default: return -1;
    }
}

int VellButton::roundEven(double v) { return int(std::nearbyint(v)); }

// ---- drawing

void VellButton::Redraw(bool pressed, bool hover)
{
    // A set check state rests in the pressed look.
    if (m_checkable && m_value && !hover)
        pressed = true;
    const int W = width(), H = height();
    if (W <= 0 || H <= 0) {
        m_canvas = QImage();
        update();
        return;
    }
    if (m_canvas.size() != size())
        m_canvas = QImage(size(), QImage::Format_RGB32);
    QPainter p(&m_canvas);
    // A painter on an image does not take over the widget's font, so it is given the one the
    // caption is measured with.
    p.setFont(font());
    const QFontMetrics fm(font());
    // Measuring, cutting and drawing share the mnemonic flag, so the '&' that marks a letter takes
    // up no width.
    const int textFlags = Qt::TextSingleLine | Qt::TextShowMnemonic;
    const int textW = m_caption.isEmpty() ? 0 : fm.size(textFlags, m_caption).width();

    p.fillRect(QRect(0, 0, W, H), rgbColour(TranslateColor(ColorBtnFace)));

    const bool skin = skinLook(), standard = standardLook();
    const bool hoverLook = hover && !pressed;
    if (skin) {
        const int row = hoverLook ? upRow(m_onHover) : downRow(m_onDown);
        if (row >= 0)
            DrawSkinFace(p, row);
    }

    // The normal picture's width fixes the layout in each state, so a hover or down picture of
    // another width does not move the caption.
    const int picW = m_holders[Normal].size().width();
    // With width 100, picture 16 and text 40, 16 + 40 + 10 is under 100 and fits: on the right the
    // picture starts at 100 - 40 - 16 - 6 = 38, in the centre at 30 - 16 + 6 = 20. When it does
    // not fit, the picture goes to 4 and the caption is cut to the room left.
    const bool fits = picW + textW + 10 < W;
    int align = Qt::AlignLeft, picX = 0;
    switch (m_alignment) {
    case 0: align = Qt::AlignLeft; picX = 4; break;
    case 1: align = Qt::AlignRight; picX = fits ? W - textW - picW - 6 : 4; break;
    case 2: align = Qt::AlignHCenter; picX = fits ? roundEven((W - textW) / 2.0 - picW + 6) : 4; break;
    default: break;
    }

    const bool anyPicture = m_holders[Normal].holds() || m_holders[Hover].holds() || m_holders[Down].holds()
        || m_holders[Disabled].holds();
    const bool enabled = isEnabled();
    auto caption = [&](const QRect &r, qint32 rgb) {
        if (m_caption.isEmpty())
            return;
        QString shown = m_caption;
        if (fm.size(textFlags, shown).width() > r.width())
            shown = fm.elidedText(shown, Qt::ElideRight, r.width(), Qt::TextShowMnemonic);
        p.setPen(rgbColour(rgb));
        p.drawText(r, align | Qt::AlignVCenter | textFlags, shown);
    };
    if (enabled) {
        const int d = pressed ? 1 : 0;
        caption(ltrb(anyPicture ? picW + 7 + d : 4, 1 + d, W - 4 + d, H - 1 + d), m_textColour);
    } else {
        // Disabled text looks engraved: a highlight copy goes first, one pixel right and down, and
        // the shadow text over it; the other way round the highlight would cover the text. The
        // shadow colour stays in m_textColour until the text colour is next set, as ResetLook
        // does.
        caption(ltrb(anyPicture ? picW + 8 : 5, 4, W - 3, H - 2),
                TranslateColor(skin ? m_skinHighlight : ColorBtnHighlight));
        m_textColour = TranslateColor(skin ? m_skinDisabledText : ColorBtnShadow);
        caption(ltrb(anyPicture ? picW + 7 : 4, 2, W - 4, H - 2), m_textColour);
    }

    if (anyPicture) {
        auto first = [&](std::initializer_list<HolderIndex> order) -> const Holder * {
            for (HolderIndex i : order)
                if (m_holders[i].holds())
                    return &m_holders[i];
            return nullptr;
        };
        // A missing picture falls back to the next in the list: pressed without a down picture
        // takes the hover one, then the normal one. A null result draws no picture, as for a
        // resting button that has just a hover picture.
        const Holder *h = !enabled ? first({Disabled, Normal})
            : hoverLook            ? first({Hover, Normal})
            : pressed              ? first({Down, Hover, Normal})
                                   : first({Normal});
        if (h) {
            const int x = picX + (pressed ? 1 : 0);
            // Halves go to the even neighbour: in a height of 24 a picture 16 high comes to 4.5,
            // so 4, and pressed to 5.5, so 6.
            const int y = roundEven((H - h->work.height()) / 2.0 + (pressed ? 1.5 : 0.5));
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(x, y, h->work);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }

    // The edge comes after caption and picture so that it stays on top where they overlap.
    if (hoverLook) {
        if (standard)
            drawEdge(p, m_onHover);
        else if (skin && upRow(m_onHover) >= 0)
            DrawSkinBorder(p, upRow(m_onHover));
    } else {
        if (standard) {
            drawEdge(p, pressed ? m_onDown : m_onUp);
        } else if (skin) {
            const int row = pressed ? downRow(m_onDown) : upRow(m_onUp);
            if (row >= 0)
                DrawSkinBorder(p, row);
        }
    }

    // drawRect with a one-pixel pen reaches one past the given size: at width 75 the frame runs
    // from 3 to 71, which leaves three pixels on both sides.
    if (hasFocus() && enabled && W > 8 && H > 8) {
        QPen pen(rgbColour(TranslateColor(ColorBtnText)), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(3, 3, W - 7, H - 7));
    }
    p.end();
    update();
}

// Draws the resting look but leaves the press and hover fields alone. Redraw still shows a checked
// button as pressed.
void VellButton::ResetLook()
{
    setTextColour(m_foreColor);
    Redraw(false, false);
}

// Tiles the 19 by 19 middle of the row, which starts 2 pixels below the row's top, for row 3 at y
// 71. Tiles may run into the border area, which is painted later.
void VellButton::DrawSkinFace(QPainter &p, int row)
{
    const QImage &skin = m_holders[Skin].work;
    const int W = width(), H = height();
    for (int x = 2; x <= W - 2; x += 19)
        for (int y = 2; y <= H - 2; y += 19)
            p.drawImage(x, y, skin, 3, 23 * row + 2, 19, 19);
}

// A skin row has a border two pixels thick: its right side is taken from column 80, its bottom
// from 21 below the row's top. The tiled sides overrun their ends (at width 75 the last top tile
// would reach from 59 to 77), so the corners are drawn last to lie over them.
void VellButton::DrawSkinBorder(QPainter &p, int row)
{
    const QImage &skin = m_holders[Skin].work;
    const int W = width(), H = height(), Y = 23 * row;
    for (int x = 2; x <= W; x += 19)
        p.drawImage(x, 0, skin, 2, Y, 19, 2);
    for (int y = 2; y <= H; y += 19)
        p.drawImage(0, y, skin, 0, Y + 2, 2, 19);
    for (int x = 2; x <= W; x += 19)
        p.drawImage(x, H - 2, skin, 2, Y + 21, 19, 2);
    for (int y = 2; y <= H; y += 19)
        p.drawImage(W - 2, y, skin, 80, Y + 2, 2, 19);
    p.drawImage(0, 0, skin, 0, Y, 2, 2);
    p.drawImage(W - 2, 0, skin, 80, Y, 2, 2);
    p.drawImage(0, H - 2, skin, 0, Y + 21, 2, 2);
    p.drawImage(W - 2, H - 2, skin, 80, Y + 21, 2, 2);
}

// The window system's edge: up to two one-pixel layers from the outside in,
// the outer one by bits 1/2, the inner one by bits 4/8.
void VellButton::drawEdge(QPainter &p, qint32 edge)
{
    struct Layer { qint32 topLeft, bottomRight; };
    Layer layers[2];
    int n = 0;
    // Layers are packed from the outside: edge 5 (1 + 4) is a raised pair, edge 10 (2 + 8) a
    // sunken one, while edge 4 has the inner layer alone, drawn at the outermost pixel. Bit 2 wins
    // over bit 1, and bit 8 over bit 4.
    if (edge & 0x3)
        layers[n++] = (edge & 0x2) ? Layer{ColorBtnShadow, ColorBtnHighlight} : Layer{Color3DLight, Color3DDkShadow};
    if (edge & 0xC)
        layers[n++] = (edge & 0x8) ? Layer{Color3DDkShadow, Color3DLight} : Layer{ColorBtnHighlight, ColorBtnShadow};
    const int W = width(), H = height();
    for (int i = 0; i < n; ++i) {
        const int l = i, t = i, r = W - 1 - i, b = H - 1 - i;
        if (r <= l || b <= t)
            break;
        const QColor lt = rgbColour(TranslateColor(layers[i].topLeft));
        const QColor rb = rgbColour(TranslateColor(layers[i].bottomRight));
        // The top and left lines stop one pixel short, so the bottom and right lines own the
        // corners they share.
        p.fillRect(QRect(l, t, r - l, 1), lt);
        p.fillRect(QRect(l, t, 1, b - t), lt);
        p.fillRect(QRect(l, b, r - l + 1, 1), rb);
        p.fillRect(QRect(r, t, 1, b - t + 1), rb);
    }
}

const QImage &VellButton::canvas()
{
    if (m_canvas.size() != size())
        ResetLook();
    return m_canvas;
}

void VellButton::paintEvent(QPaintEvent *)
{
    if (m_canvas.size() != size())
        ResetLook();
    QPainter p(this);
    if (m_canvas.isNull())
        p.fillRect(rect(), rgbColour(TranslateColor(ColorBtnFace)));
    else
        p.drawImage(0, 0, m_canvas);
}

void VellButton::resizeEvent(QResizeEvent *) { ResetLook(); }

// ---- pictures

void VellButton::ApplyMaskColor(Holder &h)
{
    if (!h.holds()) {
        h.work = QImage();
        return;
    }
    // Transparent parts of the picture take the face colour, as the work copy has no alpha.
    h.work = QImage(h.picture.size(), QImage::Format_RGB32);
    h.work.fill(rgbColour(TranslateColor(ColorBtnFace)));
    {
        // The braces end the painter before the pixels are read and changed.
        QPainter p(&h.work);
        p.drawPixmap(0, 0, h.picture);
    }
    if (!m_useMaskColor)
        return;
    const qint32 mask = TranslateColor(m_maskColor);
    if (mask < 0)
        return; // no colour matches no pixel
    // rgb() and pixel() both give full alpha here, so an exact comparison works. The change is
    // made in the work copy, so another mask can later start from the untouched picture.
    const QRgb from = rgbColour(mask).rgb();
    const QRgb to = rgbColour(TranslateColor(m_pictureBackColor)).rgb();
    for (int x = 0; x < h.work.width(); ++x)
        for (int y = 0; y < h.work.height(); ++y)
            if (h.work.pixel(x, y) == from)
                h.work.setPixel(x, y, to);
}

void VellButton::applyMaskToStates()
{
    for (HolderIndex i : {Normal, Down, Disabled, Hover})
        ApplyMaskColor(m_holders[i]);
}

void VellButton::setHolderPicture(HolderIndex i, const QPixmap &v, const char *name)
{
    Holder &h = m_holders[i];
    h.picture = v;
    mark(name);
    if (i == Skin) {
        // The skin is never masked.
        const bool use = m_useMaskColor;
        // ApplyMaskColor reads the flag itself, so it is off for this call and then put back.
        m_useMaskColor = false;
        ApplyMaskColor(h);
        m_useMaskColor = use;
    } else {
        ApplyMaskColor(h);
    }
    ResetLook();
}

void VellButton::setSkinPicture(const QPixmap &v) { setHolderPicture(Skin, v, "SkinPicture"); }
void VellButton::setPicture(const QPixmap &v) { setHolderPicture(Normal, v, "Picture"); }
void VellButton::setPictureHover(const QPixmap &v) { setHolderPicture(Hover, v, "PictureHover"); }
void VellButton::setPictureDown(const QPixmap &v) { setHolderPicture(Down, v, "PictureDown"); }
void VellButton::setPictureDisabled(const QPixmap &v) { setHolderPicture(Disabled, v, "PictureDisabled"); }

// ---- properties

void VellButton::setCaption(const QString &v) { m_caption = v; mark("Caption"); ResetLook(); }
void VellButton::setAlignment(qint32 v) { m_alignment = v; mark("Alignment"); ResetLook(); }
void VellButton::setHoverColor(qint32 v) { m_hoverColor = v; mark("HoverColor"); }
void VellButton::setForeColor(qint32 v) { m_foreColor = v; mark("ForeColor"); ResetLook(); }
void VellButton::setDownColor(qint32 v) { m_downColor = v; mark("DownColor"); }
void VellButton::setSkinDisabledText(qint32 v) { m_skinDisabledText = v; mark("SkinDisabledText"); ResetLook(); }
void VellButton::setSkinHighlight(qint32 v) { m_skinHighlight = v; mark("SkinHighlight"); ResetLook(); }
void VellButton::setOnDown(qint32 v) { m_onDown = v; mark("OnDown"); }
void VellButton::setOnUp(qint32 v) { m_onUp = v; mark("OnUp"); ResetLook(); }
void VellButton::setOnHover(qint32 v) { m_onHover = v; mark("OnHover"); }
void VellButton::setStyle(qint32 v) { m_style = v; mark("Style"); ResetLook(); }
void VellButton::setToolTipText(const QString &v) { m_toolTipText = v; mark("ToolTipText"); }

void VellButton::setPictureBackColor(qint32 v)
{
    m_pictureBackColor = v;
    mark("PictureBackColor");
    if (m_holders[Normal].holds())
        ApplyMaskColor(m_holders[Normal]);
    ResetLook();
}

void VellButton::setMaskColor(qint32 v)
{
    m_maskColor = v;
    mark("MaskColor");
    applyMaskToStates();
    ResetLook();
}

void VellButton::setUseMaskColor(bool v)
{
    m_useMaskColor = v;
    mark("UseMaskColor");
    applyMaskToStates();
    ResetLook();
}

// The shown state is noted before the change and compared after it, so an event goes out for a
// real change alone. Clearing m_value keeps it false on a button that is not checkable.
void VellButton::setCheckable(bool v)
{
    const bool before = shownChecked();
    m_checkable = v;
    if (!v)
        m_value = false;
    ResetLook();
    announceChecked(before);
}

void VellButton::setValue(bool v)
{
    const bool before = shownChecked();
    // A true value given to a button that is not checkable is dropped, so setCheckable(true) has
    // to come first.
    m_value = m_checkable && v;
    ResetLook();
    announceChecked(before);
}

// The first call makes the button an indicator even when on is false. With announced false the
// state changes silently.
void VellButton::setIndicatorOn(bool on, bool announced)
{
    const bool before = shownChecked();
    m_indicator = true;
    m_indicatorOn = on;
    if (announced)
        announceChecked(before);
}

void VellButton::announceChecked(bool before)
{
    if (before != shownChecked())
        announceCheckedState();
}

void VellButton::announceCheckedState()
{
    // The bit says which state changed, not its new value; a screen reader gets that through
    // state().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

// ---- persistence

void VellButton::InitProperties()
{
    // setEnabled and setFont reach changeEvent at once; the flag keeps it from marking properties
    // or redrawing half-set fields, and is put back on leaving.
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_caption = objectName();
    setAttribute(Qt::WA_ForceDisabled, false);
    QWidget::setEnabled(true);
    // Values of a new control, not the defaults for loading: Alignment is 2 here, but a bag
    // without it loads as 0. WriteProperties compares with 0 and so saves the 2.
    m_alignment = 2;
    m_hoverColor = m_downColor = 0x00FF0000;
    m_pictureBackColor = m_maskColor = ColorBtnFace;
    m_foreColor = ColorBtnText;
    m_skinDisabledText = ColorBtnShadow;
    m_skinHighlight = ColorBtnHighlight;
    m_onUp = 4;
    m_onDown = 10;
    m_onHover = 5;
    m_style = bsNormal;
    m_useMaskColor = false;
    QWidget::setFont(hostFont(this));
    // 1075 x 375 twips.
    resize(qRound(1075.0 * logicalDpiX() / 1440.0), qRound(375.0 * logicalDpiY() / 1440.0));
}

void VellButton::ReadProperties(const PropertyBag &store)
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    auto num = [&](const char *name, qint32 def) { return qint32(store.ReadProperty(QLatin1String(name), def).toInt()); };
    m_caption = store.ReadProperty(QStringLiteral("Caption"), objectName()).toString();
    const bool enabled = store.ReadProperty(QStringLiteral("Enabled"), true).toBool();
    m_alignment = num("Alignment", 0);
    m_hoverColor = num("HoverColor", 0x00FF0000);
    m_foreColor = num("ForeColor", ColorBtnText);
    // Defaults to the hover colour just read, so HoverColor has to come first.
    m_downColor = num("DownColor", m_hoverColor);
    m_skinDisabledText = num("SkinDisabledText", 0);
    m_skinHighlight = num("SkinHighlight", 0);
    m_pictureBackColor = num("PictureBackColor", ColorBtnFace);
    m_onUp = num("OnUp", 4);
    m_onDown = num("OnDown", 10);
    m_onHover = num("OnHover", 4);
    m_style = num("Style", 0);
    // The mask fields and PictureBackColor must be loaded before the pictures, as ApplyMaskColor
    // uses them at once.
    m_maskColor = num("MaskColor", ColorBtnFace);
    m_useMaskColor = store.ReadProperty(QStringLiteral("UseMaskColor"), false).toBool();

    auto picture = [&](const char *name) {
        return store.ReadProperty(QLatin1String(name), QPixmap()).value<QPixmap>();
    };
    m_holders[Skin].picture = picture("SkinPicture");
    {
        const bool use = m_useMaskColor;
        m_useMaskColor = false;
        ApplyMaskColor(m_holders[Skin]);
        m_useMaskColor = use;
    }
    m_holders[Normal].picture = picture("Picture");
    ApplyMaskColor(m_holders[Normal]);
    m_holders[Hover].picture = picture("PictureHover");
    ApplyMaskColor(m_holders[Hover]);
    m_holders[Down].picture = picture("PictureDown");
    ApplyMaskColor(m_holders[Down]);
    m_holders[Disabled].picture = picture("PictureDisabled");
    ApplyMaskColor(m_holders[Disabled]);

    QWidget::setFont(store.ReadProperty(QStringLiteral("Font"), hostFont(this)).value<QFont>());
    m_toolTipText = store.ReadProperty(QStringLiteral("ToolTipText"), QString()).toString();
    QWidget::setEnabled(enabled);
    ResetLook();
}

void VellButton::WriteProperties(PropertyBag &store) const
{
    // A value equal to its default is left out of the bag and comes back as the default in
    // ReadProperties, such as 4 for OnHover; change the two together.
    auto num = [&](const char *name, qint32 v, qint32 def) { store.WriteProperty(QLatin1String(name), v, def); };
    auto picture = [&](const char *name, const QPixmap &v) { store.WriteProperty(QLatin1String(name), v, QPixmap()); };
    store.WriteProperty(QStringLiteral("Caption"), m_caption, objectName());
    store.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    num("Alignment", m_alignment, 0);
    num("HoverColor", m_hoverColor, 0x00FF0000);
    num("ForeColor", m_foreColor, TranslateColor(ColorBtnText));
    num("DownColor", m_downColor, m_hoverColor);
    num("SkinDisabledText", m_skinDisabledText, 0);
    num("SkinHighlight", m_skinHighlight, 0);
    num("PictureBackColor", m_pictureBackColor, ColorBtnFace);
    store.WriteProperty(QStringLiteral("Font"), font(), hostFont(this));
    num("OnUp", m_onUp, 4);
    num("OnDown", m_onDown, 10);
    num("OnHover", m_onHover, 4);
    num("Style", m_style, 0);
    picture("SkinPicture", m_holders[Skin].picture);
    picture("Picture", m_holders[Normal].picture);
    picture("PictureDisabled", m_holders[Disabled].picture);
    picture("PictureHover", m_holders[Hover].picture);
    picture("PictureDown", m_holders[Down].picture);
    num("MaskColor", m_maskColor, ColorBtnFace);
    store.WriteProperty(QStringLiteral("UseMaskColor"), m_useMaskColor, false);
    store.WriteProperty(QStringLiteral("ToolTipText"), m_toolTipText); // always stored
}

// ---- input

bool VellButton::inside(const QPointF &pt) const
{
    // Strict on both sides, as is outside(): at width 72, x 0 or 72 is neither. A release there
    // does not click, but a move there does not end the hover.
    return pt.x() > 0 && pt.x() < width() && pt.y() > 0 && pt.y() < height();
}

bool VellButton::outside(const QPointF &pt) const
{
    return pt.x() < 0 || pt.x() > width() || pt.y() < 0 || pt.y() > height();
}

void VellButton::startHover()
{
    m_hoverState = true;
    // Emitted before the colour is read, so a hover colour set by a directly connected handler is
    // used at once.
    emit MouseEnter();
    setTextColour(m_hoverColor);
    Redraw(false, true);
}

void VellButton::endHover()
{
    m_hoverState = false;
    emit MouseExit();
    setTextColour(m_foreColor);
    Redraw(false, false);
}

void VellButton::press()
{
    // clicked() does not check this, and an accessibility action can reach a disabled button.
    if (isEnabled())
        clicked();
}

void VellButton::clicked()
{
    if (m_checkable) {
        // Flipped, drawn and announced before Click, so a handler finds the new value; !m_value
        // below is the value before the flip.
        m_value = !m_value;
        setTextColour(m_foreColor);
        Redraw(false, false);
        announceChecked(!m_value);
    }
    // Last, because a handler may delete the button: no member is touched after it.
    emit Click();
}

void VellButton::mousePressEvent(QMouseEvent *event)
{
    const qint16 button = buttonsOf(event->button()), shift = shiftOf(event->modifiers());
    const QPointF pos = event->position();
    // A MouseDown handler may delete the button; the guarded pointer then turns null and the rest
    // is skipped.
    QPointer<VellButton> self(this);
    emit MouseDown(button, shift, float(pos.x()), float(pos.y()));
    if (!self)
        return;
    if (button == 1) {
        // Takes over from a held Space, whose release then clicks nothing.
        m_keyPress = false;
        setTextColour(m_downColor);
        Redraw(true, false);
        m_pressState = 1;
    }
}

void VellButton::mouseMoveEvent(QMouseEvent *event)
{
    const qint16 button = buttonsOf(event->buttons()), shift = shiftOf(event->modifiers());
    const QPointF pos = event->position();
    if (button != 1) {
        if (outside(pos))
            endHover();
        else if (!m_hoverState)
            startHover();
    } else if (m_pressState == 1) {
        // While the press lasts, dragging off shows the hover look and dragging back the pressed
        // one; the release decides by inside() whether it was a click.
        if (inside(pos)) {
            setTextColour(m_downColor);
            Redraw(true, false);
        } else {
            setTextColour(m_hoverColor);
            Redraw(false, true);
        }
    }
    emit MouseMove(button, shift, float(pos.x()), float(pos.y()));
}

void VellButton::mouseReleaseEvent(QMouseEvent *event)
{
    const qint16 button = buttonsOf(event->button()), shift = shiftOf(event->modifiers());
    const QPointF pos = event->position();
    QPointer<VellButton> self(this);
    if (button == 1 && m_pressState == 1 && !m_keyPress && inside(pos)) {
        m_hoverState = false;
        setTextColour(m_foreColor);
        Redraw(false, false);
        clicked(); // Click still sees the press
        if (!self)
            return;
        m_pressState = 0;
    }
    // Releasing a button, inside or out, ends press and hover. If the pointer is still over the
    // control, the next move starts the hover afresh, MouseEnter included.
    setTextColour(m_foreColor);
    m_pressState = 0;
    m_hoverState = false;
    m_keyPress = false;
    Redraw(false, false);
    emit MouseUp(button, shift, float(pos.x()), float(pos.y()));
}

void VellButton::enterEvent(QEnterEvent *)
{
    // A disabled control takes no mouse input.
    if (isEnabled() && m_pressState != 1 && !m_hoverState)
        startHover();
}

void VellButton::leaveEvent(QEvent *)
{
    // While the left button is held after a press, the moves decide the look.
    if (isEnabled() && m_pressState != 1 && m_hoverState)
        endHover();
}

void VellButton::focusInEvent(QFocusEvent *)
{
    Redraw(m_pressState == 1, m_hoverState && m_pressState != 1);
}

void VellButton::focusOutEvent(QFocusEvent *)
{
    // Losing the focus cancels a press: a Space or mouse release that follows finds the fields
    // cleared and does not click.
    setTextColour(m_foreColor);
    m_hoverState = false;
    m_pressState = 0;
    m_keyPress = false;
    Redraw(false, false);
}

void VellButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // Repeats of a held Space, and a Space during a mouse press, change nothing, yet the
        // return below still consumes them.
        if (!event->isAutoRepeat() && m_pressState != 1) {
            m_keyPress = true;
            m_pressState = 1;
            setTextColour(m_downColor);
            Redraw(true, false);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            clicked();
        return;
    case Qt::Key_Escape:
        // Escape calls off a Space press without a click. With none under way it goes on to the
        // base class, so that a parent can use it.
        if (m_keyPress) {
            m_keyPress = false;
            m_pressState = 0;
            ResetLook();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void VellButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        // m_keyPress is false when Escape, a mouse press or a lost focus has ended the press. The
        // fields are cleared before Click here, while on a mouse release m_pressState is still 1
        // during it.
        if (m_keyPress) {
            m_keyPress = false;
            m_pressState = 0;
            setTextColour(m_foreColor);
            Redraw(false, false);
            clicked();
        }
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void VellButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // A press or hover cut off by disabling must not come back when the button is enabled
            // again.
            m_pressState = 0;
            m_hoverState = false;
            m_keyPress = false;
        }
        // Only the control's own Enabled is its property; the host's does not mark it.
        const bool own = !testAttribute(Qt::WA_ForceDisabled);
        if (own != m_ownEnabled) {
            // Kept up to date during loading too, so that the next change is compared with the
            // loaded state.
            m_ownEnabled = own;
            if (!m_loading)
                mark("Enabled");
        }
        if (!m_loading)
            ResetLook();
    } else if (event->type() == QEvent::FontChange && !m_loading) {
        mark("Font");
        ResetLook();
    }
    QWidget::changeEvent(event);
}
