/*
 * Gives a marked line edit an accessibility interface whose read-only and editable states follow
 * the widget. AnnounceReadOnly installs the factory once, marks the edit and replaces an interface
 * Qt may have made before. The interface keeps no copy of anything: text, selection, caret and
 * echo mode are read from the edit on each call. In an echo mode other than Normal the text itself
 * is withheld.
 */
#include "ReadOnlyField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>

namespace ui {

namespace {

// The first property asks the factory for this interface; the second records that the factory has
// made it.
constexpr char kMarked[] = "vlrReadOnlyField";
constexpr char kMade[] = "vlrReadOnlyFieldInterface";

// The edit's text, selection and caret for a reader; typing through the
// accessibility interface is not offered.
class ReadOnlyFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyFieldAccessible(QLineEdit *e) : QAccessibleWidget(e, QAccessible::EditableText) {}

    QLineEdit *edit() const { return static_cast<QLineEdit *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        // Both text() methods check the echo mode, since a reader can ask for the content either
        // way.
        if (t == QAccessible::Value)
            return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : QString();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Read on each query, so a later setReadOnly needs no new call to AnnounceReadOnly.
        s.readOnly = edit()->isReadOnly();
        s.editable = !edit()->isReadOnly();
        s.selectableText = true;
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        // Without a selection the edit's selectionStart() is -1, so the zeros set above are left
        // as the answer.
        if (index != 0 || !edit()->hasSelectedText())
            return;
        *start = edit()->selectionStart();
        *end = *start + int(edit()->selectedText().size());
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            edit()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        // The edit wants a start and a length, the reader gives two offsets: 2 and 5 become start
        // 2, length 3.
        if (index == 0)
            edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        if (edit()->echoMode() != QLineEdit::Normal)
            return QString();
        return edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return int(edit()->text().size()); }
    QRect characterRect(int offset) const override
    {
        // The text's place inside the frame, measured with the edit's font.
        QStyleOptionFrame option;
        // The style works out the contents area from the option, so the option needs the edit's
        // current size and state first.
        option.initFrom(edit());
        QRect area = edit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit());
        const QFontMetrics fm = edit()->fontMetrics();
        const QString t = edit()->text();
        // The left edge is the width of the text before the offset. With the area at 4 and 30
        // pixels of text before, x is 4 + 2 + 30 = 36.
        const int x = area.left() + 2 + fm.horizontalAdvance(t.left(offset));
        // The offset after the last character is valid for a caret; it has no character to
        // measure, so the width is 0.
        const int w = offset < t.size() ? fm.horizontalAdvance(t.at(offset)) : 0;
        // Centred in the area's height: an area 20 high with a font 14 high starts 3 pixels down.
        QRect r(x, area.top() + (area.height() - fm.height()) / 2, w, fm.height());
        r.moveTo(edit()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint p = edit()->mapFromGlobal(point);
        // Points outside the edit give -1, since cursorPositionAt would still name a nearby
        // position.
        return edit()->rect().contains(p) ? edit()->cursorPositionAt(p) : -1;
    }
    // A line edit has no scroll bar; it scrolls to keep its caret in view, so the caret is moved
    // to the start of the range.
    void scrollToSubstring(int start, int) override { edit()->setCursorPosition(start); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }
};

QAccessibleInterface *readOnlyFieldInterface(const QString &, QObject *object)
{
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (!edit || !edit->property(kMarked).toBool())
        return nullptr;
    // AnnounceReadOnly reads this to tell this interface from one Qt made.
    edit->setProperty(kMade, true);
    return new ReadOnlyFieldAccessible(edit);
}

} // namespace

void AnnounceReadOnly(QLineEdit *edit)
{
    static const bool installed = [] {
        QAccessible::installFactory(readOnlyFieldInterface);
        return true;
    }();
    (void)installed;
    // Set before the query below, which may call the factory at once.
    edit->setProperty(kMarked, true);
    // An interface Qt made before the mark is dropped, so the next query makes ours.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(edit); made && !edit->property(kMade).toBool()) {
        // Qt caches one interface per object, so the old one has to leave the cache before the
        // factory is asked again. The query after it makes the new one and sets the second
        // property, so another call for the same edit replaces nothing.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(edit);
    }
}

} // namespace ui
