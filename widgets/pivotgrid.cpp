/*
 * Shows a pivot table in a table view whose row-value columns are painted by a second, frozen view
 * laid over the grid's left margin, so they stay in place while the data columns scroll sideways.
 * Both views share one model, one selection model and one delegate, and their vertical scroll bars
 * follow each other. syncFrozen hides each column in the view that does not own it and sizes the
 * margin to the row-value widths. Every change to the pivot runs through recompute, which shows a
 * snapshot with a wait notice while the model works and then restores or refits the column widths.
 * The headers draw one band per column level above a caption band, and a field caption dragged
 * from them becomes a move through dropField; the field-list dialog offers the same moves by
 * buttons and keys.
 */
#include "widgets/pivotgrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "db/dataset.h"
#include "kit/handler.h"

namespace lumora::widgets {

namespace {

using CellKind = PivotModel::CellKind;
// Inner margin in pixels between a cell's edges and its text or expand button.
constexpr int kPad = 4;
// Side of the square expand/collapse button in pixels.
constexpr int kButton = 9;

// The delegate, the mouse code and the hints all branch on this kind, which the model reports
// through CellKindRole.
CellKind kindOf(const QModelIndex& index) {
    return CellKind(index.data(PivotModel::CellKindRole).toInt());
}

// The caption of a total or grand-total line spans the row-header columns from its own level
// to the innermost one; returns that first column, or -1 for other lines.
int captionColumn(const pivot::Pivot& p, int row) {
    // With three row levels, a Total line at level 1 starts its caption in column 1 and spans
    // columns 1 and 2; a grand total always starts at column 0.
    const pivot::Pivot::Line& line = p.line(row);
    if (line.kind == pivot::Pivot::LineKind::GrandTotal) return 0;
    if (line.kind == pivot::Pivot::LineKind::Total) return line.level;
    return -1;
}

// Paints data cells the standard way plus their right and bottom grid lines, because both views
// turn their own grid off. It paints row-value cells itself: merged total captions, group values
// with their expand button, and grid lines left out inside a caption or a running group.
class PivotDelegate : public QStyledItemDelegate {
public:
    explicit PivotDelegate(PivotGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style's own table grid colour, so the hand-drawn lines match what a table view would
        // draw.
        const QColor gridColor = QColor::fromRgb(
            QRgb(grid_->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, grid_)));
        const CellKind kind = kindOf(index);
        if (kind == CellKind::Data) {
            QStyledItemDelegate::paint(painter, option, index);
            painter->save();
            painter->setPen(gridColor);
            const QRect r = option.rect;
            // Only the right and bottom edges are drawn; the neighbours above and to the left
            // supply the rest, so no line is doubled.
            painter->drawLine(r.topRight(), r.bottomRight());
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            painter->restore();
            return;
        }
        paintRowHeader(painter, option, index, kind, gridColor);
    }

private:
    void paintRowHeader(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index, CellKind kind, const QColor& gridColor) const {
        const pivot::Pivot& p = grid_->pivotModel()->pivot();
        // The grid or its frozen view: spans are measured in the view that paints.
        const auto* view = qobject_cast<const QTableView*>(option.widget);
        if (!view) view = grid_;
        const int levels = p.rowLevelCount();
        const int captionCol = captionColumn(p, index.row());
        // On a total line, every cell from the caption column rightwards belongs to one merged
        // caption.
        const bool inCaption = captionCol >= 0 && index.column() >= captionCol;
        // A caption's blanks take the caption's look, so the span reads as one cell.
        const QModelIndex source = inCaption ? index.siblingAtColumn(captionCol) : index;
        // initStyleOption fills font, colours and text from the source cell; the rectangle is then
        // reset to this cell's own, since only this cell is being painted.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, source);
        opt.rect = option.rect;
        const bool selected = option.state & QStyle::State_Selected;

        painter->save();
        // Row values take the button colour so they read as a header; a selection colour wins over
        // any background the model sets.
        QColor background = opt.palette.color(QPalette::Button);
        if (selected)
            background = opt.palette.color(QPalette::Highlight);
        else if (opt.backgroundBrush.style() != Qt::NoBrush)
            background = opt.backgroundBrush.color();
        painter->fillRect(opt.rect, background);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));

        if (inCaption) {
            // The text is laid out over the whole span, from the caption column to the innermost
            // row level, but clipped to this cell. Each cell therefore paints its own slice and
            // the slices join into one line of text.
            QRect span = view->visualRect(source);
            span = span.united(view->visualRect(index.siblingAtColumn(levels - 1)));
            const QRect textRect = span.adjusted(kPad, 0, -kPad, 0);
            painter->setClipRect(opt.rect);
            const QString text = source.data(Qt::DisplayRole).toString();
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
            painter->setClipping(false);
        } else if (kind == CellKind::GroupValue &&
                   index.data(PivotModel::GroupFirstRole).toBool()) {
            QRect textRect = opt.rect.adjusted(kPad, 0, -kPad, 0);
            if (index.data(PivotModel::ExpandableRole).toBool()) {
                const QRect button = PivotGrid::buttonRect(opt.rect);
                drawButton(painter, button, index.data(PivotModel::ExpandedRole).toBool(),
                           opt.palette);
                // The text starts one pad after the button. With kPad 4 and kButton 9, the button
                // covers x+4 to x+12, so the text starts at x+17.
                textRect.setLeft(button.right() + kPad + 1);
            }
            const QString text = index.data(Qt::DisplayRole).toString();
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        }

        painter->setPen(gridColor);
        const QRect r = opt.rect;
        // Cells inside a merged caption get no right edge; the innermost row-level column still
        // closes the span.
        if (!(inCaption && index.column() < levels - 1))
            painter->drawLine(r.topRight(), r.bottomRight());
        // No bottom line while the group goes on into the next line, so one group reads as a
        // single block.
        if (!index.data(PivotModel::GroupContinuesRole).toBool())
            painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();

        // The focus frame is drawn after the restore and inset by one pixel so the grid lines stay
        // visible. KeyboardFocusChange is set so that styles which draw focus only after keyboard
        // use still draw it.
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = option.rect.adjusted(1, 1, -1, -1);
            focus.state |= QStyle::State_KeyboardFocusChange;
            grid_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, grid_);
        }
    }

    // Draws a boxed minus when expanded and a boxed plus when collapsed; antialiasing is turned
    // off to keep the one-pixel strokes sharp.
    static void drawButton(QPainter* painter, const QRect& r, bool expanded,
                           const QPalette& palette) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(r, palette.color(QPalette::Base));
        painter->setPen(palette.color(QPalette::Dark));
        // Shrunk by one pixel because a drawn rectangle's outline reaches one pixel past its right
        // and bottom edges.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(palette.color(QPalette::Text));
        const int cx = r.x() + r.width() / 2, cy = r.y() + r.height() / 2;
        painter->drawLine(r.x() + 2, cy, r.right() - 2, cy);
        if (!expanded) painter->drawLine(cx, r.y() + 2, cx, r.bottom() - 2);
        painter->restore();
    }

    PivotGrid* grid_;
};

