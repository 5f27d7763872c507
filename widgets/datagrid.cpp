/*
 * A table view over a DatasetModel seen through a GridProxy that sorts and filters, with a
 * FilterHeader offering per-column filter buttons and a GridFooter of summaries between the rows
 * and the horizontal scroll bar. Column definitions from the model decide hiding, widths, focus,
 * editing and the button and check kinds that the key and mouse handlers act on. Source rows and
 * view rows differ once sorting or filtering applies, so sourceRow and viewIndex translate between
 * them. Sorting and filtering read every row first, and editors are closed without writing when
 * rows vanish beneath them.
 */
#include "widgets/datagrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "kit/handler.h"
#include "widgets/filterheader.h"
#include "widgets/gridproxy.h"

namespace lumora::widgets {

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent),
      proxy_(new GridProxy(this)),
      delegate_(new GridDelegate(this)),
      header_(new FilterHeader(this)),
      footer_(new GridFooter(this)) {
    setHorizontalHeader(header_);
    setItemDelegate(delegate_);
    // The view sees only the proxy: indexes from model() below are proxy indexes, and the source
    // model is reached through model_.
    setModel(proxy_);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing start an editor; CurrentChanged is added or removed later by
    // setEditorAlwaysShown.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    header_->setHeight(23);
    // A column gets a filter button only if its definition allows filtering and it is not a button
    // column; the second rule tells the header whether that column's filter is set.
    header_->setButtonRule(
        [this](int c) {
            const Column* s = columnDef(c);
            return s && s->filterable && s->kind != ColumnKind::Button;
        },
        [this](int c) { return proxy_->hasFilter(c); });
    connect(header_, &FilterHeader::filterButtonClicked, this,
            kit::handler([this](int c) { showFilterPopup(c); }));
    connect(header_, &QHeaderView::sectionClicked, this,
            kit::handler([this](int logicalIndex) { headerClicked(logicalIndex); }));

    footer_->hide();
    // Rows not read yet count too; a filter reads every row first, so none are left then.
    footer_->setUnread([this](int column, FooterSummary kind) -> int64_t {
        if (!model_) return 0;
        return kind == FooterSummary::Count ? model_->unreadRows() : model_->unreadCents(column);
    });
    // Every change to the proxy's rows or data only invalidates the footer's totals.
    auto recalc = [this] { footer_->invalidate(); };
    connect(proxy_, &QAbstractItemModel::rowsInserted, footer_, recalc);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, footer_, recalc);
    connect(proxy_, &QAbstractItemModel::modelReset, footer_, recalc);
    connect(proxy_, &QAbstractItemModel::layoutChanged, footer_, recalc);
    connect(proxy_, &QAbstractItemModel::dataChanged, footer_, recalc);
    // A filter change also repaints the header so the filter buttons show their new state.
    connect(proxy_, &GridProxy::filtersChanged, this, [this] {
        footer_->invalidate();
        header_->viewport()->update();
    });
    // Rows going away under an open editor take the editor with them. Qt then passes the
    // focus on as Tab would, which moves the current cell (and with it the dataset, possibly in
    // the middle of a new row); the editor would also write its value into whatever row now
    // lies under it. So the editor is closed first, its value dropped, the focus kept here.
    connect(proxy_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { parkEditor(); });
    connect(proxy_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { parkEditor(); });
    // Column size or order changes lay the footer out again so its cells follow the header
    // sections.
    auto relayout = [this] { footer_->relayout(); };
    connect(header_, &QHeaderView::sectionResized, footer_, relayout);
    connect(header_, &QHeaderView::sectionMoved, footer_, relayout);
    connect(header_, &QHeaderView::geometriesChanged, footer_, relayout);
}

DataGrid::~DataGrid() {
    // The base destructor hides and deletes the children, and the header and the model signal
    // meanwhile: nothing may then reach the footer's layout or this grid, which are half gone.
    for (QObject* sender : {static_cast<QObject*>(header_), static_cast<QObject*>(proxy_)}) {
        disconnect(sender, nullptr, footer_, nullptr);
        disconnect(sender, nullptr, this, nullptr);
    }
}

