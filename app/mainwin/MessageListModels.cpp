/*
 * Supplies the flat and the threaded message list from bare message positions, reading a header
 * only when a row's text or state is first asked for. Both models keep a RowCache whose entries
 * run parallel to their own rows (m_pos) or nodes (m_nodes), so an insertion or removal has to be
 * made in both at the same index. The source is set by begin() or setNodes(), and rows appended
 * later are read from it. Colour, font and icon for both lists come from styleData, which works on
 * the cached state.
 */
#include "MessageListModels.h"

#include "ListRoles.h"
#include "MessageBase.h"
#include "MessageColors.h"
#include "Mod_UnixTime.h"
#include "VbColor.h"

QChar RowTagLetter(qint32 typeCode, bool reply)
{
    switch (typeCode) {
    // Type 3 is the only one whose letter tells a reply from other messages.
    case 3: return reply ? QLatin1Char('c') : QLatin1Char('r');
    case 1: return QLatin1Char('N');
    case 2: return QLatin1Char('S');
    case 9: return QLatin1Char('F');
    // ParseRowTag refuses this letter, so a tag made for an unknown type cannot be read back.
    default: return QLatin1Char('?');
    }
}

QString MessageRowTag(QChar letter, qint32 position) { return letter + QString::number(position) + letter; }

// Reverses MessageRowTag: "r17r" gives position 17 and type 3. Either output pointer may be null,
// and neither is written when parsing fails. The closing letter is cut off without being compared
// with the first.
bool ParseRowTag(const QString &tag, qint32 *position, qint32 *typeCode)
{
    // The shortest usable tag is a letter, one digit and a letter.
    if (tag.size() < 3)
        return false;
    qint32 type = 0;
    switch (tag.at(0).unicode()) {
    case 'r': case 'c': type = 3; break;
    case 'N': type = 1; break;
    case 'S': type = 2; break;
    case 'F': type = 9; break;
    default: return false;
    }
    bool ok = false;
    const qint32 p = tag.mid(1, tag.size() - 2).toInt(&ok);
    if (!ok)
        return false;
    if (position)
        *position = p;
    if (typeCode)
        *typeCode = type;
    return true;
}

RowStyle JamRowStyle(const QString &from, const QString &to, const QString &subj, const QString &userName)
{
    RowStyle s;
    const auto has = [](const QString &text, const QString &what) { return text.contains(what, Qt::CaseInsensitive); };
    // The order of the tests is the order of precedence: a moderator's message stays one even if
    // it is also marked deleted or addressed to the user.
    if (has(from, QStringLiteral("Moderator"))) {
        s.kind = RowStyle::Moderator;
        s.icon = 3;
        // The second of the two Cyrillic spellings has a Latin "p".
        for (const char *w : {"Rules", "Offtopic", "П\x70авила", "Правила"}) {
            if (has(subj, QString::fromUtf8(w))) {
                // Only the kind changes here; icon 3 stays, so rules differ from other moderator
                // messages by colour.
                s.kind = RowStyle::Rules;
                break;
            }
        }
    } else if (has(from, QStringLiteral("[DEL]"))) {
        s.kind = RowStyle::Deleted;
        s.icon = 4;
    } else if (!userName.isEmpty() && (has(from, userName) || has(to, userName))) {
        // The name may be any part of the sender or addressee. An empty name is ruled out
        // beforehand because contains() finds an empty string in every text, which would make
        // every message the user's own.
        s.kind = RowStyle::Mine;
        s.icon = 3;
    }
    return s;
}

QString RowStateText(int icon, int kind)
{
    switch (icon) {
    case 1: return QStringLiteral("новое");
    case 2: return QStringLiteral("прочитано");
    // Icon 3 is shared by the user's own and the moderator's messages, so the kind has to settle
    // the wording.
    case 3: return kind == RowStyle::Mine ? QStringLiteral("новое, моё") : QStringLiteral("новое, от модератора");
    case 4: return QStringLiteral("удалено");
    default: return QString();
    }
}

