#include "PictureText.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <algorithm>
#include <vector>

namespace ui {

namespace {

constexpr char kReadPictures[] = "vlrReadPicturesAsText";

// The document's text with the pictures read as their text, and where each
// such picture is: its document position and the length of its text.
struct Spoken {
    // Counted in UTF-16 units, as document positions are, so outside pictures the two advance in
    // step.
    QString text;
    struct Picture {
        int at, length;
    };
    std::vector<Picture> pictures; // in document order

    explicit Spoken(const QTextDocument &doc)
    {
        int pos = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const QTextCharFormat format = f.charFormat();
                const QString alt = format.isImageFormat() ? format.property(QTextFormat::ImageAltText).toString() : QString();
                // Neighbouring pictures of the same format can share one fragment, so each
                // replacement character in it counts as a picture of its own.
                for (const QChar c : f.text()) {
                    if (c == QChar::ObjectReplacementCharacter && !alt.isEmpty()) {
                        pictures.push_back({pos, int(alt.size())});
                        text += alt;
                    } else {
                        text += c;
                    }
                    // One step per document character, however long the text put in for it: this
                    // is what makes the two counts differ.
                    ++pos;
                }
            }
            if (b.next().isValid()) {
                // The break between two blocks takes one document position, so it gets one
                // character here. The last block gets none.
                text += QLatin1Char('\n');
                ++pos;
            }
        }
    }

    // Adds the extra length of each picture wholly before `pos`. With "a", a picture read as ":-)"
    // and "b", the text is "a:-)b"; position 2 (before "b") has a shift of 3 - 1 = 2 and gives 4.
    int fromDocument(int pos) const
    {
        int shift = 0;
        for (const Picture &p : pictures) {
            if (p.at >= pos)
                break;
            shift += p.length - 1;
        }
        return pos + shift;
    }
    // An offset inside a picture's text is the picture's start, or its end
    // when `after` (the end of a range).
    int toDocument(int offset, bool after = false) const
    {
        // A reader's offset may lie outside the text; clamped, it still gives a position the
        // document has.
        offset = std::clamp(offset, 0, int(text.size()));
        int shift = 0;
        for (const Picture &p : pictures) {
            // The picture's place in the spoken text: its document position plus what earlier
            // pictures added. In "a:-)b" the picture starts at 1; offset 2 falls inside and gives
            // 1, or 2 with `after`, while offset 4 lies past it and gives 4 - 2 = 2.
            const int start = p.at + shift;
            if (offset <= start)
                break;
            if (offset < start + p.length)
                return after ? p.at + 1 : p.at;
            shift += p.length - 1;
        }
        return offset - shift;
    }
};

class PictureTextBox : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PictureTextBox(QTextEdit *box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // With two base classes the text interface has its own address inside the object, so the
        // cast must come before the pointer turns into void*.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (box()->isReadOnly())
            s.readOnly = true;
        else
            s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return spoken().text;
        return QAccessibleWidget::text(t);
    }

    // ---- the text interface, in offsets of the spoken text ----
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor c = box()->textCursor();
        if (selectionIndex != 0 || !c.hasSelection())
            return;
        // One snapshot serves both ends, which spares a second walk through the document.
        const Spoken s = spoken();
        *startOffset = s.fromDocument(c.selectionStart());
        *endOffset = s.fromDocument(c.selectionEnd());
    }
    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    // A text edit has one selection, so adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        // textCursor() returns a copy; the box changes only when the copy is set back. Clearing
        // leaves the caret where it was.
        QTextCursor c = box()->textCursor();
        c.clearSelection();
        box()->setTextCursor(c);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const Spoken s = spoken();
        QTextCursor c = box()->textCursor();
        // The first call sets anchor and caret, the second moves the caret alone. The end is
        // rounded past a picture, so a range that touches part of its text selects the whole
        // picture.
        c.setPosition(s.toDocument(startOffset));
        c.setPosition(s.toDocument(endOffset, true), QTextCursor::KeepAnchor);
        box()->setTextCursor(c);
    }
    int cursorPosition() const override { return spoken().fromDocument(box()->textCursor().position()); }
    void setCursorPosition(int position) override
    {
        QTextCursor c = box()->textCursor();
        c.setPosition(spoken().toDocument(position));
        box()->setTextCursor(c);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString t = spoken().text;
        startOffset = std::clamp(startOffset, 0, int(t.size()));
        // A negative end means the end of the text, and an end before the start gives an empty
        // string.
        endOffset = endOffset < 0 ? int(t.size()) : std::clamp(endOffset, startOffset, int(t.size()));
        return t.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(spoken().text.size()); }
    QRect characterRect(int offset) const override
    {
        // A cursor of its own, so that measuring does not move the user's caret.
        QTextCursor c(box()->document());
        c.setPosition(documentPosition(offset));
        QRect r = box()->cursorRect(c);
        // The caret's rectangle is widened up to the next character's left edge. At a block's end
        // the next step would land in another paragraph, and after a line wrap the tops differ;
        // the caret's rectangle then stays as it is.
        if (!c.atBlockEnd()) {
            c.movePosition(QTextCursor::NextCharacter);
            const QRect next = box()->cursorRect(c);
            if (next.top() == r.top() && next.left() > r.left())
                r.setRight(next.left() - 1);
        }
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = box()->viewport()->mapFromGlobal(point);
        // cursorForPosition finds the nearest character even for a point outside, so such points
        // are turned away first.
        if (!box()->viewport()->rect().contains(local))
            return -1;
        return spoken().fromDocument(box()->cursorForPosition(local).position());
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        const Spoken s = spoken();
        QTextCursor c(box()->document());
        c.setPosition(s.toDocument(startIndex));
        QRect r = box()->cursorRect(c);
        c.setPosition(s.toDocument(endIndex, true));
        r = r.united(box()->cursorRect(c));
        QScrollBar *v = box()->verticalScrollBar();
        const int h = box()->viewport()->height();
        // Scrolls just far enough. In a view 100 high, a range from 150 to 170 moves by min(150,
        // 70) = 70; a taller one from 20 to 180 moves by min(20, 80) = 20, which keeps its start
        // in view.
        if (r.top() < 0)
            v->setValue(v->value() + r.top());
        else if (r.bottom() > h)
            v->setValue(v->value() + std::min(r.top(), r.bottom() - h));
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        // No attributes are told: the whole text is given as one run.
        return QString();
    }

private:
    QTextEdit *box() const { return static_cast<QTextEdit *>(widget()); }
    // Built anew on each call, so it cannot go stale after an edit. It walks the whole document,
    // so a method that needs several offsets should keep one.
    Spoken spoken() const { return Spoken(*box()->document()); }
    int documentPosition(int offset) const { return spoken().toDocument(offset); }
};

QAccessibleInterface *pictureTextInterface(const QString &, QObject *object)
{
    auto *box = qobject_cast<QTextEdit *>(object);
    // Null leaves the object to the other factories, so unmarked text edits keep Qt's own
    // interface.
    if (!box || !box->property(kReadPictures).toBool())
        return nullptr;
    return new PictureTextBox(box);
}

} // namespace

void ReadPicturesAsText(QTextEdit *box)
{
    static bool installed = false;
    if (!installed) {
        // One factory serves every box; the property set below tells which ones it takes.
        QAccessible::installFactory(pictureTextInterface);
        installed = true;
    }
    box->setProperty(kReadPictures, true);
}

QString SpokenText(const QTextDocument &doc) { return Spoken(doc).text; }

} // namespace ui
