#pragma once
// The area names of the area-selection dialog, each with a tick.
#include <QAbstractListModel>
#include <QStringList>
#include <vector>

class EchoSelectModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setNames(const QStringList &names);
    const QStringList &names() const { return m_names; }
    void setTicked(int row, bool ticked);
    bool isTicked(int row) const { return row >= 0 && row < int(m_ticked.size()) && m_ticked[size_t(row)]; }
    // The ticked names in list order.
    QStringList TickedNames() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_names;
    std::vector<bool> m_ticked;
};

// The row to tick in advance: the first name in list order that is not the
// area selected in the main window and that the text contains (any case, also
// inside a longer word); -1 when there is none.
int PreselectedArea(const QStringList &names, const QString &selectedArea, const QString &text);