// ---- RowCache ----

void RowCache::reset(const ListSource &src, size_t rows)
{
    m_src = src;
    m_state.assign(rows, State{});
    // Resizing alone would keep the loaded texts of the previous source in the rows that remain.
    m_texts.clear();
    m_texts.resize(rows);
    m_met.reset();
}

void RowCache::insert(size_t at)
{
    m_state.insert(m_state.begin() + qint64(at), State{});
    // A null pointer marks a row that has not been read yet.
    m_texts.insert(m_texts.begin() + qint64(at), nullptr);
    // The remembered row moves with its message: with row 5 remembered, an insertion at 3 makes it
    // 6.
    if (m_met && m_met->first >= at)
        ++m_met->first;
}

void RowCache::erase(size_t at)
{
    if (at >= m_state.size())
        return;
    m_state.erase(m_state.begin() + qint64(at));
    m_texts.erase(m_texts.begin() + qint64(at));
    // If the remembered row itself goes, the memory goes too; if it lay further down, it moves up
    // by one.
    if (m_met && m_met->first == at)
        m_met.reset();
    else if (m_met && m_met->first > at)
        --m_met->first;
}

void RowCache::load(size_t row, qint32 pos) const
{
    // Existing texts mean the row was read before, so each row costs one header read until the
    // cache is reset.
    if (row >= m_state.size() || m_texts[row])
        return;
    auto t = std::make_unique<Texts>();
    State st;
    st.icon = 1;
    MessageBase *b = m_src.base;
    // Without a base, or with a position outside 1 to MessageCount(), the row is stored with empty
    // texts and icon 1, and is not tried again.
    if (b && pos >= 1 && pos <= b->MessageCount()) {
        // GetHeadesByNum puts the header into the base object, where Subj(), From() and the others
        // pick it up. The header that was there is saved and put back, so painting a list does not
        // change the message someone else is working with. All fields must be taken before the
        // restore.
        const MessageBase::HeaderState keep = b->saveHeader();
        b->GetHeadesByNum(pos);
        t->subj = b->Subj();
        t->from = b->From();
        t->to = b->rTo();
        t->fromAddr = b->FromAddr();
        // For the other types the date stays empty.
        if (m_src.typeCode == 3 || m_src.typeCode == 9)
            t->date = Mod_UnixTime::MessageDateText(b->DateArrived());
        b->restoreHeader(keep);
        if (m_src.typeCode == 3) {
            const RowStyle s = JamRowStyle(t->from, t->to, t->subj, m_src.userName);
            st.kind = s.kind;
            st.icon = s.icon;
        }
        // The read check comes last: a read row shows icon 2 whatever the colour rules gave.
        if (m_src.isRead && m_src.isRead(pos))
            st.icon = 2;
    }
    // Icon 0 means that the state has not been determined.
    if (m_state[row].icon == 0)
        m_state[row] = st;
    else
        m_state[row].kind = st.kind; // an icon set before the first read stays
    m_texts[row] = std::move(t);
}

const RowCache::Texts &RowCache::texts(size_t row, qint32 pos) const
{
    static const Texts empty;
    load(row, pos);
    // A row out of range gets the shared empty record. The reference to a loaded row survives
    // insertions, since each record is allocated on its own, but not the row's erasure or a reset.
    return row < m_texts.size() && m_texts[row] ? *m_texts[row] : empty;
}

RowCache::State RowCache::state(size_t row, qint32 pos) const
{
    load(row, pos);
    return row < m_state.size() ? m_state[row] : State{};
}

