/*
 * Offers a list of area names with a check box each, and picks the area a text mentions. The ticks
 * lie in a vector parallel to the names, so setNames() replaces both within one model reset. A
 * click in the view arrives through setData() and ends in setTicked(), which also tells the views.
 */
#include "EchoSelectModel.h"

void EchoSelectModel::setNames(const QStringList &names)
{
    beginResetModel();
    m_names = names;
    // One tick per name, all off: TickedNames() indexes this vector by the row of the name.
    m_ticked.assign(size_t(names.size()), false);
    endResetModel();
}

void EchoSelectModel::setTicked(int row, bool ticked)
{
    if (row < 0 || row >= int(m_ticked.size()))
        return;
    m_ticked[size_t(row)] = ticked;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

QStringList EchoSelectModel::TickedNames() const
{
    QStringList out;
    for (int i = 0; i < int(m_names.size()); ++i)
        if (m_ticked[size_t(i)])
            out << m_names.at(i);
    return out;
}

int EchoSelectModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_names.size()); }

QVariant EchoSelectModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_names.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_names.at(index.row());
    if (role == Qt::CheckStateRole)
        return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool EchoSelectModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    // Any state but Checked, a partial one included, clears the tick.
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags EchoSelectModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

int PreselectedArea(const QStringList &names, const QString &selectedArea, const QString &text)
{
    for (int i = 0; i < int(names.size()); ++i) {
        const QString &n = names.at(i);
        // An empty name is contained in every text and would always win. The first hit in list
        // order counts, even as part of a longer word: "TALK" before "TALK.RU" wins for "talk.ru".
        if (!n.isEmpty() && n != selectedArea && text.contains(n, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}
