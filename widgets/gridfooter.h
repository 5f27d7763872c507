#pragma once

// The footer row under a grid: summaries of the rows the grid shows (after its filter), each
// under its own column and moving with it: the number of rows (" ,0": a blank, then the count
// grouped by thousands) or the sum of a money column (",0.00": "1.234,50", "-5,00").

#include <QHash>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QTableView;

namespace lumora::widgets {

enum class FooterSummary { Count, Sum };

class GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(QTableView* view);

    // `column` is a column of the view's model (the proxy's columns are the model's).
    void setSummary(int column, FooterSummary kind);
    void removeSummary(int column);
    bool isEmpty() const { return labels_.isEmpty(); }
    QString text(int column) const;

    // What rows not read yet add to a summary (a dataset read on demand knows their number
    // and sums from the server): the count or the cents under `column`.
    using Unread = std::function<int64_t(int column, FooterSummary kind)>;
    void setUnread(Unread unread) { unread_ = std::move(unread); }

    // The values are out of date: recomputed once the events in hand are done (or at once
    // when read), so a burst of row changes costs one pass over the rows.
    void invalidate();
    // Recomputes the values now / places the cells under their columns.
    void recalculate();
    void relayout();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTableView* view_;
    QHash<int, FooterSummary> kinds_;
    QHash<int, QLabel*> labels_;
    Unread unread_;
    bool dirty_ = false;
};

}  // namespace lumora::widgets
