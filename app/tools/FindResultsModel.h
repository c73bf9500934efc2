#pragma once
// The hit list of the search: one row per message found, three columns
// (area, "position:subject", base file). A screen reader is told a hit once,
// at its first column: the message by its subject and number, then the area.
// The other two columns are shown (ShownTextRole, ShownTextDelegate) without
// a text a reader would read out after it: the subject again, the file path.
#include <QAbstractTableModel>
#include <QList>
#include <QString>

struct FindHit {
    QString key;      // "r" and the hit counter: r1, r2, ...
    QString area;     // area name
    QString letter;   // position ":" subject, no blank
    QString dbName;   // base file the message was read from
    QString baseType; // "JAM", "MSG", "SQU" or "FIPS": the class that reads it again
    qint32 tag = 0;   // position in the base
    QString msgKey;   // what names the message in its base (MessageBase::MessageKeyByNum)
};

class FindResultsModel : public QAbstractTableModel {
public:
    enum Role { KeyRole = Qt::UserRole + 1, TagRole, ShownTextRole };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_hits.size()); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void add(const FindHit &hit);
    void clear();
    const FindHit &hit(int row) const { return m_hits.at(row); }
    const QList<FindHit> &hits() const { return m_hits; }

private:
    QList<FindHit> m_hits;
};