void RowCache::setIcon(size_t row, qint32 pos, quint8 icon)
{
    // Loading first makes the icon read below the row's real one instead of the 0 of an unread
    // entry.
    load(row, pos);
    if (row >= m_state.size())
        return;
    const quint8 before = m_state[row].icon;
    // A reader asks for a row's text after the focus reached it, when showing
    // it has marked it read already: it is told the state the user met. The
    // row marked last keeps it until another row is marked or it is given
    // another icon.
    if (!m_met || m_met->first != row) {
        // Only a change to read from some other icon is remembered. A row with icon 1 that is set
        // to 2 stores 1: state() then gives 2 and heardState() still gives 1.
        if (icon == 2 && before != 2)
            m_met = std::make_pair(row, before);
        else
            m_met.reset();
    } else if (icon != 2) {
        // The same row has been given an icon other than read, so the remembered one no longer
        // applies.
        m_met.reset();
    }
    m_state[row].icon = icon;
}

// Used for the accessible text alone; the painted icon comes from state().
RowCache::State RowCache::heardState(size_t row, qint32 pos) const
{
    State st = state(row, pos);
    if (m_met && m_met->first == row)
        st.icon = m_met->second;
    return st;
}

namespace {

QVariant styleData(const ListLook &look, RowCache::State st, int role)
{
    const bool bold = st.kind == RowStyle::Moderator || st.kind == RowStyle::Rules;
    switch (role) {
    case Qt::FontRole:
        return bold ? look.bold : look.font;
    case ListRoles::Bold:
        return bold;
    case Qt::ForegroundRole:
    case ListRoles::ColorValue: {
        qint32 c = 0;
        switch (st.kind) {
        case RowStyle::Moderator: c = ColorModerator; break;
        case RowStyle::Rules: c = ColorRules; break;
        case RowStyle::Deleted: c = ColorMainText; break;
        case RowStyle::Mine: c = ColorMyMessages; break;
        // An ordinary row has no colour of its own, and the invalid value leaves the view to its
        // default.
        default: return {};
        }
        // One colour in two forms: the raw number for ColorValue, a QColor for painting.
        return role == ListRoles::ColorValue ? QVariant(c) : QVariant(VbColor::toQColor(c));
    }
    case ListRoles::Icon:
        return int(st.icon);
    case Qt::DecorationRole:
        // The range check guards the array access; icon 0 has no picture.
        return st.icon >= 1 && st.icon <= 4 ? QVariant(look.icons[st.icon]) : QVariant();
    default:
        return {};
    }
}

} // namespace

// ---- FlatMessageModel ----

FlatMessageModel::FlatMessageModel(QObject *parent) : QAbstractTableModel(parent) {}

// Rows of a table have no children, so a valid parent must give 0.
int FlatMessageModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_pos.size()); }
int FlatMessageModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

QVariant FlatMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_pos.size()))
        return {};
    const size_t r = size_t(index.row());
    const qint32 pos = m_pos[r];
    // Flat rows carry no reply mark, so all rows of one source share the same letter.
    const QChar letter = RowTagLetter(m_cache.source().typeCode);
    switch (role) {
    case ListRoles::Position:
        return pos;
    case ListRoles::Tag:
        return MessageRowTag(letter, pos);
    case Qt::DisplayRole: {
        const RowCache::Texts &t = m_cache.texts(r, pos);
        switch (index.column()) {
        case 0: return QString::number(pos) + QLatin1Char(':') + t.subj;
        case 1: return t.from;
        case 2: return t.to;
        case 3: return t.date;
        default: return {};
        }
    }
    case Qt::ToolTipRole:
        return QStringLiteral("From: ") + m_cache.texts(r, pos).fromAddr;
    case Qt::AccessibleTextRole: {
        // The first column, beside the icon, says what the icon shows.
        if (index.column() != 0)
            return {};
        const RowCache::State st = m_cache.heardState(r, pos);
        // Joins the visible text and the state in words, for instance "17:Hello, новое" for unread
        // message 17.
        return data(index, Qt::DisplayRole).toString() + QStringLiteral(", ") + RowStateText(st.icon, st.kind);
    }
    case Qt::DecorationRole:
        if (index.column() != 0)
            return {};
        return styleData(m_look, m_cache.state(r, pos), role);
    default:
        return styleData(m_look, m_cache.state(r, pos), role);
    }
}

QVariant FlatMessageModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const char *const names[] = {"Тема", "От", "Кому", "Дата"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
        return QString::fromUtf8(names[section]);
    return {};
}

