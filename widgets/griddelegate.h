#pragma once

// The delegate of the program's grids: draws every kind of DatasetModel column (text and
// numbers with their styles, pictures by value, centred check boxes, push buttons in every row),
// paints even/odd row colours and grid lines, and makes the editors: MoneyEdit for amounts,
// ImageCombo for picture choices, LookupCombo for keys of another dataset, a line editor for
// text, numbers and dates. A value the model refuses is not written; the reason is shown at
// the cell and the editor stays open where the user can still correct it (Enter, Tab).

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include "widgets/datasetmodel.h"

class QAbstractItemView;

namespace lumora::widgets {

// The DatasetModel cell behind an index of a view's model (through any proxies).
struct SourceCell {
    const DatasetModel* model = nullptr;
    int row = -1;
    int column = -1;
    const Column* columnDef() const { return model ? &model->column(column) : nullptr; }
};
SourceCell sourceCell(const QModelIndex& index);

// Shows `text` in a small note under `viewportRect` (viewport coordinates of `view`) for a few
// seconds. The note is a QLabel child of the view named "cellMessage".
void showCellMessage(QAbstractItemView* view, const QRect& viewportRect, const QString& text);

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Lines { None, Horizontal, Vertical, Both };

    explicit GridDelegate(QObject* parent = nullptr);

    // Backgrounds of even and odd view rows (the first row is row 0, even) where no style
    // rule gives one; invalid colours leave the view's own.
    void setRowColors(const QColor& even, const QColor& odd);
    // Lines the delegate draws itself (the view's own grid is used for Both).
    void setLines(Lines lines) { lines_ = lines; }
    void setFocusRectVisible(bool on) { focusRect_ = on; }
    // The button cell drawn pressed (while the mouse is down on it).
    void setPressed(const QModelIndex& index) { pressed_ = index; }
    // Text editors open with the caret after the text and nothing selected, so that the first
    // key typed adds to what the cell holds instead of replacing it unseen (grids whose focused
    // cell always has its editor open).
    void setCaretAtEnd(bool on) { caretAtEnd_ = on; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The index an open editor of this delegate edits.
    QModelIndex indexOf(QWidget* editor) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // What the editor would store, as setData takes it.
    QVariant editorValue(QWidget* editor) const;

    QColor even_, odd_;
    Lines lines_ = Lines::Both;
    bool focusRect_ = true;
    bool caretAtEnd_ = false;
    QPersistentModelIndex pressed_;
    mutable QHash<QWidget*, QPersistentModelIndex> editors_;
};

}  // namespace lumora::widgets
