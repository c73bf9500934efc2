#pragma once
// A short message for a screen reader, spoken without moving the focus: the
// end of a long task and its result. It is a notification object of the
// window, shown anew with each message (readers speak a notification as it
// appears); it takes no room and draws nothing.
class QString;
class QWidget;

namespace ui {

void Announce(QWidget *window, const QString &text);
// The last message announced in `window`; empty when none was.
QString LastAnnouncement(const QWidget *window);

} // namespace ui
