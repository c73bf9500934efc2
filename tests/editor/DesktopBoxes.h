#pragma once
// Real boxes of the desktop, noted as they come up; the other dialogs scripted.
#include "Ui.h"
#include "frmMailEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class DesktopBoxes : public ui::Backend {
public:
    ui::Backend *qt = nullptr;
    ui::Backend *scripted = nullptr;
    QStringList prompts;
    int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) override
    {
        prompts << prompt;
        return qt->msgBox(owner, prompt, buttons, title);
    }
    std::optional<QString> inputBox(QWidget *o, const QString &p, const QString &t, const QString &d) override
    {
        return scripted->inputBox(o, p, t, d);
    }
    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *o, const QFont &f, const QColor &c) override
    {
        return scripted->fontDialog(o, f, c);
    }
    std::optional<QColor> colorDialog(QWidget *o, const QColor &c) override { return scripted->colorDialog(o, c); }
    QString folderDialog(QWidget *o, const QString &t, const QString &s) override
    {
        return scripted->folderDialog(o, t, s);
    }
    QString fileDialog(const ui::FileDialogRequest &r) override { return scripted->fileDialog(r); }
    bool printDialog(QWidget *o, QPrinter &p) override { return scripted->printDialog(o, p); }
};

// While it lives, boxes are the desktop's real ones (noted in `boxes`), and
// the other dialogs come from `scripted`, the backend put back at its end.
class RealBoxesWhile {
public:
    explicit RealBoxesWhile(ui::Backend &scripted) : m_scripted(scripted)
    {
        ui::setBackend(nullptr);
        boxes.qt = &ui::backend();
        boxes.scripted = &scripted;
        ui::setBackend(&boxes);
    }
    ~RealBoxesWhile() { ui::setBackend(&m_scripted); }
    RealBoxesWhile(const RealBoxesWhile &) = delete;
    RealBoxesWhile &operator=(const RealBoxesWhile &) = delete;

    DesktopBoxes boxes;

private:
    ui::Backend &m_scripted;
};

// A box or window left up by a lost key is closed after a while, so that the
// test goes on; `leftUp` names what it closed. A while: 15 s from the start
// and 5 s since a key last came to the program (on a loaded machine a burst
// with a screen reader may take longer than 15 s, every key arriving).
class ModalRescue : public QObject {
public:
    explicit ModalRescue(frmMailEditor &editor) : m_editor(editor)
    {
        m_started.start();
        m_lastKey.start();
        qApp->installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &editor] {
            QWidget *modal = QApplication::activeModalWidget();
            if (m_started.elapsed() < 15000 || m_lastKey.elapsed() < 5000 || !modal)
                return;
            leftUp << modal->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->reject();
            else if (modal == &editor) {
                editor.settxtChangeFlag(false);
                editor.close();
            } else {
                modal->close();
            }
        });
        m_timer.start(100);
    }
    ~ModalRescue() override { qApp->removeEventFilter(this); }
    ModalRescue(const ModalRescue &) = delete;
    ModalRescue &operator=(const ModalRescue &) = delete;
    void stop() { m_timer.stop(); }
    // Stops, and closes what a lost key left up, so that the next run starts clean.
    void closeLeftovers()
    {
        stop();
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        if (m_editor.isVisible()) {
            m_editor.settxtChangeFlag(false);
            m_editor.close();
        }
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            m_lastKey.start();
        return false;
    }

    QStringList leftUp;

private:
    frmMailEditor &m_editor;
    QElapsedTimer m_started;
    QElapsedTimer m_lastKey;
    QTimer m_timer;
};
