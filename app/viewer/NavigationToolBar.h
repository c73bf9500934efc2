#pragma once
// The navigation toolbar: 24 positions of skinned buttons and separators in
// one row; a click on button i raises ButtonClick(i).
#include <QWidget>

class VellButton;

class NavigationToolBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationToolBar(QWidget *parent = nullptr);
    // Button at a position (null for a separator).
    VellButton *button(int index) const;

signals:
    void ButtonClick(int index);

private:
    QList<VellButton *> m_buttons; // index 0 = position 1
};