// Keeps the room of the row values left of the grid's data columns: the grid lays out its
// vertical header there (and the line positions follow it); the frozen view covers it.
class FrozenSpace : public QHeaderView {
public:
    explicit FrozenSpace(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    // Paints nothing: the frozen view lies on top, and this header only reserves the width.
    void paintEvent(QPaintEvent*) override {}
};

// Fields of an area in position order, hidden ones included.
std::vector<int> fieldsOf(const pivot::Pivot& p, pivot::Area area) {
    std::vector<int> list;
    for (int f = 0; f < p.fieldCount(); ++f)
        if (p.field(f).area == area) list.push_back(f);
    // A stable sort, so fields with equal positions keep their index order.
    std::stable_sort(list.begin(), list.end(),
                     [&](int a, int b) { return p.field(a).position < p.field(b).position; });
    return list;
}

// Shared setup for the grid and the frozen view. Both use the same fixed row height (font height
// plus 6) so their lines stay aligned row for row.
void setupView(QTableView* view) {
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Whole-row vertical scrolling on both views lets a single scroll value mean the same first
    // line in each.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    // The menu request is answered by showContextMenu through the connections made in the
    // constructor.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
}

}  // namespace

// ---------------------------------------------------------------------------------------

PivotGrid::PivotGrid(QWidget* parent) : QTableView(parent) {
    // The model works on the grid's own pivot_, which every view, header and the delegate read.
    model_ = new PivotModel(pivot_, this);
    header_ = new PivotHeader(this, this);
    setHorizontalHeader(header_);
    // This header only holds space for the frozen view; it stays hidden until syncFrozen finds row
    // levels.
    setVerticalHeader(new FrozenSpace(this));
    setModel(model_);
    setItemDelegate(new PivotDelegate(this));
    setupView(this);
    verticalHeader()->hide();
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);

    frozen_ = new PivotFrozenView(this);
    frozenHeader_ = new PivotHeader(this, frozen_);
    frozen_->setHorizontalHeader(frozenHeader_);
    frozen_->setModel(model_);
    // One selection model gives both views one selection and one current cell, so a selection can
    // run from the row values into the data.
    frozen_->setSelectionModel(selectionModel());
    frozen_->setItemDelegate(itemDelegate());
    setupView(frozen_);
    frozen_->verticalHeader()->hide();
    frozen_->setFrameShape(QFrame::NoFrame);
    // The frozen view has no scroll bars of its own; the grid's vertical bar drives it through the
    // connections below.
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenHeader_->setSectionResizeMode(QHeaderView::Interactive);
    frozenHeader_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Stays hidden until syncFrozen finds at least one row level.
    frozen_->hide();

    // One vertical position for both views. The frozen view's range can lag the grid's for a
    // moment (its layout is deferred): it takes the grid's position whenever its range
    // changes, and a value it clamped is not handed back.
    QScrollBar* own = verticalScrollBar();
    QScrollBar* other = frozen_->verticalScrollBar();
    // syncing_ stops the frozen view's resulting valueChanged from being handed back to the grid.
    connect(own, &QScrollBar::valueChanged, other, [this, other](int v) {
        syncing_ = true;
        other->setValue(v);
        syncing_ = false;
    });
    // A wheel or key scroll made in the frozen view moves the grid, and the grid then pushes the
    // same value back, which changes nothing.
    connect(other, &QScrollBar::valueChanged, this, [this, own](int v) {
        if (!syncing_) own->setValue(v);
    });
    connect(other, &QScrollBar::rangeChanged, this, [this, own, other] {
        syncing_ = true;
        other->setValue(own->value());
        syncing_ = false;
    });
    // Widths of the row values set by the user move the data columns along.
    connect(frozenHeader_, &QHeaderView::sectionResized, this, [this] {
        // Width changes made by syncFrozen or applyWidths raise syncing_ and are skipped here, so
        // the margin is recomputed once rather than once per column.
        if (!syncing_) syncFrozen();
    });
    // A reset can change the number of row levels and columns, so the hidden columns and the
    // margin width are worked out again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { syncFrozen(); });

    // Each of the four widgets reports the point in its own coordinates, so each handler maps it
    // from that widget (for cells, from the viewport).
    const auto headerMenu = [this](const QPoint& pos) {
        showContextMenu(header_->mapToGlobal(pos));
    };
    connect(header_, &QWidget::customContextMenuRequested, this, kit::handler(headerMenu));
    const auto frozenHeaderMenu = [this](const QPoint& pos) {
        showContextMenu(frozenHeader_->mapToGlobal(pos));
    };
    connect(frozenHeader_, &QWidget::customContextMenuRequested, this,
            kit::handler(frozenHeaderMenu));
    const auto cellMenu = [this](const QPoint& pos) {
        showContextMenu(viewport()->mapToGlobal(pos));
    };
    connect(this, &QWidget::customContextMenuRequested, this, kit::handler(cellMenu));
    const auto frozenMenu = [this](const QPoint& pos) {
        showContextMenu(frozen_->viewport()->mapToGlobal(pos));
    };
    connect(frozen_, &QWidget::customContextMenuRequested, this, kit::handler(frozenMenu));
    // Only sections that are row levels count, and a click reverses the sort only for fields the
    // user may sort.
    const auto rowFieldClicked = [this](int section) {
        if (section >= pivot_.rowLevelCount()) return;
        const int field = pivot_.rowField(section);
        if (pivot_.field(field).userSortable) reverseSortOrder(field);
    };
    connect(frozenHeader_, &PivotHeader::rowFieldClicked, this, kit::handler(rowFieldClicked));
    // Brings the initial empty layout into line: no row levels, so the margin and the frozen view
    // stay hidden.
    syncFrozen();
}

PivotGrid::~PivotGrid() {
    if (datasetConnection_) disconnect(datasetConnection_);
    // The views and headers read the pivot, which is gone before the widget's own parts close
    // and hide: the frozen view goes first, the grid keeps no model, its header forgets it.
    disconnect(model_, nullptr, this, nullptr);
    // Null pointers make syncFrozen and updateGeometries skip the frozen view during the teardown
    // that follows.
    delete frozen_;
    frozen_ = nullptr;
    frozenHeader_ = nullptr;
    header_->detach();
    setModel(nullptr);
}

QTableView* PivotGrid::frozenView() const {
    return frozen_;
}

QString PivotGrid::waitText() {
    return QStringLiteral("Lütfen bekleyin...");
}

// The button is placed kPad in from the left and centred vertically. In a 24-pixel cell at y 100
// it sits at y 100 + (24 − 9) / 2 = 107.
QRect PivotGrid::buttonRect(const QRect& cell) {
    return QRect(cell.x() + kPad, cell.y() + (cell.height() - kButton) / 2, kButton, kButton);
}

