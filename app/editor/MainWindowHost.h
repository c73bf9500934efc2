#pragma once
// The editor's view of the program's main window, and the wiring of the main
// window's editor commands to the editor.
#include "EditorHost.h"

#include <QPointer>

class frmMain;
class frmMailEditor;

class MainWindowHost : public EditorHost {
public:
    explicit MainWindowHost(frmMain *main) : m_main(main) {}
    bool HasSelectedArea() const override;
    QString AreaName() const override;
    QString AreaKey() const override;
    QString AreaSubItem(int i) const override;
    QString AkaOfArea(const QString &name) const override;
    QString SelectedMessagePosition() const override;
    bool MessageWritten(const QString &baseType, const QString &dbName, qint32 position) override;
    bool DeleteMessage(const QString &baseType, const QString &dbName, qint32 position) override;
    void BaseChanged(const QString &dbName) override;

private:
    // The main window's open base object of a type, when it is open on dbName.
    MessageBase *openBase(const QString &baseType, const QString &dbName, qint32 *typeCode) const;
    QPointer<frmMain> m_main;
};

namespace EditorWiring {
// Makes `editor` the program's editor window with `main` as its host, and
// sends the main window's editor commands (new message, replies, view) and
// its closing of the editor there. The viewer's commands call modCommon::ViewMail.
void Install(frmMain &main, frmMailEditor &editor, MainWindowHost &host);
} // namespace EditorWiring
