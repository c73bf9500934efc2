#pragma once
// A read-only line edit reads to a screen reader as read-only text: Qt
// reports every line edit as editable, so a reader announces a field that
// takes no typing as one to type in. Its text stays readable and selectable.
class QLineEdit;

namespace ui {

// Call right after creating the edit, before it is shown; the edit may turn
// read-only or back later, the state follows.
void AnnounceReadOnly(QLineEdit *edit);

} // namespace ui