// Swapping models drops the old model's connections to this grid, the link and all filters before
// the proxy gets the new source; clearing appliedColumns_ makes applyColumns run in full. A null
// model leaves the grid empty with no link.
void DataGrid::setDatasetModel(DatasetModel* model) {
    if (model_) disconnect(model_, nullptr, this, nullptr);
    delete link_;
    proxy_->clearFilters();
    model_ = model;
    proxy_->setSourceModel(model);
    appliedColumns_.clear();
    if (!model) return;
    link_ = new CurrentRowLink(this, model);
    applyColumns();
    // Columns given anew: hidden ones and widths follow.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { applyColumns(); });
    // A sort chosen earlier is reapplied if its column still exists in the new model.
    if (sortColumn_ >= 0 && sortColumn_ < model->columnCount()) sortBy(sortColumn_, sortOrder_);
}

// Null when there is no model or the column is out of range; callers treat null as a column that
// can do nothing.
const Column* DataGrid::columnDef(int column) const {
    if (!model_ || column < 0 || column >= model_->columnCount()) return nullptr;
    return &model_->column(column);
}

// Hidden columns never take the focus, whatever their definition says.
bool DataGrid::isFocusable(int column) const {
    const Column* s = columnDef(column);
    return s && s->focusable && !isColumnHidden(column);
}

// A cell is editable only if its column is editable, focusable (so visible) and not a button
// column.
bool DataGrid::isEditableCell(int column) const {
    const Column* s = columnDef(column);
    return s && s->editable && isFocusable(column) && s->kind != ColumnKind::Button;
}

// Returns -1 for an invalid index or no model; otherwise the dataset row behind the view row.
int DataGrid::sourceRow(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid() || !model_) return -1;
    return proxy_->mapToSource(viewIndex).row();
}

QModelIndex DataGrid::viewIndex(int sourceRow, int column) const {
    if (!model_ || sourceRow < 0 || sourceRow >= model_->rowCount() || column < 0 ||
        column >= model_->columnCount())
        return {};
    return proxy_->mapFromSource(model_->index(sourceRow, column));
}

// The list of name|field pairs is compared with the last applied one, so a model reset that keeps
// the same columns, e.g. "A|x","B|y" again, leaves the user's widths and hidden states alone.
void DataGrid::applyColumns() {
    if (!model_) return;
    QStringList names;
    for (const Column& c : model_->columns()) names << c.name + u'|' + c.field;
    if (names == appliedColumns_) return;
    appliedColumns_ = names;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const Column& s = model_->column(c);
        setColumnHidden(c, s.hidden);
        // A width of 0 or less keeps the header's current width.
        if (s.width > 0) setColumnWidth(c, s.width);
    }
    header_->viewport()->update();
    fitColumns();
    footer_->relayout();
}

// --- sorting and filtering

void DataGrid::sortBy(int column, Qt::SortOrder order) {
    // The column and order are remembered so setDatasetModel can reapply them to a new model.
    sortColumn_ = column;
    sortOrder_ = order;
    proxy_->sort(column, order);
    header_->setSortIndicator(column, order);
    header_->setSortIndicatorShown(true);
}

void DataGrid::headerClicked(int logicalIndex) {
    const Column* s = columnDef(logicalIndex);
    if (!s || !s->sortable) return;
    // Clicking the ascending sorted column flips it to descending; any other click sorts
    // ascending. E.g. column 2 clicked three times: ascending, descending, ascending.
    const Qt::SortOrder order = sortColumn_ == logicalIndex && sortOrder_ == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    // All rows are read first so the order covers the whole dataset, not just the rows fetched so
    // far.
    readAllRows();
    sortBy(logicalIndex, order);
}

void DataGrid::readAllRows() {
    if (model_) model_->fetchAll();
}

