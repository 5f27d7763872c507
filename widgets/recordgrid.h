#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <optional>
#include <vector>

#include "db/dataset.h"
#include "db/value.h"

namespace lumora::widgets {

// Bold and colour of a caption or a value; an invalid colour keeps the view's text colour.
struct RecordGridStyle {
    RecordGridStyle(bool bold_ = false, const QColor& color_ = QColor())
        : bold(bold_), color(color_) {}
    bool bold;
    QColor color;
};

enum class RecordGridEditor {
    Text,      // a line editor
    Password,  // shown as a fixed mask; the editor starts empty and writes what is typed
    CheckBox,  // stores checkedText / uncheckedText; any other value (NULL too) shows cleared
    ReadOnly,  // shown, never edited
};

// One row of a record grid: a caption and the value of one field of the current record.
//     grid->addRow(RecordGridRow::text("Kullanıcı Adı", "KULLANICI_ADI").setCaptionStyle(red));
struct RecordGridRow {
    static RecordGridRow text(const QString& caption, const QString& field) {
        return RecordGridRow(caption, field, RecordGridEditor::Text);
    }
    static RecordGridRow password(const QString& caption, const QString& field) {
        return RecordGridRow(caption, field, RecordGridEditor::Password);
    }
    static RecordGridRow checkBox(const QString& caption, const QString& field,
                                  const QString& checkedText = QStringLiteral("True"),
                                  const QString& uncheckedText = QStringLiteral("False")) {
        RecordGridRow row(caption, field, RecordGridEditor::CheckBox);
        row.checkedText = checkedText;
        row.uncheckedText = uncheckedText;
        return row;
    }
    static RecordGridRow readOnly(const QString& caption, const QString& field) {
        return RecordGridRow(caption, field, RecordGridEditor::ReadOnly);
    }

    RecordGridRow& setHidden(bool value = true) {
        hidden = value;
        return *this;
    }
    // false: the row cannot take the focus (the cursor, clicks and Enter pass it by).
    RecordGridRow& setFocusable(bool value) {
        focusable = value;
        return *this;
    }
    RecordGridRow& setCaptionStyle(const RecordGridStyle& style) {
        captionStyle = style;
        return *this;
    }
    // Unset: the grid's value style.
    RecordGridRow& setValueStyle(const RecordGridStyle& style) {
        valueStyle = style;
        return *this;
    }

    QString caption;
    QString field;
    RecordGridEditor editor = RecordGridEditor::Text;
    bool hidden = false;
    bool focusable = true;
    QString checkedText;
    QString uncheckedText;
    RecordGridStyle captionStyle;
    std::optional<RecordGridStyle> valueStyle;

private:
    RecordGridRow(const QString& caption_, const QString& field_, RecordGridEditor editor_)
        : caption(caption_), field(field_), editor(editor_) {}
};

// The model of a record grid: one model row per shown configured row (hidden rows are left
// out), after an optional category caption row; column 0 the caption, column 1 the value of
// the field in the dataset's current row (the edit buffer while the row is edited).
//
// Values are shown as the program shows them: dates dd.MM.yyyy, timestamps
// "dd.MM.yyyy hh:mm ", times "hh:mm ", amounts of two decimals in the money format. Writing
// a value puts the dataset's current row into edit state and changes its edit buffer; it is
// never posted here. An empty text is written as NULL.
class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CaptionColumn = 0, ValueColumn = 1 };

    explicit RecordGridModel(QObject* parent = nullptr);
    ~RecordGridModel() override;

    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }

    // The caption of the category row above the rows; an empty text shows no category row.
    void setCategory(const QString& caption);
    const QString& category() const { return category_; }

    // Configuration. addRow returns the row's position among the configured rows.
    int addRow(const RecordGridRow& row);
    void clearRows();
    int configuredRowCount() const { return int(rows_.size()); }
    const RecordGridRow& configuredRow(int position) const { return rows_.at(size_t(position)); }
    void setFieldHidden(const QString& field, bool hidden);
    void setValueStyle(const RecordGridStyle& style);
    const RecordGridStyle& valueStyle() const { return valueStyle_; }

    // Model rows.
    bool hasCategoryRow() const { return !category_.isEmpty(); }
    bool isCategoryRow(int modelRow) const { return hasCategoryRow() && modelRow == 0; }
    int modelRowOf(const QString& field) const;  // -1 when hidden or not configured
    QString fieldAt(int modelRow) const;         // empty for the category row
    const RecordGridRow* rowAt(int modelRow) const;
    bool isFocusableRow(int modelRow) const;
    // The dataset has a current row to show and write.
    bool hasRecord() const;

    // The field's value as stored, for an editor that must restore it; never for display.
    QString storedText(const QModelIndex& index) const;

    static QString passwordMask();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // Another record (or none) is shown now: an open editor belongs to the old one.
    void recordSwitched();

