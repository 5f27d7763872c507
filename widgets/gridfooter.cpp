/*
 * Keeps one QLabel per summarised model column and lays the labels over the view's header
 * sections. setSummary records the kind, creates the column's label only once, then computes the
 * value and places the labels. invalidate defers the work to a zero-delay timer, so many calls in
 * a row lead to one recalculation, and text() runs any pending recalculation before it reads.
 * recalculate reads the rows the view's model currently has and adds what the unread callback
 * reports. relayout copies the header geometry only when it is called, so it has to be called
 * again whenever sections move, resize or scroll.
 */
#include "widgets/gridfooter.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QTimer>

#include "core/formats.h"
#include "widgets/datasetmodel.h"

namespace lumora::widgets {

GridFooter::GridFooter(QTableView* view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("gridFooter"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

QSize GridFooter::sizeHint() const {
    // The height fits one line of text plus 8 pixels of padding.
    return QSize(100, fontMetrics().height() + 8);
}

void GridFooter::setSummary(int column, FooterSummary kind) {
    kinds_.insert(column, kind);
    if (!labels_.contains(column)) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("footer_%1").arg(column));
        label->setMargin(2);
        labels_.insert(column, label);
    }
    recalculate();
    relayout();
}

void GridFooter::removeSummary(int column) {
    kinds_.remove(column);
    delete labels_.take(column);
}

void GridFooter::invalidate() {
    // Keeps a second timer from being queued while one is pending. The lambda checks the flag
    // again because text() or a direct recalculate() may already have cleared it.
    if (dirty_) return;
    dirty_ = true;
    QTimer::singleShot(0, this, [this] {
        if (dirty_) recalculate();
    });
}

QString GridFooter::text(int column) const {
    if (dirty_) const_cast<GridFooter*>(this)->recalculate();
    const QLabel* l = labels_.value(column);
    return l ? l->text() : QString();
}

void GridFooter::recalculate() {
    // Cleared first, so that a pending timer finds nothing left to do.
    dirty_ = false;
    const QAbstractItemModel* m = view_->model();
    if (!m) return;
    // The view's model is counted, so behind a filtering proxy only the rows the grid shows are
    // counted or summed.
    const int rows = m->rowCount();
    for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it) {
        QLabel* label = labels_.value(it.key());
        const QString caption =
            m->headerData(it.key(), Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
        QString text;
        if (it.value() == FooterSummary::Count) {
            // Rows not read yet are added to the count: 40 loaded rows and 60 unread give " 100",
            // with its leading blank.
            const int64_t unread = unread_ ? unread_(it.key(), it.value()) : 0;
            text = QLatin1Char(' ') + fmt::formatInteger(rows + unread);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setAccessibleName(QStringLiteral("%1 kayıt sayısı").arg(caption));
        } else {
            // The sum starts from the unread cents and adds each row's MoneyCentsRole value; a
            // cell with no cents converts to 0.
            int64_t sum = unread_ ? unread_(it.key(), it.value()) : 0;
            for (int r = 0; r < rows; ++r)
                sum += m->index(r, it.key()).data(MoneyCentsRole).toLongLong();
            text = fmt::formatMoney(sum).trimmed();
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setAccessibleName(QStringLiteral("%1 toplamı").arg(caption));
        }
        label->setText(text);
    }
}

void GridFooter::relayout() {
    const QHeaderView* header = view_->horizontalHeader();
    for (auto it = labels_.cbegin(); it != labels_.cend(); ++it) {
        const int c = it.key();
        QLabel* label = it.value();
        // Columns past the header's count, and hidden sections, get their label hidden instead of
        // keeping a stale position.
        if (c >= header->count() || header->isSectionHidden(c)) {
            label->hide();
            continue;
        }
        // sectionViewportPosition follows horizontal scrolling, so each label stays under its
        // column.
        label->setGeometry(header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
        label->show();
    }
}

void GridFooter::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // Draws a separator along the top edge in the palette's Mid colour.
    p.drawLine(0, 0, width(), 0);
}

}  // namespace lumora::widgets