void FlatMessageModel::clear()
{
    beginResetModel();
    m_pos.clear();
    m_cache.reset(ListSource{}, 0);
    endResetModel();
}

void FlatMessageModel::begin(const ListSource &src)
{
    beginResetModel();
    m_pos.clear();
    // The source is set while there are no rows; appendPositions then adds them, in one go or in
    // portions.
    m_cache.reset(src, 0);
    endResetModel();
}

void FlatMessageModel::appendPositions(qint32 first, qint32 last)
{
    if (last < first)
        return;
    const int n = int(m_pos.size());
    // Qt wants the last row included: positions 1 to 3 added to an empty list are rows 0 to 0 + (3
    // - 1) = 2.
    beginInsertRows({}, n, n + (last - first));
    m_pos.reserve(m_pos.size() + size_t(last - first + 1));
    for (qint32 p = first; p <= last; ++p) {
        m_pos.push_back(p);
        // The cache entry goes in at the index just used in m_pos and stays unread until a view
        // asks for it.
        m_cache.insert(m_pos.size() - 1);
    }
    endInsertRows();
}

void FlatMessageModel::appendRow(qint32 position) { appendPositions(position, position); }

void FlatMessageModel::removePosition(qint32 position)
{
    for (size_t r = 0; r < m_pos.size(); ++r) {
        if (m_pos[r] != position)
            continue;
        beginRemoveRows({}, int(r), int(r));
        m_pos.erase(m_pos.begin() + qint64(r));
        m_cache.erase(r);
        endRemoveRows();
        break;
    }
    // Later messages move up by one in the base: after position 3 of 1 to 5 is removed, 4 and 5
    // become 3 and 4. This happens even if the removed message had no row. Cached texts stay
    // valid, since they belong to the message and not to its number.
    for (size_t r = 0; r < m_pos.size(); ++r)
        if (m_pos[r] > position)
            --m_pos[r];
    // The first column shows the position, so the remaining rows have to be drawn again.
    if (!m_pos.empty())
        emit dataChanged(index(0, 0), index(int(m_pos.size()) - 1, 3));
}

qint32 FlatMessageModel::positionAt(int row) const
{
    return row >= 0 && row < int(m_pos.size()) ? m_pos[size_t(row)] : 0;
}

QString FlatMessageModel::tagAt(int row) const
{
    return row >= 0 && row < int(m_pos.size()) ? MessageRowTag(RowTagLetter(m_cache.source().typeCode), m_pos[size_t(row)])
                                               : QString();
}

int FlatMessageModel::iconAt(int row) const
{
    return row >= 0 && row < int(m_pos.size()) ? m_cache.state(size_t(row), m_pos[size_t(row)]).icon : 0;
}

void FlatMessageModel::setIcon(int row, int icon)
{
    if (row < 0 || row >= int(m_pos.size()))
        return;
    m_cache.setIcon(size_t(row), m_pos[size_t(row)], quint8(icon));
    emit dataChanged(index(row, 0), index(row, 0));
}

void FlatMessageModel::setLook(const ListLook &look) { m_look = look; }

// ---- TreeMessageModel ----

TreeMessageModel::TreeMessageModel(QObject *parent) : QAbstractItemModel(parent) {}

// An index carries the node's zero-based place in m_nodes as its internal id. The node numbers in
// the public methods are one higher, so that 0 can mean none.
QModelIndex TreeMessageModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid()) {
        if (row >= int(m_top.size()))
            return {};
        return createIndex(row, 0, quintptr(m_top[size_t(row)]));
    }
    const Node &p = m_nodes[size_t(parent.internalId())];
    if (row >= p.childCount)
        return {};
    // A parent's children are a contiguous slice of m_children that starts at firstChild.
    return createIndex(row, 0, quintptr(m_children[size_t(p.firstChild + row)]));
}

