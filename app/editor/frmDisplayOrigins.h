#pragma once
// The origin picker: the texts of origin.txt in a list; a click hands the
// text to the Origin of the window that opened it and closes the picker.
#include <QDialog>
#include <QPointer>

class QListWidget;
class QListWidgetItem;

class frmDisplayOrigins : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QObject *Parent READ parentForm WRITE setParentForm)

public:
    // Origins come from origin.txt of the folder (the program folder when empty).
    explicit frmDisplayOrigins(QWidget *owner = nullptr, const QString &programDir = QString());

    // The window whose Origin receives the choice.
    void setParentForm(QObject *form) { m_parentForm = form; }
    QObject *parentForm() const { return m_parentForm.data(); }

    QListWidget *lstOrigins = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Load();
    void lstOrigins_Click(QListWidgetItem *item);

    QString m_programDir;
    QPointer<QObject> m_parentForm;
};