void PivotGrid::setDataset(db::Dataset* dataset) {
    // Dropping the earlier dataset's rowsReset connection first means at most one dataset can
    // trigger datasetReset.
    if (datasetConnection_) disconnect(datasetConnection_);
    dataset_ = dataset;
    datasetSource_.reset();
    // A null dataset leaves the pivot without a source and the model empty.
    if (!dataset) {
        pivot_.setSource(nullptr);
        clear();
        return;
    }
    // The grid owns this adapter, and it lives until the next source change.
    datasetSource_ = std::make_unique<pivot::DatasetSource>(*dataset);
    pivot_.setSource(datasetSource_.get());
    datasetConnection_ =
        connect(dataset, &db::Dataset::rowsReset, this, [this] { datasetReset(); });
    // Runs once now, so a dataset that is already open is shown without waiting for a reset.
    datasetReset();
}

// Uses a caller's source; unlike setDataset, nothing is rebuilt here and there is no dataset
// connection to follow.
void PivotGrid::setSource(const pivot::Source* source) {
    if (datasetConnection_) disconnect(datasetConnection_);
    dataset_ = nullptr;
    datasetSource_.reset();
    pivot_.setSource(source);
}

void PivotGrid::datasetReset() {
    // An open dataset rebuilds at once; every other case leaves the model empty below.
    if (dataset_ && dataset_->isOpen()) {
        rebuild();
        return;
    }
    // Closed: no rows. A report closes its dataset and opens it again; until the rows are
    // back the grid keeps its picture with the wait text (back to empty once idle).
    if (isVisible() && model_->rowCount() > 0) {
        // repaint rather than update, so the wait notice appears at once, before the event loop
        // runs again.
        waitPicture_ = viewport()->grab();
        frozenPicture_ = frozen_->isVisible() ? frozen_->viewport()->grab() : QPixmap();
        haveWaitPicture_ = true;
        busy_ = true;
        viewport()->repaint();
        if (frozen_->isVisible()) frozen_->viewport()->repaint();
        // Clears the wait state once control returns to the event loop. If the dataset reopens
        // before then, recompute finds haveWaitPicture_ set and reuses this snapshot instead of
        // grabbing the wait notice.
        QTimer::singleShot(0, this, [this] {
            busy_ = false;
            haveWaitPicture_ = false;
            waitPicture_ = QPixmap();
            frozenPicture_ = QPixmap();
            viewport()->update();
            frozen_->viewport()->update();
        });
    }
    model_->clear();
}

template <typename Change>
void PivotGrid::recompute(const Change& change, const PivotWidths* widths) {
    const bool shown = isVisible();
    // A snapshot already held, for example from datasetReset, is kept: the viewport now shows the
    // wait notice and must not be grabbed as the picture.
    if (shown && !haveWaitPicture_) {
        waitPicture_ = viewport()->grab();
        frozenPicture_ = frozen_->isVisible() ? frozen_->viewport()->grab() : QPixmap();
        haveWaitPicture_ = true;
    }
    busy_ = true;
    // Painting synchronously shows the notice before change() keeps the thread busy.
    if (shown) {
        viewport()->repaint();
        if (frozen_->isVisible()) frozen_->viewport()->repaint();
    }
    // The cleanup runs from a destructor, so the busy state ends and both views repaint even when
    // change() leaves by an exception.
    struct Done {
        PivotGrid* grid;
        ~Done() {
            grid->busy_ = false;
            grid->haveWaitPicture_ = false;
            grid->waitPicture_ = QPixmap();
            grid->frozenPicture_ = QPixmap();
            grid->viewport()->update();
            grid->frozen_->viewport()->update();
        }
    } done{this};
    change();
    // Given widths are used only when they fit the rebuilt pivot. Widths saved for 2 row levels
    // and 5 columns are dropped for a pivot that now has 3 columns, and the columns are measured
    // instead.
    if (widths && int(widths->rowLevels.size()) == pivot_.rowLevelCount() &&
        int(widths->columns.size()) == pivot_.columnCount())
        applyWidths(*widths);
    else
        fitColumns();
}

void PivotGrid::rebuild() {
    recompute([this] { model_->rebuild(); });
    Q_EMIT rebuilt();
}

// Takes a pivot built elsewhere and detaches from any dataset, so a later reset of that dataset
// cannot rebuild over the adopted result.
void PivotGrid::adoptBuilt(pivot::Pivot& built, const PivotWidths* widths) {
    if (datasetConnection_) disconnect(datasetConnection_);
    dataset_ = nullptr;
    datasetSource_.reset();
    if (widths) {
        recompute([&] { model_->adopt(built); }, widths);
    } else {
        recompute([&] { model_->adopt(built); });
    }
    Q_EMIT rebuilt();
}

void PivotGrid::clear() {
    model_->clear();
}

void PivotGrid::setFieldVisible(int field, bool visible) {
    // Goes through recompute so the wait picture shows and the widths are refitted for the new
    // layout.
    recompute([&] { model_->setFieldVisible(field, visible); });
}

void PivotGrid::moveField(int field, pivot::Area area, int position) {
    // Data fields neither leave the data area nor enter it.
    if (area == pivot::Area::Data || pivot_.field(field).area == pivot::Area::Data) return;
    recompute([&] { model_->moveField(field, area, position); });
}

// index counts only the shown fields of the area; it is turned into a position among all of the
// area's fields, hidden ones included. With row fields A (hidden), B and C, dropping D at index 1
// gives next = C and others = A, B, C, so D goes to position 2, just before C.
void PivotGrid::moveFieldToLevel(int field, pivot::Area area, int index) {
    if (area == pivot::Area::Data) return;
    // The shown field that will follow the moved one, and its place among all of the area.
    std::vector<int> shown;
    for (int f : fieldsOf(pivot_, area))
        if (pivot_.field(f).visible) shown.push_back(f);
    int next = -1;
    // A negative index counts as the start; an index past the shown fields leaves next at -1.
    for (size_t k = size_t(std::max(index, 0)); k < shown.size(); ++k)
        if (shown[k] != field) {
            next = shown[k];
            break;
        }
    std::vector<int> others;
    for (int f : fieldsOf(pivot_, area))
        if (f != field) others.push_back(f);
    // Without a following field, the field goes to the end of the area.
    int position = int(others.size());
    for (size_t k = 0; k < others.size(); ++k)
        if (others[k] == next) position = int(k);
    moveField(field, area, position);
}