QModelIndex TreeMessageModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const Node &n = m_nodes[size_t(child.internalId())];
    if (n.parent < 0)
        return {};
    // The index of the parent needs the parent's own row among its siblings, which rebuildChildren
    // keeps in the node.
    return createIndex(m_nodes[size_t(n.parent)].row, 0, quintptr(n.parent));
}

int TreeMessageModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    if (parent.column() != 0)
        return 0;
    return m_nodes[size_t(parent.internalId())].childCount;
}

int TreeMessageModel::columnCount(const QModelIndex &) const { return 1; }

QVariant TreeMessageModel::nodeData(qint32 n, int role) const
{
    const Node &node = m_nodes[size_t(n)];
    switch (role) {
    case ListRoles::Position:
        return node.pos;
    case ListRoles::Tag:
        // Here replies are told apart, so a type 3 reply at position 17 is tagged "c17c".
        return MessageRowTag(RowTagLetter(m_cache.source().typeCode, node.reply), node.pos);
    case Qt::DisplayRole:
        return QString::number(node.pos) + QStringLiteral(": ") + m_cache.texts(size_t(n), node.pos).subj;
    case Qt::AccessibleTextRole: {
        const RowCache::State st = m_cache.heardState(size_t(n), node.pos);
        return nodeData(n, Qt::DisplayRole).toString() + QStringLiteral(", ") + RowStateText(st.icon, st.kind);
    }
    default:
        return styleData(m_look, m_cache.state(size_t(n), node.pos), role);
    }
}

QVariant TreeMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::ToolTipRole)
        return {};
    return nodeData(qint32(index.internalId()), role);
}

void TreeMessageModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_children.clear();
    m_cache.reset(ListSource{}, 0);
    endResetModel();
}

// Derives m_top, the child slices and each node's row from the parent fields in three passes:
// count, lay out, fill. Parents -1, 0, 0, 1 give child counts 2, 1, 0, 0, slice starts 0, 2, 3, 3
// and m_children 1, 2, 3. Siblings keep the order they have in m_nodes.
void TreeMessageModel::rebuildChildren()
{
    m_top.clear();
    for (Node &n : m_nodes)
        n.childCount = 0;
    for (const Node &n : m_nodes)
        if (n.parent >= 0)
            ++m_nodes[size_t(n.parent)].childCount;
    qint32 next = 0;
    for (Node &n : m_nodes) {
        n.firstChild = next;
        next += n.childCount;
    }
    m_children.assign(size_t(next), 0);
    // Counts how many children of each parent are already placed; the count is the next child's
    // row.
    std::vector<qint32> filled(m_nodes.size(), 0);
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        Node &n = m_nodes[i];
        if (n.parent < 0) {
            n.row = qint32(m_top.size());
            m_top.push_back(qint32(i));
        } else {
            Node &p = m_nodes[size_t(n.parent)];
            n.row = filled[size_t(n.parent)]++;
            m_children[size_t(p.firstChild + n.row)] = qint32(i);
        }
    }
}

void TreeMessageModel::setNodes(const ListSource &src, const std::vector<ThreadNode> &nodes)
{
    beginResetModel();
    m_nodes.clear();
    m_nodes.reserve(nodes.size());
    for (const ThreadNode &t : nodes) {
        Node n;
        n.pos = t.pos;
        // The parent is an index into the same vector, so the nodes must be copied in order and
        // without gaps; a negative value means top level.
        n.parent = t.parent;
        n.reply = t.parent >= 0;
        m_nodes.push_back(n);
    }
    m_cache.reset(src, m_nodes.size());
    rebuildChildren();
    endResetModel();
}

qint32 TreeMessageModel::appendTopLevel(qint32 position)
{
    const int row = int(m_top.size());
    beginInsertRows({}, row, row);
    Node n;
    n.pos = position;
    n.row = row;
    // The new node has no children, so its slice is empty and no existing slice moves. That is why
    // no rebuild is needed here.
    n.firstChild = qint32(m_children.size());
    m_nodes.push_back(n);
    m_top.push_back(qint32(m_nodes.size()) - 1);
    m_cache.insert(m_nodes.size() - 1);
    endInsertRows();
    // The size after the insertion is the one-based number of the new node.
    return qint32(m_nodes.size());
}

