#pragma once
// A label that acts as a link: Tab reaches it, Enter or Space runs it, a left
// click on it runs it; a screen reader meets it as a link named by its text,
// with a press action.
#include <QLabel>

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

    // Runs the link as a click would.
    void activate();

signals:
    void activated();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
