/*
 * Keeps the hits in the order they were added and answers a view from them by column and role.
 * Rows are added singly at the end and removed only all at once, so a row number keeps naming the
 * same hit until the next clear.
 */
#include "FindResultsModel.h"

QVariant FindResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_hits.size())
        return QVariant();
    const FindHit &h = m_hits.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() != 0)
            return QVariant();
        [[fallthrough]];
    case ShownTextRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 0: return h.area;
        case 1: return h.letter;
        case 2: return h.dbName;
        default: return QVariant();
        }
    case Qt::AccessibleTextRole:
        // A reader meets the row at its first column, the area: it is told
        // the message first, by its subject and number, then the area.
        if (index.column() == 0) {
            // Only the first colon parts number and subject: "12:Re: hi" in area X reads "Re: hi,
            // № 12, X". Without a colon the number comes from the tag, and mid(0) keeps the whole
            // text.
            const qsizetype colon = h.letter.indexOf(QLatin1Char(':'));
            const QString number = colon < 0 ? QString::number(h.tag) : h.letter.left(colon);
            return h.letter.mid(colon + 1) + QStringLiteral(", № ") + number + QStringLiteral(", ") + h.area;
        }
        return QVariant();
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
    // The size before the append is the new row's number; the begin and end calls must enclose the
    // change, or attached views lose count of the rows.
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
