#pragma once
// A push button that paints itself either as a standard button (button face
// and edge) or from a skin bitmap (five rows of 23-pixel pieces), with a
// caption and one of four state pictures. It raises Click only when the left
// button is released over it, or when Space (released) or Enter is pressed
// while it has the focus. Hover follows enter and leave events; the control
// never grabs the mouse itself.
#include "PropertyBag.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <array>

class VellButton : public QWidget {
    Q_OBJECT
public:
    enum Styles : qint32 { bsNormal = 0, bsSkin = 1 };
    // Edge values: BDR_RAISEDOUTER 1, BDR_SUNKENOUTER 2, BDR_RAISEDINNER 4,
    // BDR_SUNKENINNER 8; EDGE_RAISED 5, EDGE_SUNKEN 10.

    explicit VellButton(QWidget *parent = nullptr);
    ~VellButton() override;

    // OLE colour (0x00BBGGRR, or 0x80000000 plus a system colour index) to RGB; -1 when it has none.
    static qint32 TranslateColor(qint32 colour, qint32 palette = 0);
    // Skin row of an edge value in the normal/hovered (0, 4, 5) or pressed (2, 10) role; -1 for none.
    static int upRow(qint32 edge);
    static int downRow(qint32 edge);
    // Rounds to the nearest integer, halves to the even neighbour.
    static int roundEven(double v);

    QString Caption() const { return m_caption; }
    void setCaption(const QString &v);
    // The control's own enabled state (the window is disabled with it).
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    qint32 Alignment() const { return m_alignment; }
    void setAlignment(qint32 v);
    qint32 HoverColor() const { return m_hoverColor; }
    void setHoverColor(qint32 v);
    qint32 ForeColor() const { return m_foreColor; }
    void setForeColor(qint32 v);
    qint32 DownColor() const { return m_downColor; }
    void setDownColor(qint32 v);
    qint32 SkinDisabledText() const { return m_skinDisabledText; }
    void setSkinDisabledText(qint32 v);
    qint32 SkinHighlight() const { return m_skinHighlight; }
    void setSkinHighlight(qint32 v);
    QFont Font() const { return font(); }
    qint32 OnDown() const { return m_onDown; }
    void setOnDown(qint32 v);
    qint32 OnUp() const { return m_onUp; }
    void setOnUp(qint32 v);
    qint32 OnHover() const { return m_onHover; }
    void setOnHover(qint32 v);
    QPixmap SkinPicture() const { return m_holders[Skin].picture; }
    void setSkinPicture(const QPixmap &v);
    QPixmap Picture() const { return m_holders[Normal].picture; }
    void setPicture(const QPixmap &v);
    QPixmap PictureHover() const { return m_holders[Hover].picture; }
    void setPictureHover(const QPixmap &v);
    QPixmap PictureDown() const { return m_holders[Down].picture; }
    void setPictureDown(const QPixmap &v);
    QPixmap PictureDisabled() const { return m_holders[Disabled].picture; }
    void setPictureDisabled(const QPixmap &v);
    qint32 PictureBackColor() const { return m_pictureBackColor; }
    void setPictureBackColor(qint32 v);
    qint32 MaskColor() const { return m_maskColor; }
    void setMaskColor(qint32 v);
    qint32 Style() const { return m_style; }
    void setStyle(qint32 v);
    QString ToolTipText() const { return m_toolTipText; }
    void setToolTipText(const QString &v);
    bool UseMaskColor() const { return m_useMaskColor; }
    void setUseMaskColor(bool v);
    QString Tag() const { return m_tag; }
    void setTag(const QString &v) { m_tag = v; }

    // Check state: a checkable button toggles Value on each click and shows
    // the pressed look while it is set.
    bool Checkable() const { return m_checkable; }
    void setCheckable(bool v);
    bool Value() const { return m_value; }
    void setValue(bool v);

