#pragma once
// The area-selection dialog: every area of the echo-area reader with a tick;
// OK hands the ticked names, in list order, to the SelectedEchos of the window
// that opened it; Cancel, Esc and the close box hand back one empty text.
#include "EchoSelectModel.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QListView;
class QPushButton;

class frmEchoSelect : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QObject *Parent READ parentForm WRITE setParentForm)
    Q_PROPERTY(bool SelectEcho READ selectEcho WRITE setSelectEcho)

public:
    explicit frmEchoSelect(QWidget *owner = nullptr);

    // The window whose SelectedEchos receives the result; kept between showings.
    void setParentForm(QObject *form) { m_parentForm = form; }
    QObject *parentForm() const { return m_parentForm.data(); }
    // Tick in advance the first area that the parent's message text names.
    void setSelectEcho(bool selected) { m_selectEcho = selected; }
    bool selectEcho() const { return m_selectEcho; }

    // The text of the area selected in the main window (error: none); by
    // default read late-bound from the main window's EchoList.
    std::function<QString()> selectedArea;
    // Targets listed after the reader's areas, unless the reader names one
    // of them itself (any case): the editor's "NETMAIL".
    QStringList extraAreas;

    QLabel *lblEcho = nullptr;
    QListView *lstEchos = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    EchoSelectModel *model() const { return m_model; }

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Load();
    void handBack(const QStringList &names);

    EchoSelectModel *m_model = nullptr;
    QPointer<QObject> m_parentForm;
    bool m_selectEcho = false;
    bool m_handedBack = false;
};
