/*
 * Shows the program's message boxes, input boxes and common dialogs through Qt and turns Qt's
 * answers into VB-style numbers, optionals or empty strings. MsgBox and InputBox fill in a missing
 * title and pass the call to backend(), which is the one given to setBackend or else a Qt backend
 * built on first use; the other dialogs are called on the backend itself. The backend in use, the
 * title and the frozen window are plain globals shared by the free functions, with no locking
 * around them.
 */
#include "Ui.h"

#include "ReaderSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWindow>

namespace ui {

namespace {

// When the window system hands the focus back while a dialog is closing (its
// list of completions still open, say), Qt can leave the window that got it
// inactive: keys reach no control and a screen reader is never told. Once the
// dialog is gone, the window with the focus is made the active one.
void activateFocusWindow()
{
    QWindow *focus = QGuiApplication::focusWindow();
    // An open popup holds the keyboard itself, so the active window is left alone while one is up.
    if (!focus || QApplication::activePopupWidget())
        return;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowHandle() == focus && w->isVisible() && !w->isActiveWindow()) {
            QApplication::setActiveWindow(w);
            return;
        }
}

// The box's picture reads by the kind of message it shows.
void nameBoxIcon(QMessageBox &box)
{
    // The label is found by the object name Qt gives it internally; if no label has that name, the
    // box goes without the description.
    auto *icon = box.findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
    if (!icon)
        return;
    switch (box.icon()) {
    case QMessageBox::Critical: icon->setAccessibleName(QStringLiteral("Ошибка")); break;
    case QMessageBox::Question: icon->setAccessibleName(QStringLiteral("Вопрос")); break;
    case QMessageBox::Warning: icon->setAccessibleName(QStringLiteral("Предупреждение")); break;
    case QMessageBox::Information: icon->setAccessibleName(QStringLiteral("Сведения")); break;
    default: break;
    }
}

class QtBackend : public Backend {
public:
    int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) override
    {
        QMessageBox box(owner ? owner : QApplication::activeWindow());
        box.setWindowTitle(title);
        box.setText(QString(prompt).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        // The argument packs several fields, each cut out by its own mask. For example 308
        // (vbYesNo 4 + vbExclamation 48 + vbDefaultButton2 256) gives 48 here, 4 for the button
        // set and 1 for the default button. The icon is compared as a whole field because 48
        // contains the bits of both 16 and 32.
        switch (buttons & 0x70) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        // Must follow setIcon, since the name is chosen from box.icon().
        nameBoxIcon(box);
        struct B { QMessageBox::StandardButton qt; int vb; };
        QList<B> set;
        // The order within each set matters: the default button is picked by its position in it.
        // Unlisted values get OK alone, like vbOKOnly.
        switch (buttons & 0x0F) {
        case vbOKCancel: set = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
        case vbAbortRetryIgnore: set = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}}; break;
        case vbYesNoCancel: set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}}; break;
        case vbYesNo: set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
        case vbRetryCancel: set = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
        default: set = {{QMessageBox::Ok, vbOK}}; break;
        }
        QMessageBox::StandardButtons all;
        for (const B &b : set)
            all |= b.qt;
        box.setStandardButtons(all);
        // Gives 0 to 3. A position past the end of the set, such as vbDefaultButton3 (2) with the
        // two buttons of vbYesNo, leaves the choice of default to Qt.
        const int def = (buttons & 0x300) >> 8;
        if (def < set.size())
            box.setDefaultButton(set[def].qt);
        // System-modal boxes stay above every window of the program.
        box.setWindowModality(Qt::ApplicationModal);
        // Set before exec(), because changing the flags of a visible window hides it.
        if (buttons & vbSystemModal)
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        const int r = box.exec();
        for (const B &b : set)
            if (b.qt == r)
                return b.vb;
        // Reached when exec() returned none of the offered buttons: vbOKOnly answers vbOK, the
        // rest vbCancel.
        return (buttons & 0x0F) == vbOKOnly ? vbOK : vbCancel;
    }

    std::optional<QString> inputBox(QWidget *owner, const QString &prompt, const QString &title,
                                    const QString &defaultText) override
    {
        bool ok = false;
        const QString s = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, defaultText, &ok);
        // The flag tells a cancelled box from an empty text that was accepted; the string is empty
        // in both cases.
        if (!ok)
            return std::nullopt;
        return s;
    }

    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *owner, const QFont &font, const QColor &colour) override
    {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font, owner);
        if (!ok)
            return std::nullopt;
        // Qt's font dialog offers no colour, so the caller's comes back unchanged.
        return std::make_pair(f, colour);
    }

    std::optional<QColor> colorDialog(QWidget *owner, const QColor &start) override
    {
        const QColor c = QColorDialog::getColor(start, owner);
        // Qt reports a cancelled dialog as an invalid colour.
        if (!c.isValid())
            return std::nullopt;
        return c;
    }

    QString folderDialog(QWidget *owner, const QString &title, const QString &start) override
    {
        const QString folder = QFileDialog::getExistingDirectory(owner, title, start);
        activateFocusWindow();
        return folder;
    }

    QString fileDialog(const FileDialogRequest &r) override
    {
        // The dialog is a local of runFileDialog, so it is already destroyed when the focus is put
        // right below.
        const QString chosen = runFileDialog(r);
        activateFocusWindow();
        return chosen;
    }

    static QString runFileDialog(const FileDialogRequest &r)
    {
        QFileDialog d(r.owner, r.title, r.directory);
        d.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        d.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Overwriting is asked by the caller once the final name is known.
        d.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!r.filters.isEmpty()) {
            d.setNameFilters(r.filters);
            // An index out of range leaves the filter Qt selects by itself.
            if (r.filterIndex >= 0 && r.filterIndex < r.filters.size())
                d.selectNameFilter(r.filters[r.filterIndex]);
        }
        if (!r.fileName.isEmpty())
            d.selectFile(r.fileName);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return QString();
        return d.selectedFiles().first();
    }

    bool printDialog(QWidget *owner, QPrinter &printer) override
    {
        QPrintDialog d(&printer, owner ? owner : QApplication::activeWindow());
        return d.exec() == QDialog::Accepted;
    }
};

