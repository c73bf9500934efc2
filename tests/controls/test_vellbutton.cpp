// The skinned push button: looks of each state, mouse and key input, events,
// mask colour and the property store.
#include "VellButton.h"
#include "VbColor.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Inside the 2-pixel border this leaves 41 by 26, which is no multiple of the 19-pixel tile. The
// face therefore needs tiles at x = 2, 21, 40 and y = 2, 21, and the last ones are cut off, so
// repeating and clipping are both tested.
constexpr int W = 45, H = 30;

// System colours have the top bit set and do not fit a positive qint32, hence the casts at the
// callers. Going through TranslateColor() keeps the expected colours in step with the palette the
// test runs under.
QColor ole(qint32 colour) { return VbColor::toQColor(VellButton::TranslateColor(colour)); }
QColor face() { return ole(qint32(0x8000000F)); }

// A skin whose every pixel differs from every other, so a piece copied from
// the wrong place shows.
QImage skinImage()
{
    // 115 is five rows of 23 pixels, one row per look. The largest channel values are 81 * 3 = 243
    // and 114 * 2 = 228, so nothing wraps past 255 and no two pixels share a colour. A larger
    // image would break that.
    QImage img(82, 115, QImage::Format_RGB32);
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            img.setPixel(x, y, qRgb(x * 3, y * 2, 77));
    return img;
}

QImage picture(QRgb c, int w = 10, int h = 8)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    // The two marked corners make a shifted, mirrored or cropped picture differ from the right
    // one, which a single flat colour would not show.
    img.setPixel(0, 0, qRgb(1, 2, 3));
    img.setPixel(w - 1, h - 1, qRgb(4, 5, 6));
    return img;
}

// What the button should show in the skin look: face tiles of one row, the
// picture, then the border of another row, built from the same skin.
QImage expectedSkin(int faceRow, int borderRow, const QImage *pic, QPoint at)
{
    // Row r of the skin starts at y = 23 * r: 2 pixels of top edge, 19 of middle, 2 of bottom
    // edge. For face row 4 the tiles are read from y = 23 * 4 + 2 = 94. A negative row leaves its
    // layer out, and a null picture does the same for the picture.
    const QImage skin = skinImage();
    QImage e(W, H, QImage::Format_RGB32);
    e.fill(face());
    QPainter p(&e);
    if (faceRow >= 0)
        for (int x = 2; x <= W - 2; x += 19)
            for (int y = 2; y <= H - 2; y += 19)
                p.drawImage(x, y, skin, 3, 23 * faceRow + 2, 19, 19);
    if (pic)
        p.drawImage(at, *pic);
    // The border is painted after the face and the picture because the last tiles run over the
    // edge: the one at x = 40 reaches to the image's end at 44, while the right border begins at
    // 43.
    if (borderRow >= 0) {
        const int Y = 23 * borderRow;
        for (int x = 2; x <= W; x += 19) {
            p.drawImage(x, 0, skin, 2, Y, 19, 2);
            p.drawImage(x, H - 2, skin, 2, Y + 21, 19, 2);
        }
        for (int y = 2; y <= H; y += 19) {
            p.drawImage(0, y, skin, 0, Y + 2, 2, 19);
            p.drawImage(W - 2, y, skin, 80, Y + 2, 2, 19);
        }
        // The corners go last, since the edge strips above also run into them. The top strip at x
        // = 40 covers columns 43 and 44, for instance, which belong to the corner.
        p.drawImage(0, 0, skin, 0, Y, 2, 2);
        p.drawImage(W - 2, 0, skin, 80, Y, 2, 2);
        p.drawImage(0, H - 2, skin, 0, Y + 21, 2, 2);
        p.drawImage(W - 2, H - 2, skin, 80, Y + 21, 2, 2);
    }
    return e;
}

