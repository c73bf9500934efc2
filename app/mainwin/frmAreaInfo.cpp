/*
 * Gathers the texts of one area row, works out where a pop-up fits beside that row, and shows the
 * texts in a small dialog of fixed size. AreaInfoFor and AreaInfoPosition need no window: the
 * caller runs them, passes the texts to setTexts and moves the dialog itself. The dialog closes
 * through accept, called from its own release handlers or from the event filter on its group box.
 */
#include "frmAreaInfo.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

AreaInfoTexts AreaInfoFor(const AreaListRow &row, const std::function<QString(const QString &)> &uplinkOf,
                          const std::function<QString(const QString &)> &fileOf)
{
    AreaInfoTexts t;
    t.AreaName = row.Text;
    t.AreaUplink = uplinkOf ? uplinkOf(row.Text) : QString();
    bool ok = false;
    const int type = row.SubItems[4].toInt(&ok);
    // A type text that is no number becomes -1 and lands in the default case, where the path stays
    // empty.
    switch (ok ? type : -1) {
    case 1:
        t.AreaPath = row.Tag;
        t.AreaType = QStringLiteral("Netmail");
        break;
    case 2:
        t.AreaPath = fileOf ? fileOf(row.Text) : QString();
        t.AreaType = QStringLiteral("Squish");
        break;
    case 3:
        t.AreaPath = fileOf ? fileOf(row.Text) : QString();
        t.AreaType = QStringLiteral("Jam");
        break;
    case 9:
        t.AreaPath = fileOf ? fileOf(row.Text) : QString();
        t.AreaType = QStringLiteral("FIPS");
        break;
    default:
        t.AreaType = QStringLiteral("Хрень :)");
        break;
    }
    return t;
}

QPoint AreaInfoPosition(const QRect &rowOnScreen, const QSize &popup, const QRect &screen)
{
    int x = rowOnScreen.left() + rowOnScreen.width() / 8;
    int y = rowOnScreen.top() - popup.height();
    // A pop-up 116 high over a row at 50 on a screen starting at 0 would begin at -66, so it goes
    // below the row.
    if (y < screen.top())
        y = rowOnScreen.bottom() + 1;
    // QRect::right() is left + width - 1, so the + 1 gives the true edge. The max is applied last:
    // a pop-up larger than the screen keeps its top left corner in view.
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - popup.width()));
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - popup.height()));
    return QPoint(x, y);
}

namespace {

// Twips of the design to pixels at 15 twips per pixel.
QRect tw(int x, int y, int w, int h) { return QRect(x / 15, y / 15, w / 15, h / 15); }

QLabel *valueField(QWidget *parent, const char *name, const QRect &g)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::Box);
    l->setFrameShadow(QFrame::Plain);
    l->setGeometry(g);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

} // namespace

frmAreaInfo::frmAreaInfo(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmAreaInfo"));
    setFixedSize(4680 / 15, 1740 / 15);
    fraAreaInfo = new QGroupBox(this);
    fraAreaInfo->setObjectName(QStringLiteral("fraAreaInfo"));
    fraAreaInfo->setGeometry(tw(120, 50, 4455, 1575));
    // A release over the group box is delivered to the box first, so the dialog has to catch it
    // there to close.
    fraAreaInfo->installEventFilter(this);
    const auto caption = [this](const char *text, int x, int y) {
        auto *l = new QLabel(QString::fromUtf8(text), fraAreaInfo);
        l->move(x / 15, y / 15);
        l->resize(l->sizeHint());
        return l;
    };
    QLabel *path = caption("Путь:", 120, 360);
    QLabel *type = caption("Тип:", 165, 720);
    QLabel *uplink = caption("Аплинк:", 1920, 720);
    lblEchoPath = valueField(fraAreaInfo, "lblEchoPath", tw(600, 360, 3735, 255));
    lblEchoType = valueField(fraAreaInfo, "lblEchoType", tw(600, 720, 1215, 255));
    lblEchoType->setAlignment(Qt::AlignCenter);
    lblUplink = valueField(fraAreaInfo, "lblUplink", tw(2640, 720, 1695, 255));
    // Fonts here are wider than the design's: a field starts after its caption, keeping its right edge.
    const auto after = [](QLabel *cap, QLabel *field) {
        // With a caption ending at 45 and a field designed at 40, the field starts at 49 and loses
        // 9 pixels of width, so its right edge stays.
        const int left = qMax(field->x(), cap->x() + cap->width() + 4);
        field->setGeometry(left, field->y(), field->x() + field->width() - left, qMax(field->height(), field->sizeHint().height()));
        cap->move(cap->x(), field->y() + (field->height() - cap->height()) / 2);
    };
    after(path, lblEchoPath);
    after(type, lblEchoType);
    after(uplink, lblUplink);
}

void frmAreaInfo::setAreaName(const QString &v)
{
    fraAreaInfo->setTitle(v);
    setWindowTitle(v);
}
void frmAreaInfo::setAreaPath(const QString &v)
{
    lblEchoPath->setText(v);
    // The tooltip gives the whole path when the label is too narrow for it.
    lblEchoPath->setToolTip(v);
}
void frmAreaInfo::setAreaUplink(const QString &v) { lblUplink->setText(v); }
void frmAreaInfo::setAreaType(const QString &v) { lblEchoType->setText(v); }

void frmAreaInfo::setTexts(const AreaInfoTexts &t)
{
    setAreaName(t.AreaName);
    setAreaPath(t.AreaPath);
    setAreaUplink(t.AreaUplink);
    setAreaType(t.AreaType);
}

void frmAreaInfo::keyReleaseEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        accept();
    else
        QDialog::keyReleaseEvent(e);
}

void frmAreaInfo::mouseReleaseEvent(QMouseEvent *) { accept(); }

bool frmAreaInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fraAreaInfo && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
