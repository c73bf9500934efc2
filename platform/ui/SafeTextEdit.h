#pragma once
// The text boxes of the program. Qt 6.4's QTextEdit and QPlainTextEdit crash
// when handed data with no formats to insert, which is what a clipboard no
// program owns hands over (X11: Ctrl+V, Shift+Insert, a middle-click paste of
// the selection); these boxes ignore such a paste or drop and take everything
// else as Qt's own do.
#include <QPlainTextEdit>
#include <QTextEdit>

class QMimeData;

namespace ui {

// True when there is nothing to insert: no data, or data with no formats.
bool OffersNothing(const QMimeData *data);

class SafeTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

class SafePlainTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

} // namespace ui
