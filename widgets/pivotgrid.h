#pragma once

// The pivot grid: a table view over PivotModel that draws the nested row values once per
// group with expand/collapse buttons, a two-level column header (column value over its data
// fields), per-cell styles, cell hints, and "Lütfen bekleyin..." over its last picture while
// it recomputes. Only what is visible is painted.
//
// Mouse and keyboard: the button of a group (or a double click on its value, or + / - /
// Space / Enter on it) expands and collapses it; a click on a row field's header reverses its
// order; the context menu of the header area (and of the grid) holds the field list, where
// hidden row fields are shown and shown ones hidden, the order of each row field, and
// expand all / collapse all.

#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QTableView>
#include <memory>

#include "pivot/pivot.h"
#include "pivot/source.h"
#include "widgets/pivotmodel.h"

class QMenu;

namespace lumora::db {
class Dataset;
}

namespace lumora::widgets {

class PivotHeader;

class PivotGrid : public QTableView {
    Q_OBJECT
public:
    explicit PivotGrid(QWidget* parent = nullptr);
    ~PivotGrid() override;

    // The engine: fields, callbacks and captions are set here before the first build.
    pivot::Pivot& pivot() { return pivot_; }
    PivotModel* pivotModel() const { return model_; }

    // Reads the rows of a dataset: builds again whenever its rows are replaced (it opened or
    // was refreshed) and shows no rows while it is closed. nullptr detaches.
    void setDataset(db::Dataset* dataset);
    // Or reads any source (not owned); call rebuild() when its rows change.
    void setSource(const pivot::Source* source);
    // Builds the pivot again from its source, every group expanded; meanwhile the grid shows
    // its last picture with "Lütfen bekleyin...".
    void rebuild();
    void clear();
    bool isBusy() const { return busy_; }

    void setStyle(int id, const PivotStyle& style) { model_->setStyle(id, style); }
    void setValueHeaderStyle(int field, int styleId) {
        model_->setValueHeaderStyle(field, styleId);
    }

    // Shows or hides a field, recomputing with the wait text.
    void setFieldVisible(int field, bool visible);
    void setExpanded(int node, bool expanded) { model_->setExpanded(node, expanded); }
    void expandAll() { model_->expandAll(); }
    void collapseAll() { model_->collapseAll(); }
    void reverseSortOrder(int field) { model_->reverseSortOrder(field); }

    // The context menu of the header area; the caller owns it.
    QMenu* createContextMenu(QWidget* parent);
    PivotHeader* pivotHeader() const { return header_; }
    // Where a group's expand/collapse button lies in its cell.
    static QRect buttonRect(const QRect& cell);

    static QString waitText();  // "Lütfen bekleyin..."

Q_SIGNALS:
    // After every build (the layout and column widths are new).
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    template <typename Change>
    void recompute(const Change& change);
    void datasetReset();
    void fitColumns();
    void showContextMenu(const QPoint& globalPos);
    bool toggleAt(const QModelIndex& index, int expand);  // expand: 1, collapse: 0, toggle: -1

    pivot::Pivot pivot_;
    std::unique_ptr<pivot::DatasetSource> datasetSource_;
    QPointer<db::Dataset> dataset_;
    QMetaObject::Connection datasetConnection_;
    PivotModel* model_ = nullptr;
    PivotHeader* header_ = nullptr;
    bool busy_ = false;
    bool haveWaitPicture_ = false;
    QPixmap waitPicture_;
};

// The two-level horizontal header: over the row-field columns the column field's caption,
// under it each row field's caption with its order; over the data columns each column value
// (or "Genel Toplam") spanning its data fields, under it the data field captions.
class PivotHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit PivotHeader(PivotGrid* grid);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on the lower part of a row field's header.
    void rowFieldClicked(int section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Sections [first, last] that share the upper part with `section`.
    std::pair<int, int> upperSpan(int section) const;
    PivotGrid* grid_;
    int pressed_ = -1;
};

}  // namespace lumora::widgets