void PivotGrid::dropField(int field, const QPoint& globalPos) {
    // -1 (no field) and data fields are ignored.
    if (field < 0 || pivot_.field(field).area == pivot::Area::Data) return;
    const int levels = pivot_.rowLevelCount();
    // Among the row fields: before the first header whose middle lies right of the point.
    const auto rowIndexAt = [&](int x) {
        int index = 0;
        for (int k = 0; k < levels; ++k)
            if (frozenHeader_->sectionViewportPosition(k) + frozenHeader_->sectionSize(k) / 2 < x)
                index = k + 1;
        return index;
    };
    // Among the column fields: at the band boundary nearest to the point.
    const auto columnIndexAt = [&](PivotHeader* h, int y) {
        // With a band height of 22 and y 30: (30 + 11) / 22 = 1, so the field goes between the
        // first and second column levels. The result never exceeds the number of column levels.
        return std::clamp((y + h->bandHeight() / 2) / h->bandHeight(), 0,
                          pivot_.columnLevelCount());
    };
    // The frozen header and view come first because they lie on top of the grid's left margin.
    if (levels > 0 && frozen_->isVisible()) {
        const QPoint hp = frozenHeader_->mapFromGlobal(globalPos);
        if (frozenHeader_->rect().contains(hp)) {
            // Below the column bands is the caption band of the row fields; above it, the point
            // falls among the column levels.
            if (hp.y() >= frozenHeader_->bandCount() * frozenHeader_->bandHeight())
                moveFieldToLevel(field, pivot::Area::Row, rowIndexAt(hp.x()));
            else
                moveFieldToLevel(field, pivot::Area::Column, columnIndexAt(frozenHeader_, hp.y()));
            return;
        }
        const QPoint vp = frozen_->viewport()->mapFromGlobal(globalPos);
        if (frozen_->viewport()->rect().contains(vp)) {
            moveFieldToLevel(field, pivot::Area::Row, rowIndexAt(vp.x()));
            return;
        }
    }
    const QPoint hp = header_->mapFromGlobal(globalPos);
    if (header_->rect().contains(hp)) {
        // Over the data columns, only the column bands take a drop; a drop on their caption band
        // does nothing.
        if (hp.y() < header_->bandCount() * header_->bandHeight())
            moveFieldToLevel(field, pivot::Area::Column, columnIndexAt(header_, hp.y()));
        return;
    }
    // Without row fields, the lines take the first one.
    if (levels == 0 && viewport()->rect().contains(viewport()->mapFromGlobal(globalPos)))
        moveFieldToLevel(field, pivot::Area::Row, 0);
}

// Widths from the captions and a sample of lines (the first ones and the grand total).
PivotWidths PivotGrid::measureColumns(const pivot::Pivot& p, const QFont& font) {
    const int levels = p.rowLevelCount();
    const int lines = p.lineCount();
    // Measured in bold so that bold lines, such as totals, fit as well.
    QFont boldFont = font;
    boldFont.setBold(true);
    const QFontMetrics fm(boldFont);
    std::vector<int> sample;
    // At most the first 100 lines plus the last one, so a large pivot is measured in bounded time.
    for (int l = 0; l < std::min(lines, 100); ++l) sample.push_back(l);
    if (lines > 100) sample.push_back(lines - 1);
    // Both pads plus 2 pixels: 2 × 4 + 2 = 10.
    const int extra = 2 * kPad + 2;
    PivotWidths out;
    for (int k = 0; k < levels; ++k) {
        // A row level is at least as wide as its caption plus 26 pixels: a 60-pixel caption gives
        // 86.
        int w = fm.horizontalAdvance(p.field(p.rowField(k)).caption) + extra + 16;
        for (int l : sample) {
            // Lines whose caption spans several row levels are left out, since their text does not
            // belong to this column alone.
            if (captionColumn(p, l) >= 0) continue;
            // Values also need room for the expand button and the gap after it, 13 pixels more.
            w = std::max(w, fm.horizontalAdvance(p.rowHeaderText(l, k)) + extra + kButton + kPad);
        }
        // A row level never grows past 320 pixels from measuring.
        out.rowLevels.push_back(std::min(w, 320));
    }
    const int columns = p.columnCount();
    for (int c = 0; c < columns; ++c) {
        const pivot::Pivot::Column& col = p.column(c);
        int w = fm.horizontalAdvance(p.field(col.dataField).caption) + extra;
        for (int l : sample) w = std::max(w, fm.horizontalAdvance(p.cellText(l, c)) + extra);
        // Columns with a Custom summary never grow past 160 pixels from their values.
        if (p.field(col.dataField).summary == pivot::Summary::Custom) w = std::min(w, 160);
        out.columns.push_back(w);
    }
    // A column group's header wider than its data fields widens the last of them.
    const int colLevels = p.columnLevelCount();
    // Neighbouring columns with the same kind and value share one group header. If two 50-pixel
    // columns sit under a header needing 130 pixels, the last grows by 30 to 80.
    for (int c = 0; c < columns;) {
        int end = c + 1;
        while (end < columns && p.column(end).kind == p.column(c).kind &&
               p.column(end).value == p.column(c).value)
            ++end;
        int have = 0;
        for (int k = c; k < end; ++k) have += out.columns[size_t(k)];
        int need = fm.horizontalAdvance(p.columnHeaderText(c)) + extra;
        // A total's caption is written on one line with its outer values.
        for (int b = 0; b + 1 < colLevels; ++b)
            if (p.columnHeader(c, b).kind == pivot::Pivot::ColumnHeaderCell::Kind::TotalCaption)
                need = std::max(need, fm.horizontalAdvance(p.columnHeaderText(c, b)) + extra);
        if (need > have) out.columns[size_t(end - 1)] += need - have;
        c = end;
    }
    return out;
}

void PivotGrid::applyWidths(const PivotWidths& widths) {
    // Raised while the frozen widths change, so sectionResized does not rerun syncFrozen for each
    // level; it runs once at the end.
    syncing_ = true;
    for (size_t k = 0; k < widths.rowLevels.size(); ++k)
        frozen_->setColumnWidth(int(k), widths.rowLevels[k]);
    syncing_ = false;
    const int levels = int(widths.rowLevels.size());
    for (size_t c = 0; c < widths.columns.size(); ++c)
        setColumnWidth(levels + int(c), widths.columns[c]);
    syncFrozen();
}

void PivotGrid::fitColumns() {
    applyWidths(measureColumns(pivot_, font()));
}

void PivotGrid::syncFrozen() {
    // Null during destruction, after the frozen view has been deleted.
    if (!frozen_) return;
    const int levels = pivot_.rowLevelCount();
    const int count = model_->columnCount();
    syncing_ = true;
    for (int c = 0; c < count; ++c) {
        const bool rowValues = c < levels;
        // The grid hides the row values and shows everything else; the frozen view does the
        // reverse. Only columns whose state is wrong are touched.
        if (isColumnHidden(c) != rowValues) setColumnHidden(c, rowValues);
        if (frozen_->isColumnHidden(c) == rowValues) frozen_->setColumnHidden(c, !rowValues);
    }
    int width = 0;
    for (int k = 0; k < levels; ++k) width += frozen_->columnWidth(k);
    syncing_ = false;
    if (levels > 0) {
        // The margin is exactly as wide as the row values, so the first data column starts where
        // the frozen view ends.
        verticalHeader()->setFixedWidth(width);
        verticalHeader()->show();
        frozen_->show();
    } else {
        verticalHeader()->hide();
        frozen_->hide();
    }
    updateGeometries();
}

void PivotGrid::updateGeometries() {
    // Qt calls this whenever the headers, scroll bars or viewport are laid out again, so the
    // frozen view is placed afresh each time.
    QTableView::updateGeometries();
    if (frozen_) placeFrozen();
}

// Over the grid's vertical header and the corner above it.
void PivotGrid::placeFrozen() {
    // There is nothing to cover when there are no row levels.
    if (verticalHeader()->isHidden()) return;
    const QRect vg = viewport()->geometry();
    const int width = verticalHeader()->width();
    // Starting at the header's top lets the frozen view cover the corner as well, with its own
    // header level with the grid's.
    const int top = horizontalHeader()->isHidden() ? vg.top() : horizontalHeader()->y();
    frozen_->setGeometry(vg.left() - width, top, width, vg.bottom() + 1 - top);
    frozen_->raise();
}

