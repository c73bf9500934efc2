#include "AreaList.h"

#include "ComObject.h"
#include "RegistryStore.h"
#include "SettingsKeys.h"
#include "modCommon.h"
#include "modMain.h"

namespace {

const QString kNetmailArea = QStringLiteral("Netmail Area");

// Bold when the area holds more than at the last fill; the count is stored again.
// Rows without a count (types other than 2, 3, 9) take no part.
void newMessageCheck(AreaListRow &row, AreaListFillResult &res)
{
    const QString count = row.SubItems[1];
    if (count.isEmpty())
        return;
    const qint64 current = count.toLongLong();
    const QString section = QString::fromUtf8(Settings::LastReadEchos);
    const QString stored = modCommon::GetSettingValue(section, row.Text, QString());
    bool ok = false;
    const qint64 before = stored.trimmed().toLongLong(&ok);
    if (ok && current > before) {
        row.Bold = true;
        res.newTotal += current - before;
    }
    // The count is stored again; a value that already holds it is left as it is.
    if (stored != count)
        modCommon::SaveSettingValue(section, row.Text, count);
}

} // namespace

bool ComEchoSource::alive() const { return bool(modCommon::EchoReader); }
qint32 ComEchoSource::count()
{
    return com::Get(modCommon::EchoReader, QStringLiteral("EchosCount")).toString().trimmed().toInt();
}
QString ComEchoSource::name(qint32 n)
{
    return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoNameByNum"), {n}).toString();
}
QString ComEchoSource::file(qint32 n)
{
    return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByNum"), {n}).toString();
}
QString ComEchoSource::description(qint32 n)
{
    return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoDescriptionByNum"), {n}).toString();
}
QString ComEchoSource::aka(qint32 n)
{
    return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoAkAByNum"), {n}).toString();
}
qint32 ComEchoSource::type(qint32 n)
{
    return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoTypeByNum"), {n}).toInt();
}

QString AreaStatusText(qint64 newTotal, qint64 msgTotal, qint64 echoAreas)
{
    return QStringLiteral("Новых ") + QString::number(newTotal) + QStringLiteral(", всего ") + QString::number(msgTotal)
           + QStringLiteral(" писем в ") + QString::number(echoAreas) + QStringLiteral(" эхах");
}

AreaListFillResult FillAreaList(EchoSource &reader, const AreaListFillHooks &hooks)
{
    AreaListFillResult res;
    // Every area's count is written back: one transaction for the whole fill.
    RegistryStore::Batch batch;
    const QString storedName = Settings::Get(Settings::LastReadEcho);
    const QString position = Settings::Get(Settings::NetmailPosition).toLower();
    const qint32 echoCount = reader.alive() ? reader.count() : 0;
    const auto countOf = [&](qint32 type, const QString &path) -> qint32 {
        return hooks.countOf ? hooks.countOf(type, path) : 0;
    };
    const auto add = [&](AreaListRow row) {
        res.rows.push_back(row);
        if (hooks.added)
            hooks.added(res.rows.back());
    };

    const auto netmailRows = [&] {
        for (int i = 0;; ++i) {
            const QString dir = modCommon::GetSettingValue(QString::fromUtf8(Settings::Options),
                                                           Settings::NetmailDir.keyAt(i), QString());
            if (dir.isEmpty())
                break;
            AreaListRow row;
            row.Key = QStringLiteral("r") + QString::number(qint64(echoCount) + 1 + i);
            row.Text = modCommon::GetSettingValue(QString::fromUtf8(Settings::Options), Settings::NetmailName.keyAt(i),
                                                  QStringLiteral("Netmail") + QString::number(i));
            row.Tag = dir;
            const qint32 count = countOf(1, dir);
            row.SubItems[1] = QString::number(count);
            row.SubItems[2] = kNetmailArea;
            row.ToolTipText = kNetmailArea;
            row.SubItems[3] = Settings::Get(Settings::MainAddress);
            row.SubItems[4] = QStringLiteral("1");
            newMessageCheck(row, res);
            res.msgTotal += count;
            add(row);
        }
    };

    bool echoSelected = false;
    const auto echoRows = [&]() -> bool {
        for (qint32 n = 1; n <= echoCount; ++n) {
            if (!reader.alive())
                return false;
            AreaListRow row;
            row.Key = QStringLiteral("r") + QString::number(n);
            row.Text = reader.name(n);
            if (hooks.status)
                hooks.status(row.Text);
            const qint32 type = reader.type(n);
            qint64 count = 0;
            if (type == 3 || type == 2 || type == 9) {
                count = countOf(type, reader.file(n));
                row.SubItems[1] = QString::number(count);
            }
            row.SubItems[2] = reader.description(n);
            row.SubItems[3] = reader.aka(n);
            row.SubItems[4] = QString::number(type);
            row.ToolTipText = row.SubItems[2];
            newMessageCheck(row, res);
            add(row);
            if (hooks.yield)
                hooks.yield();
            if (reader.alive()) {
                if (row.Text == storedName) {
                    res.selected = int(res.rows.size()) - 1;
                    echoSelected = true;
                }
                res.msgTotal += count;
            }
        }
        return true;
    };

    if (position == QLatin1String("top")) {
        netmailRows();
        if (!echoRows())
            return res;
    } else if (position == QLatin1String("bottom")) {
        if (!echoRows())
            return res;
        netmailRows();
        if (!echoSelected && !res.rows.empty())
            res.selected = int(res.rows.size()) - 1;
    } else {
        if (!echoRows())
            return res;
    }
    if (hooks.status)
        hooks.status(QStringLiteral("Netmail"));
    // The areas the list shows: the echo areas and the netmail folders listed.
    res.status = AreaStatusText(res.newTotal, res.msgTotal, qint64(res.rows.size()));
    res.completed = true;
    return res;
}

AreaListModel::AreaListModel(QObject *parent) : QAbstractTableModel(parent) { setBaseFont(QFont()); }

int AreaListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int AreaListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 5; }

QVariant AreaListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const AreaListRow &r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? r.Text : r.SubItems[index.column()];
    case Qt::ToolTipRole:
        return r.ToolTipText;
    case Qt::FontRole:
        return r.Bold ? m_bold : m_font;
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(m_icon) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant AreaListModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const char *const names[] = {"Эхи", "Письма", "Описание", "aka", "Тип Базы"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
        return QString::fromUtf8(names[section]);
    return {};
}

void AreaListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void AreaListModel::append(const AreaListRow &row)
{
    const int n = int(m_rows.size());
    beginInsertRows({}, n, n);
    m_rows.push_back(row);
    endInsertRows();
}

void AreaListModel::setRows(std::vector<AreaListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void AreaListModel::setBold(int r, bool bold)
{
    if (r < 0 || r >= int(m_rows.size()) || m_rows[size_t(r)].Bold == bold)
        return;
    m_rows[size_t(r)].Bold = bold;
    emit dataChanged(index(r, 0), index(r, 4));
}

void AreaListModel::setCount(int r, const QString &count)
{
    if (r < 0 || r >= int(m_rows.size()))
        return;
    m_rows[size_t(r)].SubItems[1] = count;
    emit dataChanged(index(r, 1), index(r, 1));
}

void AreaListModel::setBaseFont(const QFont &f)
{
    m_font = f;
    m_bold = f;
    m_bold.setBold(true);
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 4));
}
