#pragma once
// Message boxes, input boxes and the common dialogs of the program. Every box
// goes through the current backend: by default real Qt dialogs, in tests a
// ScriptedUi that answers from a script and records what was shown.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QPrinter;

namespace ui {

// Buttons, icons and modality of a box, as the VB constants number them.
enum : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512,
    vbApplicationModal = 0, vbSystemModal = 4096,
};
// Results of a box.
enum : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// What the file dialogs are given.
struct FileDialogRequest {
    QWidget *owner = nullptr;
    QString title;
    QString directory;     // folder to start in, may be empty
    QString fileName;      // preset name, may be empty
    QStringList filters;   // Qt name filters, "Text Files (*.txt)"
    int filterIndex = 0;   // 0-based, preselected filter
    bool save = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> inputBox(QWidget *owner, const QString &prompt, const QString &title,
                                            const QString &defaultText) = 0;
    // Chosen font and colour, nullopt when cancelled.
    virtual std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *owner, const QFont &font, const QColor &colour) = 0;
    virtual std::optional<QColor> colorDialog(QWidget *owner, const QColor &start) = 0;
    // Chosen folder, empty when cancelled.
    virtual QString folderDialog(QWidget *owner, const QString &title, const QString &start) = 0;
    // Chosen file's full path, empty when cancelled.
    virtual QString fileDialog(const FileDialogRequest &request) = 0;
    // The system's print dialog: sets up `printer` (a printer, or a file) as
    // the user chose; false when cancelled.
    virtual bool printDialog(QWidget *owner, QPrinter &printer) = 0;
};

// The backend in use; setBackend(nullptr) brings back the Qt one. Not owned.
Backend &backend();
void setBackend(Backend *b);

// The application title: boxes without a title of their own carry it.
QString appTitle();
void setAppTitle(const QString &title);

int MsgBox(const QString &prompt, int buttons = vbOKOnly, const QString &title = QString(), QWidget *owner = nullptr);
// The text typed, or an empty text when cancelled (as VB's InputBox).
QString InputBox(const QString &prompt, const QString &title = QString(), const QString &defaultText = QString(),
                 QWidget *owner = nullptr);

// Freezes a window's redrawing while it is filled; LockWindowUpdate(nullptr)
// releases whatever window is frozen. One window at a time, as on the desktop.
bool LockWindowUpdate(QWidget *w);
QWidget *lockedWindow();

} // namespace ui
