#pragma once
// Font, colour, folder, open and save dialogs. Callers set the module's
// parameters right before a call; the parameters keep their values.
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace modCommonDialog {

inline QWidget *DialogOwner = nullptr;
inline QString DialogFilter;          // "All Files (*.*)|*.*|Text Files(*.txt)|*.txt|"
inline qint32 DialogFilterIndex = 0;  // 1-based filter pair
inline QString OpenDialogTitle;
inline QString SaveDialogTitle;
inline qint32 DialogFlags = 0;        // 1 read-only ticked, 4 read-only hidden: no effect here
inline QString BrowseDialogTitle;
inline qint16 BrowseDialogFlags = 0;

// The chosen font, nullopt on cancel. `colour` (BGR) gets the chosen colour.
// The size comes back in whole tenths of a point.
std::optional<QFont> ShowFontDialog(const QFont &font, qint32 &colour);
// The chosen colour as a BGR number, -1 on cancel.
qint32 ShowColorDialog(qint32 &colour);
// The chosen folder, empty on cancel. The argument is where the dialog starts.
QString BrowseForFolder(const QString &folder = QString());
// The chosen file's full path, empty on cancel.
QString ShowOpenDialog(const QString &path, const QString &defaultFileName = QString());
// The chosen path with the preset filter's extension appended when the name
// lacks it; asks before replacing an existing file (No gives empty).
QString ShowSaveDialog(const QString &path, const QString &defaultFileName = QString());

// Helpers.
QString PipesToNulls(const QString &text);
QString DirectoryOfPath(const QString &path);
QString SelectedFilterExtension();
// "|"-separated pairs to Qt name filters ("*.*" becomes "*").
QStringList FilterToNameFilters(const QString &filter);

} // namespace modCommonDialog
