#pragma once
// The object the host creates from a plug-in library and drives late-bound:
// it answers the host's questions (about text, menu caption, icon) and opens
// the converter window on the area selected in the host's main window.
#include "BuildInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace jamexport {

class clsPlugin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *frmMainForm READ frmMainForm WRITE setfrmMainForm)
    Q_PROPERTY(QObject *frmMailEditorForm READ frmMailEditorForm WRITE setfrmMailEditorForm)
public:
    // `libraryPath`: the library's own file; its folder is where the save dialog starts from.
    clsPlugin(Build build, QString libraryPath);
    ~clsPlugin() override;

    QObject *frmMainForm() const { return m_main; }
    void setfrmMainForm(QObject *v) { m_main = v; }
    QObject *frmMailEditorForm() const { return m_editor; }
    void setfrmMailEditorForm(QObject *v) { m_editor = v; }

    Q_INVOKABLE QString About();
    Q_INVOKABLE QString MenuItemString();
    Q_INVOKABLE QVariant ThumbImg();
    Q_INVOKABLE void Work();
    Q_INVOKABLE void Work(QString Params);
    Q_INVOKABLE void MenuExecute();

private:
    void failureBox(const QString &member, qint32 number, const QString &description) const;
    template <typename F>
    auto guarded(const QString &member, F &&work) const -> decltype(work());
    Build m_build;
    QString m_libraryPath;
    QPointer<QObject> m_main, m_editor;
};

// The converter window of this library, if one is open.
class frmMain;
frmMain *ConverterWindow();

} // namespace jamexport