    // An indicator shows an on/off state that its host sets (a flag light
    // drawn by its pictures): a screen reader meets a toggle button in that
    // state. Look and clicks stay as they are; the host keeps the state.
    bool isIndicator() const { return m_indicator; }
    bool indicatorOn() const { return m_indicatorOn; }
    // Unannounced, the change is for a host that tells a reader itself (or
    // not at all, as for states a window starts with).
    void setIndicatorOn(bool on, bool announced = true);
    // Tells a screen reader the checked state as it is now.
    void announceCheckedState();
    // Checked as a screen reader is told: Value or the indicator's state.
    bool shownChecked() const { return m_checkable ? m_value : m_indicator && m_indicatorOn; }

    // Presses the button as a click does (the accessibility tree's press action).
    void press();

    // Fresh control: the new-control values, stored without marks or repaint.
    void InitProperties();
    void ReadProperties(const PropertyBag &store);
    void WriteProperties(PropertyBag &store) const;

    // Paints the whole control for a state into the kept image and shows it.
    void Redraw(bool pressed, bool hover);
    // Text colour ForeColor and the normal look.
    void ResetLook();
    // The kept image, as last painted (repainted first when the size changed
    // while the control was hidden, as resize events wait for it to show).
    const QImage &canvas();
    bool hovering() const { return m_hoverState; }
    bool pressing() const { return m_pressState == 1; }
    // A state holder's working image (0 skin, 1 normal, 2 hover, 3 down, 4 disabled).
    QImage workingImage(int holder) const { return m_holders[std::size_t(holder)].work; }

signals:
    void Click();
    void MouseEnter();
    void MouseExit();
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    // A property was set and changed for the host's property store.
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum HolderIndex { Skin = 0, Normal = 1, Hover = 2, Down = 3, Disabled = 4 };
    struct Holder {
        QPixmap picture;
        QImage work; // the picture on the button face, after the mask step
        bool holds() const { return !picture.isNull(); }
        QSize size() const { return holds() ? work.size() : QSize(17, 17); }
    };

    void setHolderPicture(HolderIndex i, const QPixmap &v, const char *name);
    void ApplyMaskColor(Holder &h);
    void applyMaskToStates();
    void DrawSkinFace(QPainter &p, int row);
    void DrawSkinBorder(QPainter &p, int row);
    void drawEdge(QPainter &p, qint32 edge);
    void setTextColour(qint32 oleColour) { m_textColour = TranslateColor(oleColour); }
    void mark(const char *name) { emit PropertyChanged(QLatin1String(name)); }
    bool inside(const QPointF &pt) const;
    bool outside(const QPointF &pt) const;
    void startHover();
    void endHover();
    void clicked();
    // Tells a screen reader that the checked state changed since `before`.
    void announceChecked(bool before);
    bool skinLook() const { return m_style == bsSkin && m_holders[Skin].holds(); }
    bool standardLook() const { return m_style == bsNormal || (m_style == bsSkin && !m_holders[Skin].holds()); }

    QString m_caption;
    qint32 m_alignment = 2;
    qint32 m_hoverColor = 0x00FF0000, m_foreColor = qint32(0x80000012), m_downColor = 0x00FF0000;
    qint32 m_skinDisabledText = qint32(0x80000010), m_skinHighlight = qint32(0x80000014);
    qint32 m_onDown = 10, m_onUp = 4, m_onHover = 5;
    qint32 m_pictureBackColor = qint32(0x8000000F), m_maskColor = qint32(0x8000000F);
    qint32 m_style = bsNormal;
    QString m_toolTipText, m_tag;
    bool m_useMaskColor = false;
    bool m_checkable = false, m_value = false;
    bool m_indicator = false, m_indicatorOn = false;

    std::array<Holder, 5> m_holders;
    QImage m_canvas;
    qint32 m_textColour = 0;
    qint16 m_pressState = 0;
    bool m_hoverState = false;
    bool m_keyPress = false; // pressed by Space, not by the mouse
    bool m_loading = false;  // InitProperties / ReadProperties store values without marks
    bool m_ownEnabled = true; // the control's own Enabled, apart from its host's
};
