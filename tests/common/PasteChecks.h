#pragma once
// Pastes and drops into the text boxes of a window, by the user's own paths:
// Ctrl+V and Shift+Insert into the focused box, a drag and drop onto it. A
// clipboard or a drop that offers nothing (an empty QMimeData: what a clipboard
// no program owns hands over on X11) must leave the box as it was; a text goes
// into every box that is not read-only.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace pastecheck {

enum class Way { CtrlV, ShiftInsert, Drop };

inline const char *nameOf(Way way)
{
    switch (way) {
    case Way::CtrlV:
        return "Ctrl+V";
    case Way::ShiftInsert:
        return "Shift+Insert";
    case Way::Drop:
        return "drop";
    }
    return "";
}

inline QString textOf(QWidget *box)
{
    if (auto *e = qobject_cast<QTextEdit *>(box))
        return e->toPlainText();
    if (auto *e = qobject_cast<QPlainTextEdit *>(box))
        return e->toPlainText();
    if (auto *e = qobject_cast<QLineEdit *>(box))
        return e->text();
    return QString();
}

inline bool readOnly(QWidget *box)
{
    if (auto *e = qobject_cast<QTextEdit *>(box))
        return e->isReadOnly();
    if (auto *e = qobject_cast<QPlainTextEdit *>(box))
        return e->isReadOnly();
    if (auto *e = qobject_cast<QLineEdit *>(box))
        return e->isReadOnly();
    return true;
}

// The text boxes of a window: every text edit, plain text edit and line edit
// (an editable combo box's too).
inline QList<QWidget *> boxesOf(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QLineEdit *>(w))
            out << w;
    return out;
}

// Hands `data` to the box the given way (the clipboard is set to it for a paste).
inline void insertInto(QWidget *box, QMimeData *data, Way way)
{
    if (way == Way::Drop) {
        QWidget *target = box;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(box))
            target = area->viewport();
        const QPoint at(4, 4);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        delete data;
        return;
    }
    QGuiApplication::clipboard()->setMimeData(data);
    QApplication::setActiveWindow(box->window());
    box->setFocus();
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        focused = box;
    if (way == Way::CtrlV)
        QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
    else
        QTest::keyClick(focused, Qt::Key_Insert, Qt::ShiftModifier);
}

inline QMimeData *textData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

// Every way into one box: nothing offered changes nothing, a text goes in
// unless the box is read-only. `name` names the box in failures.
inline void checkBox(QWidget *box, const QString &name)
{
    for (Way way : {Way::CtrlV, Way::ShiftInsert, Way::Drop}) {
        SCOPED_TRACE(name.toStdString() + " by " + nameOf(way));
        // A line edit's own limit on length does not stop the text.
        if (auto *line = qobject_cast<QLineEdit *>(box); line && !line->isReadOnly())
            line->clear();
        const QString before = textOf(box);
        insertInto(box, new QMimeData, way);
        EXPECT_EQ(textOf(box), before) << "nothing offered, nothing inserted";
        const QString text = QStringLiteral("Вст%1").arg(int(way));
        insertInto(box, textData(text), way);
        if (readOnly(box))
            EXPECT_EQ(textOf(box), before);
        else
            EXPECT_TRUE(textOf(box).contains(text)) << textOf(box).toStdString();
    }
    QGuiApplication::clipboard()->clear();
}

// Every text box of a window (shown, so that focus and drops reach it).
inline int checkWindow(QWidget *window)
{
    int checked = 0;
    for (QWidget *box : boxesOf(window)) {
        if (!box->isVisibleTo(window))
            continue;
        QString name = box->objectName();
        if (name.isEmpty() && box->parentWidget())
            name = box->parentWidget()->objectName() + QStringLiteral("/") + QString::fromLatin1(box->metaObject()->className());
        checkBox(box, window->objectName() + QStringLiteral(": ") + name);
        ++checked;
    }
    return checked;
}

} // namespace pastecheck
