#include "widgets/pivotgrid.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include "db/dataset.h"
#include "kit/handler.h"

namespace lumora::widgets {

namespace {

using CellKind = PivotModel::CellKind;
constexpr int kPad = 4;
constexpr int kButton = 9;

CellKind kindOf(const QModelIndex& index) {
    return CellKind(index.data(PivotModel::CellKindRole).toInt());
}

// The caption of a total or grand-total line spans the row-header columns from its own level
// to the innermost one; returns that first column, or -1 for other lines.
int captionColumn(const pivot::Pivot& p, int row) {
    const pivot::Pivot::Line& line = p.line(row);
    if (line.kind == pivot::Pivot::LineKind::GrandTotal) return 0;
    if (line.kind == pivot::Pivot::LineKind::Total) return line.level;
    return -1;
}

class PivotDelegate : public QStyledItemDelegate {
public:
    explicit PivotDelegate(PivotGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QColor gridColor = QColor::fromRgb(
            QRgb(grid_->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, grid_)));
        const CellKind kind = kindOf(index);
        if (kind == CellKind::Data) {
            QStyledItemDelegate::paint(painter, option, index);
            painter->save();
            painter->setPen(gridColor);
            const QRect r = option.rect;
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
        const int levels = p.rowLevelCount();
        const int captionCol = captionColumn(p, index.row());
        const bool inCaption = captionCol >= 0 && index.column() >= captionCol;
        // A caption's blanks take the caption's look, so the span reads as one cell.
        const QModelIndex source = inCaption ? index.siblingAtColumn(captionCol) : index;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, source);
        opt.rect = option.rect;
        const bool selected = option.state & QStyle::State_Selected;

        painter->save();
        QColor background = opt.palette.color(QPalette::Button);
        if (selected)
            background = opt.palette.color(QPalette::Highlight);
        else if (opt.backgroundBrush.style() != Qt::NoBrush)
            background = opt.backgroundBrush.color();
        painter->fillRect(opt.rect, background);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));

        if (inCaption) {
            QRect span = grid_->visualRect(source);
            span = span.united(grid_->visualRect(index.siblingAtColumn(levels - 1)));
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
                textRect.setLeft(button.right() + kPad + 1);
            }
            const QString text = index.data(Qt::DisplayRole).toString();
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        }

        painter->setPen(gridColor);
        const QRect r = opt.rect;
        if (!(inCaption && index.column() < levels - 1))
            painter->drawLine(r.topRight(), r.bottomRight());
        if (!index.data(PivotModel::GroupContinuesRole).toBool())
            painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();

        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = option.rect.adjusted(1, 1, -1, -1);
            focus.state |= QStyle::State_KeyboardFocusChange;
            grid_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, grid_);
        }
    }

    static void drawButton(QPainter* painter, const QRect& r, bool expanded,
                           const QPalette& palette) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(r, palette.color(QPalette::Base));
        painter->setPen(palette.color(QPalette::Dark));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(palette.color(QPalette::Text));
        const int cx = r.x() + r.width() / 2, cy = r.y() + r.height() / 2;
        painter->drawLine(r.x() + 2, cy, r.right() - 2, cy);
        if (!expanded) painter->drawLine(cx, r.y() + 2, cx, r.bottom() - 2);
        painter->restore();
    }

    PivotGrid* grid_;
};

}  // namespace

// ---------------------------------------------------------------------------------------