QModelIndex PivotGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const int levels = pivot_.rowLevelCount();
    // From the first data column on to the row values left of it.
    if (levels > 0 && current.isValid() && current.column() >= levels) {
        // The row-value columns are hidden in the grid, so the default move would never reach
        // them; Left from the first data column goes to the innermost row value.
        if (action == MoveLeft && current.column() == levels)
            return model_->index(current.row(), levels - 1);
        // Home without Ctrl goes to the outermost row value, not just the first data column.
        if (action == MoveHome && !(modifiers & Qt::ControlModifier))
            return model_->index(current.row(), 0);
    }
    return QTableView::moveCursor(action, modifiers);
}

// The keyboard stays with the view that shows the current cell.
void PivotGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Once the current cell is a row value, keyboard focus moves to the frozen view, where that
    // cell is visible.
    if (current.isValid() && current.column() < pivot_.rowLevelCount() && hasFocus())
        frozen_->setFocus(Qt::OtherFocusReason);
}

QMenu* PivotGrid::createContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pivotContextMenu"));
    QMenu* fields = menu->addMenu(QStringLiteral("Alan Listesi"));
    fields->setObjectName(QStringLiteral("pivotFieldList"));
    fields->menuAction()->setObjectName(QStringLiteral("pivotFieldListAction"));
    // Only row and column fields are listed; data fields cannot be hidden from the menu.
    for (const pivot::Area area : {pivot::Area::Row, pivot::Area::Column}) {
        for (int f : fieldsOf(pivot_, area)) {
            const pivot::FieldConfig& field = pivot_.field(f);
            QAction* a = fields->addAction(field.caption);
            a->setObjectName(QStringLiteral("pivotField_") + field.name);
            a->setCheckable(true);
            // The check mirrors the field's visibility, and toggling it shows or hides the field
            // through recompute.
            a->setChecked(field.visible);
            connect(a, &QAction::toggled, this,
                    kit::handler([this, f](bool on) { setFieldVisible(f, on); }));
        }
    }
    QAction* arrange = menu->addAction(QStringLiteral("Alanları Düzenle..."));
    arrange->setObjectName(QStringLiteral("pivotFieldListWindowAction"));
    connect(arrange, &QAction::triggered, this, kit::handler(this, [this] { showFieldList(); }));
    QMenu* order = menu->addMenu(QStringLiteral("Sıralamayı Ters Çevir"));
    order->setObjectName(QStringLiteral("pivotSortOrder"));
    for (int k = 0; k < pivot_.rowLevelCount(); ++k) {
        const int f = pivot_.rowField(k);
        const pivot::FieldConfig& field = pivot_.field(f);
        // Only row fields the user may sort get a reversal entry; the submenu is disabled when
        // none does.
        if (!field.userSortable) continue;
        QAction* a = order->addAction(field.caption);
        a->setObjectName(QStringLiteral("pivotReverse_") + field.name);
        connect(a, &QAction::triggered, this, kit::handler([this, f] { reverseSortOrder(f); }));
    }
    order->setEnabled(!order->isEmpty());
    menu->addSeparator();
    QAction* expand = menu->addAction(QStringLiteral("Tümünü Genişlet"));
    expand->setObjectName(QStringLiteral("pivotExpandAll"));
    connect(expand, &QAction::triggered, this, kit::handler([this] { expandAll(); }));
    QAction* collapse = menu->addAction(QStringLiteral("Tümünü Daralt"));
    collapse->setObjectName(QStringLiteral("pivotCollapseAll"));
    connect(collapse, &QAction::triggered, this, kit::handler([this] { collapseAll(); }));
    return menu;
}

void PivotGrid::showContextMenu(const QPoint& globalPos) {
    // exec blocks until the menu closes, and the menu is deleted on return together with its
    // actions and their connections.
    std::unique_ptr<QMenu> menu(createContextMenu(this));
    menu->exec(globalPos);
}

void PivotGrid::showFieldList() {
    // Modal; the dialog is destroyed when exec returns.
    PivotFieldList list(this);
    list.exec();
}

void PivotGrid::paintWait(QWidget* port, const QPixmap& picture, bool withText) {
    QPainter p(port);
    // Without a snapshot, the port is filled with the base colour instead.
    if (!picture.isNull())
        p.drawPixmap(0, 0, picture);
    else
        p.fillRect(port->rect(), palette().color(QPalette::Base));
    // Only the grid gets the notice; the frozen view shows just its picture, so the text appears
    // once.
    if (!withText) return;
    const QString text = waitText();
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // The text box is padded by 16 pixels sideways and 10 up and down, and centred in the port.
    QRect box = QFontMetrics(f).boundingRect(text).adjusted(-16, -10, 16, 10);
    box.moveCenter(port->rect().center());
    p.fillRect(box, palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawText(box, Qt::AlignCenter, text);
}

void PivotGrid::paintEvent(QPaintEvent* event) {
    // While busy, the model is mid-change and is not painted; the snapshot stands in for it.
    if (!busy_) {
        QTableView::paintEvent(event);
        return;
    }
    paintWait(viewport(), haveWaitPicture_ ? waitPicture_ : QPixmap(), true);
}

// expand is -1 to toggle, 0 to collapse and 1 to expand. The result is false when the cell is not
// an expandable group, so callers pass the event on.
bool PivotGrid::toggleAt(QTableView* view, const QModelIndex& index, int expand) {
    const int node = model_->groupNode(index);
    if (node < 0 || !pivot_.isExpandable(node)) return false;
    const bool to = expand < 0 ? !pivot_.isExpanded(node) : expand == 1;
    const int column = index.column();
    model_->setExpanded(node, to);
    // The cursor stays on the group's value.
    const int first = pivot_.firstLine(node);
    if (first >= 0) view->setCurrentIndex(model_->index(first, column));
    return true;
}

bool PivotGrid::pressAt(QTableView* view, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = view->indexAt(pos);
    // The hit area is the button enlarged by 2 pixels on each side, 13 by 13, so a press slightly
    // off the small square still toggles.
    if (event->button() == Qt::LeftButton && index.isValid() &&
        kindOf(index) == CellKind::GroupValue && index.data(PivotModel::GroupFirstRole).toBool() &&
        index.data(PivotModel::ExpandableRole).toBool() &&
        buttonRect(view->visualRect(index)).adjusted(-2, -2, 2, 2).contains(pos)) {
        kit::runHandler(this, [&] { toggleAt(view, index, -1); });
        event->accept();
        return true;
    }
    return false;
}

bool PivotGrid::doubleClickAt(QTableView* view, QMouseEvent* event) {
    const QModelIndex index = view->indexAt(event->position().toPoint());
    // A double click anywhere on a group value toggles it, not only on the button.
    if (event->button() == Qt::LeftButton && index.isValid() &&
        kindOf(index) == CellKind::GroupValue) {
        // A toggle that failed is not passed on.
        bool toggled = true;
        kit::runHandler(this, [&] { toggled = toggleAt(view, index, -1); });
        if (toggled) {
            event->accept();
            return true;
        }
    }
    return false;
}

bool PivotGrid::keyAt(QTableView* view, QKeyEvent* event) {
    const QModelIndex index = view->currentIndex();
    // -2 means the key is not a toggle key; Plus always expands and Minus always collapses.
    int expand = -2;
    switch (event->key()) {
        case Qt::Key_Plus:
            expand = 1;
            break;
        case Qt::Key_Minus:
            expand = 0;
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Space, Return and Enter toggle only without modifiers; the keypad flag alone is
            // allowed so the keypad Enter works.
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
                expand = -1;
            break;
        default:
            break;
    }
    if (expand != -2 && index.isValid()) {
        // A toggle that failed is not passed on.
        bool toggled = true;
        kit::runHandler(this, [&] { toggled = toggleAt(view, index, expand); });
        if (toggled) {
            event->accept();
            return true;
        }
    }
    return false;
}

// The grid and the frozen view send presses, double clicks, keys and tooltips through the same
// helpers, so both behave alike.
void PivotGrid::mousePressEvent(QMouseEvent* event) {
    if (!pressAt(this, event)) QTableView::mousePressEvent(event);
}

void PivotGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!doubleClickAt(this, event)) QTableView::mouseDoubleClickEvent(event);
}

