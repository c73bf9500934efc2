/*
 * Puts the dialogs of ui::backend() behind functions that take much of their input from the
 * namespace variables in the header, so those must be set before a call. Open and save share
 * runFileDialog, which turns a path, the filter string and the 1-based filter index into one
 * request. Saving then appends the preset extension and asks before an existing file is replaced.
 * A cancel reaches the caller as an empty string, nullopt or -1, depending on the function.
 */
#include "modCommonDialog.h"

#include "Ui.h"
#include "VbColor.h"

#include <QFileInfo>
#include <cmath>

namespace modCommonDialog {

QString PipesToNulls(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('|'), QChar(0));
    return s;
}

// Keeps the final separator and accepts both kinds: "C:\docs\a.txt" gives "C:\docs\", a bare file
// name gives an empty string.
QString DirectoryOfPath(const QString &path)
{
    const qsizetype i = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return i < 0 ? QString() : path.left(i + 1);
}

namespace {
QStringList filterFields() { return DialogFilter.split(QLatin1Char('|')); }
} // namespace

QString SelectedFilterExtension()
{
    // The first pair and an unset index (0) give no extension, so a save leaves the name as typed.
    if (DialogFilterIndex <= 1)
        return QString();
    const QStringList f = filterFields();
    // Pair n keeps its patterns in field 2n - 1. With "All Files (*.*)|*.*|Text
    // Files(*.txt)|*.txt|" and index 2 this is field 3, "*.txt", which ends up as ".txt".
    const qsizetype field = 2 * qsizetype(DialogFilterIndex) - 1;
    if (field >= f.size())
        return QString();
    QString ext = f[field];
    ext.remove(QLatin1Char('*'));
    // A pair with several patterns ("*.txt;*.asc") gives its first.
    return ext.section(QLatin1Char(';'), 0, 0).trimmed();
}

QStringList FilterToNameFilters(const QString &filter)
{
    const QStringList f = filter.split(QLatin1Char('|'));
    QStringList out;
    // A description without a pattern field is dropped, which also disposes of the empty field
    // after a closing "|".
    for (qsizetype i = 0; i + 1 < f.size(); i += 2) {
        QString desc = f[i].trimmed();
        QStringList patterns = f[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        // Qt reads the patterns from the last parentheses of the text.
        if (desc.endsWith(QLatin1Char(')')) && desc.contains(QLatin1Char('(')))
            desc = desc.left(desc.lastIndexOf(QLatin1Char('('))).trimmed();
        // "All Files (*.*)" with "*.*" becomes "All Files (*)"; several patterns are separated by
        // blanks, as Qt expects.
        out << desc + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

std::optional<QFont> ShowFontDialog(const QFont &font, qint32 &colour)
{
    const auto r = ui::backend().fontDialog(DialogOwner, font, VbColor::toQColor(colour));
    if (!r)
        return std::nullopt;
    QFont f = r->first;
    // A size of 11.96 becomes 119.6, rounds to 120 and is stored as 12.0.
    f.setPointSizeF(std::round(f.pointSizeF() * 10.0) / 10.0);
    colour = VbColor::fromQColor(r->second);
    return f;
}

qint32 ShowColorDialog(qint32 &colour)
{
    const auto r = ui::backend().colorDialog(DialogOwner, VbColor::toQColor(colour));
    if (!r)
        return -1;
    return VbColor::fromQColor(*r);
}

QString BrowseForFolder(const QString &folder)
{
    return ui::backend().folderDialog(DialogOwner, BrowseDialogTitle, folder);
}

namespace {
QString runFileDialog(bool save, const QString &path, const QString &defaultFileName)
{
    ui::FileDialogRequest r;
    r.owner = DialogOwner;
    r.save = save;
    r.title = save ? SaveDialogTitle : OpenDialogTitle;
    QString dir = DirectoryOfPath(path);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    r.directory = dir;
    r.fileName = defaultFileName;
    r.filters = FilterToNameFilters(DialogFilter);
    // The request counts filters from 0, so index 2 becomes 1, while 0 and 1 both select the
    // first.
    r.filterIndex = std::max(0, int(DialogFilterIndex) - 1);
    // Blanks are trimmed at both ends; nothing else.
    QString name = ui::backend().fileDialog(r);
    qsizetype b = 0, e = name.size();
    while (b < e && name[b] == QLatin1Char(' '))
        ++b;
    while (e > b && name[e - 1] == QLatin1Char(' '))
        --e;
    return name.mid(b, e - b);
}
} // namespace

QString ShowOpenDialog(const QString &path, const QString &defaultFileName)
{
    return runFileDialog(false, path, defaultFileName);
}

QString ShowSaveDialog(const QString &path, const QString &defaultFileName)
{
    QString name = runFileDialog(true, path, defaultFileName);
    if (name.isEmpty())
        return name;
    // The extension follows DialogFilterIndex as set before the call, not a filter picked in the
    // dialog.
    const QString ext = SelectedFilterExtension();
    if (!ext.isEmpty() && !name.endsWith(ext, Qt::CaseInsensitive))
        name += ext;
    // Checked after the extension is added, so the question concerns the name that is returned. No
    // is the default button.
    if (QFileInfo::exists(name)) {
        const int answer = ui::MsgBox(QStringLiteral("Файл ") + name + QStringLiteral(" уже существует.\r\nЗаменить его?"),
                                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QString(), DialogOwner);
        if (answer != ui::vbYes)
            return QString();
    }
    return name;
}

} // namespace modCommonDialog
