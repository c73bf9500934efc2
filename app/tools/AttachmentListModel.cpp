/*
 * Serves attachment rows to a Qt view as a table and lets complete ones be ticked. Views read text
 * and state through data(); a click on a tick box arrives in setData(), which passes it to
 * setTicked(), where the tick is changed and announced. Rows are appended by add() and dropped
 * together by clear().
 */
#include "AttachmentListModel.h"

QVariant AttachmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const modUUCode::AttachmentRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 1 ? r.displayName : index.column() == 2 ? r.percentText : QVariant();
    case Qt::ToolTipRole:
        return index.column() == 1 ? r.displayName : QVariant();
    case Qt::AccessibleTextRole:
        // The tick box reads as a check box named by its file; its state says ticked or not.
        return index.column() == 0 ? r.displayName : data(index, Qt::DisplayRole);
    case Qt::CheckStateRole:
        // An incomplete row yields an invalid QVariant, so the view draws no tick box for it.
        return index.column() == 0 && r.complete() ? QVariant(r.ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case TickedRole: return r.ticked;
    case SectionsRole: return r.SectionsText;
    default: return QVariant();
    }
}

QVariant AttachmentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    // The tick column's title is empty on screen; a screen reader names it.
    if (role == Qt::AccessibleTextRole && section == 0)
        return QStringLiteral("Отметка");
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 1: return QStringLiteral("Имя Файла");
    case 2: return QStringLiteral("Получено в %");
    default: return QString();
    }
}

void AttachmentListModel::add(const modUUCode::AttachmentRow &row)
{
    // First and last are both the new row's index: with 3 rows present, 3 to 3. This must precede
    // the append.
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()));
    m_rows << row;
    endInsertRows();
}

void AttachmentListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

Qt::ItemFlags AttachmentListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    if (!m_rows.at(index.row()).complete())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool AttachmentListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0)
        return false;
    // Qt::PartiallyChecked counts as unticked.
    return setTicked(index.row(), value.toInt() == Qt::Checked);
}

bool AttachmentListModel::setTicked(int row, bool ticked)
{
    // The range test comes first because the later ones index m_rows. An unchanged tick also
    // returns false, without a signal.
    if (row < 0 || row >= m_rows.size() || !m_rows[row].complete() || m_rows[row].ticked == ticked)
        return false;
    m_rows[row].ticked = ticked;
    // Covers columns 0 to 2, since TickedRole answers the same in each.
    emit dataChanged(index(row, 0), index(row, 2));
    return true;
}
