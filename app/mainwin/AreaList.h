#pragma once
// The area list: one row per netmail folder and echo area, the fill that makes
// the rows from the settings and the echo-area reader, and the model that the
// view EchoList shows.
#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <QString>
#include <functional>
#include <vector>

struct AreaListRow {
    QString Text;   // area name
    QString Key;    // "r" + n
    QString Tag;    // netmail folder
    QString SubItems[5]; // 1 count, 2 description, 3 AKA, 4 type code
    QString ToolTipText;
    bool Bold = false;
};

// What the fill asks of the echo-area reader (late-bound in the program, a fake in tests).
class EchoSource {
public:
    virtual ~EchoSource() = default;
    // False once the reader has been released (the window is closing).
    virtual bool alive() const = 0;
    virtual qint32 count() = 0;
    virtual QString name(qint32 n) = 0;
    virtual QString file(qint32 n) = 0;
    virtual QString description(qint32 n) = 0;
    virtual QString aka(qint32 n) = 0;
    virtual qint32 type(qint32 n) = 0;
};

// The reader the start-up created (modCommon::EchoReader), called by name.
class ComEchoSource : public EchoSource {
public:
    bool alive() const override;
    qint32 count() override;
    QString name(qint32 n) override;
    QString file(qint32 n) override;
    QString description(qint32 n) override;
    QString aka(qint32 n) override;
    qint32 type(qint32 n) override;
};

struct AreaListFillResult {
    std::vector<AreaListRow> rows;
    int selected = -1;        // row to select, -1 none
    qint64 newTotal = 0, msgTotal = 0;
    QString status;           // first panel of the status bar
    bool completed = false;   // false: the reader went away during the fill
};

struct AreaListFillHooks {
    // MessageCountByEcho of the window's base object of the type (1, 2, 3, 9).
    std::function<qint32(qint32 type, const QString &path)> countOf;
    // Runs after every area (the window yields to the message loop here).
    std::function<void()> yield;
    // Each area's name as it is added (the splash window's status label).
    std::function<void(const QString &)> status;
    // Rows as they are added (the view shows them while the fill goes on).
    std::function<void(const AreaListRow &)> added;
};

// Reads the settings, counts the areas, writes "LastRead\Echos".
AreaListFillResult FillAreaList(EchoSource &reader, const AreaListFillHooks &hooks);

// "Новых n, всего m писем в k эхах".
QString AreaStatusText(qint64 newTotal, qint64 msgTotal, qint64 echoAreas);

// Columns "Эхи", "Письма", "Описание", "aka", "Тип Базы".
class AreaListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AreaListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void clear();
    void append(const AreaListRow &row);
    void setRows(std::vector<AreaListRow> rows);
    const AreaListRow &row(int r) const { return m_rows[size_t(r)]; }
    int size() const { return int(m_rows.size()); }
    void setBold(int r, bool bold);
    void setCount(int r, const QString &count);
    void setIcon(const QIcon &icon) { m_icon = icon; }
    void setBaseFont(const QFont &f);

private:
    std::vector<AreaListRow> m_rows;
    QIcon m_icon;
    QFont m_font, m_bold;
};