void PivotGrid::keyPressEvent(QKeyEvent* event) {
    if (!keyAt(this, event)) QTableView::keyPressEvent(event);
}

// Cell hints: a text that does not fit its cell is shown whole as a tooltip.
void PivotGrid::hintAt(QTableView* view, QHelpEvent* help) {
    const QModelIndex index = view->indexAt(help->pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return;
    }
    QModelIndex source = index;
    QRect rect = view->visualRect(index);
    // The room for text is the cell's width less both pads.
    int room = rect.width() - 2 * kPad;
    if (model_->isRowHeaderColumn(index.column())) {
        const int captionCol = captionColumn(pivot_, index.row());
        // Over a merged total caption, the hint measures the caption's text against the whole
        // span, not the single cell.
        if (captionCol >= 0 && index.column() >= captionCol) {
            source = index.siblingAtColumn(captionCol);
            rect = view->visualRect(source).united(
                view->visualRect(index.siblingAtColumn(pivot_.rowLevelCount() - 1)));
            room = rect.width() - 2 * kPad;
        } else if (index.data(PivotModel::ExpandableRole).toBool() &&
                   index.data(PivotModel::GroupFirstRole).toBool()) {
            // A group value with a button has 13 pixels less room for its text.
            room -= kButton + kPad;
        }
    }
    const QString text = source.data(Qt::DisplayRole).toString();
    QFont f = font();
    const QVariant itemFont = source.data(Qt::FontRole);
    // A font the model gives the cell is resolved against the widget's font, so only the
    // attributes it sets differ.
    if (itemFont.isValid()) f = qvariant_cast<QFont>(itemFont).resolve(f);
    // The tooltip shows only when the text is wider than its room, and it stays up only while the
    // mouse is inside rect.
    if (!text.isEmpty() && QFontMetrics(f).horizontalAdvance(text) > room)
        QToolTip::showText(help->globalPos(), text, view->viewport(), rect);
    else
        QToolTip::hideText();
}

bool PivotGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
    hintAt(this, static_cast<QHelpEvent*>(event));
    // Returning true keeps the default tooltip handling from showing anything as well.
    return true;
}

// ---------------------------------------------------------------------------------------

PivotFrozenView::PivotFrozenView(PivotGrid* grid) : QTableView(grid), grid_(grid) {
    // The object and accessible names give the row-value view a stable name.
    setObjectName(QStringLiteral("pivotRowValues"));
    setAccessibleName(QStringLiteral("Satır Alanları"));
}

void PivotFrozenView::paintEvent(QPaintEvent* event) {
    if (!grid_->busy_) {
        QTableView::paintEvent(event);
        return;
    }
    // The frozen picture without the notice; the grid's viewport carries the text.
    grid_->paintWait(viewport(), grid_->frozenPicture_, false);
}

void PivotFrozenView::mousePressEvent(QMouseEvent* event) {
    // These handlers go to the grid's helpers, so expand buttons, keys and hints work the same in
    // both views.
    if (!grid_->pressAt(this, event)) QTableView::mousePressEvent(event);
}

void PivotFrozenView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!grid_->doubleClickAt(this, event)) QTableView::mouseDoubleClickEvent(event);
}

void PivotFrozenView::keyPressEvent(QKeyEvent* event) {
    if (!grid_->keyAt(this, event)) QTableView::keyPressEvent(event);
}

bool PivotFrozenView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
    grid_->hintAt(this, static_cast<QHelpEvent*>(event));
    return true;
}

QModelIndex PivotFrozenView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    // The levels come from the grid's pivot, which this view shares through the model.
    const int levels = grid_->pivot_.rowLevelCount();
    const int columns = model()->columnCount();
    // From the innermost row value on to the data columns right of it.
    if (current.isValid() && current.column() < levels && columns > levels) {
        // Right from the innermost row value moves to the first data column, which is hidden in
        // this view.
        if (action == MoveRight && current.column() == levels - 1)
            return model()->index(current.row(), levels);
        // End without Ctrl goes to the last data column, past the columns this view shows.
        if (action == MoveEnd && !(modifiers & Qt::ControlModifier))
            return model()->index(current.row(), columns - 1);
    }
    return QTableView::moveCursor(action, modifiers);
}

void PivotFrozenView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Once the current cell is a data column, keyboard focus goes back to the grid, where that
    // cell is visible.
    if (current.isValid() && current.column() >= grid_->pivot_.rowLevelCount() && hasFocus())
        grid_->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------

PivotHeader::PivotHeader(PivotGrid* grid, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
    // Base-class clicks are off; presses, drags and sort clicks are handled by this header's own
    // mouse code.
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

int PivotHeader::bandCount() const {
    // At least one band: without column levels, that band holds the column's value.
    return grid_ ? std::max(1, grid_->pivotModel()->pivot().columnLevelCount()) : 1;
}

int PivotHeader::bandHeight() const {
    return fontMetrics().height() + 8;
}

QSize PivotHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // The column bands plus the caption band. Two column levels with a 22-pixel band give 66
    // pixels.
    s.setHeight((bandCount() + 1) * bandHeight());
    return s;
}

std::pair<int, int> PivotHeader::bandSpan(int section, int band) const {
    const pivot::Pivot& p = grid_->pivotModel()->pivot();
    const int levels = p.rowLevelCount();
    // Every row-value section spans all row levels, so one band text runs across them.
    if (section < levels) return {0, levels - 1};
    const bool nested = p.columnLevelCount() > 0;
    // Without column levels, neighbouring data columns merge when their kind and value match; with
    // them, when the header cells in this band share kind and group.
    auto same = [&](int a, int b) {
        const auto& x = p.column(a - levels);
        const auto& y = p.column(b - levels);
        if (!nested) return x.kind == y.kind && x.value == y.value;
        const auto hx = p.columnHeader(a - levels, band);
        const auto hy = p.columnHeader(b - levels, band);
        return hx.kind == hy.kind && hx.group == hy.group;
    };
    // The span grows to both sides for as long as neighbours match; it never reaches into the
    // row-value sections.
    int first = section, last = section;
    while (first - 1 >= levels && same(first - 1, section)) --first;
    while (last + 1 < count() && same(last + 1, section)) ++last;
    return {first, last};
}

void PivotHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    using CellKind = pivot::Pivot::ColumnHeaderCell::Kind;
    if (!grid_) return;
    const PivotModel* m = grid_->pivotModel();
    const pivot::Pivot& p = m->pivot();
    if (logicalIndex < 0 || logicalIndex >= m->columnCount()) return;
    const int levels = p.rowLevelCount();
    const int colLevels = p.columnLevelCount();
    const int bands = bandCount();
    // The rectangle is split evenly among the bands and the caption band; the caption band takes
    // any remainder.
    const int bh = rect.height() / (bands + 1);
    const QRect lower(rect.x(), rect.y() + bands * bh, rect.width(), rect.height() - bands * bh);

    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;

    // Each band spans its sections; each section draws its own slice of it. The caption of a
    // total (or of the grand total) reaches down to the data field captions.
    for (int band = 0; band < bands; ++band) {
        QString text;
        int height = bh;
        if (logicalIndex < levels) {
            // Over the row values, each band names its column field, which is where such a field
            // can be grabbed and dragged.
            if (band < colLevels) text = p.field(p.columnField(band)).caption;
        } else if (colLevels == 0) {
            text =
                m->headerData(logicalIndex, Qt::Horizontal, PivotModel::ColumnValueRole).toString();
        } else {
            const auto h = p.columnHeader(logicalIndex - levels, band);
            // Empty cells draw nothing and leave their area to a span reaching down from above.
            if (h.kind == CellKind::Empty) continue;
            text = p.columnHeaderText(logicalIndex - levels, band);
            // Total captions reach down to the caption band: with 3 bands, a caption in band 1 is
            // 2 × bh high.
            if (h.kind != CellKind::Value) height = (bands - band) * bh;
        }
        const auto [first, last] = bandSpan(logicalIndex, band);
        // The span is computed in viewport coordinates, so every section of the span works out the
        // same rectangle.
        const int x0 = sectionViewportPosition(first);
        const int x1 = sectionViewportPosition(last) + sectionSize(last);
        const QRect span(x0, rect.y() + band * bh, x1 - x0, height);
        // A span scrolled partly out of sight keeps its text in the part that shows.
        const QRect shown = span.intersected(QRect(0, span.y(), viewport()->width(), height));
        opt.rect = shown.isEmpty() ? span : shown;
        // Elided with 8 pixels to spare for the header's margins.
        opt.text = fontMetrics().elidedText(text, Qt::ElideRight, opt.rect.width() - 8);
        painter->save();
        // Each section paints only its own slice of the span, since the others paint theirs.
        painter->setClipRect(span.intersected(rect));
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }

    opt.rect = lower;
    opt.text = fontMetrics().elidedText(
        m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString(), Qt::ElideRight,
        lower.width() - 8);
    opt.sortIndicator = QStyleOptionHeader::None;
    // Only row fields the user may sort show an arrow, which points the way their current order
    // runs.
    if (logicalIndex < levels && p.field(p.rowField(logicalIndex)).userSortable)
        opt.sortIndicator =
            p.field(p.rowField(logicalIndex)).sortOrder == pivot::SortOrder::Ascending
                ? QStyleOptionHeader::SortUp
                : QStyleOptionHeader::SortDown;
    painter->save();
    painter->setClipRect(lower);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

// Returns the field whose caption lies under pos, or -1. Only row-value sections count: the
// caption band gives the row field and a column band gives the column field of that level.
int PivotHeader::draggableFieldAt(const QPoint& pos) const {
    if (!grid_) return -1;
    const pivot::Pivot& p = grid_->pivotModel()->pivot();
    const int section = logicalIndexAt(pos);
    if (section < 0 || section >= p.rowLevelCount()) return -1;
    // Not on a section's edge, where the mouse resizes it.
    const int left = sectionViewportPosition(section);
    const int right = left + sectionSize(section);
    // The 4 pixels next to each edge are left to resizing.
    if (pos.x() <= left + 4 || pos.x() >= right - 4) return -1;
    // With a band height of 22 and two bands, y 50 lands in band 2, the caption band, so the row
    // field is returned.
    const int band = pos.y() / bandHeight();
    if (band >= bandCount()) return p.rowField(section);
    return band < p.columnLevelCount() ? p.columnField(band) : -1;
}

void PivotHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Each press starts from a clean state: no click, no possible drag and no drag under way.
    pressed_ = -1;
    pressField_ = -1;
    dragField_ = -1;
    const int section = logicalIndexAt(pos);
    if (event->button() == Qt::LeftButton && section >= 0) {
        pressField_ = draggableFieldAt(pos);
        pressPos_ = pos;
        // A sort click is possible only on the caption band and away from the resize edges.
        if (pos.y() >= bandCount() * bandHeight()) {
            const int left = sectionViewportPosition(section);
            const int right = left + sectionSize(section);
            if (pos.x() > left + 4 && pos.x() < right - 4) pressed_ = section;
        }
    }
    // Passed on regardless, so resizing a section still works from the same press.
    QHeaderView::mousePressEvent(event);
}

void PivotHeader::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The drag starts only after the mouse has moved the platform's drag distance, and it cancels
    // the pending sort click.
    if (dragField_ < 0 && pressField_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        dragField_ = pressField_;
        pressed_ = -1;
        setCursor(Qt::ClosedHandCursor);
    }
    // While dragging, the base class sees no moves, so nothing is resized or selected.
    if (dragField_ >= 0) {
        event->accept();
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void PivotHeader::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Ending a drag drops the field at the release point in screen coordinates, where dropField
    // works out the target.
    if (dragField_ >= 0) {
        const int field = dragField_;
        dragField_ = -1;
        pressField_ = -1;
        unsetCursor();
        event->accept();
        const QPoint global = mapToGlobal(pos);
        if (grid_) kit::runHandler(grid_, [&] { grid_->dropField(field, global); });
        return;
    }
    pressField_ = -1;
    QHeaderView::mouseReleaseEvent(event);
    const int section = pressed_;
    pressed_ = -1;
    // A sort click counts only when released over the same section, in the caption band, and on a
    // row level.
    if (section >= 0 && grid_ && logicalIndexAt(pos) == section &&
        pos.y() >= bandCount() * bandHeight() &&
        section < grid_->pivotModel()->pivot().rowLevelCount())
        Q_EMIT rowFieldClicked(section);
}

// ---------------------------------------------------------------------------------------