// Events as the window system delivers them.
void mouse(VellButton &b, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    // Here button is the one that changed and held is the state after the event. So press() passes
    // its button in both places, release() passes nothing held, and moveTo() has no changed button
    // but may have held ones.
    QMouseEvent e(type, pos, b.mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(&b, &e);
}
void press(VellButton &b, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(b, QEvent::MouseButtonPress, pos, button, button);
}
void moveTo(VellButton &b, QPointF pos, Qt::MouseButtons held = Qt::NoButton)
{
    mouse(b, QEvent::MouseMove, pos, Qt::NoButton, held);
}
void release(VellButton &b, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(b, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
void enter(VellButton &b, QPointF pos)
{
    // The position is passed twice, as the local and as the window position, since the button
    // under test is a window of its own.
    QEnterEvent e(pos, pos, b.mapToGlobal(pos));
    QApplication::sendEvent(&b, &e);
}
void leave(VellButton &b)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&b, &e);
}
void key(VellButton &b, QEvent::Type type, int k)
{
    // Space carries its text as a real key press would; the other keys are sent with an empty
    // text.
    QKeyEvent e(type, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(&b, &e);
}

// A skinned button with four state pictures and an event log.
struct Skinned {
    VellButton b;
    QStringList log;
    QImage normal = picture(qRgb(200, 0, 0)), hover = picture(qRgb(0, 200, 0)), down = picture(qRgb(0, 0, 200)),
           disabled = picture(qRgb(90, 90, 90));

    explicit Skinned(bool pictures = true)
    {
        // InitProperties() sets a size of its own, 72 by 25, so the resize has to follow it. It
        // also takes the caption from the object name; none is set here, so no text disturbs the
        // image comparisons.
        b.InitProperties();
        b.resize(W, H);
        b.setStyle(VellButton::bsSkin);
        b.setSkinPicture(QPixmap::fromImage(skinImage()));
        if (pictures) {
            b.setPicture(QPixmap::fromImage(normal));
            b.setPictureHover(QPixmap::fromImage(hover));
            b.setPictureDown(QPixmap::fromImage(down));
            b.setPictureDisabled(QPixmap::fromImage(disabled));
        }
        // Formats the arguments as " button shift x,y". A left press at (10, 10) is logged as
        // "MouseDown 1 0 10,10", and the right button has the number 2.
        auto args = [](qint16 button, qint16 shift, float x, float y) {
            return QStringLiteral(" %1 %2 %3,%4").arg(button).arg(shift).arg(x).arg(y);
        };
        QObject::connect(&b, &VellButton::Click, [this] { log << QStringLiteral("Click"); });
        QObject::connect(&b, &VellButton::MouseEnter, [this] { log << QStringLiteral("MouseEnter"); });
        QObject::connect(&b, &VellButton::MouseExit, [this] { log << QStringLiteral("MouseExit"); });
        QObject::connect(&b, &VellButton::MouseDown,
                         [this, args](qint16 bt, qint16 s, float x, float y) { log << "MouseDown" + args(bt, s, x, y); });
        QObject::connect(&b, &VellButton::MouseMove,
                         [this, args](qint16 bt, qint16 s, float x, float y) { log << "MouseMove" + args(bt, s, x, y); });
        QObject::connect(&b, &VellButton::MouseUp,
                         [this, args](qint16 bt, qint16 s, float x, float y) { log << "MouseUp" + args(bt, s, x, y); });
    }
    // Picture places for W = 45, 10-pixel picture, no caption: x = 45/2 - 10 + 6 = 18.5 -> 18.
    static QPoint at(bool pressed) { return pressed ? QPoint(19, 12) : QPoint(18, 12); }
    // The expected rows fit one scheme: at rest the face is downRow(OnDown) and the border
    // upRow(OnUp), hovered takes both from upRow(OnHover), and pressed takes both from
    // downRow(OnDown). Edges 4, 10 and 5 for OnUp, OnDown and OnHover give 4 and 1, 4 and 4, 3 and
    // 3. The disabled look differs from the normal one by its picture alone.
    QImage normalLook() const { return expectedSkin(4, 1, &normal, at(false)); }
    QImage hoverLook() const { return expectedSkin(3, 3, &hover, at(false)); }
    QImage pressedLook() const { return expectedSkin(4, 4, &down, at(true)); }
    QImage disabledLook() const { return expectedSkin(4, 1, &disabled, at(false)); }
};

} // namespace

TEST(VellButton, SkinPiecesLandWhereTheyBelong)
{
    Skinned s(false);
    const QImage c = s.b.canvas();
    const QImage skin = skinImage();
    // Normal state with the defaults: face tiles of row 4, border of row 1.
    EXPECT_EQ(c.pixel(2, 2), skin.pixel(3, 94));
    // x = 21 is 2 + 19, so the source starts over at x = 3 instead of running on to 22.
    EXPECT_EQ(c.pixel(21, 2), skin.pixel(3, 94));        // second tile column
    EXPECT_EQ(c.pixel(22, 22), skin.pixel(4, 95));       // inside the second tile row
    EXPECT_EQ(c.pixel(0, 0), skin.pixel(0, 23));
    EXPECT_EQ(c.pixel(W - 1, 0), skin.pixel(81, 23));
    EXPECT_EQ(c.pixel(W - 1, H - 1), skin.pixel(81, 45));
    EXPECT_EQ(c.pixel(10, 0), skin.pixel(10, 23));       // top edge
    // The right strip starts at x = 43 from skin column 80, so x = 44 reads column 81. Down the
    // side, y = 10 is 8 below the first piece, and 23 + 2 + 8 = 33.
    EXPECT_EQ(c.pixel(W - 1, 10), skin.pixel(81, 33));   // right edge
    EXPECT_EQ(c.pixel(0, H - 1), skin.pixel(0, 45));
    // The single pixels above use numbers worked out by hand, so they also guard the arithmetic in
    // expectedSkin(), which this whole-image comparison relies on.
    EXPECT_EQ(c, expectedSkin(4, 1, nullptr, {}));
}

TEST(VellButton, EachStatePaintsItsSkinRowsAndPicture)
{
    Skinned s;
    EXPECT_EQ(s.b.canvas(), s.normalLook());

    enter(s.b, {10, 10});
    EXPECT_TRUE(s.b.hovering());
    EXPECT_EQ(s.b.canvas(), s.hoverLook());

    press(s.b, {10, 10});
    EXPECT_EQ(s.b.canvas(), s.pressedLook());

    // The pointer has not left, yet the expected look is the normal one and not the hovered one:
    // the press ends the hover, and it takes a new move to start it again.
    release(s.b, {10, 10});
    EXPECT_EQ(s.b.canvas(), s.normalLook());

    // Enabling again must bring back the normal picture without any further event.
    s.b.setEnabled(false);
    EXPECT_EQ(s.b.canvas(), s.disabledLook());
    s.b.setEnabled(true);
    EXPECT_EQ(s.b.canvas(), s.normalLook());

    // What the window shows is the kept image.
    EXPECT_EQ(s.b.grab().toImage().convertToFormat(QImage::Format_RGB32), s.normalLook());
}

TEST(VellButton, PictureFallbacksAndPlacement)
{
    // Only a hovered picture: nothing in the normal state, and its place uses
    // the 17-pixel width of the empty normal holder: 45/2 - 17 + 6 = 11.5 -> 12.
    Skinned s(false);
    // The hovered picture is 10 wide, so its own width would put it at x = 18. Expecting 12 pins
    // down that the place comes from the normal picture's holder, whichever picture is drawn.
    s.b.setPictureHover(QPixmap::fromImage(s.hover));
    EXPECT_EQ(s.b.canvas(), expectedSkin(4, 1, nullptr, {}));
    enter(s.b, {5, 5});
    EXPECT_EQ(s.b.canvas(), expectedSkin(3, 3, &s.hover, QPoint(12, 12)));
    // Pressed falls back to the hovered picture.
    press(s.b, {5, 5});
    EXPECT_EQ(s.b.canvas(), expectedSkin(4, 4, &s.hover, QPoint(13, 12)));

    // Alignment 3: picture at x = 0; alignment 0: x = 4; alignment 1: W - 10 - 6.
    Skinned a;
    const struct { qint32 alignment; int x; } rows[] = {{0, 4}, {1, W - 16}, {2, 18}, {3, 0}};
    // One button goes through the alignments in turn, so each setAlignment() must redraw the kept
    // image at once.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.alignment);
        a.b.setAlignment(r.alignment);
        EXPECT_EQ(a.b.canvas(), expectedSkin(4, 1, &a.normal, QPoint(r.x, 12)));
    }

    // Vertical place rounds halves to even: H - h = 10..13.
    const struct { int h, normalY, pressedY; } heights[] = {{20, 6, 6}, {19, 6, 7}, {18, 6, 8}, {17, 7, 8}};
    // The values fit y = (H - h) / 2 + 0.5 at rest and one more when pressed, both rounded half to
    // even. For h = 20 that is 5.5 -> 6 and 6.5 -> 6, so the picture does not move; for h = 18 it
    // is 6.5 -> 6 and 7.5 -> 8, a move of two. Across, the extra pixel comes after the rounding:
    // 18 becomes 19, where 19.5 would have rounded to 20.
    for (const auto &r : heights) {
        SCOPED_TRACE(r.h);
        VellButton b;
        b.InitProperties();
        b.resize(W, H);
        b.setStyle(VellButton::bsSkin);
        b.setSkinPicture(QPixmap::fromImage(skinImage()));
        const QImage pic = picture(qRgb(10, 200, 10), 10, r.h);
        b.setPicture(QPixmap::fromImage(pic));
        EXPECT_EQ(b.canvas(), expectedSkin(4, 1, &pic, QPoint(18, r.normalY)));
        press(b, {10, 10});
        EXPECT_EQ(b.canvas(), expectedSkin(4, 4, &pic, QPoint(19, r.pressedY)));
    }
}

