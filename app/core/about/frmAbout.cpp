/*
 * Builds the about box as a tab bar above a stack of three pages, with the page order matching the
 * tab order. The constructor fills the module list once. Later tab changes go through
 * tabAbout_Click, which turns the page, starts or stops the scroller and asks for a new computer
 * report. The licence text is read again whenever the first page is painted, through an event
 * filter on that page. The scroller's timer must not outlive the visible window, so both
 * closeEvent and done stop it.
 */
#include "frmAbout.h"

#include "CheckUpdate.h"
#include "Decoration.h"
#include "LinkLabel.h"
#include "Registry.h"
#include "ReaderSupport.h"
#include "TabListName.h"
#include "SafeTextEdit.h"
#include "Ui.h"
#include "WhatsNewScroller.h"
#include "modCommon.h"
#include "modErrors.h"
#include "modSystemInfo.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kWebPage = QStringLiteral("https://vellora.example.org/");
const QString kMailAddress = QStringLiteral("vellora@example.org");
const QString kOwnerKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

// The link colour is the palette's highlight colour at the moment of creation, written into the
// label's own palette, so other labels keep theirs.
LinkLabel *linkLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new LinkLabel(text, parent);
    label->setObjectName(name);
    QFont f(QStringLiteral("Arial"));
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
    label->setPalette(p);
    return label;
}

// Without wrapping, each line of a report stays on one row, and longer ones are reached by
// scrolling sideways.
QPlainTextEdit *readOnlyBox(const QString &name, QWidget *parent)
{
    auto *box = new ui::SafePlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    return box;
}

// The boxes show CR LF texts; the widget breaks lines at LF.
QString forDisplay(QString text)
{
    // Only CR LF pairs change: "a\r\nb" becomes "a\nb", while a lone CR stays. The comparisons in
    // showComputer and eventFilter rely on this, since a widget's text is compared with text in
    // the same LF form.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// The order matters: the page makers need m_pages as parent, the module list needs the box that
// makeGeneralPage creates, and the tab handler needs both the stack and the scroller.
frmAbout::frmAbout(const ModuleSources &sources, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Vellora 1.0"));
    setCursor(Qt::ArrowCursor);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabAbout"));
    // Named after the box: its own name is not that of the tab it shows.
    TabListName::set(m_tabs, windowTitle());
    m_tabs->addTab(QStringLiteral("Genaral"));
    m_tabs->addTab(QStringLiteral("Computer"));
    m_tabs->addTab(QStringLiteral("What Is New?"));

    // Pages are added in the order of the tabs above, because the tab index is used directly as
    // page index. tabAbout_Click also counts on 1 being the computer page and 2 the scroller, and
    // eventFilter on 0 being the general page.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(makeGeneralPage());
    m_pages->addWidget(makeComputerPage());
    m_scroller = new WhatsNewScroller(m_pages);
    m_scroller->setObjectName(QStringLiteral("picTab3"));
    m_pages->addWidget(m_scroller);
    m_pages->setFixedSize(460, 330);

    auto *checkUpdate = new QPushButton(QStringLiteral("&CheckUpdate"), this);
    checkUpdate->setObjectName(QStringLiteral("cmdCheckUpdate"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(checkUpdate, &QPushButton::clicked, this, [] { modCommon::CheckUpdate(); });
    // accept ends in done, so OK also stops the scroller.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(checkUpdate);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    // The window takes the size its layout asks for and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Load: every step on its own; the module list never throws.
    m_modules->setPlainText(forDisplay(BuildModuleList(sources)));
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged, at a time when m_pages and m_scroller are still null. Index 0 is current by
    // then, so the next line does not run the handler.
    connect(m_tabs, &QTabBar::currentChanged, this, &frmAbout::tabAbout_Click);
    m_tabs->setCurrentIndex(0);
    m_pages->setCurrentIndex(0);

    // The final size must be known before centring, which uses width() and height().
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        // Half of the free space goes on each side: a 480 pixel wide box on an area 1920 wide
        // starting at 0 lands at x = 720. The area's own left and top are added for screens with a
        // panel at those edges.
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
}

frmAbout::~frmAbout() = default;

// Besides returning the page, this sets m_license, m_modules, m_url and m_mail. The constructor
// writes to m_modules right after the pages are made.
QWidget *frmAbout::makeGeneralPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("picTab1"));
    page->setCursor(Qt::ArrowCursor);

    auto *logo = new QLabel(page);
    logo->setObjectName(QStringLiteral("imgLogo"));
    Decoration::mark(logo);
    logo->setPixmap(windowIcon().pixmap(48, 48));
    auto *project = new QLabel(QStringLiteral("Vellora %1.%2").arg(VLR_VERSION_MAJOR).arg(VLR_VERSION_MINOR), page);
    project->setObjectName(QStringLiteral("lblProject"));
    QFont big = project->font();
    big.setBold(true);
    // The title is scaled from the label's own font, so 10 points become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    project->setFont(big);
    auto *version = new QLabel(QStringLiteral("Version: %1.%2 (Build %3)")
                                   .arg(VLR_VERSION_MAJOR)
                                   .arg(VLR_VERSION_MINOR)
                                   .arg(VLR_VERSION_REVISION),
                               page);
    version->setObjectName(QStringLiteral("lblVersionBuild"));
    auto *rights = new QLabel(QStringLiteral("Copyright © The Vellora developers. All rights reserved."), page);
    rights->setObjectName(QStringLiteral("lblCopyright"));
    auto *line = new QFrame(page);
    Decoration::mark(line);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *legal = new QLabel(QStringLiteral("This program is provided as is, without warranty of any kind."), page);
    legal->setObjectName(QStringLiteral("lblDisclaimer"));
    legal->setWordWrap(true);
    m_license = new QLabel(forDisplay(LicenseText()), page);
    m_license->setObjectName(QStringLiteral("lblLicense"));
    auto *caption = new QLabel(QStringLiteral("Рабочие Модули:"), page);
    m_modules = readOnlyBox(QStringLiteral("txtModules"), page);
    caption->setBuddy(m_modules);
    m_modules->setAccessibleName(QStringLiteral("Рабочие Модули"));
    // The local pointer keeps the LinkLabel type, which the connect below needs for the activated
    // signal; m_url is a plain QLabel pointer.
    auto *url = linkLabel(QStringLiteral("lblUrl"), kWebPage, page);
    m_url = url;
    m_url->setCursor(Qt::PointingHandCursor);
    auto *mail = linkLabel(QStringLiteral("lblMail"), kMailAddress, page);
    m_mail = mail;
    m_mail->setCursor(Qt::WhatsThisCursor);
    connect(url, &LinkLabel::activated, this, [] { QDesktopServices::openUrl(QUrl(kWebPage)); });
    connect(mail, &LinkLabel::activated, this, [] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + kMailAddress + QStringLiteral("?subject=VLR_Question ")));
    });
    // Installed once m_license exists, since the filter writes to that label when this page is
    // painted.
    page->installEventFilter(this);

    auto *head = new QHBoxLayout;
    head->addWidget(logo);
    auto *names = new QVBoxLayout;
    names->addWidget(project);
    names->addWidget(version);
    names->addWidget(rights);
    head->addLayout(names, 1);
    auto *links = new QHBoxLayout;
    links->addWidget(m_url);
    links->addStretch();
    links->addWidget(m_mail);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(head);
    layout->addWidget(line);
    layout->addWidget(legal);
    layout->addWidget(m_license);
    layout->addWidget(caption);
    layout->addWidget(m_modules, 1);
    layout->addLayout(links);
    return page;
}