qint32 TreeMessageModel::appendChild(qint32 parentNode, qint32 position)
{
    // A parent number that does not exist puts the message at the top level instead of dropping
    // it.
    if (parentNode < 1 || parentNode > qint32(m_nodes.size()))
        return appendTopLevel(position);
    const qint32 p = parentNode - 1;
    const int row = m_nodes[size_t(p)].childCount;
    // The row announced here must be the one rebuildChildren assigns. It is, because the new node
    // comes last in m_nodes and therefore last among its siblings.
    beginInsertRows(indexOfNode(parentNode), row, row);
    Node n;
    n.pos = position;
    n.parent = p;
    n.reply = true;
    m_nodes.push_back(n);
    m_cache.insert(m_nodes.size() - 1);
    // One more child shifts the slices of the parents that follow, so they are all laid out anew.
    rebuildChildren();
    endInsertRows();
    return qint32(m_nodes.size());
}

void TreeMessageModel::removePosition(qint32 position)
{
    // Used for *.MSG, Squish and FIPS trees, whose nodes are all at the top level.
    qint32 at = -1;
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].pos == position && m_nodes[i].childCount == 0) {
            at = qint32(i);
            break;
        }
    // With no childless node at this position nothing changes, and later positions are not
    // renumbered either.
    if (at < 0)
        return;
    beginResetModel();
    // Parents are indices into m_nodes, so those beyond the removed node move down by one. None
    // can point at the node itself, as it has no children.
    for (Node &n : m_nodes) {
        if (n.parent > at)
            --n.parent;
    }
    m_nodes.erase(m_nodes.begin() + at);
    m_cache.erase(size_t(at));
    // Positions close the gap separately from the indices, since a node's place in m_nodes need
    // not follow its position.
    for (Node &n : m_nodes)
        if (n.pos > position)
            --n.pos;
    rebuildChildren();
    endResetModel();
}

qint32 TreeMessageModel::nodeNumber(const QModelIndex &index) const
{
    return index.isValid() ? qint32(index.internalId()) + 1 : 0;
}

QModelIndex TreeMessageModel::indexOfNode(qint32 nodeNumber) const
{
    if (nodeNumber < 1 || nodeNumber > qint32(m_nodes.size()))
        return {};
    const qint32 i = nodeNumber - 1;
    return createIndex(m_nodes[size_t(i)].row, 0, quintptr(i));
}

qint32 TreeMessageModel::positionOfNode(qint32 nodeNumber) const
{
    return nodeNumber >= 1 && nodeNumber <= qint32(m_nodes.size()) ? m_nodes[size_t(nodeNumber - 1)].pos : 0;
}

QString TreeMessageModel::tagOfNode(qint32 nodeNumber) const
{
    return nodeNumber >= 1 && nodeNumber <= qint32(m_nodes.size()) ? nodeData(nodeNumber - 1, ListRoles::Tag).toString()
                                                                   : QString();
}

int TreeMessageModel::iconOfNode(qint32 nodeNumber) const
{
    // Gives the icon as painted, reading the header first if the row has not been loaded.
    return nodeNumber >= 1 && nodeNumber <= qint32(m_nodes.size()) ? nodeData(nodeNumber - 1, ListRoles::Icon).toInt() : 0;
}

void TreeMessageModel::setIconOfNode(qint32 nodeNumber, int icon)
{
    if (nodeNumber < 1 || nodeNumber > qint32(m_nodes.size()))
        return;
    const size_t i = size_t(nodeNumber - 1);
    m_cache.setIcon(i, m_nodes[i].pos, quint8(icon));
    const QModelIndex idx = indexOfNode(nodeNumber);
    // Icon and text share the only column, so one index covers the change.
    emit dataChanged(idx, idx);
}

void TreeMessageModel::setLook(const ListLook &look) { m_look = look; }
