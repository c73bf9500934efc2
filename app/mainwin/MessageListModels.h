#pragma once
// The two message lists as models over the open base's table. A row holds its
// position (and, in the tree, its links); texts, colours and icons are read
// from the base when the view first asks for them and kept from then on, so a
// list of 100,000 messages costs a few bytes per row until it is painted.
//
// Reading a row's header goes through the window's one base object of the
// type, whose header members the viewer and the commands read afterwards: the
// model saves those members before it reads and puts them back after.
#include "ThreadBuilder.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QIcon>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MessageBase;

// Letter of a MessageRowTag for a type code and place in the tree.
QChar RowTagLetter(qint32 typeCode, bool reply = false);
// "r17r".
QString MessageRowTag(QChar letter, qint32 position);
// Position and type code of a tag; false for a tag of an unknown letter or no number.
bool ParseRowTag(const QString &tag, qint32 *position, qint32 *typeCode);

// The colour rules of JAM rows. Comparisons ignore case.
struct RowStyle {
    enum Kind : quint8 { Plain, Moderator, Rules, Deleted, Mine } kind = Plain;
    quint8 icon = 1; // 1 unread, 3 moderator or own, 4 deleted
};
RowStyle JamRowStyle(const QString &from, const QString &to, const QString &subj, const QString &userName);
// What a row's icon shows, in words, for a screen reader: icon 1..4 and the row's RowStyle::Kind.
QString RowStateText(int icon, int kind);

// What both models read and how.
struct ListSource {
    MessageBase *base = nullptr;
    qint32 typeCode = 0;
    QString userName;                            // "Options\UserName0"
    std::function<bool(qint32 pos)> isRead;      // the read check (base or outside reader)
};

// Shared lazy row state of both models.
class RowCache {
public:
    struct Texts {
        QString subj, from, to, date, fromAddr;
    };
    struct State {
        quint8 icon = 0;   // 0: not yet read
        quint8 kind = 0;   // RowStyle::Kind
    };

    void reset(const ListSource &src, size_t rows);
    void insert(size_t at);
    void erase(size_t at);
    // Reads the header and applies the colour rules and the read check once.
    const Texts &texts(size_t row, qint32 pos) const;
    State state(size_t row, qint32 pos) const;
    void setIcon(size_t row, qint32 pos, quint8 icon);
    // The state a reader is told: the one the row had before showing it
    // marked it read, for the row shown last; the row's own for the others.
    State heardState(size_t row, qint32 pos) const;
    const ListSource &source() const { return m_src; }

private:
    void load(size_t row, qint32 pos) const;
    ListSource m_src;
    mutable std::vector<State> m_state;
    mutable std::vector<std::unique_ptr<Texts>> m_texts;
    // The row last marked read, and the icon it had until then.
    std::optional<std::pair<size_t, quint8>> m_met;
};

// Presentation shared by both lists: icons and colours.
struct ListLook {
    QIcon icons[5]; // 1..4
    QFont font, bold;
};

// The flat list MailList2: columns "Тема", "От", "Кому", "Дата".
class FlatMessageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlatMessageModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void clear();
    // Rows for positions 1..count; the caller adds them in steps of its own.
    void begin(const ListSource &src);
    void appendPositions(qint32 first, qint32 last);
    // One row at the end (a message written by the editor).
    void appendRow(qint32 position);
    // A *.MSG delete: the row goes and the later positions move down by one.
    void removePosition(qint32 position);

    qint32 positionAt(int row) const;
    QString tagAt(int row) const;
    int iconAt(int row) const;
    void setIcon(int row, int icon);
    void setLook(const ListLook &look);
    ListSource source() const { return m_cache.source(); }

private:
    std::vector<qint32> m_pos;
    RowCache m_cache;
    ListLook m_look;
};

// The reply tree MailList: JAM threads, one top-level node per message otherwise.
class TreeMessageModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TreeMessageModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void clear();
    // Nodes from a build, in the order they were added (node n has index n + 1).
    void setNodes(const ListSource &src, const std::vector<ThreadNode> &nodes);
    // A top-level node at the end; returns its node number (1-based).
    qint32 appendTopLevel(qint32 position);
    // A reply node, the last child of node `parentNode`; returns its node number.
    qint32 appendChild(qint32 parentNode, qint32 position);
    void removePosition(qint32 position);

    // Node number (1-based, in build order) of an index, and back.
    qint32 nodeNumber(const QModelIndex &index) const;
    QModelIndex indexOfNode(qint32 nodeNumber) const;
    qint32 nodeCount() const { return qint32(m_nodes.size()); }
    qint32 positionOfNode(qint32 nodeNumber) const;
    QString tagOfNode(qint32 nodeNumber) const;
    int iconOfNode(qint32 nodeNumber) const;
    void setIconOfNode(qint32 nodeNumber, int icon);
    void setLook(const ListLook &look);
    ListSource source() const { return m_cache.source(); }

private:
    struct Node {
        qint32 pos = 0, parent = -1, row = 0, firstChild = 0, childCount = 0;
        bool reply = false;
    };
    void rebuildChildren();
    QVariant nodeData(qint32 n, int role) const;

    std::vector<Node> m_nodes;
    std::vector<qint32> m_top;      // node indexes at the top level
    std::vector<qint32> m_children; // node indexes, each node's children together
    RowCache m_cache;               // indexed by node
    ListLook m_look;
};
