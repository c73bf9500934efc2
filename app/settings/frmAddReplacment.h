#pragma once
// The small dialog of a character replacement: what to replace and with what.
#include "OptionsModel.h"

#include <QDialog>

class QLineEdit;

class frmAddReplacment : public QDialog {
    Q_OBJECT
public:
    explicit frmAddReplacment(QWidget *parent = nullptr);

    // Index (from 1) of the row being changed, 0 for a new row.
    int EditIndex = 0;

    void setReplacement(const Replacement &r);
    Replacement replacement() const;

    // One character, not a blank, in each box.
    static bool IsValid(const Replacement &r);

    void cmdOk_Click();

private:
    QLineEdit *m_what = nullptr;
    QLineEdit *m_onWhat = nullptr;
};
