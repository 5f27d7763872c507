/*
 * Adds a per-column filter to a horizontal header, together with the popup that edits it.
 * FilterHeader asks hasButton_ which sections get a small arrow button at their right edge and
 * isActive_ which of those buttons are drawn highlighted. A left press on the button becomes
 * filterButtonClicked instead of a section click. FilterPopup lists a GridProxy column's distinct
 * texts with check boxes and keeps the first row, "(Tümü)", in step with them. It writes the
 * ticked set back to the proxy and then closes.
 */
#include "widgets/filterheader.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include "kit/handler.h"
#include "widgets/gridproxy.h"

namespace lumora::widgets {

namespace {
// Side of the filter button in pixels, before it is clamped to the header height.
constexpr int kButton = 14;
// Needed because an empty cell is shown as "(Boş)" while its filter text stays empty.
constexpr int kItemText = Qt::UserRole;  // the cell text an item stands for
constexpr int kIsAll = Qt::UserRole + 1;
}  // namespace

// --- FilterHeader

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// height_ is kept for sizeHint, which otherwise reports the base height.
void FilterHeader::setHeight(int pixels) {
    height_ = pixels;
    setFixedHeight(pixels);
    updateGeometry();
}

QSize FilterHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(height_);
    return s;
}

void FilterHeader::setButtonRule(std::function<bool(int)> hasButton,
                                 std::function<bool(int)> isActive) {
    hasButton_ = std::move(hasButton);
    isActive_ = std::move(isActive);
    viewport()->update();
}

QRect FilterHeader::buttonRect(int logicalIndex) const {
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    // Example: a 23 px viewport gives a side of 14 at y 4, and the button ends 3 px before the
    // section's right edge.
    const int side = std::min(kButton, std::max(0, viewport()->height() - 4));
    return QRect(x + w - side - 3, (viewport()->height() - side) / 2, side, side);
}

void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    // save and restore keep the base class's painter state out of the button drawing.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // Sections narrower than 22 px show no button.
    if (!hasButton(logicalIndex) || rect.width() < kButton + 8) return;
    const bool active = isActive_ && isActive_(logicalIndex);
    const QRect b = buttonRect(logicalIndex);
    painter->save();
    painter->setPen(palette().color(QPalette::Mid));
    painter->setBrush(active ? palette().color(QPalette::Highlight)
                             : palette().color(QPalette::Button));
    // Shrunk by one pixel so the outline stays inside the button rectangle.
    painter->drawRect(b.adjusted(0, 0, -1, -1));
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = b.adjusted(3, 3, -3, -3);
    if (active)
        arrow.palette.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
    painter->restore();
}

int FilterHeader::buttonAt(const QPoint& pos) const {
    const int logical = logicalIndexAt(pos);
    // Gives -1 when no section is there, the section has no button, or the point misses the
    // button.
    if (logical < 0 || !hasButton(logical)) return -1;
    return buttonRect(logical).contains(pos) ? logical : -1;
}

void FilterHeader::mousePressEvent(QMouseEvent* event) {
    const int logical =
        event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
    if (logical >= 0) {
        // The button opens the filter; the press is no header click (no sorting).
        pressOnButton_ = true;
        event->accept();
        Q_EMIT filterButtonClicked(logical);
        return;
    }
    pressOnButton_ = false;
    QHeaderView::mousePressEvent(event);
}

void FilterHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (pressOnButton_) {
        pressOnButton_ = false;
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void FilterHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on the button is swallowed as well.
    if (buttonAt(event->position().toPoint()) >= 0) {
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// --- FilterPopup

FilterPopup::FilterPopup(GridProxy* proxy, int column, QWidget* parent)
    : QFrame(parent, Qt::Popup), proxy_(proxy), column_(column) {
    setObjectName(QStringLiteral("filterPopup"));
    // Every way out (Tamam, İptal, Filtreyi Temizle, a click outside) closes and deletes the
    // popup.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    const QString caption =
        proxy->sourceModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    setAccessibleName(QStringLiteral("%1 süzgeci").arg(caption.trimmed()));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("filterList"));
    list_->setAccessibleName(accessibleName());
    // With no filter, every value starts ticked.
    const bool filtered = proxy->hasFilter(column);
    const QStringList allowed = proxy->columnFilter(column);
    // "(Tümü)" is always row 0 and cannot be selected; itemChanged and accept rely on that row.
    auto* all = new QListWidgetItem(allText(), list_);
    all->setData(kIsAll, true);
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    for (const QString& text : proxy->distinctTexts(column)) {
        auto* item = new QListWidgetItem(text.isEmpty() ? emptyText() : text, list_);
        // The real text is kept apart from the shown one, so "(Boş)" filters on the empty text.
        item->setData(kItemText, text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(!filtered || allowed.contains(text) ? Qt::Checked : Qt::Unchecked);
    }
    // Sets "(Tümü)" from the initial ticks before the signal is connected.
    itemChanged(nullptr);
    connect(list_, &QListWidget::itemChanged, this, &FilterPopup::itemChanged);

    auto* ok = new QPushButton(QStringLiteral("Tamam"), this);
    ok->setObjectName(QStringLiteral("filterOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("İptal"), this);
    cancel->setObjectName(QStringLiteral("filterCancel"));
    auto* clear = new QPushButton(QStringLiteral("Filtreyi Temizle"), this);
    clear->setObjectName(QStringLiteral("filterClear"));
    // Enabled only while the column has a filter.
    clear->setEnabled(filtered);
    connect(ok, &QPushButton::clicked, this, kit::handler([this] { accept(); }));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(clear, &QPushButton::clicked, this, kit::handler([this] { clearFilter(); }));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    // At least 240 px wide and 260 px high.
    resize(std::max(240, sizeHint().width()), 260);
    list_->setFocus();
}

void FilterPopup::itemChanged(QListWidgetItem* item) {
    // setCheckState below fires itemChanged again; updating_ stops that from recursing.
    if (updating_) return;
    updating_ = true;
    QListWidgetItem* all = list_->item(0);
    if (item == all) {
        // "(Tümü)" ticks or clears every value.
        const Qt::CheckState s = all->checkState() == Qt::Checked ? Qt::Checked : Qt::Unchecked;
        for (int i = 1; i < list_->count(); ++i) list_->item(i)->setCheckState(s);
        all->setCheckState(s);
    } else {
        int ticked = 0;
        for (int i = 1; i < list_->count(); ++i)
            if (list_->item(i)->checkState() == Qt::Checked) ++ticked;
        // Example: three values with two ticked give PartiallyChecked. With no values at all, 0
        // equals count - 1 and "(Tümü)" shows Checked.
        all->setCheckState(ticked == list_->count() - 1 ? Qt::Checked
                           : ticked == 0                ? Qt::Unchecked
                                                        : Qt::PartiallyChecked);
    }
    updating_ = false;
}

void FilterPopup::accept() {
    QStringList ticked;
    bool everything = true;
    for (int i = 1; i < list_->count(); ++i) {
        if (list_->item(i)->checkState() == Qt::Checked)
            ticked << list_->item(i)->data(kItemText).toString();
        else
            everything = false;
    }
    // All values ticked clears the filter instead of listing every value; none ticked passes an
    // empty list.
    if (everything)
        proxy_->clearColumnFilter(column_);
    else
        proxy_->setColumnFilter(column_, ticked);
    close();
}

void FilterPopup::clearFilter() {
    proxy_->clearColumnFilter(column_);
    close();
}

}  // namespace lumora::widgets