PivotFieldList::PivotFieldList(PivotGrid* grid) : QDialog(grid), grid_(grid) {
    setObjectName(QStringLiteral("pivotFieldListWindow"));
    setWindowTitle(QStringLiteral("Alan Listesi"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* caption = new QLabel(QStringLiteral("&Alanlar:"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstAlanlar"));
    list_->setAccessibleName(QStringLiteral("Alanlar"));
    caption->setBuddy(list_);
    auto* keys = new QLabel(QStringLiteral("Ctrl+Yukarı / Aşağı: sırası, Ctrl+Sol: satır alanına, "
                                           "Ctrl+Sağ: sütun alanına, Boşluk: göster / gizle"),
                            this);
    keys->setWordWrap(true);
    left->addWidget(caption);
    left->addWidget(list_);
    left->addWidget(keys);
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    // autoDefault is off so that no button becomes the default and is pressed by Return.
    auto add = [&](const char* name, const QString& text, void (PivotFieldList::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this,
                kit::handler(this, [this, slot] { (this->*slot)(); }));
        return b;
    };
    up_ = add("btnYukari", QStringLiteral("&Yukarı"), &PivotFieldList::moveUp);
    down_ = add("btnAsagi", QStringLiteral("A&şağı"), &PivotFieldList::moveDown);
    rows_ = add("btnSatira", QStringLiteral("Sa&tır Alanına"), &PivotFieldList::toRows);
    columns_ = add("btnSutuna", QStringLiteral("&Sütun Alanına"), &PivotFieldList::toColumns);
    visible_ = add("btnGoster", QStringLiteral("&Göster / Gizle"), &PivotFieldList::toggleVisible);
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Kapat"), this);
    close->setObjectName(QStringLiteral("btnKapat"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Follows the list's current row, so the buttons always match the field under the cursor.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    // The filter gives the list the keys listed in the label below.
    list_->installEventFilter(this);
    // Fills the list, then selects its first row so the buttons have a field to act on.
    refill();
    list_->setCurrentRow(0);
    list_->setFocus();
    resize(420, 320);
}

// Keys of the list: Ctrl+Up / Ctrl+Down move the field within its area, Ctrl+Left to the row
// area, Ctrl+Right to the column area, Space shows or hides it.
bool PivotFieldList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        void (PivotFieldList::*command)() = nullptr;
        // Only Ctrl without any other modifier moves a field, so Ctrl+Shift arrows keep the list's
        // own behaviour.
        if (key->modifiers() == Qt::ControlModifier) {
            switch (key->key()) {
                case Qt::Key_Up:
                    command = &PivotFieldList::moveUp;
                    break;
                case Qt::Key_Down:
                    command = &PivotFieldList::moveDown;
                    break;
                case Qt::Key_Left:
                    command = &PivotFieldList::toRows;
                    break;
                case Qt::Key_Right:
                    command = &PivotFieldList::toColumns;
                    break;
                default:
                    break;
            }
        } else if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Space) {
            command = &PivotFieldList::toggleVisible;
        }
        if (command) {
            kit::runHandler(this, [&] { (this->*command)(); });
            // The key is consumed so the list does not also move its current row.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::vector<int> PivotFieldList::areaFields(pivot::Area area) const {
    return fieldsOf(grid_->pivot(), area);
}

int PivotFieldList::currentField() const {
    const QListWidgetItem* item = list_->currentItem();
    // Each item keeps its field index under UserRole; -1 means no current item.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void PivotFieldList::selectField(int field) {
    for (int r = 0; r < list_->count(); ++r)
        if (list_->item(r)->data(Qt::UserRole).toInt() == field) list_->setCurrentRow(r);
}

void PivotFieldList::refill() {
    const pivot::Pivot& p = grid_->pivot();
    // The current field is remembered, so it stays selected after the list is rebuilt.
    const int keep = currentField();
    list_->clear();
    const std::pair<pivot::Area, QString> areas[] = {
        {pivot::Area::Row, QStringLiteral("Satır")},
        {pivot::Area::Column, QStringLiteral("Sütun")},
        {pivot::Area::Data, QStringLiteral("Veri")},
    };
    for (const auto& [area, name] : areas) {
        int n = 0;
        for (int f : areaFields(area)) {
            const pivot::FieldConfig& field = p.field(f);
            // Fields are numbered within their area in position order, hidden ones included, which
            // matches the positions moveField takes.
            QString text = QStringLiteral("%1 %2: %3").arg(name).arg(++n).arg(field.caption);
            if (!field.visible) text += QStringLiteral(" (gizli)");
            auto* item = new QListWidgetItem(text, list_);
            item->setData(Qt::UserRole, f);
        }
    }
    if (keep >= 0) selectField(keep);
    updateButtons();
}

void PivotFieldList::updateButtons() {
    const int f = currentField();
    const pivot::Pivot& p = grid_->pivot();
    const bool movable = f >= 0 && p.field(f).area != pivot::Area::Data;
    // When the field is movable, its area always contains it, so front and back exist.
    std::vector<int> same = movable ? areaFields(p.field(f).area) : std::vector<int>{};
    // Up is disabled for the first field of an area and Down for the last; data fields get no
    // buttons at all.
    up_->setEnabled(movable && same.front() != f);
    down_->setEnabled(movable && same.back() != f);
    rows_->setEnabled(movable && p.field(f).area != pivot::Area::Row);
    columns_->setEnabled(movable && p.field(f).area != pivot::Area::Column);
    visible_->setEnabled(movable);
}

void PivotFieldList::moveBy(int step) {
    const int f = currentField();
    if (f < 0 || grid_->pivot().field(f).area == pivot::Area::Data) return;
    const pivot::Area area = grid_->pivot().field(f).area;
    const std::vector<int> same = areaFields(area);
    // The index among the area's fields in position order, hidden ones included. With A, B and C,
    // moving B down gives 2.
    const int at = int(std::find(same.begin(), same.end(), f) - same.begin());
    const int to = at + step;
    // A step past either end of the area does nothing.
    if (to < 0 || to >= int(same.size())) return;
    grid_->moveField(f, area, to);
    // Rebuilt after every change, since captions, numbers and order may all have moved.
    refill();
}

void PivotFieldList::moveUp() {
    moveBy(-1);
}

void PivotFieldList::moveDown() {
    moveBy(1);
}

void PivotFieldList::toRows() {
    const int f = currentField();
    // Only column fields go to the row area, and they join it as its last field.
    if (f < 0 || grid_->pivot().field(f).area != pivot::Area::Column) return;
    grid_->moveField(f, pivot::Area::Row, int(areaFields(pivot::Area::Row).size()));
    refill();
}

void PivotFieldList::toColumns() {
    const int f = currentField();
    // Only row fields go to the column area, and they join it as its last field.
    if (f < 0 || grid_->pivot().field(f).area != pivot::Area::Row) return;
    grid_->moveField(f, pivot::Area::Column, int(areaFields(pivot::Area::Column).size()));
    refill();
}

void PivotFieldList::toggleVisible() {
    const int f = currentField();
    if (f < 0 || grid_->pivot().field(f).area == pivot::Area::Data) return;
    // Runs through the grid, so the pivot is recomputed and the widths refitted.
    grid_->setFieldVisible(f, !grid_->pivot().field(f).visible);
    refill();
}

}  // namespace lumora::widgets
