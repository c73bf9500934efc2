#pragma once
// The buttons of the navigation toolbar: 24 positions of skinned buttons and separators in
// one row; a click on button i raises ButtonClick(i).
#include <QWidget>

class VellButton;

class NavigationButtonBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationButtonBar(QWidget *parent = nullptr);
    // Button at a position (null for a separator).
    VellButton *button(int index) const;

signals:
    void ButtonClick(int index);

private:
    QList<VellButton *> m_buttons; // index 0 = position 1
};
