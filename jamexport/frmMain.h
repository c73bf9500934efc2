#pragma once
// The converter window of a plug-in: shows the base to export, asks for the
// target file and runs the export with a progress bar. Closing it while an
// export runs stops the export first (the user's file stays as it was).
#include "BuildInfo.h"
#include "ExportJob.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace jamexport {

// The library's icon: 32 x 32 (the phone build adds 16 x 16).
QIcon PluginIcon(Build build);

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(Build build, QWidget *parent = nullptr);
    ~frmMain() override;

    Build build() const { return m_build; }
    // The area's name, the default file name of the save dialog.
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    // Fills the fields as the plug-in's menu entry does.
    void fill(const QString &echoName, const QString &jamPath);

    // Folder of the library; the save dialog starts above it.
    QString libraryDir;
    // Replaces the yield to the event loop during the export (tests).
    std::function<void()> yieldHook;
    // Makes the base object of an export; empty: the JAM class.
    BaseFactory baseFactory;

    bool exporting() const { return m_busy; }
    ExportResult lastResult() const { return m_lastResult; }

    // Inner size of the progress bar's frame (its ScaleWidth and ScaleHeight).
    qint32 ScaleWidth() const;
    qint32 ScaleHeight() const;

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    class Progress;
    Build m_build;
    QString m_tag;
    QLabel *lblEcho = nullptr;
    QLabel *lblSJam = nullptr;
    QLineEdit *txtOpenDB = nullptr;
    QFrame *picBack = nullptr;
    QFrame *picFill = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;
    bool m_busy = false;
    bool m_stop = false;
    bool m_closeAfterExport = false;
    ExportResult m_lastResult = ExportResult::NoFile;
};

} // namespace jamexport
