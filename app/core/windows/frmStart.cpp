#include "frmStart.h"

#include "ComObject.h"
#include "Decoration.h"
#include "MainRules.h"
#include "WindowRole.h"
#include "VbColor.h"
#include "modErrors.h"
#include "modMain.h"
#include "modPlugins.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {
QPointer<frmStart> g_form;
bool g_onTop = false;

QLabel *label(QWidget *parent, const char *name, QRect twips, qint32 colour, int align)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
    l->setAlignment(Qt::Alignment(align) | Qt::AlignVCenter);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, VbColor::toQColor(colour));
    l->setPalette(p);
    return l;
}
} // namespace

frmStart *frmStart::form()
{
    if (!g_form) {
        // Parentless top-level window; it deletes itself when closed.
        g_form = new frmStart();
        g_form->Form_Load();
    }
    return g_form;
}

frmStart *frmStart::openForm() { return g_form; }

bool frmStart::OnTop() { return g_onTop; }

void frmStart::setOnTop(bool value)
{
    frmStart *f = form();
    // Closed while it loaded (the program closing in its yield): nothing to place.
    if (!f) {
        g_onTop = value;
        return;
    }
    const bool visible = f->isVisible();
    f->setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible)
        f->show(); // changing the flags hides a window
    g_onTop = value;
}

void frmStart::UnloadMe() { close(); }

void frmStart::resetForTesting()
{
    if (g_form)
        g_form->close();
    g_onTop = false;
}

frmStart::frmStart() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmStart"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Shown over the main window without taking the focus from it: the
    // desktop activates the main window alone at start.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // A screen reader announces it as a window with the program's name.
    setWindowTitle(MainRules::AppTitle(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION));
    ui::AnnounceAsWindow(this);
    setFixedSize(540, 242);
    QPalette p = palette();
    p.setColor(QPalette::Window, VbColor::toQColor(qint32(0x80000010)));
    setPalette(p);
    setAutoFillBackground(true);
    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);

    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    // Stacked into a shadowed text: grey at the back, the light one in front.
    QLabel *l3 = label(this, "Label3", {5550, 2190, 2415, 255}, 0x00808080, Qt::AlignRight);
    QLabel *l2 = label(this, "Label2", {5535, 2175, 2415, 255}, 0, Qt::AlignRight);
    QLabel *l1 = label(this, "Label1", {5520, 2145, 2400, 255}, 0x0092C1CB, Qt::AlignRight);
    for (QLabel *l : {l3, l2, l1})
        l->setFont(f);
    // A screen reader reads the text once, not its shadows.
    Decoration::mark(l3);
    Decoration::mark(l2);
    Decoration::markWhileEmpty(label(this, "lblEcho", {3780, 75, 4140, 240}, 0x00C0FFFF, Qt::AlignRight));

    m_tmrUnload.setObjectName(QStringLiteral("tmrUnload"));
    m_tmrUnload.setInterval(5000);
    connect(&m_tmrUnload, &QTimer::timeout, this, [this] {
        m_tmrUnload.stop();
        close();
    });
}

void frmStart::Form_Load()
{
    if (g_onTop)
        return;
    if (const QScreen *s = screen()) {
        const QRect r = s->geometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
    const QString build = QStringLiteral("Build ") + QString::number(VLR_VERSION_REVISION);
    for (const char *name : {"Label1", "Label2", "Label3"})
        findChild<QLabel *>(QLatin1String(name))->setText(build);

    const QString location = QStringLiteral("frmStart::Form_Load");
    try {
        drawIcon(com::Get(modCommon::AddressBook, QStringLiteral("ThumbImg")), 5, 205);
    } catch (const VbError &e) {
        if (e.number != VbErr::ObjectNotSet && e.number != VbErr::NoSuchMember && e.number != VbErr::InvalidPicture)
            modErrors::ReportError(e.number, e.description, location, QString());
    }
    QPointer<frmStart> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return;
    const bool whole = modPlugins::ActivatePlugins(
        modCommon::MainForm(), [self](const QVariant &icon, int x, int y) { if (self) self->drawIcon(icon, x, y); },
        location);
    if (!self || !whole)
        return;
    m_tmrUnload.start();
    QCoreApplication::processEvents();
}

void frmStart::drawIcon(const QVariant &icon, int x, int y)
{
    QPixmap pm;
    if (icon.canConvert<QIcon>() && icon.metaType().id() == QMetaType::QIcon)
        pm = icon.value<QIcon>().pixmap(32, 32);
    else if (icon.metaType().id() == QMetaType::QPixmap)
        pm = icon.value<QPixmap>();
    else if (icon.metaType().id() == QMetaType::QImage)
        pm = QPixmap::fromImage(icon.value<QImage>());
    if (pm.isNull())
        return; // no icon: nothing to draw
    QPainter painter(&m_canvas);
    painter.drawPixmap(x, y, pm);
    m_drawn << QPoint(x, y);
    update();
}

void frmStart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_canvas);
}

void frmStart::mousePressEvent(QMouseEvent *) { close(); }
void frmStart::keyPressEvent(QKeyEvent *) { close(); }

void frmStart::closeEvent(QCloseEvent *e)
{
    // Unloaded: the window is gone for everyone at once, not only when its
    // deletion comes round, and the next use of the splash makes a new one.
    m_tmrUnload.stop();
    if (g_form == this)
        g_form = nullptr;
    QWidget::closeEvent(e);
}
