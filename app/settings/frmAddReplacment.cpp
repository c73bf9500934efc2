/*
 * Asks for one character replacement and hands it back as a Replacement. The caller fills the
 * boxes with setReplacement when it changes a row, runs the dialog and reads replacement() after
 * Ok. Ok closes the dialog only when IsValid accepts both boxes, so an accepted dialog holds a
 * pair in the stored form's shape.
 */
#include "frmAddReplacment.h"

#include "Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmAddReplacment::frmAddReplacment(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddReplacment"));
    setWindowTitle(QStringLiteral("Замены символов"));
    auto *grid = new QGridLayout(this);
    auto *whatLabel = new QLabel(QStringLiteral("Какой символ заменяем:"), this);
    m_what = new QLineEdit(this);
    m_what->setObjectName(QStringLiteral("txtWhat"));
    whatLabel->setBuddy(m_what);
    auto *onWhatLabel = new QLabel(QStringLiteral("На какой символ заменяем:"), this);
    m_onWhat = new QLineEdit(this);
    m_onWhat->setObjectName(QStringLiteral("txtOnWhat"));
    onWhatLabel->setBuddy(m_onWhat);
    grid->addWidget(whatLabel, 0, 0);
    grid->addWidget(m_what, 1, 0);
    grid->addWidget(onWhatLabel, 2, 0);
    grid->addWidget(m_onWhat, 3, 0);

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Отмена"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0);
    connect(ok, &QPushButton::clicked, this, &frmAddReplacment::cmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmAddReplacment::setReplacement(const Replacement &r)
{
    m_what->setText(r.what);
    m_onWhat->setText(r.with);
}

Replacement frmAddReplacment::replacement() const { return {m_what->text(), m_onWhat->text()}; }

// The size counts UTF-16 units, so a character that takes two of them is refused, as an empty box
// is. For example "ё" passes, while "ab", a space or a tab in either box fails the pair.
bool frmAddReplacment::IsValid(const Replacement &r)
{
    auto one = [](const QString &s) { return s.size() == 1 && !s.at(0).isSpace(); };
    return one(r.what) && one(r.with);
}

void frmAddReplacment::cmdOk_Click()
{
    // A stored replacement is one character, a blank and one character.
    if (!IsValid(replacement())) {
        ui::MsgBox(QStringLiteral("В каждом поле должен быть ровно один символ, не пробел."), ui::vbExclamation,
                   ui::appTitle(), this);
        // The dialog stays open with what was typed, so that it can be corrected.
        return;
    }
    accept();
}
