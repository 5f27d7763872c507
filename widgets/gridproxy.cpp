/*
 * Sorts rows by a typed key read from SortKeyRole, and filters them by exact cell text, per
 * column. Filters are kept in a map from source column to the set of allowed texts. Each change
 * calls invalidate(), which re-runs filterAcceptsRow over every row, and then emits
 * filtersChanged. compareKeys puts NULL keys first, compares dates and numbers by value, and
 * compares texts with a case-insensitive Turkish collator in numeric mode. Both lessThan and
 * distinctTexts use compareKeys, so a column's filter choices come out in the same order as its
 * sorted rows.
 */
#include "widgets/gridproxy.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <vector>

#include "widgets/datasetmodel.h"

namespace lumora::widgets {

GridProxy::GridProxy(QObject* parent)
    : QSortFilterProxyModel(parent), collator_(QLocale(QLocale::Turkish, QLocale::Turkey)) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode makes "item2" sort before "item10".
    collator_.setNumericMode(true);
    setSortRole(SortKeyRole);
    // When the source data changes, the proxy sorts and filters the affected rows again.
    setDynamicSortFilter(true);
}

QString GridProxy::filterText(const QModelIndex& sourceIndex) {
    const QString shown = sourceIndex.data(Qt::DisplayRole).toString();
    // Non-empty display text wins. Check boxes and pictures often show no text, so their
    // accessible text is used instead, which lets them be filtered too.
    if (!shown.isEmpty()) return shown;
    const QVariant kind =
        sourceIndex.model()->headerData(sourceIndex.column(), Qt::Horizontal, ColumnKindRole);
    if (kind.isValid() &&
        (kind.toInt() == int(ColumnKind::Check) || kind.toInt() == int(ColumnKind::Image)))
        return sourceIndex.data(Qt::AccessibleTextRole).toString();
    return shown;
}

// A changed filter rebuilds the rows in one layout change: hiding scattered rows one range at
// a time costs a signal per range, which is slow on long lists.
void GridProxy::setColumnFilter(int column, const QStringList& texts) {
    // Replaces any earlier set for the column. An empty list leaves a set that no text is in, so
    // it hides every row.
    filters_[column] = QSet<QString>(texts.begin(), texts.end());
    invalidate();
    Q_EMIT filtersChanged();
}

void GridProxy::clearColumnFilter(int column) {
    // erase returns 0 when the column had no filter; then nothing is invalidated and no signal is
    // sent.
    if (filters_.erase(column) == 0) return;
    invalidate();
    Q_EMIT filtersChanged();
}

void GridProxy::clearFilters() {
    if (filters_.empty()) return;
    filters_.clear();
    invalidate();
    Q_EMIT filtersChanged();
}

QStringList GridProxy::columnFilter(int column) const {
    const auto it = filters_.find(column);
    if (it == filters_.end()) return {};
    QStringList out(it->second.begin(), it->second.end());
    // Plain string order, not the collator's.
    out.sort();
    return out;
}

bool GridProxy::passes(int sourceRow, int exceptColumn) const {
    const QAbstractItemModel* src = sourceModel();
    for (const auto& [column, texts] : filters_) {
        // exceptColumn lets distinctTexts ignore the column's own filter, so its list still offers
        // the texts that filter hides. Filters on columns the source no longer has are skipped.
        if (column == exceptColumn || column >= src->columnCount()) continue;
        if (!texts.contains(filterText(src->index(sourceRow, column)))) return false;
    }
    return true;
}

bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // Only top-level rows pass; child rows are always rejected.
    if (sourceParent.isValid()) return false;
    return passes(sourceRow, -1);
}

int GridProxy::compareKeys(const QVariant& a, const QVariant& b) const {
    // Invalid keys come first: with a invalid and b valid the result is 0 - 1 = -1, and two
    // invalid keys are equal.
    if (!a.isValid() || !b.isValid()) return int(a.isValid()) - int(b.isValid());
    // The case is chosen by a's type alone; b is converted to that type.
    switch (a.typeId()) {
        case QMetaType::QString:
            // The collator's result can be any negative or positive number, so it is clamped to
            // -1, 0 or 1.
            return std::clamp(collator_.compare(a.toString(), b.toString()), -1, 1);
        case QMetaType::QDate: {
            const QDate x = a.toDate(), y = b.toDate();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case QMetaType::QDateTime: {
            const QDateTime x = a.toDateTime(), y = b.toDateTime();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case QMetaType::Double: {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        default: {
            bool okA = false, okB = false;
            const qlonglong x = a.toLongLong(&okA), y = b.toLongLong(&okB);
            // Integer keys such as cents compare as numbers. If either key does not convert, the
            // two are compared as collated text.
            if (okA && okB) return x < y ? -1 : (y < x ? 1 : 0);
            return std::clamp(collator_.compare(a.toString(), b.toString()), -1, 1);
        }
    }
}

bool GridProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return compareKeys(left.data(sortRole()), right.data(sortRole())) < 0;
}

QStringList GridProxy::distinctTexts(int column) const {
    const QAbstractItemModel* src = sourceModel();
    if (!src || column < 0 || column >= src->columnCount()) return {};
    std::vector<std::pair<QVariant, QString>> found;
    QSet<QString> seen;
    for (int r = 0; r < src->rowCount(); ++r) {
        if (!passes(r, column)) continue;
        const QModelIndex i = src->index(r, column);
        const QString text = filterText(i);
        if (seen.contains(text)) continue;
        seen.insert(text);
        // Empty texts get a null key, and the comparator below puts them first in any case.
        found.emplace_back(text.isEmpty() ? QVariant() : i.data(sortRole()), text);
    }
    // The sort is stable, so texts with equal keys keep the order of the source rows.
    std::stable_sort(found.begin(), found.end(), [this](const auto& x, const auto& y) {
        if (x.second.isEmpty() != y.second.isEmpty()) return x.second.isEmpty();
        return compareKeys(x.first, y.first) < 0;
    });
    QStringList out;
    for (const auto& f : found) out << f.second;
    return out;
}

}  // namespace lumora::widgets
