#pragma once
// A stand-in for the host: the parts of its main window a plug-in reads, and
// the plug-ins created by ProgID as the host creates them.
#include "ComObject.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

// The parts of the host's main window a plug-in reads.
class StandInItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text)
public:
    QString text;
    QString Text() const { return text; }
};

class StandInList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *SelectedItem READ SelectedItem)
public:
    QPointer<StandInItem> selected;
    QObject *SelectedItem() const { return selected.data(); }
};

class StandInMainForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString CurrentEchoFile READ CurrentEchoFile)
public:
    StandInMainForm()
    {
        setObjectName(QStringLiteral("frmMain"));
        list.setObjectName(QStringLiteral("EchoList"));
        list.setParent(this);
    }
    ~StandInMainForm() override { list.setParent(nullptr); }
    QString currentEchoFile;
    QString CurrentEchoFile() const { return currentEchoFile; }
    StandInList list;
    StandInItem item;
    void select(const QString &name, const QString &file)
    {
        item.text = name;
        list.selected = &item;
        currentEchoFile = file;
    }
};

// The program folder; ctest does not always pass VLR_BIN_DIR, and the tests lie beside bin/.
inline QString programDir()
{
    return testsupport::binDir(); // set by the test main
}

inline com::Object createPlugin(const QString &library)
{
    const QString path = programDir() + QStringLiteral("/Plugins/") + library + QStringLiteral(".so");
    const auto reg = com::RegisterLibrary(path, std::chrono::milliseconds(10000));
    EXPECT_EQ(reg.kind, com::RegisterOutcome::Registered) << qPrintable(reg.description);
    EXPECT_EQ(com::RegisteredLibrary(library + QStringLiteral(".clsPlugin")), QFileInfo(path).absoluteFilePath());
    return com::CreateObject(library + QStringLiteral(".clsPlugin"));
}

// The visible converter window of a plug-in, if any.
inline QWidget *converterWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmMain") && w->isVisible())
            return w;
    return nullptr;
}

inline void closeConverter()
{
    if (QWidget *w = converterWindow())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
