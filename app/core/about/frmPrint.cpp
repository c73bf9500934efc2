/*
 * Shows a read-only message text with a print button below it. The caller fills the text through
 * MailViewer(), and a click hands that same widget to PrintRTF.
 */
#include "frmPrint.h"

#include "PrintRTF.h"
#include "SafeTextEdit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Page measures are given in units of 1440 to the inch.
constexpr qint32 kOneInch = 1440;
}

frmPrint::frmPrint(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Печать::Предпросмотр письма (демо)"));

    m_viewer = new ui::SafeTextEdit(this);
    m_viewer->setObjectName(QStringLiteral("MailViewer"));
    m_viewer->setReadOnly(true);
    m_viewer->setAccessibleName(QStringLiteral("Текст письма"));
    m_print = new QPushButton(QStringLiteral("&Печать"), this);
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    connect(m_print, &QPushButton::clicked, this, &frmPrint::cmdPrint_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_viewer, 1);
    layout->addLayout(buttons);
    // Fixed before centring, which reads width() and height().
    setFixedSize(640, 560);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        // On an area 1920 wide starting at 0, the window of 640 lands at x = 640.
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
}

// All four measures are equal, so their order does not matter here; it will once one differs. The
// window stays open afterwards.
void frmPrint::cmdPrint_Click()
{
    modCommon::PrintRTF(m_viewer, kOneInch, kOneInch, kOneInch, kOneInch);
}