private:
    void rebuild();
    void datasetChanged();
    db::Value fieldValue(const RecordGridRow& row) const;
    void write(const RecordGridRow& row, const db::Value& value);
    const RecordGridStyle& valueStyleOf(const RecordGridRow& row) const;
    std::pair<int, db::Value> identity() const;

    QPointer<db::Dataset> dataset_;
    std::vector<QMetaObject::Connection> connections_;
    QString category_;
    std::vector<RecordGridRow> rows_;
    std::vector<int> shown_;  // configured position of each model row after the category
    RecordGridStyle valueStyle_;
    std::pair<int, db::Value> identity_{-1, db::Value()};
};

// Editors of a record grid's values: a line editor (with password echo for password rows)
// that writes every keystroke into the dataset's edit buffer, so that the window's commands
// find what was typed even while the editor is still open.
class RecordGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RecordGridDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The editor open now, if any.
    QWidget* openEditor() const { return open_.editor; }
    // Escape: the value returns to what it was when the editor opened.
    void revert(QWidget* editor) const;

private:
    struct Open {
        QPointer<QWidget> editor;
        QPersistentModelIndex index;
        QString original;
        bool password = false;
    };
    mutable Open open_;
};

// A vertical grid: one record of a dataset shown as rows of caption and value. It follows the
// dataset's current row and cannot move to another record, insert or delete. Editing writes
// into the dataset's edit buffer (see RecordGridModel). Enter moves to the next row that can
// take the focus (on the last one it stays); the arrow keys skip the category row and rows
// that cannot take the focus. Disabled, it stays legible.
class RecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget* parent = nullptr);
    ~RecordGrid() override;

    RecordGridModel* gridModel() const { return model_; }

    void setDataset(db::Dataset* dataset) { model_->setDataset(dataset); }
    void setCategory(const QString& caption) { model_->setCategory(caption); }
    int addRow(const RecordGridRow& row) { return model_->addRow(row); }
    void setFieldHidden(const QString& field, bool hidden) {
        model_->setFieldHidden(field, hidden);
    }
    void setValueStyle(const RecordGridStyle& style) { model_->setValueStyle(style); }
    void setCaptionWidth(int width);
    int captionWidth() const;

    // Puts the cursor on the field's value; with openEditor its editor opens (text rows).
    void focusField(const QString& field, bool openEditor = true);
    QString currentField() const;
    // A value's editor is open; the editor itself (a QLineEdit) or null.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    QWidget* editor() const { return delegate_->openEditor(); }
    // Writes what the open editor holds into the dataset's edit buffer and closes it, staying
    // on the same row; nothing when no editor is open.
    void commitEditor();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    int nextFocusableRow(int from, int step) const;
    void moveToNextRow();
    void applySpans();
    void recordSwitched();

    RecordGridModel* model_ = nullptr;
    RecordGridDelegate* delegate_ = nullptr;
    int captionWidth_ = 130;
    // The current cell is changing: an editor closed meanwhile does not move on.
    bool movingCurrent_ = false;
};

}  // namespace lumora::widgets
