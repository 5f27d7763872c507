#pragma once

// The pivot grid: a table view over PivotModel that draws the nested row values once per
// group with expand/collapse buttons, a column header of one band per column field over the
// data field captions, per-cell styles, cell hints, and "Lütfen bekleyin..." over its last
// picture while it recomputes. Only what is visible is painted.
//
// The row values stay in place while the data columns scroll sideways: they are shown by a
// second view over the same model (frozenView()), left of the data columns, sharing the
// selection and the vertical scrolling; the grid itself hides the row-value columns. The
// column header stays while the lines scroll.
//
// Mouse and keyboard: the button of a group (or a double click on its value, or + / - /
// Space / Enter on it) expands and collapses it; a click on a row field's header reverses its
// order; a row field's header (its lower part) and a column field's caption (above the row
// fields' headers) can be dragged to another place among the row fields or the column fields.
// The context menu of the header area (and of the grid) holds the field list, where hidden
// fields are shown and shown ones hidden, "Alanları Düzenle...", a window that moves fields
// between the row and the column area and within them, the order of each row field, and
// expand all / collapse all.

#include <QDialog>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QTableView>
#include <memory>
#include <vector>

#include "pivot/pivot.h"
#include "pivot/source.h"
#include "widgets/pivotmodel.h"

class QListWidget;
class QMenu;
class QPushButton;

namespace lumora::db {
class Dataset;
}

namespace lumora::widgets {

class PivotHeader;
class PivotFrozenView;

// Column widths of a pivot in a grid: the row-value columns, then the data columns.
struct PivotWidths {
    std::vector<int> rowLevels;
    std::vector<int> columns;
};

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
    // Shows a pivot built elsewhere (on a worker thread, with this grid's settings copied by
    // Pivot::copySettings): its built state is swapped in, `built` keeps the grid's old one.
    // Reads no rows; only the visible layout is measured.
    // `widths`, measured with measureColumns where it was built, spares measuring them here.
    void adoptBuilt(pivot::Pivot& built, const PivotWidths* widths = nullptr);
    // The widths the grid gives its columns for a pivot, measured in `font` (the grid's own):
    // reads only the pivot and the font, so a worker may measure the pivot it built.
    static PivotWidths measureColumns(const pivot::Pivot& pivot, const QFont& font);
    // Lets go of what it shows without freeing it here: the built state moves into `out`, a
    // pivot with nothing built (to be cleared on a worker thread); the grid shows no rows.
    void releaseInto(pivot::Pivot& out) { model_->adopt(out); }
    void clear();
    bool isBusy() const { return busy_; }
    // The last picture shown while busy (null when idle).
    const QPixmap& waitPicture() const { return waitPicture_; }
    const QPixmap& frozenWaitPicture() const { return frozenPicture_; }

    void setStyle(int id, const PivotStyle& style) { model_->setStyle(id, style); }
    void setValueHeaderStyle(int field, int styleId) {
        model_->setValueHeaderStyle(field, styleId);
    }

    // Shows or hides a field, recomputing with the wait text.
    void setFieldVisible(int field, bool visible);
    // Moves a row or column field to `area` at `position` among that area's fields (hidden
    // ones included), recomputing with the wait text. Data fields stay where they are.
    void moveField(int field, pivot::Area area, int position);
    // The same, `index` counting the fields shown in that area (row levels, column levels).
    void moveFieldToLevel(int field, pivot::Area area, int index);
    void setExpanded(int node, bool expanded) { model_->setExpanded(node, expanded); }
    void expandAll() { model_->expandAll(); }
    void collapseAll() { model_->collapseAll(); }
    void reverseSortOrder(int field) { model_->reverseSortOrder(field); }

    // The view of the row values, left of the data columns.
    QTableView* frozenView() const;
    PivotHeader* frozenHeader() const { return frozenHeader_; }

    // The context menu of the header area; the caller owns it.
    QMenu* createContextMenu(QWidget* parent);
    // The window that moves, orders, shows and hides fields; modal; returns when it closes.
    void showFieldList();
    PivotHeader* pivotHeader() const { return header_; }
    // Where a group's expand/collapse button lies in its cell.
    static QRect buttonRect(const QRect& cell);

