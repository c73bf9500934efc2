/*
 * Makes the ticks of a flat list or tree view audible to a screen reader. AnnounceTicksOf marks a
 * view, and the factory answers Qt's query for a marked view with a TickView, which makes a
 * TickCell for a position when it is first asked for and keeps its id by row and column. Cells
 * hold no copy of the data: each answer is read from the model at the time of the call. When the
 * model reports a changed check state, the handler connected by AnnounceTicksOf finds the cell
 * through the table interface and sends a state change for it.
 */
#include "TickList.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <map>
#include <utility>

// Qt gives the cells of a list or tree view the roles of list and tree items
// with a checked state; its AT-SPI bridge sends no "checkable" state and no
// change of "checked" for those roles, so a reader never hears that a row can
// be ticked. This interface replaces the view's one for flat lists (rows under
// the root only), numbering children as Qt does: for a tree view the header's
// cells first, then each row's cells; for a list view the rows.

namespace ui {

namespace {

// Dynamic property set on a view by AnnounceTicksOf; the factory passes over views without it.
constexpr char kTicks[] = "vlrTickList";
// Set by the factory once it has made a TickView, so that AnnounceTicksOf can tell it from an
// interface Qt made earlier.
constexpr char kTicksInterface[] = "vlrTickListInterface";

bool tickable(const QModelIndex &i)
{
    // The flag alone is not enough: Qt's list and tree widget items carry it by default, yet show
    // a box only once they have a check state.
    return (i.flags() & Qt::ItemIsUserCheckable) && i.data(Qt::CheckStateRole).isValid();
}

// A cell of a row, or (header column 0 and up) a column header of a tree view.
class TickCell : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    // A row's cell gets a valid index and headerColumn -1; a header gets an invalid index and its
    // column. itemRole is what a cell answers while it cannot be ticked.
    TickCell(QAbstractItemView *view, const QModelIndex &index, int headerColumn, QAccessible::Role itemRole)
        : m_view(view), m_index(index), m_header(headerColumn), m_itemRole(itemRole)
    {
    }

    bool isHeader() const { return m_header >= 0; }
    int headerColumn() const { return m_header; }
    QModelIndex modelIndex() const { return m_index; }

