#pragma once

// The sort and filter model between a DatasetModel and its grid: sorts by the cells' typed keys
// (amounts as cents, dates as dates, texts in Turkish order, empty cells first), and filters
// rows by the texts of the cells as a spreadsheet's auto-filter does: per column, the set of
// shown texts a row's cell must be one of.

#include <QCollator>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <map>

namespace lumora::widgets {

class GridProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridProxy(QObject* parent = nullptr);

    // Only rows whose cell text in `column` (a source column) is one of `texts` pass; the text
    // of an empty cell is "".
    void setColumnFilter(int column, const QStringList& texts);
    void clearColumnFilter(int column);
    void clearFilters();
    bool hasFilter(int column) const { return filters_.count(column) > 0; }
    bool isFiltered() const { return !filters_.empty(); }
    QStringList columnFilter(int column) const;
    // The different texts of `column` among the source rows that pass every other column's
    // filter, in the column's sort order (the empty text first when there is one).
    QStringList distinctTexts(int column) const;

    // The text a source cell is filtered by: what it shows, or for a check box or a picture
    // without text, its accessible text.
    static QString filterText(const QModelIndex& sourceIndex);
    // -1, 0 or 1 as a sort key is before, equal to or after another; NULL keys first.
    int compareKeys(const QVariant& a, const QVariant& b) const;

Q_SIGNALS:
    void filtersChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool passes(int sourceRow, int exceptColumn) const;

    std::map<int, QSet<QString>> filters_;
    QCollator collator_;
};

}  // namespace lumora::widgets
