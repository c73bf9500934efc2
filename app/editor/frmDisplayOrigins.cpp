/*
 * A modal picker that lists the user's origin texts and writes the chosen one to the Origin
 * property of its parent form. Each showing reads the list again; a click or Enter leads to
 * lstOrigins_Click, which sets the property late-bound and then closes the dialog. The parent is
 * held by a QPointer, so it may be destroyed before the choice.
 */
#include "frmDisplayOrigins.h"

#include "ComObject.h"
#include "OriginFile.h"
#include "modCommon.h"
#include "modErrors.h"

#include <QListWidget>

frmDisplayOrigins::frmDisplayOrigins(QWidget *owner, const QString &programDir)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint),
      m_programDir(programDir.isEmpty() ? modCommon::ProgramDir() : programDir)
{
    setObjectName(QStringLiteral("frmDisplayOrigins"));
    setModal(true);
    // The window has no caption; its name is for screen readers.
    setAccessibleName(QStringLiteral("Выбор ориджина"));
    // 5940 x 4305 twips, the list at 75, 75 filling it; a thin frame stands for the dialog frame.
    setFixedSize(396, 287);
    setStyleSheet(QStringLiteral("frmDisplayOrigins { border: 1px solid palette(dark); }"));
    lstOrigins = new QListWidget(this);
    lstOrigins->setObjectName(QStringLiteral("lstOrigins"));
    lstOrigins->setAccessibleName(QStringLiteral("Ориджины"));
    lstOrigins->setGeometry(5, 5, 386, 277);
    connect(lstOrigins, &QListWidget::itemClicked, this, &frmDisplayOrigins::lstOrigins_Click);
    // Enter picks the current item too, for the keyboard.
    connect(lstOrigins, &QListWidget::itemActivated, this, &frmDisplayOrigins::lstOrigins_Click);
}

void frmDisplayOrigins::showEvent(QShowEvent *e)
{
    // Filled before the base class handles the event, so the window appears with its list.
    Load();
    QDialog::showEvent(e);
    lstOrigins->setFocus();
}

void frmDisplayOrigins::Load()
{
    lstOrigins->clear();
    if (const std::optional<QStringList> origins = Origins::ReadOrigins(m_programDir))
        lstOrigins->addItems(*origins);
    else
        lstOrigins->addItem(Origins::kNoOrigin);
}

void frmDisplayOrigins::lstOrigins_Click(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString text = item->text();
    try {
        if (m_parentForm)
            com::Set(m_parentForm.data(), QStringLiteral("Origin"), text);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmDisplayOrigins::lstOrigins_Click"));
    }
    // Closes even when the hand-over failed, which has been reported by then.
    accept();
}
