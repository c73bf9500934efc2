#pragma once
// The main window as the search window's host: its area list,
// message lists and viewer, and the echo-area reader.
#include "FindHost.h"

#include <QPointer>
#include <vector>

class frmMain;

class MainFindHost : public FindHost {
public:
    explicit MainFindHost(frmMain *window);
    ~MainFindHost() override;

    QStringList AreaNames() const override;
    QString SelectedAreaName() const override;
    QList<NetmailFolder> NetmailFolders() const override;
    qint32 ViewerSelStart() const override;
    qint32 ViewerSelLength() const override;
    QString ViewerSelText() const override;
    qint32 ViewerFind(const QString &text, qint32 start) override;
    bool OpenArea(const QString &name) override;
    bool IsOpenArea(const QString &name) const override;
    qint32 OpenAreaPositionOfKey(const QString &key) const override;
    void ReadOpenAreaAgain() override;
    bool ShowMessageAt(const QString &listKind, qint32 position) override;
    void ViewMessage(std::unique_ptr<MessageBase> base, qint32 position, const QString &text) override;
    qint32 EchosCount() const override;
    QString GetEchoNameByNum(qint32 number) const override;
    QString GetEchoFileByNum(qint32 number) const override;
    qint32 GetEchoTypeByNum(qint32 number) const override;
    qint32 GetEchoNumByName(const QString &name) const override;

private:
    // The main window is there and has not shut down.
    bool running() const;

    QPointer<frmMain> m_window;
};
