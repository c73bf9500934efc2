#pragma once
// What the settings window takes from other windows, set by the program at
// start-up. Each empty hook has a safe default.
#include <QList>
#include <QString>
#include <functional>

class QTextEdit;
class QWidget;

namespace SettingsHooks {

// Colours the preview box with seven stored colours: main text, background,
// quotes with "XX>>", other quotes, "--- " lines, "... " lines, origin.
// Empty: the preview stays plain text.
using HighlightFn = std::function<void(QTextEdit *box, const QList<qint32> &colours)>;
inline HighlightFn HighlightLines;

// The now-playing line built from the stored settings. Empty: no example.
inline std::function<QString()> getNP;

// Runs after the settings window has closed (the main window's start-up
// again). Empty: nothing runs.
inline std::function<void()> afterSettingsClosed;

} // namespace SettingsHooks
