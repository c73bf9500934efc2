#pragma once
// The splash window: shown once at start-up, it draws the icons of the address
// book and the plug-ins, makes their Plugins menu entries, calls each plug-in's
// Work, and closes itself 5000 ms later, on a click or on a key.
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class frmStart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool OnTop READ OnTop WRITE setOnTop)
public:
    // The open window, created (and its load work run) when there is none.
    static frmStart *form();
    // The open window or null.
    static frmStart *openForm();

    // Setting it loads the window when needed, then changes only the stacking order.
    static bool OnTop();
    static void setOnTop(bool value);
    Q_INVOKABLE void UnloadMe();

    // Where icons were drawn, in order (pixels).
    QList<QPoint> drawnIcons() const { return m_drawn; }
    QTimer *unloadTimer() { return &m_tmrUnload; }

    static void resetForTesting();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void closeEvent(QCloseEvent *) override;

private:
    frmStart();
    void Form_Load();
    void drawIcon(const QVariant &icon, int x, int y);

    QPixmap m_canvas;
    QList<QPoint> m_drawn;
    QTimer m_tmrUnload;
};
