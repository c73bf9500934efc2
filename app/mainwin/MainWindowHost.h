#pragma once
// The main window as the editor's host: what the editor reads and changes of it.
#include "EditorHost.h"

#include <QPointer>

class frmMain;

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
    qint32 PositionOfMessage(const QString &baseType, const QString &dbName, const QString &key) const override;
    void BaseChanged(const QString &dbName) override;

private:
    // The area row the editor reads: that of the area the main window has
    // open, else the selected one; -1 for none.
    int areaRow() const;
    // The main window's open base object of a type, when it is open on dbName.
    MessageBase *openBase(const QString &baseType, const QString &dbName, qint32 *typeCode) const;
    QPointer<frmMain> m_main;
};
