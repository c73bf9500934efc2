#pragma once
// A test object served by the test libraries under several class names. It
// writes what happens to it into the application's "vlrComTestLog" property,
// which the tests read across the library boundary.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class clsTestObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DBName READ DBName WRITE setDBName)
    Q_PROPERTY(QObject *EditorForm READ EditorForm WRITE setEditorForm)
    Q_PROPERTY(QObject *MainForm READ MainForm WRITE setMainForm)
    Q_PROPERTY(QObject *frmMainForm READ MainForm WRITE setfrmMainForm)
    Q_PROPERTY(QObject *frmMailEditorForm READ EditorForm WRITE setfrmMailEditorForm)
    Q_PROPERTY(int WorkCalls READ WorkCalls)
    Q_PROPERTY(QString ProgId READ ProgId)
public:
    explicit clsTestObject(QString progId);
    ~clsTestObject() override;

    QString DBName() const { return m_db; }
    void setDBName(const QString &v);
    QObject *EditorForm() const { return m_editor; }
    void setEditorForm(QObject *v);
    QObject *MainForm() const { return m_main; }
    void setMainForm(QObject *v);
    void setfrmMainForm(QObject *v);
    void setfrmMailEditorForm(QObject *v);
    int WorkCalls() const { return m_work; }
    QString ProgId() const { return m_progId; }

    Q_INVOKABLE QString About() const;
    Q_INVOKABLE QString MenuItemString() const;
    Q_INVOKABLE QVariant ThumbImg() const;
    Q_INVOKABLE void Work();
    Q_INVOKABLE void MenuExecute();
    Q_INVOKABLE int Add(int a, int b) const { return a + b; }
    Q_INVOKABLE QString Join(const QString &text, int times) const { return text.repeated(times); }
    Q_INVOKABLE void Fail(int number);
    // A box through the library's own copy of the box layer.
    Q_INVOKABLE int ShowBox(const QString &text);
    // Reads the host window late-bound from inside the library.
    Q_INVOKABLE QString SelectedEcho();

private:
    void log(const QString &line) const;
    QString m_progId, m_db;
    QPointer<QObject> m_main, m_editor;
    int m_work = 0;
};
