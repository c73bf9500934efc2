#pragma once
// Test double of the box layer: answers each box from a queue (default: the
// box's first button) and records every box shown, in order.
#include "Ui.h"

#include <QList>
#include <deque>
#include <functional>

namespace ui {

struct ShownBox {
    QString kind;   // "msgbox", "input", "font", "color", "folder", "open", "save", "print"
    QString prompt;  // for "print": the output file preset
    QString title;
    int buttons = 0;
    FileDialogRequest file; // for "open" and "save"
    int icon() const { return buttons & 0x70; }
    int buttonSet() const { return buttons & 0x0F; }
    bool systemModal() const { return buttons & vbSystemModal; }
};

class ScriptedUi : public Backend {
public:
    // Installs itself as the backend; the destructor restores the previous one.
    ScriptedUi();
    ~ScriptedUi() override;

    // Queued answers, used in order. A msgBox answer is a vb result; the other
    // queues hold the text, font, colour or path to answer (nullopt = cancel).
    std::deque<int> msgBoxAnswers;
    std::deque<std::optional<QString>> textAnswers;   // input, folder, open, save
    // Print dialog: a path prints into that PDF file, nullopt (or none queued) cancels.
    std::deque<std::optional<QString>> printAnswers;
    std::deque<std::optional<std::pair<QFont, QColor>>> fontAnswers;
    // When set, answers the font dialog in place of fontAnswers, given the font
    // and colour the dialog opens with (a real dialog accepted at once, say).
    std::function<std::optional<std::pair<QFont, QColor>>(const QFont &, const QColor &)> fontDialogRun;
    std::deque<std::optional<QColor>> colorAnswers;
    // Called for every box before it answers (may inspect or change state).
    std::function<void(const ShownBox &)> onShow;

    QList<ShownBox> shown;
    QList<ShownBox> boxes() const; // only the message boxes
    void clear() { shown.clear(); }

    int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) override;
    std::optional<QString> inputBox(QWidget *owner, const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *owner, const QFont &font, const QColor &colour) override;
    std::optional<QColor> colorDialog(QWidget *owner, const QColor &start) override;
    QString folderDialog(QWidget *owner, const QString &title, const QString &start) override;
    QString fileDialog(const FileDialogRequest &request) override;
    bool printDialog(QWidget *owner, QPrinter &printer) override;

private:
    void record(ShownBox box);
    Backend *m_previous = nullptr;
};

} // namespace ui