TEST(VellButton, StandardLookAndSkinStyleWithoutSkin)
{
    VellButton plain, skinless;
    for (VellButton *b : {&plain, &skinless}) {
        b->InitProperties();
        b->resize(W, H);
        b->setPicture(QPixmap::fromImage(picture(qRgb(200, 0, 0))));
    }
    skinless.setStyle(VellButton::bsSkin); // no skin picture: drawn like the standard look
    EXPECT_EQ(plain.canvas(), skinless.canvas());

    // OnUp 0: no edge at rest; pressing still gets the sunken edge.
    plain.setOnUp(0);
    const QImage rest = plain.canvas();
    // Opposite corners are read because an edge uses different colours for its upper left and
    // lower right sides.
    EXPECT_EQ(rest.pixel(0, 0), face().rgb());
    EXPECT_EQ(rest.pixel(W - 1, H - 1), face().rgb());
    press(plain, {10, 10});
    // The four pixels lie on two nested one-pixel lines, (0, 0) and (W-1, H-1) on the outer, (1,
    // 1) and (W-2, H-2) on the inner. Each has its own system colour, so swapped sides or swapped
    // lines show up where the palette keeps the colours apart.
    EXPECT_EQ(plain.canvas().pixel(0, 0), ole(qint32(0x80000010)).rgb());
    EXPECT_EQ(plain.canvas().pixel(W - 1, H - 1), ole(qint32(0x80000014)).rgb());
    EXPECT_EQ(plain.canvas().pixel(1, 1), ole(qint32(0x80000015)).rgb());
    EXPECT_EQ(plain.canvas().pixel(W - 2, H - 2), ole(qint32(0x80000016)).rgb());

    // An unknown style: plain face, no border.
    VellButton odd;
    odd.InitProperties();
    odd.resize(W, H);
    odd.setStyle(7);
    QImage flat(W, H, QImage::Format_RGB32);
    flat.fill(face());
    EXPECT_EQ(odd.canvas(), flat);
}