// The box starts empty; showComputer fills it when the tab is chosen, so opening the window does
// not wait for the system report.
QWidget *frmAbout::makeComputerPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("picTab2"));
    auto *caption = new QLabel(QStringLiteral("Computer properties:"), page);
    m_computer = readOnlyBox(QStringLiteral("txtComputer"), page);
    caption->setBuddy(m_computer);
    m_computer->setAccessibleName(QStringLiteral("Computer properties"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(caption);
    layout->addWidget(m_computer, 1);
    return page;
}

// Each value has its own default, so one missing value does not affect the other. The registry is
// read on every call, and callers pass the result through forDisplay because of its CR LF.
QString frmAbout::LicenseText()
{
    const QString owner = Registry::GetRegString(Registry::HKEY_LOCAL_MACHINE, kOwnerKey,
                                                 QStringLiteral("RegisteredOwner"), QStringLiteral("Petya Zaglushkin"));
    const QString organisation =
        Registry::GetRegString(Registry::HKEY_LOCAL_MACHINE, kOwnerKey, QStringLiteral("RegisteredOrganization"),
                               QStringLiteral("Zaglushkin Ltd."));
    return QStringLiteral("This Product Licensed to:\r\n") + owner + QStringLiteral(" - ") + organisation;
}

// Runs on a change of tab, not on a click on the tab already shown.
void frmAbout::tabAbout_Click(int index)
{
    ui::TurnPage(m_pages, index);
    if (index == 2) {
        FileRefusal refusal;
        // The text is loaded anew on each visit, so a changed file shows up without reopening the
        // box. A refusal is reported first, and the scroller then starts with whatever text was
        // returned.
        m_scroller->setText(WhatsNewText(ui::appTitle(), modCommon::ProgramDir(), &refusal));
        if (refusal.number != 0)
            modErrors::ReportError(refusal.number, refusal.description, QStringLiteral("frmAbout::RunScroll"));
        m_scroller->start();
    } else {
        // Reached for both other pages, so the timer does not run for a hidden page.
        m_scroller->stop();
    }
    if (index == 1)
        showComputer();
}

void frmAbout::showComputer()
{
    // On failure the box keeps what it showed before.
    if (!modSystemInfo::GetSystemInformation())
        return;
    const QString text = forDisplay(modSystemInfo::ComputerText(modSystemInfo::Report));
    // Replacing the text would reset the cursor and scroll position, so an unchanged report is
    // left alone.
    if (m_computer->toPlainText() != text)
        m_computer->setPlainText(text);
}

// The paint event only serves as the moment to refresh the licence line; it is passed on and the
// page is still drawn. Setting the label can cause another repaint, so it is done only when the
// text differs, and the next pass then finds nothing to do.
bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pages->widget(0) && event->type() == QEvent::Paint) {
        const QString text = forDisplay(LicenseText());
        if (m_license->text() != text)
            m_license->setText(text);
    }
    return QDialog::eventFilter(watched, event);
}

// Covers closing from the title bar.
void frmAbout::closeEvent(QCloseEvent *event)
{
    m_scroller->stop();
    QDialog::closeEvent(event);
}

// accept and reject both end here, so OK and Esc stop the scroller too.
void frmAbout::done(int result)
{
    m_scroller->stop();
    QDialog::done(result);
}
