/*
 * Builds and runs the fixed-size converter window in two layouts, chosen by the build value, and
 * draws its icon. The fill method puts the area name and base path into the window; a click on
 * Convert packs them into a request and runs the export inside that click. Meanwhile the nested
 * Progress object moves the bar, lets events through and passes on the stop flag. The flags
 * m_busy, m_stop and m_closeAfterExport tie the click handler to closeEvent, so a close during an
 * export waits until the export has returned.
 */
#include "frmMain.h"

#include "ProgressRole.h"
#include "WindowKeys.h"
#include "WindowRole.h"
#include "modCommonDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>

namespace jamexport {

namespace {
// Twips to pixels at 96 dots per inch.
constexpr int px(int twips) { return twips / 15; }

// Everything scales with `size`: at 32 the letter's font is 21 pixels and the corner radius about
// 5.3, at 16 the font is 10 pixels. The square keeps a margin of one pixel.
QPixmap drawIcon(Build build, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined content, so the area outside the rounded corners must be cleared
    // first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(build == Build::Palm ? QColor(0x2f, 0x6f, 0xb5) : QColor(0x3a, 0x9a, 0x4a));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(size * 2 / 3);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, build == Build::Palm ? QStringLiteral("P") : QStringLiteral("M"));
    return pm;
}
} // namespace

QIcon PluginIcon(Build build)
{
    QIcon icon;
    if (build == Build::Phone)
        icon.addPixmap(drawIcon(build, 16));
    icon.addPixmap(drawIcon(build, 32));
    return icon;
}

// The window's side of the export: the bar, the yield and the stop request.
class frmMain::Progress : public ExportProgress {
public:
    explicit Progress(frmMain &w) : m_w(w) {}
    void moved(qint32 done, qint32 total) override
    {
        m_w.picFill->setGeometry(0, 0, ProgressWidth(m_w.ScaleWidth(), done, total), m_w.ScaleHeight());
        ui::SetProgressPercent(m_w.picBack, ProgressWidth(100, done, total));
    }
    void yield() override
    {
        // Events handled here can run cmdSave_Click or closeEvent while RunExport is still on the
        // stack; that is how m_stop gets set during an export.
        if (m_w.yieldHook)
            m_w.yieldHook();
        else
            QCoreApplication::processEvents();
    }
    bool stopRequested() override { return m_w.m_stop; }

private:
    // Borrowed: the object lives on the stack of cmdSave_Click, so the window must outlive that
    // call.
    frmMain &m_w;
};

// The child widgets belong to the window as their parent and go with it. 4080 by 1650 twips give
// 272 by 110 pixels for Palm; the other layout is 272 by 129. In the Palm layout lblEcho stays
// null.
frmMain::frmMain(Build build, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_build(build)
{
    const bool palm = build == Build::Palm;
    setObjectName(QStringLiteral("frmMain"));
    ui::AnnounceAsWindow(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Jam To PocketVLR Base Converter"));
    setFixedSize(px(4080), px(palm ? 1650 : 1935));

    if (!palm) {
        lblEcho = new QLabel(QStringLiteral("Выбранная эха: "), this);
        lblEcho->setObjectName(QStringLiteral("lblEcho"));
        lblEcho->move(px(90), px(90));
        lblEcho->adjustSize();
    }
    lblSJam = new QLabel(palm ? QStringLiteral("Selected Jam Base:") : QStringLiteral("Файл JAM Базы:"), this);
    lblSJam->setObjectName(QStringLiteral("lblSJam"));
    lblSJam->move(px(75), px(palm ? 75 : 435));
    lblSJam->adjustSize();

    txtOpenDB = new QLineEdit(this);
    txtOpenDB->setObjectName(QStringLiteral("txtOpenDB"));
    txtOpenDB->setGeometry(px(75), px(palm ? 300 : 660), px(3915), px(285));
    // Outside the Palm layout the user may edit the path, and the export takes whatever the field
    // holds at the click.
    txtOpenDB->setReadOnly(palm);
    lblSJam->setBuddy(txtOpenDB);
    if (!palm)
        txtOpenDB->setToolTip(QStringLiteral("Выбранная база сообщений"));

    picBack = new QFrame(this);
    picBack->setObjectName(QStringLiteral("picBack"));
    picBack->setFrameStyle(QFrame::Box | QFrame::Plain);
    picBack->setLineWidth(1);
    picBack->setGeometry(px(75), px(palm ? 750 : 1110), px(3915), px(315));
    picFill = new QFrame(picBack);
    picFill->setObjectName(QStringLiteral("picFill"));
    // Without this a child widget does not paint its Window colour, and the bar would not show.
    picFill->setAutoFillBackground(true);
    QPalette pal = picFill->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    picFill->setPalette(pal);
    ui::AnnounceAsProgressBar(picBack, palm ? QStringLiteral("Conversion progress") : QStringLiteral("Ход конвертирования"));

    cmdSave = new QPushButton(QStringLiteral("&Convert"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setGeometry(px(palm ? 360 : 270), px(palm ? 1170 : 1530), px(915), px(315));
    if (!palm)
        cmdSave->setToolTip(QStringLiteral("Начать конвертирование"));
    cmdCancel = new QPushButton(QStringLiteral("&Exit"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(px(2775), px(palm ? 1200 : 1530), px(915), px(315));
    setTabOrder(cmdSave, cmdCancel);
    setTabOrder(cmdCancel, txtOpenDB);
    cmdSave->setFocus();
    connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMain::cmdCancel_Click);
    // Esc is "&Exit"; Enter is "&Convert" unless another button has the focus.
    ui::InstallWindowKeys(this, [this] { cmdCancel_Click(); }, [this] { cmdSave_Click(); });

    // Load.
    setWindowIcon(PluginIcon(build));
    // One pointer serves all converter windows; the one made last takes it over.
    modCommonDialog::DialogOwner = this;
    picFill->setGeometry(0, 0, 0, 0);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Centred by size: on a 1920 by 1080 screen the Palm window lands at 824, 485.
        move((s.width() - width()) / 2, (s.height() - height()) / 2);
    }
    QCoreApplication::processEvents();
}

frmMain::~frmMain()
{
    // Cleared only while it still names this window, so that a newer owner is kept and no pointer
    // to a destroyed window stays behind.
    if (modCommonDialog::DialogOwner == this)
        modCommonDialog::DialogOwner = nullptr;
}

void frmMain::fill(const QString &echoName, const QString &jamPath)
{
    if (lblEcho) {
        lblEcho->setText(QStringLiteral("Выбранная эха: ") + echoName);
        lblEcho->adjustSize();
    }
    txtOpenDB->setText(jamPath);
    // The export reads the area name from here, as the Palm layout has no label for it.
    m_tag = echoName;
}

// The room inside the frame's line: 261 by 21 pixels less one on each side leaves 259 by 19.
qint32 frmMain::ScaleWidth() const { return picBack->contentsRect().width(); }
qint32 frmMain::ScaleHeight() const { return picBack->contentsRect().height(); }

void frmMain::cmdSave_Click()
{
    // The window yields during the export; a second click meanwhile does nothing.
    if (m_busy)
        return;
    m_busy = true;
    // A stop request counts for one run only.
    m_stop = false;
    ExportRequest request;
    request.build = m_build;
    request.jamPath = txtOpenDB->text();
    request.areaName = m_tag;
    request.libraryDir = libraryDir;
    const std::unique_ptr<RecordWriter> writer = WriterFor(m_build);
    Progress progress(*this);
    m_lastResult = RunExport(request, *writer, progress, baseFactory);
    // Must come before close(), because closeEvent refuses to close while the flag is set.
    m_busy = false;
    if (m_closeAfterExport) {
        m_closeAfterExport = false;
        close();
    }
}

// Takes the same way through closeEvent as the title bar's button, so it also stops a running
// export first.
void frmMain::cmdCancel_Click() { close(); }

void frmMain::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        // Stop the export first; the window closes once it has unwound.
        m_stop = true;
        m_closeAfterExport = true;
        // Accepting now would let WA_DeleteOnClose schedule the deletion of a window that
        // cmdSave_Click and Progress still use.
        event->ignore();
        return;
    }
    if (m_build == Build::Palm)
        modCommon::Pocket().ReleaseCoder();
    event->accept();
}

} // namespace jamexport