void DataGrid::setColumnFilter(int column, const QStringList& texts) {
    // An empty list clears the filter and needs no reading; a real filter must see every row.
    if (!texts.isEmpty()) readAllRows();
    proxy_->setColumnFilter(column, texts);
}

void DataGrid::clearFilters() {
    proxy_->clearFilters();
}

bool DataGrid::isFiltered() const {
    return proxy_->isFiltered();
}

// Null when the column has no filter button. One popup at a time: the previous one is closed, and
// the new one opens at the section's left edge just below the header.
FilterPopup* DataGrid::showFilterPopup(int column) {
    if (!header_->hasButton(column)) return nullptr;
    readAllRows();
    if (popup_) popup_->close();
    popup_ = new FilterPopup(proxy_, column, this);
    const QPoint at(header_->sectionViewportPosition(column), header_->height());
    popup_->move(header_->viewport()->mapToGlobal(at));
    popup_->show();
    return popup_;
}

// --- footer

void DataGrid::setFooterSummary(int column, FooterSummary kind) {
    // Any summary shows the footer; updateGeometries then reserves room for it below the rows.
    footer_->setSummary(column, kind);
    footer_->show();
    updateGeometries();
}

QString DataGrid::footerText(int column) const {
    return footer_->text(column);
}

// --- look

void DataGrid::setRowHeight(int pixels) {
    QHeaderView* v = verticalHeader();
    // The minimum is lowered when needed so a small height is not clamped; Fixed mode stops users
    // resizing rows.
    v->setMinimumSectionSize(std::min(pixels, v->minimumSectionSize()));
    v->setDefaultSectionSize(pixels);
    v->setSectionResizeMode(QHeaderView::Fixed);
}

void DataGrid::setHeaderHeight(int pixels) {
    header_->setHeight(pixels);
    updateGeometries();
}

void DataGrid::setGridLines(GridLines lines) {
    // Qt's own grid is drawn only for Both; the delegate is told every choice.
    setShowGrid(lines == GridLines::Both);
    delegate_->setLines(lines);
    viewport()->update();
}

void DataGrid::setFocusRectVisible(bool on) {
    delegate_->setFocusRectVisible(on);
    viewport()->update();
}

void DataGrid::setRowColors(const QColor& even, const QColor& odd) {
    delegate_->setRowColors(even, odd);
    viewport()->update();
}

void DataGrid::setFitColumns(bool on) {
    fit_ = on;
    // With fitting on the columns always fill the viewport, so no horizontal scroll bar is needed.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    fitColumns();
}

void DataGrid::fitColumns() {
    // fitting_ stops a nested call while sections are being resized.
    if (!fit_ || !model_ || fitting_) return;
    fitting_ = true;
    std::vector<std::pair<int, int>> weights;
    int total = 0;
    // Each visible column weighs its defined width, or the header's default when it has none.
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (isColumnHidden(c)) continue;
        const int w =
            model_->column(c).width > 0 ? model_->column(c).width : header_->defaultSectionSize();
        weights.emplace_back(c, w);
        total += w;
    }
    const int available = viewport()->width();
    int used = 0;
    // Each column gets its share rounded down and the last takes the rest. E.g. weights 100 and
    // 300 over 500 pixels give 125 and 375. No section gets under 8 pixels, which can push the
    // total past the viewport.
    for (size_t i = 0; i < weights.size() && total > 0; ++i) {
        const int w = i + 1 == weights.size() ? available - used
                                              : int(int64_t(available) * weights[i].second / total);
        header_->resizeSection(weights[i].first, std::max(w, 8));
        used += w;
    }
    fitting_ = false;
}

// --- geometry: the footer sits between the rows and the horizontal scroll bar

