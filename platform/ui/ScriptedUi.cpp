/*
 * Answers the program's dialogs from queues filled beforehand, so code that opens a box runs on
 * without a user. Creating the object makes it the backend, and destroying it puts back the one
 * found at creation, so nested objects must end in reverse order. Each dialog method records its
 * box first, then takes the front answer of its queue; text, folder and file dialogs share one
 * queue, so their answers must be queued in the order the boxes open.
 */
#include "ScriptedUi.h"

#include <QPrinter>

namespace ui {


ScriptedUi::ScriptedUi() : m_previous(&backend()) { setBackend(this); }

ScriptedUi::~ScriptedUi() { setBackend(m_previous); }

QList<ShownBox> ScriptedUi::boxes() const
{
    QList<ShownBox> r;
    for (const ShownBox &b : shown)
        if (b.kind == QLatin1String("msgbox"))
            r << b;
    return r;
}

void ScriptedUi::record(ShownBox box)
{
    // Stored before the callback runs, so onShow finds the box already in the list; as answers are
    // read afterwards, it can still queue one for this very box.
    shown << box;
    if (onShow)
        onShow(box);
}

int ScriptedUi::msgBox(QWidget *, const QString &prompt, int buttons, const QString &title)
{
    record({QStringLiteral("msgbox"), prompt, title, buttons, {}});
    if (!msgBoxAnswers.empty()) {
        const int a = msgBoxAnswers.front();
        msgBoxAnswers.pop_front();
        return a;
    }
    // The icon bits would spoil the match, so only the button set is compared: 0x23 & 0x0F is 3.
    switch (buttons & 0x0F) {
    case vbOKCancel: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel:
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbRetry;
    default: return vbOK;
    }
}

std::optional<QString> ScriptedUi::inputBox(QWidget *, const QString &prompt, const QString &title,
                                            const QString &defaultText)
{
    record({QStringLiteral("input"), prompt, title, 0, {}});
    // An empty queue accepts the default text; cancelling takes a queued nullopt.
    if (textAnswers.empty())
        return defaultText;
    auto a = textAnswers.front();
    textAnswers.pop_front();
    return a;
}

std::optional<std::pair<QFont, QColor>> ScriptedUi::fontDialog(QWidget *, const QFont &font, const QColor &colour)
{
    record({QStringLiteral("font"), font.family(), QString(), 0, {}});
    // Takes precedence over fontAnswers, which then keeps its entries.
    if (fontDialogRun)
        return fontDialogRun(font, colour);
    if (fontAnswers.empty())
        return std::nullopt;
    auto a = fontAnswers.front();
    fontAnswers.pop_front();
    return a;
}

std::optional<QColor> ScriptedUi::colorDialog(QWidget *, const QColor &start)
{
    record({QStringLiteral("color"), start.name(), QString(), 0, {}});
    if (colorAnswers.empty())
        return std::nullopt;
    auto a = colorAnswers.front();
    colorAnswers.pop_front();
    return a;
}

QString ScriptedUi::folderDialog(QWidget *, const QString &title, const QString &start)
{
    record({QStringLiteral("folder"), start, title, 0, {}});
    if (textAnswers.empty())
        return QString();
    auto a = textAnswers.front();
    textAnswers.pop_front();
    return a.value_or(QString());
}

QString ScriptedUi::fileDialog(const FileDialogRequest &request)
{
    ShownBox b{request.save ? QStringLiteral("save") : QStringLiteral("open"), request.fileName, request.title, 0, request};
    record(b);
    if (textAnswers.empty())
        return QString();
    auto a = textAnswers.front();
    textAnswers.pop_front();
    return a.value_or(QString());
}

bool ScriptedUi::printDialog(QWidget *, QPrinter &printer)
{
    record({QStringLiteral("print"), printer.outputFileName(), QString(), 0, {}});
    if (printAnswers.empty())
        return false;
    const std::optional<QString> a = printAnswers.front();
    printAnswers.pop_front();
    if (!a)
        return false;
    // Set explicitly, so that a path without a .pdf ending still gets a PDF.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*a);
    return true;
}

} // namespace ui
