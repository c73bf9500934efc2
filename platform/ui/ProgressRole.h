#pragma once
// A progress bar drawn by hand (a frame with a fill inside) reads to a screen
// reader as a progress bar: its name, and its value in per cent.
class QString;
class QWidget;

namespace ui {

void AnnounceAsProgressBar(QWidget *bar, const QString &name);
// The value shown, 0 to 100; a change is announced.
void SetProgressPercent(QWidget *bar, int percent);
int ProgressPercent(const QWidget *bar);

} // namespace ui