void DataGrid::updateGeometries() {
    // geometryBusy_ stops a nested call while margins and geometries are being set.
    if (geometryBusy_) return;
    geometryBusy_ = true;
    QHeaderView* vh = verticalHeader();
    QHeaderView* hh = horizontalHeader();
    int left = 0;
    // A header's size is its size hint clamped between its minimum and maximum; a hidden header
    // takes no room.
    if (!vh->isHidden())
        left = std::min(std::max(vh->minimumWidth(), vh->sizeHint().width()), vh->maximumWidth());
    int top = 0;
    if (!hh->isHidden())
        top = std::min(std::max(hh->minimumHeight(), hh->sizeHint().height()), hh->maximumHeight());
    // The footer's height becomes a bottom viewport margin, which puts it between the rows and the
    // horizontal scroll bar.
    const int bottom = footer_->isHidden() ? 0 : footer_->sizeHint().height();
    setViewportMargins(left, top, 0, bottom);

    const QRect vg = viewport()->geometry();
    vh->setGeometry(vg.left() - left, vg.top(), left, vg.height());
    // A hidden header still has its geometries updated, called through the meta-object.
    if (vh->isHidden()) QMetaObject::invokeMethod(vh, "updateGeometries");
    hh->setGeometry(vg.left(), vg.top() - top, vg.width(), top);
    if (hh->isHidden()) QMetaObject::invokeMethod(hh, "updateGeometries");
    // vg.bottom() + 1 is the first pixel below the viewport.
    if (!footer_->isHidden()) footer_->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), bottom);
    // The table's corner button, where the two headers meet.
    for (QAbstractButton* corner : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (hh->isHidden() || vh->isHidden()) {
            corner->hide();
        } else {
            corner->show();
            corner->setGeometry(vg.left() - left, vg.top() - top, left, top);
        }
    }

    // Scroll ranges over the rows and columns, as a table view sets them.
    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    // When every row and column fits the space left without scroll bars, that larger space sets
    // the ranges.
    if (most.width() >= hh->length() && most.height() >= vh->length()) size = most;
    // Counts sections, from the last visual one backwards and skipping hidden ones, that fit in
    // room; at least 1. E.g. 20 pixel sections in 50 pixels: 2 fit, so the last page shows the
    // final two.
    auto fitting = [](const QHeaderView* h, int room) {
        int n = 0;
        for (int v = h->count() - 1, used = 0; v >= 0; --v) {
            const int logical = h->logicalIndex(v);
            if (h->isSectionHidden(logical)) continue;
            used += h->sectionSize(logical);
            if (used > room) break;
            ++n;
        }
        return std::max(n, 1);
    };
    // Per-item scrolling counts in sections so the last page ends on the final section; per-pixel
    // scrolling uses the header's length minus the room.
    auto setRange = [&](QScrollBar* bar, const QHeaderView* h, int room, ScrollMode mode) {
        const int visible = h->count() - h->hiddenSectionCount();
        if (mode == ScrollPerItem) {
            const int inView = fitting(h, room);
            bar->setRange(0, std::max(0, visible - inView));
            bar->setPageStep(inView);
            bar->setSingleStep(1);
        } else {
            bar->setPageStep(room);
            bar->setRange(0, std::max(0, h->length() - room));
            bar->setSingleStep(std::max(h->defaultSectionSize(), 2));
        }
    };
    setRange(horizontalScrollBar(), hh, size.width(), horizontalScrollMode());
    setRange(verticalScrollBar(), vh, size.height(), verticalScrollMode());
    geometryBusy_ = false;
    // The base class still runs its own update; the footer is laid out last, once the sizes are
    // final.
    QAbstractItemView::updateGeometries();
    footer_->relayout();
}

void DataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

void DataGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the footer's cells, to keep them under their columns.
    if (dx) footer_->relayout();
}

// --- keyboard and mouse

QModelIndex DataGrid::focusableInRow(const QModelIndex& index) const {
    // Returns the index itself if its column can take the focus; otherwise the nearest focusable
    // column in the same row by visual position, trying right before left at each distance (from
    // visual 3: 4, 2, 5, 1…). With none, the original index comes back.
    if (!index.isValid() || isFocusable(index.column())) return index;
    const int n = model()->columnCount();
    const int visual = header_->visualIndex(index.column());
    for (int d = 1; d < n; ++d)
        for (int v : {visual + d, visual - d}) {
            if (v < 0 || v >= n) continue;
            const int logical = header_->logicalIndex(v);
            if (isFocusable(logical)) return model()->index(index.row(), logical);
        }
    return index;
}

