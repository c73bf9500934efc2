#pragma once
// The files the collector found: tick box, name, share received.
#include "modUUCode.h"

#include <QAbstractTableModel>
#include <QList>

class AttachmentListModel : public QAbstractTableModel {
public:
    enum Role { TickedRole = Qt::UserRole + 1, SectionsRole };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Only complete rows can be chosen; their tick box is the first column.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The tick box's check state: ticks or unticks its row (a screen reader's toggle).
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void add(const modUUCode::AttachmentRow &row);
    void clear();
    // Ticks or unticks a complete row; others stay unticked. True when it changed.
    bool setTicked(int row, bool ticked);
    const QList<modUUCode::AttachmentRow> &rows() const { return m_rows; }

private:
    QList<modUUCode::AttachmentRow> m_rows;
};