PivotGrid::PivotGrid(QWidget* parent) : QTableView(parent) {
    model_ = new PivotModel(pivot_, this);
    header_ = new PivotHeader(this);
    setHorizontalHeader(header_);
    setModel(model_);
    setItemDelegate(new PivotDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    const auto headerMenu = [this](const QPoint& pos) {
        showContextMenu(header_->mapToGlobal(pos));
    };
    connect(header_, &QWidget::customContextMenuRequested, this, kit::handler(headerMenu));
    setContextMenuPolicy(Qt::CustomContextMenu);
    const auto cellMenu = [this](const QPoint& pos) {
        showContextMenu(viewport()->mapToGlobal(pos));
    };
    connect(this, &QWidget::customContextMenuRequested, this, kit::handler(cellMenu));
    const auto rowFieldClicked = [this](int section) {
        if (section >= pivot_.rowLevelCount()) return;
        const int field = pivot_.rowField(section);
        if (pivot_.field(field).userSortable) reverseSortOrder(field);
    };
    connect(header_, &PivotHeader::rowFieldClicked, this, kit::handler(rowFieldClicked));
}

PivotGrid::~PivotGrid() {
    if (datasetConnection_) disconnect(datasetConnection_);
}

QString PivotGrid::waitText() {
    return QStringLiteral("Lütfen bekleyin...");
}

QRect PivotGrid::buttonRect(const QRect& cell) {
    return QRect(cell.x() + kPad, cell.y() + (cell.height() - kButton) / 2, kButton, kButton);
}

void PivotGrid::setDataset(db::Dataset* dataset) {
    if (datasetConnection_) disconnect(datasetConnection_);
    dataset_ = dataset;
    datasetSource_.reset();
    if (!dataset) {
        pivot_.setSource(nullptr);
        clear();
        return;
    }
    datasetSource_ = std::make_unique<pivot::DatasetSource>(*dataset);
    pivot_.setSource(datasetSource_.get());
    datasetConnection_ =
        connect(dataset, &db::Dataset::rowsReset, this, [this] { datasetReset(); });
    datasetReset();
}

void PivotGrid::setSource(const pivot::Source* source) {
    if (datasetConnection_) disconnect(datasetConnection_);
    dataset_ = nullptr;
    datasetSource_.reset();
    pivot_.setSource(source);
}

void PivotGrid::datasetReset() {
    if (dataset_ && dataset_->isOpen()) {
        rebuild();
        return;
    }
    // Closed: no rows. A report closes its dataset and opens it again; until the rows are
    // back the grid keeps its picture with the wait text (back to empty once idle).
    if (isVisible() && model_->rowCount() > 0) {
        waitPicture_ = viewport()->grab();
        haveWaitPicture_ = true;
        busy_ = true;
        viewport()->repaint();
        QTimer::singleShot(0, this, [this] {
            busy_ = false;
            haveWaitPicture_ = false;
            viewport()->update();
        });
    }
    model_->clear();
}

template <typename Change>
void PivotGrid::recompute(const Change& change) {
    const bool shown = isVisible();
    if (shown && !haveWaitPicture_) {
        waitPicture_ = viewport()->grab();
        haveWaitPicture_ = true;
    }
    busy_ = true;
    if (shown) viewport()->repaint();
    struct Done {
        PivotGrid* grid;
        ~Done() {
            grid->busy_ = false;
            grid->haveWaitPicture_ = false;
            grid->waitPicture_ = QPixmap();
            grid->viewport()->update();
        }
    } done{this};
    change();
    fitColumns();
}

void PivotGrid::rebuild() {
    recompute([this] { model_->rebuild(); });
    Q_EMIT rebuilt();
}

void PivotGrid::clear() {
    model_->clear();
}

void PivotGrid::setFieldVisible(int field, bool visible) {
    recompute([&] { model_->setFieldVisible(field, visible); });
}

// Widths from the captions and a sample of lines (the first ones and the grand total).
void PivotGrid::fitColumns() {
    const int levels = pivot_.rowLevelCount();
    const int lines = pivot_.lineCount();
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics fm(boldFont);
    std::vector<int> sample;
    for (int l = 0; l < std::min(lines, 100); ++l) sample.push_back(l);
    if (lines > 100) sample.push_back(lines - 1);
    const int extra = 2 * kPad + 2;
    for (int k = 0; k < levels; ++k) {
        int w = fm.horizontalAdvance(pivot_.field(pivot_.rowField(k)).caption) + extra + 16;
        for (int l : sample) {
            if (captionColumn(pivot_, l) >= 0) continue;
            w = std::max(w,
                         fm.horizontalAdvance(pivot_.rowHeaderText(l, k)) + extra + kButton + kPad);
        }
        setColumnWidth(k, std::min(w, 320));
    }
    const int columns = pivot_.columnCount();
    for (int c = 0; c < columns; ++c) {
        const pivot::Pivot::Column& col = pivot_.column(c);
        int w = fm.horizontalAdvance(pivot_.field(col.dataField).caption) + extra;
        for (int l : sample) w = std::max(w, fm.horizontalAdvance(pivot_.cellText(l, c)) + extra);
        if (pivot_.field(col.dataField).summary == pivot::Summary::Custom) w = std::min(w, 160);
        setColumnWidth(levels + c, w);
    }
    // A column value wider than its data fields widens the last of them.
    for (int c = 0; c < columns;) {
        int end = c + 1;
        while (end < columns && pivot_.column(end).kind == pivot_.column(c).kind &&
               pivot_.column(end).value == pivot_.column(c).value)
            ++end;
        int have = 0;
        for (int k = c; k < end; ++k) have += columnWidth(levels + k);
        const int need = fm.horizontalAdvance(pivot_.columnHeaderText(c)) + extra;
        if (need > have)
            setColumnWidth(levels + end - 1, columnWidth(levels + end - 1) + need - have);
        c = end;
    }
}

QMenu* PivotGrid::createContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pivotContextMenu"));
    QMenu* fields = menu->addMenu(QStringLiteral("Alan Listesi"));
    fields->setObjectName(QStringLiteral("pivotFieldList"));
    fields->menuAction()->setObjectName(QStringLiteral("pivotFieldListAction"));
    for (int f = 0; f < pivot_.fieldCount(); ++f) {
        const pivot::FieldConfig& field = pivot_.field(f);
        if (field.area != pivot::Area::Row) continue;
        QAction* a = fields->addAction(field.caption);
        a->setObjectName(QStringLiteral("pivotField_") + field.name);
        a->setCheckable(true);
        a->setChecked(field.visible);
        connect(a, &QAction::toggled, this,
                kit::handler([this, f](bool on) { setFieldVisible(f, on); }));
    }
    QMenu* order = menu->addMenu(QStringLiteral("Sıralamayı Ters Çevir"));
    order->setObjectName(QStringLiteral("pivotSortOrder"));
    for (int k = 0; k < pivot_.rowLevelCount(); ++k) {
        const int f = pivot_.rowField(k);
        const pivot::FieldConfig& field = pivot_.field(f);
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
    std::unique_ptr<QMenu> menu(createContextMenu(this));
    menu->exec(globalPos);
}

void PivotGrid::paintEvent(QPaintEvent* event) {
    if (!busy_) {
        QTableView::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    if (haveWaitPicture_)
        p.drawPixmap(0, 0, waitPicture_);
    else
        p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const QString text = waitText();
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    QRect box = QFontMetrics(f).boundingRect(text).adjusted(-16, -10, 16, 10);
    box.moveCenter(viewport()->rect().center());
    p.fillRect(box, palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawText(box, Qt::AlignCenter, text);
}

bool PivotGrid::toggleAt(const QModelIndex& index, int expand) {
    const int node = model_->groupNode(index);
    if (node < 0 || !pivot_.isExpandable(node)) return false;
    const bool to = expand < 0 ? !pivot_.isExpanded(node) : expand == 1;
    const int column = index.column();
    model_->setExpanded(node, to);
    // The cursor stays on the group's value.
    const int first = pivot_.firstLine(node);
    if (first >= 0) setCurrentIndex(model_->index(first, column));
    return true;
}

void PivotGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() &&
        kindOf(index) == CellKind::GroupValue && index.data(PivotModel::GroupFirstRole).toBool() &&
        index.data(PivotModel::ExpandableRole).toBool() &&
        buttonRect(visualRect(index))
            .adjusted(-2, -2, 2, 2)
            .contains(event->position().toPoint())) {
        kit::runHandler(this, [&] { toggleAt(index, -1); });
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void PivotGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() &&
        kindOf(index) == CellKind::GroupValue) {
        // A toggle that failed is not passed on.
        bool toggled = true;
        kit::runHandler(this, [&] { toggled = toggleAt(index, -1); });
        if (toggled) {
            event->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(event);
}

void PivotGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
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
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
                expand = -1;
            break;
        default:
            break;
    }
    if (expand != -2 && index.isValid()) {
        // A toggle that failed is not passed on.
        bool toggled = true;
        kit::runHandler(this, [&] { toggled = toggleAt(index, expand); });
        if (toggled) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// Cell hints: a text that does not fit its cell is shown whole as a tooltip.
bool PivotGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    QModelIndex source = index;
    QRect rect = visualRect(index);
    int room = rect.width() - 2 * kPad;
    if (model_->isRowHeaderColumn(index.column())) {
        const int captionCol = captionColumn(pivot_, index.row());
        if (captionCol >= 0 && index.column() >= captionCol) {
            source = index.siblingAtColumn(captionCol);
            rect = visualRect(source).united(
                visualRect(index.siblingAtColumn(pivot_.rowLevelCount() - 1)));
            room = rect.width() - 2 * kPad;
        } else if (index.data(PivotModel::ExpandableRole).toBool() &&
                   index.data(PivotModel::GroupFirstRole).toBool()) {
            room -= kButton + kPad;
        }
    }
    const QString text = source.data(Qt::DisplayRole).toString();
    QFont f = font();
    const QVariant itemFont = source.data(Qt::FontRole);
    if (itemFont.isValid()) f = qvariant_cast<QFont>(itemFont).resolve(f);
    if (!text.isEmpty() && QFontMetrics(f).horizontalAdvance(text) > room)
        QToolTip::showText(help->globalPos(), text, viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}

// ---------------------------------------------------------------------------------------

PivotHeader::PivotHeader(PivotGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize PivotHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(2 * (fontMetrics().height() + 8));
    return s;
}

std::pair<int, int> PivotHeader::upperSpan(int section) const {
    const pivot::Pivot& p = grid_->pivotModel()->pivot();
    const int levels = p.rowLevelCount();
    if (section < levels) return {0, levels - 1};
    auto same = [&](int a, int b) {
        const auto& x = p.column(a - levels);
        const auto& y = p.column(b - levels);
        return x.kind == y.kind && x.value == y.value;
    };
    int first = section, last = section;
    while (first - 1 >= levels && same(first - 1, section)) --first;
    while (last + 1 < count() && same(last + 1, section)) ++last;
    return {first, last};
}

void PivotHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const PivotModel* m = grid_->pivotModel();
    const pivot::Pivot& p = m->pivot();
    if (logicalIndex < 0 || logicalIndex >= m->columnCount()) return;
    const int levels = p.rowLevelCount();
    const int upperHeight = rect.height() / 2;
    const QRect upper(rect.x(), rect.y(), rect.width(), upperHeight);
    const QRect lower(rect.x(), rect.y() + upperHeight, rect.width(), rect.height() - upperHeight);

    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;

    // The upper part spans its sections; each section draws its own slice of it.
    const auto [first, last] = upperSpan(logicalIndex);
    const int x0 = sectionViewportPosition(first);
    const int x1 = sectionViewportPosition(last) + sectionSize(last);
    QString upperText;
    if (logicalIndex < levels)
        upperText = p.columnField() >= 0 ? p.field(p.columnField()).caption : QString();
    else
        upperText =
            m->headerData(logicalIndex, Qt::Horizontal, PivotModel::ColumnValueRole).toString();
    opt.rect = QRect(x0, rect.y(), x1 - x0, upperHeight);
    opt.text = fontMetrics().elidedText(upperText, Qt::ElideRight, opt.rect.width() - 8);
    painter->save();
    painter->setClipRect(upper);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();

    opt.rect = lower;
    opt.text = fontMetrics().elidedText(
        m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString(), Qt::ElideRight,
        lower.width() - 8);
    opt.sortIndicator = QStyleOptionHeader::None;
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

void PivotHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    pressed_ = -1;
    const int section = logicalIndexAt(pos);
    if (event->button() == Qt::LeftButton && section >= 0 && pos.y() >= height() / 2) {
        // Not on a section's edge, where the mouse resizes it.
        const int left = sectionViewportPosition(section);
        const int right = left + sectionSize(section);
        if (pos.x() > left + 4 && pos.x() < right - 4) pressed_ = section;
    }
    QHeaderView::mousePressEvent(event);
}

void PivotHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int section = pressed_;
    pressed_ = -1;
    if (section >= 0 && logicalIndexAt(pos) == section && pos.y() >= height() / 2 &&
        section < grid_->pivotModel()->pivot().rowLevelCount())
        Q_EMIT rowFieldClicked(section);
}

}  // namespace lumora::widgets