TEST(VellButton, MouseSequencesRaiseTheirEvents)
{
    // Each row lists the complete log in order. Click stands between MouseDown and MouseUp, so a
    // handler of MouseUp can count on the click having been raised already.
    const struct {
        const char *what;
        std::function<void(VellButton &)> act;
        QStringList events;
    } cases[] = {
        {"click", [](VellButton &b) { press(b, {10, 10}); release(b, {10, 10}); },
         {"MouseDown 1 0 10,10", "Click", "MouseUp 1 0 10,10"}},
        {"release off the control",
         [](VellButton &b) { press(b, {10, 10}); moveTo(b, {60, 10}, Qt::LeftButton); release(b, {60, 10}); },
         {"MouseDown 1 0 10,10", "MouseMove 1 0 60,10", "MouseUp 1 0 60,10"}},
        {"off and back",
         [](VellButton &b) {
             press(b, {10, 10});
             // x = 60 is past the width of 45. Going off suspends the press without ending it,
             // which is why coming back to x = 11 before the release still gives a Click.
             moveTo(b, {60, 10}, Qt::LeftButton);
             moveTo(b, {11, 10}, Qt::LeftButton);
             release(b, {11, 10});
         },
         {"MouseDown 1 0 10,10", "MouseMove 1 0 60,10", "MouseMove 1 0 11,10", "Click", "MouseUp 1 0 11,10"}},
        {"release on the border line", [](VellButton &b) { press(b, {10, 10}); release(b, {0, 10}); },
         {"MouseDown 1 0 10,10", "MouseUp 1 0 0,10"}},
        {"right button", [](VellButton &b) { press(b, {10, 10}, Qt::RightButton); release(b, {10, 10}, Qt::RightButton); },
         {"MouseDown 2 0 10,10", "MouseUp 2 0 10,10"}},
        {"release without a press", [](VellButton &b) { release(b, {10, 10}); }, {"MouseUp 1 0 10,10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Skinned s;
        c.act(s.b);
        EXPECT_EQ(s.log, c.events);
        EXPECT_FALSE(s.b.pressing());
        // Whatever the sequence, no pressed or hovered look may be left over. No Enter event is
        // sent in these rows, and the expected log has no MouseEnter either.
        EXPECT_EQ(s.b.canvas(), s.normalLook());
    }
}

TEST(VellButton, HeldButtonFollowsThePointer)
{
    Skinned s;
    press(s.b, {10, 10});
    moveTo(s.b, {60, 10}, Qt::LeftButton);
    // Off the control with the left button still held, the hovered look is shown, not the normal
    // one, so the user can see that the press is still alive.
    EXPECT_EQ(s.b.canvas(), s.hoverLook());
    moveTo(s.b, {10, 10}, Qt::LeftButton);
    EXPECT_EQ(s.b.canvas(), s.pressedLook());
    // Leaving while the button is held changes nothing: the moves decide.
    leave(s.b);
    EXPECT_EQ(s.b.canvas(), s.pressedLook());
}

TEST(VellButton, HoverFromEnterAndLeave)
{
    Skinned s;
    enter(s.b, {5, 5});
    // The second Enter must be ignored: the log compared below has a single MouseEnter. The second
    // Leave further down is the counterpart for MouseExit.
    enter(s.b, {6, 6}); // once only
    EXPECT_EQ(s.b.canvas(), s.hoverLook());
    leave(s.b);
    EXPECT_FALSE(s.b.hovering());
    EXPECT_EQ(s.b.canvas(), s.normalLook());
    leave(s.b);
    EXPECT_EQ(s.log, (QStringList{"MouseEnter", "MouseExit"}));
    // Hovering has to end without a mouse grab left behind, as a grab would keep other widgets
    // from getting the pointer.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // After a click the next move over the control hovers again.
    s.log.clear();
    enter(s.b, {5, 5});
    press(s.b, {5, 5});
    release(s.b, {5, 5});
    EXPECT_EQ(s.b.canvas(), s.normalLook());
    moveTo(s.b, {6, 5});
    EXPECT_EQ(s.b.canvas(), s.hoverLook());
    // The second MouseEnter comes with no MouseExit before it: the press drops the hover silently,
    // and the next move raises MouseEnter ahead of its own MouseMove. Hosts therefore cannot rely
    // on the two events coming in pairs.
    EXPECT_EQ(s.log, (QStringList{"MouseEnter", "MouseDown 1 0 5,5", "Click", "MouseUp 1 0 5,5", "MouseEnter",
                                  "MouseMove 0 0 6,5"}));

    // A move outside with the right button held ends hovering.
    s.log.clear();
    moveTo(s.b, {-3, 5}, Qt::RightButton);
    EXPECT_FALSE(s.b.hovering());
    // The exit is found from the position of the move, x = -3, with no Leave event sent, and
    // MouseExit is raised before the MouseMove that caused it.
    EXPECT_EQ(s.log, (QStringList{"MouseExit", "MouseMove 2 0 -3,5"}));
}

TEST(VellButton, KeyboardActivation)
{
    Skinned s;
    key(s.b, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(s.b.pressing());
    EXPECT_EQ(s.b.canvas(), s.pressedLook());
    // Space works in two steps: the press changes the look and raises nothing, the release raises
    // Click. No MouseDown or MouseUp is expected for keys.
    EXPECT_TRUE(s.log.isEmpty());
    key(s.b, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(s.log, QStringList{"Click"});
    EXPECT_EQ(s.b.canvas(), s.normalLook());

    s.log.clear();
    key(s.b, QEvent::KeyPress, Qt::Key_Return);
    // Return and Enter click on the press itself, so two presses with no release between them make
    // two clicks.
    key(s.b, QEvent::KeyPress, Qt::Key_Enter);
    EXPECT_EQ(s.log, (QStringList{"Click", "Click"}));

    // Escape cancels a Space press; so does losing the focus.
    s.log.clear();
    key(s.b, QEvent::KeyPress, Qt::Key_Space);
    key(s.b, QEvent::KeyPress, Qt::Key_Escape);
    // The press was cancelled, so this release has nothing to finish. Were the pressing state kept
    // after Escape, a Click would be logged here.
    key(s.b, QEvent::KeyRelease, Qt::Key_Space);
    key(s.b, QEvent::KeyPress, Qt::Key_Space);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&s.b, &out);
    key(s.b, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(s.log.isEmpty());
    EXPECT_EQ(s.b.canvas(), s.normalLook());
    // StrongFocus takes the focus by Tab and by click; without the Tab half the keys above could
    // not reach the button.
    EXPECT_EQ(s.b.focusPolicy(), Qt::StrongFocus);
}

TEST(VellButton, FocusLossEndsPressAndHover)
{
    Skinned s;
    enter(s.b, {5, 5});
    press(s.b, {5, 5});
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&s.b, &out);
    EXPECT_FALSE(s.b.pressing());
    EXPECT_FALSE(s.b.hovering());
    EXPECT_EQ(s.b.canvas(), s.normalLook());
    // The release arrives after the press was dropped. The test rules out a Click but leaves open
    // whether MouseUp is still raised.
    release(s.b, {5, 5});
    EXPECT_FALSE(s.log.contains("Click"));
}

TEST(VellButton, DisabledTakesNoInput)
{
    Skinned s;
    s.b.setEnabled(false);
    // QWidget drops mouse and key events for a disabled widget, but Enter still gets through, so
    // it is the button that must hold back MouseEnter here.
    enter(s.b, {5, 5});
    press(s.b, {5, 5});
    release(s.b, {5, 5});
    key(s.b, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(s.log.isEmpty());
    EXPECT_EQ(s.b.canvas(), s.disabledLook());
    EXPECT_FALSE(s.b.Enabled());

    // Disabling in the middle of a press drops it.
    Skinned t;
    press(t.b, {5, 5});
    t.b.setEnabled(false);
    // Enabled again before the release, so that the release does reach the button. What stops the
    // Click is that disabling cleared the press, not that the button is disabled.
    t.b.setEnabled(true);
    release(t.b, {5, 5});
    EXPECT_FALSE(t.log.contains("Click"));
}

TEST(VellButton, CheckStateTogglesOnClick)
{
    Skinned s;
    s.b.setCheckable(true);
    press(s.b, {5, 5});
    release(s.b, {5, 5});
    EXPECT_TRUE(s.b.Value());
    // A checked button at rest is shown like a pressed one, with the pressed rows, the Down
    // picture and the one-pixel shift.
    EXPECT_EQ(s.b.canvas(), s.pressedLook());
    key(s.b, QEvent::KeyPress, Qt::Key_Space);
    key(s.b, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(s.b.Value());
    EXPECT_EQ(s.b.canvas(), s.normalLook());
    // Turning the check on and turning it off are clicks alike, by mouse or by key, so hosts get
    // one Click for each.
    EXPECT_EQ(s.log.count("Click"), 2);

    Skinned plain;
    plain.b.setValue(true); // not checkable: no check state
    EXPECT_FALSE(plain.b.Value());
}

// An indicator reads as a check box in the state its host sets; its look and its
// clicks stay as they are, and a toggle from the accessibility tree clicks it.
TEST(VellButton, IndicatorStateIsTheHostsAndLeavesTheLook)
{
    Skinned s;
    // The interface is fetched once and kept through the test, so its role, state and action list
    // must be worked out at each call and not stored when it is made.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&s.b);
    ASSERT_TRUE(a && a->actionInterface());
    EXPECT_FALSE(a->state().checkable);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_FALSE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    const QImage look = s.b.canvas();
    s.b.setIndicatorOn(true);
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    EXPECT_TRUE(a->state().checkable);
    EXPECT_TRUE(a->state().checked);
    EXPECT_EQ(s.b.canvas(), look);
    // A click does not turn it: the host does.
    key(s.b, QEvent::KeyPress, Qt::Key_Space);
    key(s.b, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(s.log.count("Click"), 1);
    // Unlike a checkable button, whose Value() turns with the click, an indicator stays checked
    // until setIndicatorOn() is called again.
    EXPECT_TRUE(a->state().checked);
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(s.log.count("Click"), 2);
    s.b.setIndicatorOn(false);
    // setIndicatorOn(false) means an indicator that is off, not a plain button again: the role
    // stays CheckBox and just the checked state goes.
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    EXPECT_TRUE(a->state().checkable);
    EXPECT_FALSE(a->state().checked);
    EXPECT_EQ(s.b.canvas(), look);
}

TEST(VellButton, CaptionIsDrawnInTheStateColour)
{
    VellButton b;
    b.InitProperties();
    QFont f = b.font();
    // Large bold strokes are several pixels wide, so they have a core in the pure text colour.
    // Thin text could be all blended edge pixels, and count() would find none.
    f.setPixelSize(24);
    f.setBold(true);
    b.setFont(f);
    b.resize(120, 40);
    // Red is the lowest byte of these colours and blue the third, so 0x000000FF is red where qRgb
    // would read it as blue.
    b.setForeColor(0x000000FF); // red
    b.setHoverColor(0x0000FF00);
    b.setCaption(QStringLiteral("IIII"));
    // Counts exact matches, leaving out blended edge pixels. It asks for canvas() anew, so each
    // call sees the current state. The limit of 10 used below is loose because the number depends
    // on the font.
    auto count = [&](QRgb c) {
        int n = 0;
        for (int x = 0; x < b.canvas().width(); ++x)
            for (int y = 0; y < b.canvas().height(); ++y)
                n += b.canvas().pixel(x, y) == c;
        return n;
    };
    EXPECT_GT(count(qRgb(255, 0, 0)), 10);
    enter(b, {5, 5});
    EXPECT_EQ(count(qRgb(255, 0, 0)), 0);
    EXPECT_GT(count(qRgb(0, 255, 0)), 10);
    // Disabled: highlight and shadow passes, no state colour.
    b.setEnabled(false);
    EXPECT_EQ(count(qRgb(0, 255, 0)) + count(qRgb(255, 0, 0)), 0);
    EXPECT_GT(count(ole(qint32(0x80000010)).rgb()), 10);
}

TEST(VellButton, MaskColourAndPictureBackColour)
{
    const QRgb magenta = qRgb(255, 0, 255), green = qRgb(0, 128, 0);
    QImage pic(4, 2, QImage::Format_RGB32);
    pic.fill(magenta);
    // One pixel that is not in the mask colour shows that the replacement is chosen by colour and
    // does not simply fill the picture.
    pic.setPixel(1, 1, green);

    VellButton b;
    b.InitProperties();
    b.resize(W, H);
    b.setMaskColor(0x00FF00FF);
    b.setPictureBackColor(0x00FFFF00); // cyan
    const QPixmap px = QPixmap::fromImage(pic);
    b.setPicture(px);
    b.setPictureDown(px);
    EXPECT_EQ(b.Picture().cacheKey(), px.cacheKey()); // the very object given
    EXPECT_EQ(b.workingImage(1).pixel(0, 0), magenta); // no mask step yet

    b.setUseMaskColor(true);
    EXPECT_EQ(b.workingImage(1).pixel(0, 0), qRgb(0, 255, 255));
    EXPECT_EQ(b.workingImage(1).pixel(1, 1), green);
    // Index 1 is the working copy of the normal picture and index 3 that of the pressed one.
    // Turning the mask on recolours both, though they were set before it.
    EXPECT_EQ(b.workingImage(3).pixel(0, 0), qRgb(0, 255, 255));

    // A new back colour re-colours the normal picture only.
    b.setPictureBackColor(0x000000FF);
    EXPECT_EQ(b.workingImage(1).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(b.workingImage(3).pixel(0, 0), qRgb(0, 255, 255));
    // The painted picture carries the replaced pixels.
    // x = 45/2 - 4 + 6 = 24.5 -> 24, y = 28/2 + 0.5 = 14.5 -> 14.
    EXPECT_EQ(b.canvas().pixel(24, 14), qRgb(255, 0, 0));

    // Mask off: every state picture as it was given.
    b.setUseMaskColor(false);
    // The given pictures have to be kept beside the working copies. By now the magenta pixels have
    // been replaced in both copies, by red in one and cyan in the other, and could not be won back
    // from them.
    EXPECT_EQ(b.workingImage(1), pic);
    EXPECT_EQ(b.workingImage(3), pic);

    // The default mask colour is the button face.
    VellButton d;
    d.InitProperties();
    QImage facePic(3, 3, QImage::Format_RGB32);
    facePic.fill(face());
    facePic.setPixel(1, 1, green);
    d.setPicture(QPixmap::fromImage(facePic));
    d.setPictureBackColor(0x00FFFFFF);
    d.setUseMaskColor(true);
    // setMaskColor() is not called on this button, so the face pixels can be replaced only if the
    // initial mask colour is translated through the palette first.
    EXPECT_EQ(d.workingImage(1).pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(d.workingImage(1).pixel(1, 1), green);

    // A colour with no RGB matches no pixel.
    d.setMaskColor(0x7F000000);
    // The mask is still on, so the copy must be rebuilt from the given picture when the mask
    // colour changes; the white pixels of the step before have to go.
    EXPECT_EQ(d.workingImage(1), facePic);
}

TEST(VellButton, SettersMarkAndRepaintAsTheyShould)
{
    Skinned s;
    QStringList marks;
    // Connected after Skinned has finished its setup, so the setters called there leave no marks
    // in the list.
    QObject::connect(&s.b, &VellButton::PropertyChanged, [&](const QString &n) { marks << n; });
    const QImage before = s.b.canvas();
    s.b.setHoverColor(0x00123456);
    s.b.setDownColor(0x00654321);
    s.b.setOnDown(2);
    s.b.setOnHover(4);
    s.b.setToolTipText(QStringLiteral("tip"));
    EXPECT_EQ(s.b.canvas(), before); // shown at the next hover or press
    EXPECT_EQ(marks, (QStringList{"HoverColor", "DownColor", "OnDown", "OnHover", "ToolTipText"}));
    press(s.b, {5, 5});
    // Edge 2 selects skin row 2 for both face and border, which shows that OnDown was stored
    // although nothing was redrawn when it was set.
    EXPECT_EQ(s.b.canvas(), expectedSkin(2, 2, &s.down, Skinned::at(true)));
    release(s.b, {5, 5});
    enter(s.b, {5, 5});
    EXPECT_EQ(s.b.canvas(), expectedSkin(1, 1, &s.hover, Skinned::at(false)));
    s.b.setOnUp(5);
    // The button is still hovered here, yet setOnUp() redraws it in the normal look. Border row 3
    // comes from OnUp = 5, while face row 2 comes from OnDown = 2.
    EXPECT_EQ(s.b.canvas(), expectedSkin(2, 3, &s.normal, Skinned::at(false)));
}

TEST(VellButtonProperties, NewControlRoundTrip)
{
    QWidget host;
    VellButton a(&host);
    // The name has to be set before InitProperties(), which copies it into the caption.
    a.setObjectName(QStringLiteral("cmdFlag"));
    a.InitProperties();
    EXPECT_EQ(a.Caption(), "cmdFlag");
    EXPECT_EQ(a.size(), QSize(72, 25));
    PropertyBag bag;
    a.WriteProperties(bag);
    // A value is stored when it differs from the default used for reading, not from the one of a
    // new control. A new control has OnHover 5 but an empty store reads as 4, so the 5 must be
    // written or it would turn into 4 on loading.
    EXPECT_EQ(bag.ReadProperty("OnHover").toInt(), 5);
    EXPECT_EQ(bag.ReadProperty("SkinDisabledText").toInt(), qint32(0x80000010));
    EXPECT_EQ(bag.ReadProperty("SkinHighlight").toInt(), qint32(0x80000014));
    EXPECT_TRUE(bag.contains("ToolTipText")); // always stored, also when empty
    EXPECT_TRUE(bag.contains("Alignment"));   // 2 differs from the stored default 0
    EXPECT_FALSE(bag.contains("Caption"));
    EXPECT_FALSE(bag.contains("OnUp"));
    EXPECT_FALSE(bag.contains("Picture"));

    VellButton b(&host);
    // The caption was left out of the store as equal to the name, so the second button needs the
    // same name to get it back.
    b.setObjectName(QStringLiteral("cmdFlag"));
    b.ReadProperties(PropertyBag::fromBytes(bag.toBytes()));
    EXPECT_EQ(b.OnHover(), 5);
    EXPECT_EQ(b.SkinDisabledText(), qint32(0x80000010));
    EXPECT_EQ(b.SkinHighlight(), qint32(0x80000014));
    EXPECT_EQ(b.Alignment(), 2);
    EXPECT_EQ(b.ForeColor(), qint32(0x80000012));
    EXPECT_EQ(b.DownColor(), 0x00FF0000);
    EXPECT_EQ(b.Caption(), "cmdFlag");
}

TEST(VellButtonProperties, EveryValueComesBack)
{
    QWidget host;
    VellButton a(&host);
    // The values set from here on are different for each colour and picture, so two properties
    // stored under swapped names would be noticed.
    a.InitProperties();
    a.setCaption(QStringLiteral("&Origin"));
    a.setAlignment(1);
    a.setHoverColor(0x00010203);
    a.setForeColor(0x00040506);
    a.setDownColor(0x00070809);
    a.setSkinDisabledText(0x00111111);
    a.setSkinHighlight(0x00222222);
    QFont f(QStringLiteral("DejaVu Sans"), 11);
    f.setBold(true);
    a.setFont(f);
    a.setOnUp(0);
    a.setOnDown(2);
    a.setOnHover(5);
    a.setStyle(1);
    a.setMaskColor(0x00FF00FF);
    a.setUseMaskColor(true);
    a.setPictureBackColor(0x00333333);
    a.setToolTipText(QStringLiteral("Подсказка"));
    const QImage skin = skinImage(), p1 = picture(qRgb(1, 100, 1)), p2 = picture(qRgb(2, 100, 2)),
                 p3 = picture(qRgb(3, 100, 3)), p4 = picture(qRgb(4, 100, 4));
    a.setSkinPicture(QPixmap::fromImage(skin));
    a.setPicture(QPixmap::fromImage(p1));
    a.setPictureHover(QPixmap::fromImage(p2));
    a.setPictureDown(QPixmap::fromImage(p3));
    a.setPictureDisabled(QPixmap::fromImage(p4));
    a.setEnabled(false);
    a.resize(W, H);

    PropertyBag bag;
    a.WriteProperties(bag);
    VellButton b(&host);
    // Given the same size as the first button, since the last check compares the two canvases
    // whole.
    b.resize(W, H);
    b.ReadProperties(PropertyBag::fromBytes(bag.toBytes()));
    EXPECT_EQ(b.Caption(), a.Caption());
    EXPECT_FALSE(b.Enabled());
    // Enabled() is the control's property and isEnabled() the widget's state; loading has to set
    // both.
    EXPECT_FALSE(b.isEnabled());
    EXPECT_EQ(b.Alignment(), 1);
    EXPECT_EQ(b.HoverColor(), 0x00010203);
    EXPECT_EQ(b.ForeColor(), 0x00040506);
    EXPECT_EQ(b.DownColor(), 0x00070809);
    EXPECT_EQ(b.SkinDisabledText(), 0x00111111);
    EXPECT_EQ(b.SkinHighlight(), 0x00222222);
    EXPECT_EQ(b.Font(), f);
    EXPECT_EQ(b.OnUp(), 0);
    EXPECT_EQ(b.OnDown(), 2);
    EXPECT_EQ(b.OnHover(), 5);
    EXPECT_EQ(b.Style(), 1);
    EXPECT_EQ(b.MaskColor(), 0x00FF00FF);
    EXPECT_TRUE(b.UseMaskColor());
    EXPECT_EQ(b.PictureBackColor(), 0x00333333);
    EXPECT_EQ(b.ToolTipText(), QStringLiteral("Подсказка"));
    // Converted first because QImage compares formats as well as pixels, and a pixmap may come
    // back in another format than the one it was made from.
    EXPECT_EQ(b.SkinPicture().toImage().convertToFormat(QImage::Format_RGB32), skin);
    EXPECT_EQ(b.Picture().toImage().convertToFormat(QImage::Format_RGB32), p1);
    EXPECT_EQ(b.PictureHover().toImage().convertToFormat(QImage::Format_RGB32), p2);
    EXPECT_EQ(b.PictureDown().toImage().convertToFormat(QImage::Format_RGB32), p3);
    EXPECT_EQ(b.PictureDisabled().toImage().convertToFormat(QImage::Format_RGB32), p4);
    EXPECT_EQ(b.canvas(), a.canvas());
}

TEST(VellButtonProperties, ReadDefaultsOfAnEmptyStore)
{
    QWidget host;
    VellButton b(&host);
    b.setObjectName(QStringLiteral("cmdSmile"));
    b.ReadProperties(PropertyBag());
    EXPECT_EQ(b.Caption(), "cmdSmile");
    EXPECT_TRUE(b.Enabled());
    // These are the reading defaults, which differ from a new control's values: Alignment 0
    // instead of 2, OnHover 4 instead of 5, and 0 for the two skin text colours.
    EXPECT_EQ(b.Alignment(), 0);
    EXPECT_EQ(b.OnHover(), 4);
    EXPECT_EQ(b.SkinDisabledText(), 0);
    EXPECT_EQ(b.SkinHighlight(), 0);
    EXPECT_EQ(b.OnUp(), 4);
    EXPECT_EQ(b.OnDown(), 10);
    EXPECT_EQ(b.Style(), 0);
    EXPECT_EQ(b.Font(), host.font());
    EXPECT_TRUE(b.Picture().isNull());

    // DownColor missing: the HoverColor of the same set.
    PropertyBag bag;
    // The third argument is the default. The value must differ from it to be stored at all, and
    // DownColor is left out so that the fallback is what gets read.
    bag.WriteProperty("HoverColor", qint32(0x00ABCDEF), qint32(0x00FF0000));
    b.ReadProperties(bag);
    EXPECT_EQ(b.DownColor(), 0x00ABCDEF);
}

TEST(VellButtonProperties, ForeColorEqualToButtonTextIsNotStored)
{
    VellButton a;
    a.InitProperties();
    // Sets the plain RGB value the system colour has right now. The comparison when storing is
    // made on translated colours, so this counts as the default, and loading gives the system
    // colour back, which follows the palette, and not the fixed RGB.
    a.setForeColor(VellButton::TranslateColor(qint32(0x80000012)));
    PropertyBag bag;
    a.WriteProperties(bag);
    EXPECT_FALSE(bag.contains("ForeColor"));
    VellButton b;
    b.ReadProperties(bag);
    EXPECT_EQ(b.ForeColor(), qint32(0x80000012));
}

TEST(VellButton, TranslateColorAndRows)
{
    EXPECT_EQ(VellButton::TranslateColor(0x00123456), 0x00123456);
    EXPECT_EQ(VellButton::TranslateColor(qint32(0x8000000F)), VbColor::fromQColor(QApplication::palette().color(QPalette::Button)));
    // Two ways to fail with -1: a system colour index that is not known, and a value whose top
    // byte is neither 0 nor the system colour mark.
    EXPECT_EQ(VellButton::TranslateColor(qint32(0x80000063)), -1);
    EXPECT_EQ(VellButton::TranslateColor(0x01000000), -1);
    // -1 means that the edge has no row in that direction. Edge 1 has none in either, while edge 0
    // does have one, row 0, so callers must test for a negative number and not for zero.
    const struct { qint32 edge; int up, down; } rows[] = {{0, 0, -1}, {4, 1, -1}, {2, -1, 2}, {5, 3, -1}, {10, -1, 4}, {1, -1, -1}};
    for (const auto &r : rows) {
        EXPECT_EQ(VellButton::upRow(r.edge), r.up) << r.edge;
        EXPECT_EQ(VellButton::downRow(r.edge), r.down) << r.edge;
    }
    // The ties show the rule: 2.5 goes down to 2 and 3.5 up to 4, where the usual rounding would
    // give 3 and 4. The picture places depend on it.
    EXPECT_EQ(VellButton::roundEven(2.5), 2);
    EXPECT_EQ(VellButton::roundEven(3.5), 4);
}


// Loading stored properties marks nothing; the host's Enabled is not the
// control's property; a Click handler still sees the press it ends.
TEST(VellButtonProperties, MarksOnlyWhatTheUserChanged)
{
    QWidget host;
    VellButton b(&host);
    b.setObjectName(QStringLiteral("cmdFlag"));
    QStringList marks;
    QObject::connect(&b, &VellButton::PropertyChanged, [&](const QString &n) { marks << n; });
    b.InitProperties();
    PropertyBag bag;
    b.setEnabled(false);
    b.WriteProperties(bag);
    // Both buttons write to this list. Clearing it drops the marks of the first one's setup, so
    // what follows shows what loading and the host do.
    marks.clear();

    VellButton c(&host);
    QObject::connect(&c, &VellButton::PropertyChanged, [&](const QString &n) { marks << n; });
    c.ReadProperties(PropertyBag::fromBytes(bag.toBytes()));
    EXPECT_FALSE(c.isEnabled());
    EXPECT_TRUE(marks.isEmpty()) << marks.join(QLatin1Char(',')).toStdString();

    // Qt does not enable a child that was disabled on its own when its parent is enabled, so the
    // loaded button stays disabled and the setEnabled(true) below is a real change with one mark.
    host.setEnabled(false);
    host.setEnabled(true);
    EXPECT_TRUE(marks.isEmpty()) << marks.join(QLatin1Char(',')).toStdString();
    c.setEnabled(true);
    EXPECT_EQ(marks, QStringList{QStringLiteral("Enabled")});
}

TEST(VellButton, ClickSeesThePress)
{
    QWidget host;
    VellButton b(&host);
    b.InitProperties();
    host.show();
    bool pressedDuringClick = false;
    // The handler runs inside release(), while the press is still on record. Clearing the state
    // before raising Click would make pressing() false here and fail the test.
    QObject::connect(&b, &VellButton::Click, [&] { pressedDuringClick = b.pressing(); });
    press(b, {5, 5});
    release(b, {5, 5});
    EXPECT_TRUE(pressedDuringClick);
    EXPECT_FALSE(b.pressing());
}

// In the accessibility tree the control is a push button, a checkable one a
// check box: named by its accessible name, else its caption, else its tip;
// pressing it there clicks it (a checkable one toggles), a disabled one does
// nothing.
TEST(VellButton, AccessibleButtonWithAPressAction)
{
    const struct {
        const char *what;
        QString accessible, caption, tip;
        bool checkable, enabled;
        QString name;
        int clicks;
        QAccessible::Role role;
    } cases[] = {
        {"accessible name first", QStringLiteral("Смайлик :)"), QStringLiteral(":)"), QStringLiteral("Смайлик"), false, true,
         QStringLiteral("Смайлик :)"), 1, QAccessible::Button},
        {"caption without its mnemonic", QString(), QStringLiteral("&Origin"), QStringLiteral("Выбрать"), false, true,
         QStringLiteral("Origin"), 1, QAccessible::Button},
        {"tip of a checkable picture button", QString(), QString(), QStringLiteral("Private"), true, true,
         QStringLiteral("Private"), 1, QAccessible::CheckBox},
        {"disabled", QString(), QStringLiteral("Go"), QString(), false, false, QStringLiteral("Go"), 0, QAccessible::Button},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // InitProperties() is not called, so the name can come only from the three texts of the
        // row.
        VellButton b;
        b.setAccessibleName(c.accessible);
        b.setCaption(c.caption);
        b.setToolTipText(c.tip);
        b.setCheckable(c.checkable);
        b.setEnabled(c.enabled);
        int clicks = 0;
        QObject::connect(&b, &VellButton::Click, [&] { ++clicks; });
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&b);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        ASSERT_TRUE(a->actionInterface());
        // The press action is listed for the disabled button too; doing it must then have no
        // effect, as the 0 clicks of the last row ask.
        ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_EQ(a->state().checkable, c.checkable);
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks, c.clicks);
        // The press action on a checkable button goes the same way as a click, so it starts
        // unchecked and must be checked after the one press.
        if (c.checkable)
            EXPECT_TRUE(a->state().checked);
    }
}
