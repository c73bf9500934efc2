#pragma once
// The area information pop-up of the area list: path, base type and uplink of
// the selected area. Closes on Esc or any mouse button released on it.
#include "AreaList.h"

#include <QDialog>

class QGroupBox;
class QLabel;

// What the pop-up shows for an area row. uplinkOf gives the reader's uplink
// for an area name (empty when it knows no such area); fileOf its base file.
struct AreaInfoTexts {
    QString AreaName, AreaPath, AreaType, AreaUplink;
};
AreaInfoTexts AreaInfoFor(const AreaListRow &row, const std::function<QString(const QString &)> &uplinkOf,
                          const std::function<QString(const QString &)> &fileOf);

// Where the pop-up goes on the screen, given its row's first cell on the
// screen: just above the row, an eighth of the cell's width in from its left;
// below the row when there is no room above; kept on the screen's free area.
QPoint AreaInfoPosition(const QRect &rowOnScreen, const QSize &popup, const QRect &screen);

class frmAreaInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmAreaInfo(QWidget *parent = nullptr);
    void setAreaName(const QString &v);
    void setAreaPath(const QString &v);
    void setAreaUplink(const QString &v);
    void setAreaType(const QString &v);
    void setTexts(const AreaInfoTexts &t);

protected:
    void keyReleaseEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGroupBox *fraAreaInfo;
    QLabel *lblEchoPath, *lblEchoType, *lblUplink;
};
