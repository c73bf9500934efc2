#pragma once
// Real boxes of the desktop, noted as they come up; the other dialogs scripted.
#include "Ui.h"

#include <QStringList>

class DesktopBoxes : public ui::Backend {
public:
    ui::Backend *qt = nullptr;
    ui::Backend *scripted = nullptr;
    QStringList prompts;
    int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) override
    {
        prompts << prompt;
        return qt->msgBox(owner, prompt, buttons, title);
    }
    std::optional<QString> inputBox(QWidget *o, const QString &p, const QString &t, const QString &d) override
    {
        return scripted->inputBox(o, p, t, d);
    }
    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *o, const QFont &f, const QColor &c) override
    {
        return scripted->fontDialog(o, f, c);
    }
    std::optional<QColor> colorDialog(QWidget *o, const QColor &c) override { return scripted->colorDialog(o, c); }
    QString folderDialog(QWidget *o, const QString &t, const QString &s) override
    {
        return scripted->folderDialog(o, t, s);
    }
    QString fileDialog(const ui::FileDialogRequest &r) override { return scripted->fileDialog(r); }
    bool printDialog(QWidget *o, QPrinter &p) override { return scripted->printDialog(o, p); }
};