// Walks cells in reading order as one position row * cols + visual column. If any column is
// editable only editable cells count, otherwise focusable ones. Without from, forward starts at
// the first cell and backward at the last. E.g. 3 columns, from row 1 visual 2 forward: position 5
// goes to 6, row 2 visual 0. Invalid past either end.
QModelIndex DataGrid::stepCell(const QModelIndex& from, bool forward) const {
    const int rows = model()->rowCount();
    const int cols = model()->columnCount();
    if (rows == 0 || cols == 0) return {};
    bool anyEditable = false;
    for (int c = 0; c < cols && !anyEditable; ++c) anyEditable = isEditableCell(c);
    auto wanted = [&](int logical) {
        return anyEditable ? isEditableCell(logical) : isFocusable(logical);
    };
    int pos = from.isValid() ? from.row() * cols + header_->visualIndex(from.column())
                             : (forward ? -1 : rows * cols);
    for (pos += forward ? 1 : -1; pos >= 0 && pos < rows * cols; pos += forward ? 1 : -1) {
        const int logical = header_->logicalIndex(pos % cols);
        if (wanted(logical)) return model()->index(pos / cols, logical);
    }
    return {};
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    // With tabCells_ Tab and Backtab step through cells; at either end the cursor stays put.
    if ((action == MoveNext || action == MovePrevious) && tabCells_) {
        const QModelIndex next = stepCell(current, action == MoveNext);
        return next.isValid() ? next : current;
    }
    if ((action == MoveLeft || action == MoveRight) && current.isValid()) {
        const int cols = model()->columnCount();
        // Right means a higher visual index unless the layout runs right to left, where the two
        // keys swap.
        const int step = (action == MoveRight) != (layoutDirection() == Qt::RightToLeft) ? 1 : -1;
        for (int v = header_->visualIndex(current.column()) + step; v >= 0 && v < cols; v += step)
            if (isFocusable(header_->logicalIndex(v)))
                return model()->index(current.row(), header_->logicalIndex(v));
        return current;
    }
    // The last row is the last of every row, not of those read so far.
    if (action == MoveEnd && (modifiers & Qt::ControlModifier))
        kit::runHandler(this, [this] { readAllRows(); });
    // Every other move goes through the base class and is then pulled onto a focusable column of
    // the target row.
    return focusableInRow(QTableView::moveCursor(action, modifiers));
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The cursor never rests on a column that cannot take the focus.
    const QModelIndex better = focusableInRow(current);
    // The second call lands on a focusable column, so its own currentChanged stops there.
    if (better != current) setCurrentIndex(better);
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const Column* s = current.isValid() ? columnDef(current.column()) : nullptr;
    const int k = event->key();
    // The keypad flag is dropped so keypad Enter counts like Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = k == Qt::Key_Enter || k == Qt::Key_Return;
    if (state() != EditingState && s) {
        if (mods == Qt::NoModifier && s->kind == ColumnKind::Button &&
            (k == Qt::Key_Space || k == Qt::Key_Select || enter)) {
            // Space, Select or Enter on a button column presses it as a click would.
            kit::runHandler(this, [&] { pressButton(sourceRow(current), current.column()); });
            event->accept();
            return;
        }
        if (mods == Qt::NoModifier && s->kind == ColumnKind::Check && s->editable &&
            (k == Qt::Key_Space || k == Qt::Key_Select)) {
            toggleCheck(current);
            event->accept();
            return;
        }
        // Delete empties editable money, lookup and date cells.
        if (mods == Qt::NoModifier && k == Qt::Key_Delete && s->editable &&
            (s->kind == ColumnKind::Money || s->kind == ColumnKind::Lookup ||
             s->kind == ColumnKind::Date)) {
            clearCell(current);
            event->accept();
            return;
        }
        if (mods == Qt::AltModifier && k == Qt::Key_Down && header_->hasButton(current.column())) {
            kit::runHandler(this, [this, column = current.column()] { showFilterPopup(column); });
            event->accept();
            return;
        }
    }
    // NextCell moves as Tab would through stepCell; the other non-default choice moves one row
    // down in the same column. Past the last row the index is invalid and the cursor stays, but
    // Enter is consumed either way.
    if (enter && state() != EditingState && enterKey_ != EnterKey::Default &&
        mods == Qt::NoModifier) {
        QModelIndex next;
        if (enterKey_ == EnterKey::NextCell)
            next = stepCell(current, true);
        else if (current.isValid())
            next = model()->index(current.row() + 1, current.column());
        if (next.isValid()) setCurrentIndex(next);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter in an editor commits and closes it (SubmitModelCache) while the cell is still
    // current; leaving the row closes it the same way, but after the cursor moved.
    const QModelIndex edited = delegate_->indexOf(editor);
    const bool enterMove = hint == QAbstractItemDelegate::SubmitModelCache &&
                           enterKey_ != EnterKey::Default && edited.isValid() &&
                           edited == currentIndex();
    QTableView::closeEditor(editor, hint);
    if (!enterMove) return;
    QModelIndex next = enterKey_ == EnterKey::NextCell
                           ? stepCell(edited, true)
                           : model()->index(edited.row() + 1, edited.column());
    // With nowhere to move, the editor is reopened on the current cell when editors are always
    // shown.
    if (next.isValid())
        setCurrentIndex(next);
    else if (editTriggers() & CurrentChanged)
        edit(currentIndex());
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a left press is remembered, so a release counts as a click only on the cell the left
    // button went down on.
    pressIndex_ = event->button() == Qt::LeftButton ? index : QModelIndex();
    if (index.isValid() && !isFocusable(index.column())) {
        // The row is chosen; the cursor keeps to a column that can take the focus.
        const QModelIndex current = currentIndex();
        // The column comes from the current cell when there is one, so clicking an unfocusable
        // column only changes the row.
        const QModelIndex target = focusableInRow(
            model()->index(index.row(), current.isValid() ? current.column() : index.column()));
        if (target.isValid() && isFocusable(target.column())) {
            setCurrentIndex(target);
            event->accept();
            return;
        }
    }
    const Column* s = index.isValid() ? columnDef(index.column()) : nullptr;
    if (s && s->kind == ColumnKind::Button && event->button() == Qt::LeftButton) {
        // Button cells are drawn pressed until the release.
        delegate_->setPressed(index);
        viewport()->update(visualRect(index));
    }
    QTableView::mousePressEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && index.isValid() &&
                       QPersistentModelIndex(index) == pressIndex_;
    pressIndex_ = QPersistentModelIndex();
    delegate_->setPressed({});
    if (index.isValid()) viewport()->update(visualRect(index));
    const Column* s = index.isValid() ? columnDef(index.column()) : nullptr;
    // The base class handles the release first, then the button acts; checks below keep the same
    // order.
    if (click && s && s->kind == ColumnKind::Button) {
        QTableView::mouseReleaseEvent(event);
        kit::runHandler(this, [&] { pressButton(sourceRow(index), index.column()); });
        return;
    }
    if (click && s && s->kind == ColumnKind::Check && s->editable) {
        QTableView::mouseReleaseEvent(event);
        toggleCheck(index);
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on a button or a check box counts as its first click only.
    const QModelIndex index = indexAt(event->position().toPoint());
    const Column* s = index.isValid() ? columnDef(index.column()) : nullptr;
    if (s && (s->kind == ColumnKind::Button || s->kind == ColumnKind::Check)) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// Checked turns Unchecked; any other state, partial included, turns Checked.
void DataGrid::toggleCheck(const QModelIndex& index) {
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model()->setData(index, int(on ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
}

void DataGrid::clearCell(const QModelIndex& index) {
    // Writes an invalid QVariant in the edit role; how that is stored is up to the model.
    model()->setData(index, QVariant());
}

// Out-of-range rows are ignored. An open dataset's current row and the view's cursor both move to
// the pressed row before buttonClicked fires, so handlers find both there.
void DataGrid::pressButton(int sourceRow, int column) {
    if (!model_ || sourceRow < 0 || sourceRow >= model_->rowCount()) return;
    db::Dataset& ds = model_->dataset();
    if (ds.isOpen() && ds.currentRow() != sourceRow) ds.setCurrentRow(sourceRow);
    const QModelIndex at = viewIndex(sourceRow, column);
    if (at.isValid() && at != currentIndex()) setCurrentIndex(at);
    Q_EMIT buttonClicked(column, sourceRow);
}

// --- navigation settings

void DataGrid::setTabMovesCells(bool on) {
    tabCells_ = on;
    // Qt's tab navigation follows too, so Tab reaches moveCursor instead of leaving the grid.
    setTabKeyNavigation(on);
}

void DataGrid::setEditorAlwaysShown(bool on) {
    EditTriggers t = editTriggers();
    // CurrentChanged opens an editor whenever the cursor lands on a cell; the delegate's caret
    // setting follows the same flag.
    setEditTriggers(on ? t | CurrentChanged : t & ~EditTriggers(CurrentChanged));
    delegate_->setCaretAtEnd(on);
}

// Does nothing for a row or column out of range. Otherwise focuses the grid, moves and scrolls to
// the cell, opens an editor there when editors are always shown and the cell is editable, and
// gives that editor the focus.
void DataGrid::focusCell(int sourceRow, int column) {
    const QModelIndex at = viewIndex(sourceRow, column);
    if (!at.isValid()) return;
    setFocus(Qt::OtherFocusReason);
    setCurrentIndex(at);
    scrollTo(at);
    if ((editTriggers() & CurrentChanged) && state() != EditingState &&
        (at.flags() & Qt::ItemIsEditable))
        edit(at);
    if (QWidget* editor = openEditor()) editor->setFocus(Qt::OtherFocusReason);
}

// Failing the focus walk, and only while editing, the current cell's editor wins, else the last
// editor found among the viewport's children; null if none.
QWidget* DataGrid::openEditor() const {
    // The editor holding the focus first: that is where keys go.
    for (QWidget* w = QApplication::focusWidget(); w && w != viewport(); w = w->parentWidget())
        if (w->parentWidget() == viewport() && delegate_->indexOf(w).isValid()) return w;
    if (state() != EditingState) return nullptr;
    const QModelIndex current = currentIndex();
    QWidget* found = nullptr;
    for (QWidget* w : viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QModelIndex at = delegate_->indexOf(w);
        if (!at.isValid()) continue;
        if (at == current) return w;
        found = w;
    }
    return found;
}

// Closes with no hint so the cursor does not move, and takes the focus back to the grid if the
// editor had it.
void DataGrid::finishEditor(bool commit) {
    QWidget* editor = openEditor();
    if (!editor) return;
    if (commit) commitData(editor);
    const bool hadFocus = editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget());
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hadFocus) setFocus(Qt::OtherFocusReason);
}

// Also runs outside the editing state when the focus sits inside the viewport. parking_ drops
// every commit while each editor closes, and focus still in the viewport moves to the grid.
void DataGrid::parkEditor() {
    QWidget* focus = QApplication::focusWidget();
    const bool editorFocused = focus && viewport()->isAncestorOf(focus);
    if (state() != EditingState && !editorFocused) return;
    parking_ = true;
    for (QWidget* w : viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (delegate_->indexOf(w).isValid())
            QTableView::closeEditor(w, QAbstractItemDelegate::NoHint);
    if (QWidget* still = QApplication::focusWidget(); still && viewport()->isAncestorOf(still))
        setFocus(Qt::OtherFocusReason);
    parking_ = false;
}

void DataGrid::commitData(QWidget* editor) {
    if (parking_) return;
    QTableView::commitData(editor);
}

}  // namespace lumora::widgets