    bool isValid() const override
    {
        // A reader may hold a cell longer than the view or its model lives, so the other methods
        // check this before they read the model.
        if (!m_view || !m_view->model())
            return false;
        if (isHeader())
            return m_header < m_view->model()->columnCount(m_view->rootIndex());
        // The persistent index turns invalid when its row is removed; the model comparison catches
        // a view that has since been given another model.
        return m_index.isValid() && m_index.model() == m_view->model();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (isHeader()) {
            if (t != QAccessible::Name)
                return {};
            QAbstractItemModel *m = m_view->model();
            QString s = m->headerData(m_header, Qt::Horizontal, Qt::AccessibleTextRole).toString();
            return s.isEmpty() ? m->headerData(m_header, Qt::Horizontal).toString() : s;
        }
        if (t == QAccessible::Name) {
            QString s = m_index.data(Qt::AccessibleTextRole).toString();
            return s.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : s;
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        if (isHeader()) {
            auto *tree = qobject_cast<QTreeView *>(m_view.data());
            QHeaderView *h = tree ? tree->header() : nullptr;
            // With its header hidden a column header has no place on screen; the empty rectangle
            // returned here also makes state() call it invisible.
            if (!h || h->isHidden())
                return {};
            return QRect(h->mapToGlobal(QPoint(h->sectionViewportPosition(m_header), 0)), QSize(h->sectionSize(m_header), h->height()));
        }
        QRect r = m_view->visualRect(m_index);
        // visualRect counts from the viewport, which lies inside the view's frame and below a
        // tree's header, so the offset must come from the viewport and not from the view.
        if (!r.isNull())
            r.translate(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
        return r;
    }

    QAccessible::Role role() const override
    {
        if (isHeader())
            return QAccessible::ColumnHeader;
        // The check box role is what gets the ticked state across the bridge. It is worked out at
        // each call, so a cell that becomes tickable changes role without being made anew.
        return isValid() && tickable(m_index) ? QAccessible::CheckBox : m_itemRole;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid())
            return st;
        if (isHeader()) {
            st.invisible = rect().isNull();
            return st;
        }
        QRect shown = m_view->rect();
        shown.translate(m_view->mapToGlobal(QPoint(0, 0)));
        // A row scrolled out of the view's rectangle counts as invisible, and so does one with an
        // empty rectangle, since that intersects nothing.
        st.invisible = !shown.intersects(rect());
        if (QItemSelectionModel *sel = m_view->selectionModel()) {
            st.selected = sel->isSelected(m_index);
            // This is the view's current cell, whether or not the view itself has the keyboard
            // focus.
            st.focused = sel->currentIndex() == m_index;
        }
        st.checkable = tickable(m_index);
        // A partly checked cell is told as not checked, since only Qt::Checked compares equal.
        st.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const Qt::ItemFlags flags = m_index.flags();
        if (flags & Qt::ItemIsSelectable) {
            st.selectable = true;
            st.focusable = true;
            st.multiSelectable = m_view->selectionMode() == QAbstractItemView::MultiSelection;
            st.extSelectable = m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        st.editable = bool(flags & Qt::ItemIsEditable);
        st.disabled = !(flags & Qt::ItemIsEnabled);
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // A header offers neither cell nor action interface, so the selection, position and action
        // methods below can count on a row's index.
        if (isHeader())
            return nullptr;
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override { return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index); }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        QAccessibleInterface *p = parent();
        if (!qobject_cast<QTreeView *>(m_view.data()) || !p || !isValid())
            return {};
        // The header's cells are the view's first children, so a column number is also the child
        // number of its header: a cell in column 2 finds it at child 2. A list view has no such
        // cells and is turned away above.
        QAccessibleInterface *h = p->child(m_index.column());
        return h ? QList<QAccessibleInterface *>{h} : QList<QAccessibleInterface *>{};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // Toggle ticks a tickable cell, as Space does; on any other it selects or
    // clears the cell (its row in a view that selects rows), as Qt's cells do.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() || !isValid())
            return;
        if (tickable(m_index)) {
            const bool ticked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // A partly checked cell becomes checked. Nothing is announced here: the reader hears
            // of it when the model emits dataChanged and the handler set up in AnnounceTicksOf
            // runs.
            m_view->model()->setData(m_index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        } else if (QItemSelectionModel *sel = m_view->selectionModel()) {
            const bool rows = m_view->selectionBehavior() == QAbstractItemView::SelectRows;
            sel->select(m_index, rows ? QItemSelectionModel::Toggle | QItemSelectionModel::Rows : QItemSelectionModel::Toggle);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QAbstractItemView> m_view;
    // Moves along with its row when others are inserted or removed, so a cell can end up at
    // another position than the one it was cached under; TickView::cell checks for that.
    QPersistentModelIndex m_index;
    int m_header;
    QAccessible::Role m_itemRole;
};

// Stands for the view itself and hands out its cells in two numberings: as children, where a
// tree's header takes the first places, and as a table, where row 0 is the first row of the model.
// The private helpers keep the two apart, and every cell, however it is asked for, comes from
// cell().
class TickView : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TickView(QAbstractItemView *view)
        : QAccessibleWidget(view, qobject_cast<QTreeView *>(view) ? QAccessible::Tree : QAccessible::List)
    {
    }
    // The cells are registered with Qt under their own ids and would outlive this object if they
    // were not deleted here.
    ~TickView() override { forgetCells(); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override { return (rows() + headerRows()) * columns(); }
    QAccessibleInterface *child(int i) const override
    {
        const int cols = columns();
        if (i < 0 || cols == 0 || i >= childCount())
            return nullptr;
        if (i < headerRows() * cols)
            return cell(-1, i);
        // In a tree with 3 columns, child 7 is 7 / 3 - 1 = row 1 and 7 % 3 = column 1; children 0
        // to 2 are the header.
        return cell(i / cols - headerRows(), i % cols);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *c = dynamic_cast<const TickCell *>(child);
        // A cell of another view is refused, since its position would be taken for one in this
        // view.
        if (!c || !c->isValid() || c->parent() != this)
            return -1;
        if (c->isHeader())
            return c->headerColumn();
        const QModelIndex i = c->modelIndex();
        if (i.parent() != view()->rootIndex())
            return -1;
        // Must stay the inverse of child(): row 1, column 1 of 3 columns in a tree gives (1 + 1) *
        // 3 + 1 = 7.
        return (i.row() + headerRows()) * columns() + i.column();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint global(x, y);
        if (auto *tree = qobject_cast<QTreeView *>(view())) {
            QHeaderView *h = tree->header();
            const QPoint p = h->mapFromGlobal(global);
            if (h->isVisible() && h->rect().contains(p)) {
                // The logical index, as cells are numbered by model column even where the user has
                // dragged the sections into another order.
                const int column = h->logicalIndexAt(p);
                return column < 0 ? nullptr : cell(-1, column);
            }
        }
        const QModelIndex i = view()->indexAt(view()->viewport()->mapFromGlobal(global));
        // A nested row has no number among the children, so a point on one finds nothing.
        if (!i.isValid() || i.parent() != view()->rootIndex())
            return nullptr;
        return cell(i.row(), i.column());
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        // The header is out of reach here: row -1, which means the header to cell(), is refused.
        if (row < 0 || row >= rows() || column < 0 || column >= columns())
            return nullptr;
        return cell(row, column);
    }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return view()->model() ? view()->model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedCellCount() const override { return int(selectedIndexes().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> out;
        for (const QModelIndex &i : selectedIndexes())
            if (QAccessibleInterface *c = cell(i.row(), i.column()))
                out << c;
        return out;
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override
    {
        QList<int> out;
        // Qt lists a column here only if all its rows are selected, so single selected cells do
        // not count; selectedRows does the same for rows.
        if (QItemSelectionModel *sel = view()->selectionModel())
            for (const QModelIndex &i : sel->selectedColumns())
                if (i.parent() == view()->rootIndex())
                    out << i.column();
        return out;
    }
    QList<int> selectedRows() const override
    {
        QList<int> out;
        if (QItemSelectionModel *sel = view()->selectionModel())
            for (const QModelIndex &i : sel->selectedRows())
                if (i.parent() == view()->rootIndex())
                    out << i.row();
        return out;
    }
    bool isColumnSelected(int column) const override
    {
        QItemSelectionModel *sel = view()->selectionModel();
        return sel && sel->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override
    {
        QItemSelectionModel *sel = view()->selectionModel();
        return sel && sel->isRowSelected(row, view()->rootIndex());
    }
    // One index is enough for a whole line, as the Rows or Columns flag widens it; column 0 merely
    // stands for its row.
    bool selectRow(int row) override { return selectLine(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows); }
    bool selectColumn(int column) override { return selectLine(0, column, QItemSelectionModel::Select | QItemSelectionModel::Columns); }
    bool unselectRow(int row) override { return selectLine(row, 0, QItemSelectionModel::Deselect | QItemSelectionModel::Rows); }
    bool unselectColumn(int column) override { return selectLine(0, column, QItemSelectionModel::Deselect | QItemSelectionModel::Columns); }
    // The cache is keyed by position, and a changed model may hold other rows there, so all cells
    // go and are made again when asked for.
    void modelChange(QAccessibleTableModelChangeEvent *) override { forgetCells(); }

private:
    // The cast relies on the factory, which makes this interface for item views only.
    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(object()); }
    // A tree's header counts even while hidden, so hiding or showing it does not renumber the
    // rows.
    int headerRows() const { return qobject_cast<QTreeView *>(view()) ? 1 : 0; }
    int rows() const { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }
    int columns() const { return view()->model() ? view()->model()->columnCount(view()->rootIndex()) : 0; }

    QModelIndexList selectedIndexes() const
    {
        QModelIndexList out;
        if (QItemSelectionModel *sel = view()->selectionModel())
            for (const QModelIndex &i : sel->selectedIndexes())
                if (i.parent() == view()->rootIndex())
                    out << i;
        return out;
    }
    // Adds to the selection or takes from it and leaves the other lines alone, as no Clear flag is
    // passed. Returns false if the view allows no selection or the position does not exist.
    bool selectLine(int row, int column, QItemSelectionModel::SelectionFlags how)
    {
        QItemSelectionModel *sel = view()->selectionModel();
        if (!sel || !view()->model() || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        const QModelIndex i = view()->model()->index(row, column, view()->rootIndex());
        if (!i.isValid())
            return false;
        sel->select(i, how);
        return true;
    }

    // The cell at a row (-1: the header) and column, made once and kept while
    // it still stands for the same model index.
    QAccessibleInterface *cell(int row, int column) const
    {
        QAbstractItemModel *model = view()->model();
        if (!model)
            return nullptr;
        const QModelIndex index = row < 0 ? QModelIndex() : model->index(row, column, view()->rootIndex());
        const auto key = std::make_pair(row, column);
        if (auto found = m_cells.find(key); found != m_cells.end()) {
            // Looked up by id and not by a kept pointer: Qt returns null for an id whose interface
            // has been deleted.
            auto *c = static_cast<TickCell *>(QAccessible::accessibleInterface(found->second));
            // After a row is inserted above row 2, the cell cached for row 2 has followed its item
            // to row 3; its index no longer matches, so it is replaced. A header has no index to
            // compare, only its column.
            if (c && c->isValid() && (row < 0 || c->modelIndex() == index))
                return c;
            QAccessible::deleteAccessibleInterface(found->second);
            m_cells.erase(found);
        }
        // Tested after the lookup, so that a stale cell at a position that no longer exists is
        // still removed.
        if (row >= 0 && !index.isValid())
            return nullptr;
        auto *c = new TickCell(view(), index, row < 0 ? column : -1,
                               headerRows() ? QAccessible::TreeItem : QAccessible::ListItem);
        // Registering hands the cell to Qt's cache, which keeps it until deleteAccessibleInterface
        // is called with this id.
        m_cells[key] = QAccessible::registerAccessibleInterface(c);
        return c;
    }
    void forgetCells()
    {
        for (const auto &kv : m_cells)
            QAccessible::deleteAccessibleInterface(kv.second);
        m_cells.clear();
    }

    // Ids by row (-1 for the header) and column; mutable because the const queries fill it as they
    // go.
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_cells;
};

// Qt offers objects of every kind to a factory; null means "not mine" and lets Qt look further for
// an interface. Other item views, such as table views, are declined even when marked.
QAccessibleInterface *tickListInterface(const QString &, QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    if (!view || !view->property(kTicks).toBool() || !(qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view)))
        return nullptr;
    view->setProperty(kTicksInterface, true);
    return new TickView(view);
}

} // namespace

// Call it once for a view, after its model is set: the change handler is connected to the model
// the view has now.
void AnnounceTicksOf(QAbstractItemView *view)
{
    // The static's initialiser runs a single time, so the factory is installed once however many
    // views are marked.
    static const bool installed = [] {
        QAccessible::installFactory(tickListInterface);
        return true;
    }();
    (void)installed;
    // Must come before the query below, because the factory looks for this mark.
    view->setProperty(kTicks, true);
    // An interface Qt made before the mark is dropped, so the next query makes ours.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view); made && !view->property(kTicksInterface).toBool()) {
        // Reached only for an interface made earlier: had the query above made a new one, the
        // factory would have set the second property already. Deleting it empties Qt's cache for
        // the view, so the next query goes through the factory.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(view);
    }
    if (QAbstractItemModel *model = view->model()) {
        // The view is the context object, so the connection ends with it and the lambda never runs
        // on a deleted view.
        QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                         [view](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                             // An empty role list means that anything may have changed, ticks
                             // included. Without an active reader no cells are made, and a model
                             // the view has since dropped is ignored.
                             if (!QAccessible::isActive() || (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole))
                                 || first.parent() != view->rootIndex() || view->model() != first.model())
                                 return;
                             QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
                             QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
                             for (int r = first.row(); table && r <= last.row(); ++r)
                                 for (int c = first.column(); c <= last.column(); ++c) {
                                     QAccessibleInterface *cell = table->cellAt(r, c);
                                     // Other columns of a changed row may have no box; they are
                                     // skipped, as no tick of theirs can have changed.
                                     if (!cell || !cell->state().checkable)
                                         continue;
                                     // Marks which state changed, not its new value: checked is
                                     // set here for an unticked cell too, and the value is read
                                     // from the cell's own state().
                                     QAccessible::State changed;
                                     changed.checked = true;
                                     QAccessibleStateChangeEvent event(cell, changed);
                                     QAccessible::updateAccessibility(&event);
                                 }
                         });
    }
}

} // namespace ui