    static QString waitText();  // "Lütfen bekleyin..."

    // A field dragged from a header and let go at `globalPos`: moved where it was let go
    // (among the row fields' headers or values, or among the column fields' bands).
    void dropField(int field, const QPoint& globalPos);

Q_SIGNALS:
    // After every build (the layout and column widths are new).
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class PivotFrozenView;
    template <typename Change>
    void recompute(const Change& change, const PivotWidths* widths = nullptr);
    void datasetReset();
    void fitColumns();
    void applyWidths(const PivotWidths& widths);
    // Which columns each view shows, the row-value columns' widths and where they lie.
    void syncFrozen();
    void placeFrozen();
    void showContextMenu(const QPoint& globalPos);
    bool toggleAt(QTableView* view, const QModelIndex& index, int expand);
    // Shared by the grid and its frozen view.
    bool pressAt(QTableView* view, QMouseEvent* event);
    bool doubleClickAt(QTableView* view, QMouseEvent* event);
    bool keyAt(QTableView* view, QKeyEvent* event);
    void hintAt(QTableView* view, QHelpEvent* event);
    void paintWait(QWidget* viewport, const QPixmap& picture, bool withText);

    pivot::Pivot pivot_;
    std::unique_ptr<pivot::DatasetSource> datasetSource_;
    QPointer<db::Dataset> dataset_;
    QMetaObject::Connection datasetConnection_;
    PivotModel* model_ = nullptr;
    PivotHeader* header_ = nullptr;
    PivotFrozenView* frozen_ = nullptr;
    PivotHeader* frozenHeader_ = nullptr;
    bool busy_ = false;
    bool haveWaitPicture_ = false;
    bool syncing_ = false;
    QPixmap waitPicture_;
    QPixmap frozenPicture_;
};

// The view of the row values: the row-value columns of the grid's model, left of the grid's
// data columns, with the grid's selection and vertical position.
class PivotFrozenView : public QTableView {
    Q_OBJECT
public:
    explicit PivotFrozenView(PivotGrid* grid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    PivotGrid* grid_;
};

// The horizontal header: over the row-field columns the column fields' captions, one band
// each, under them each row field's caption with its order; over the data columns one band
// per column field with each column group's value (or its total's caption, or "Genel
// Toplam") spanning its columns, under them the data field captions.
class PivotHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit PivotHeader(PivotGrid* grid, QWidget* parent);

    QSize sizeHint() const override;
    // Bands above the data field captions: one per column field, at least one.
    int bandCount() const;
    int bandHeight() const;
    // The field whose caption or value band lies at `pos` and can be dragged: a row field
    // (lower part of its header) or a column field (its band over the row fields); -1 if none.
    int draggableFieldAt(const QPoint& pos) const;
    // The field being dragged, -1 when none.
    int draggedField() const { return dragField_; }
    // The grid is going: the header no longer reads its pivot.
    void detach() { grid_ = nullptr; }

Q_SIGNALS:
    // A click on the lower part of a row field's header.
    void rowFieldClicked(int section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Sections [first, last] that share band `band` with `section`.
    std::pair<int, int> bandSpan(int section, int band) const;
    PivotGrid* grid_;
    int pressed_ = -1;
    int pressField_ = -1;
    int dragField_ = -1;
    QPoint pressPos_;
};

// "Alan Listesi": every row and column field with its area and position, and the data fields;
// buttons move the chosen field up or down within its area, to the row or the column area,
// and show or hide it. Every change applies to the grid at once.
class PivotFieldList : public QDialog {
    Q_OBJECT
public:
    explicit PivotFieldList(PivotGrid* grid);

    QListWidget* list() const { return list_; }
    // The field of the chosen entry, -1 without one.
    int currentField() const;
    void selectField(int field);

    void moveUp();
    void moveDown();
    void toRows();
    void toColumns();
    void toggleVisible();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    void updateButtons();
    // Fields of an area in position order, hidden ones included.
    std::vector<int> areaFields(pivot::Area area) const;
    void moveBy(int step);

    PivotGrid* grid_;
    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* rows_ = nullptr;
    QPushButton* columns_ = nullptr;
    QPushButton* visible_ = nullptr;
};

}  // namespace lumora::widgets