QtBackend &qtBackend()
{
    static QtBackend b;
    return b;
}

Backend *g_backend = nullptr;
QString g_title = QStringLiteral("vlr");
// Becomes null by itself when the frozen window is destroyed, so a deleted window never blocks the
// next freeze.
QPointer<QWidget> g_locked;

} // namespace

Backend &backend() { return g_backend ? *g_backend : qtBackend(); }

// Null stands for the Qt backend, so passing that one in is stored as null too. Any other backend
// must stay alive until it is replaced here.
void setBackend(Backend *b) { g_backend = (b == &qtBackend()) ? nullptr : b; }

QString appTitle() { return g_title; }
void setAppTitle(const QString &title) { g_title = title; }

int MsgBox(const QString &prompt, int buttons, const QString &title, QWidget *owner)
{
    // Held until the function returns, so it covers the whole time the box is open.
    const SilentSetup::Pause heard;
    return backend().msgBox(owner, prompt, buttons, title.isEmpty() ? appTitle() : title);
}

QString InputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *owner)
{
    const SilentSetup::Pause heard;
    // Cancelling and accepting an empty text become the same here; a caller that must tell them
    // apart has to ask the backend.
    return backend().inputBox(owner, prompt, title.isEmpty() ? appTitle() : title, defaultText).value_or(QString());
}

bool LockWindowUpdate(QWidget *w)
{
    if (w && g_locked && g_locked != w)
        return false; // only one window can be frozen at a time
    // Freezes don't nest: freezing the same window again thaws and refreezes it, and a single call
    // with null releases it.
    if (g_locked)
        g_locked->setUpdatesEnabled(true);
    g_locked = w;
    if (w)
        w->setUpdatesEnabled(false);
    return true;
}

QWidget *lockedWindow() { return g_locked; }

} // namespace ui
