#pragma once
// The Plugins menu array of the main window, reached late-bound as the child
// "mnuPlugins": item(i) gives entry i (Caption, Enabled), load(i) adds entry i
// as a copy of entry 0 (error 360 when it exists), unload(i) removes it.
// Entry 0 exists from the start with an empty caption.
#include <QAction>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPointer>

class MenuEntry : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
public:
    MenuEntry(QAction *action, QObject *parent) : QObject(parent), m_action(action) {}
    QString Caption() const { return m_action->text(); }
    void setCaption(const QString &v) { m_action->setText(v); }
    bool Enabled() const { return m_action->isEnabled(); }
    void setEnabled(bool v) { m_action->setEnabled(v); }
    QAction *action() const { return m_action; }

private:
    QAction *m_action;
};

class PluginMenu : public QObject {
    Q_OBJECT
public:
    // `menu` may be null (the entries then exist without a menu).
    PluginMenu(QMenu *menu, QObject *parent);
    ~PluginMenu() override;

    Q_INVOKABLE QObject *item(int index);
    Q_INVOKABLE void load(int index);
    Q_INVOKABLE void unload(int index);
    // Highest index loaded + 1.
    Q_INVOKABLE int count() const;
    QStringList captions() const;

signals:
    // The user chose entry `index`.
    void clicked(int index);

private:
    QPointer<QMenu> m_menu;
    QMap<int, MenuEntry *> m_entries;
};
