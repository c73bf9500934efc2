#include "FindResultsModel.h"

QVariant FindResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_hits.size())
        return QVariant();
    const FindHit &h = m_hits.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 0: return h.area;
        case 1: return h.letter;
        case 2: return h.dbName;
        default: return QVariant();
        }
    case KeyRole: return h.key;
    case TagRole: return h.tag;
    default: return QVariant();
    }
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return QStringLiteral("Месторасположение");
    case 1: return QStringLiteral("Писмо");
    case 2: return QStringLiteral("Имя базы");
    default: return QVariant();
    }
}

void FindResultsModel::add(const FindHit &hit)
{
    beginInsertRows(QModelIndex(), int(m_hits.size()), int(m_hits.size()));
    m_hits << hit;
    endInsertRows();
}

void FindResultsModel::clear()
{
    beginResetModel();
    m_hits.clear();
    endResetModel();
}
