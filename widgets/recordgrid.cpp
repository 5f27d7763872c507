/*
 * A two-column record editor: each RecordGridRow maps a dataset field to a caption cell and a
 * value cell, under an optional category row that spans both columns. RecordGridModel reads values
 * from the dataset's current record and writes edits straight back through setField. It listens to
 * dataset signals to refresh the value column and to send recordSwitched when the current row or
 * its key changes. RecordGridDelegate gives text and password rows a line editor, pushes every
 * keystroke to the model and keeps the stored text so a revert can restore it. RecordGrid wires
 * the two together, keeps the cursor on the value column of focusable rows, and closes an open
 * editor when the record switches.
 */
#include "widgets/recordgrid.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "core/formats.h"
#include "kit/handler.h"
#include "widgets/griddelegate.h"
#include "widgets/textlimit.h"

namespace lumora::widgets {

namespace {

using State = db::Dataset::State;

// Formats a value for display only. Edit text uses toText() instead, so an editor shows the raw
// form while the cell shows the formatted one. Null shows blank.
QString displayText(const db::Value& v) {
    switch (v.type()) {
        case db::Value::Type::Null:
            return {};
        case db::Value::Type::Timestamp:
            return fmt::formatTimestamp(v.toDateTime());
        case db::Value::Type::Date:
            return fmt::formatDate(v.toDate());
        case db::Value::Type::Time:
            return fmt::formatShortTime(v.toTime());
        case db::Value::Type::Decimal:
            return fmt::formatMoney(v.toCents());
        default:
            return v.toText();
    }
}

// Empty text becomes a null Value rather than an empty string.
db::Value textValue(const QString& text) {
    return text.isEmpty() ? db::Value() : db::Value(text);
}

QFont styledFont(bool bold) {
    // Only the weight is set: the rest comes from the view's own font.
    QFont f;
    f.setBold(bold);
    return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Model

RecordGridModel::RecordGridModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordGridModel::~RecordGridModel() {
    // Drops the dataset connections before the model's members are torn down, so no dataset signal
    // reaches datasetChanged during destruction.
    for (const auto& c : connections_) disconnect(c);
}

// The old connections go first so the previous dataset stops driving this model. identity_ is
// taken inside the reset, so a later signal counts as a switch only if the record differs. With a
// null dataset, captions still show and every value reads as empty.
void RecordGridModel::setDataset(db::Dataset* dataset) {
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    beginResetModel();
    dataset_ = dataset;
    identity_ = identity();
    endResetModel();
    if (!dataset) return;
    // Every dataset signal that may change the shown record ends in datasetChanged. rowChanged
    // counts only for the current row, since only that record is shown.
    const auto changed = [this] { datasetChanged(); };
    connections_ = {
        connect(dataset, &db::Dataset::opened, this, changed),
        connect(dataset, &db::Dataset::closed, this, changed),
        connect(dataset, &db::Dataset::rowsReset, this, changed),
        connect(dataset, &db::Dataset::currentChanged, this, changed),
        connect(dataset, &db::Dataset::stateChanged, this, changed),
        connect(dataset, &db::Dataset::rowChanged, this,
                [this](int row) {
                    if (dataset_ && row == dataset_->currentRow()) datasetChanged();
                }),
        connect(dataset, &QObject::destroyed, this, changed),
    };
}

void RecordGridModel::setCategory(const QString& caption) {
    beginResetModel();
    category_ = caption;
    endResetModel();
}

// The returned number is an index into rows_, hidden rows included, not a model row. The category
// row and hidden rows shift model rows.
int RecordGridModel::addRow(const RecordGridRow& row) {
    beginResetModel();
    rows_.push_back(row);
    rebuild();
    endResetModel();
    return int(rows_.size()) - 1;
}

void RecordGridModel::clearRows() {
    beginResetModel();
    rows_.clear();
    rebuild();
    endResetModel();
}

// Field names match case-insensitively, and every matching row changes, so duplicates hide or show
// together.
void RecordGridModel::setFieldHidden(const QString& field, bool hidden) {
    beginResetModel();
    for (RecordGridRow& r : rows_)
        if (r.field.compare(field, Qt::CaseInsensitive) == 0) r.hidden = hidden;
    rebuild();
    endResetModel();
}

// Rows with their own valueStyle keep it. Only the font and foreground of the value column are
// reported changed, and nothing is sent when no row is shown.
void RecordGridModel::setValueStyle(const RecordGridStyle& style) {
    valueStyle_ = style;
    if (!shown_.empty())
        Q_EMIT dataChanged(index(0, ValueColumn), index(rowCount() - 1, ValueColumn),
                           {Qt::FontRole, Qt::ForegroundRole});
}

// shown_ lists the rows_ indexes of visible rows in order. For example, rows A, B (hidden) and C
// give shown_ = {0, 2}. Every caller runs it inside a model reset.
void RecordGridModel::rebuild() {
    shown_.clear();
    for (int i = 0; i < int(rows_.size()); ++i)
        if (!rows_[size_t(i)].hidden) shown_.push_back(i);
}

int RecordGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The category row, when present, is one extra row at the top.
    return int(shown_.size()) + (hasCategoryRow() ? 1 : 0);
}

int RecordGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

// Model row 0 is the category row when there is one, so shown_ is indexed one lower. For example,
// with a category row and shown_ = {0, 2}, model row 2 gives i=1 and rows_[2]. The category row
// itself and rows out of range give null.
const RecordGridRow* RecordGridModel::rowAt(int modelRow) const {
    const int i = modelRow - (hasCategoryRow() ? 1 : 0);
    if (i < 0 || i >= int(shown_.size())) return nullptr;
    return &rows_[size_t(shown_[size_t(i)])];
}

// A linear, case-insensitive scan over model rows. Hidden rows and the category row are never
// found, so they give -1.
int RecordGridModel::modelRowOf(const QString& field) const {
    for (int r = 0; r < rowCount(); ++r) {
        const RecordGridRow* row = rowAt(r);
        if (row && row->field.compare(field, Qt::CaseInsensitive) == 0) return r;
    }
    return -1;
}

QString RecordGridModel::fieldAt(int modelRow) const {
    const RecordGridRow* row = rowAt(modelRow);
    return row ? row->field : QString();
}

bool RecordGridModel::isFocusableRow(int modelRow) const {
    const RecordGridRow* row = rowAt(modelRow);
    return row && row->focusable;
}

// In Browse state a record exists only with a current row. In any other state a record counts as
// present even when currentRow is below 0.
bool RecordGridModel::hasRecord() const {
    if (!dataset_ || !dataset_->isOpen()) return false;
    return dataset_->state() != State::Browse || dataset_->currentRow() >= 0;
}

// Pairs the current row with its key field's value, so a change in either counts as another
// record, for example the same row index holding a different key. Without a record, it is -1 with
// a null value.
std::pair<int, db::Value> RecordGridModel::identity() const {
    if (!hasRecord()) return {-1, db::Value()};
    const QString& key = dataset_->keyField();
    return {dataset_->currentRow(), dataset_->hasField(key) ? dataset_->field(key) : db::Value()};
}

void RecordGridModel::datasetChanged() {
    // recordSwitched is sent before the cells refresh, so RecordGrid closes the old record's
    // editor before new values reach it.
    const auto now = identity();
    if (now != identity_) {
        identity_ = now;
        Q_EMIT recordSwitched();
    }
    // One cell at a time, so that a view also refreshes an open editor's text.
    for (int r = 0; r < rowCount(); ++r)
        if (!isCategoryRow(r)) Q_EMIT dataChanged(index(r, ValueColumn), index(r, ValueColumn));
}

db::Value RecordGridModel::fieldValue(const RecordGridRow& row) const {
    // Fields the dataset does not have read as null, and so does everything when there is no
    // record.
    if (!hasRecord() || !dataset_->hasField(row.field)) return {};
    return dataset_->field(row.field);
}

// The raw text of the stored value. The delegate keeps it as the open editor's original.
QString RecordGridModel::storedText(const QModelIndex& index) const {
    const RecordGridRow* row = rowAt(index.row());
    return row ? fieldValue(*row).toText() : QString();
}

QString RecordGridModel::passwordMask() {
    // The mask is always 8 characters whatever the stored text, so it shows only whether a
    // password is set, not its length.
    return QString(8, QChar(0x25CF));
}

const RecordGridStyle& RecordGridModel::valueStyleOf(const RecordGridRow& row) const {
    // A row's own style replaces the grid-wide one as a whole. Their fields are not merged.
    return row.valueStyle ? *row.valueStyle : valueStyle_;
}

QVariant RecordGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    // On the category row only the caption column carries data, since the span covers the value
    // column.
    if (isCategoryRow(index.row())) {
        if (index.column() != CaptionColumn) return {};
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return category_;
            case Qt::FontRole:
                return styledFont(true);
            case Qt::BackgroundRole:
                return QBrush(QColor(0xE4, 0xE4, 0xE4));
            default:
                return {};
        }
    }
    const RecordGridRow* row = rowAt(index.row());
    if (!row) return {};

    if (index.column() == CaptionColumn) {
        switch (role) {
            case Qt::DisplayRole:
                return row->caption;
            case Qt::FontRole:
                return row->captionStyle.bold ? QVariant(styledFont(true)) : QVariant();
            case Qt::ForegroundRole:
                return row->captionStyle.color.isValid() ? QVariant(QBrush(row->captionStyle.color))
                                                         : QVariant();
            default:
                return {};
        }
    }

    const RecordGridStyle& style = valueStyleOf(*row);
    // Font and colour are answered before the value is read, so they apply to every editor kind.
    switch (role) {
        case Qt::FontRole:
            return style.bold ? QVariant(styledFont(true)) : QVariant();
        case Qt::ForegroundRole:
            return style.color.isValid() ? QVariant(QBrush(style.color)) : QVariant();
        default:
            break;
    }

    const db::Value value = fieldValue(*row);
    switch (row->editor) {
        case RecordGridEditor::CheckBox:
            // Checked only when the stored text equals checkedText exactly. Any other text shows
            // unchecked.
            if (role == Qt::CheckStateRole)
                return value.toText() == row->checkedText ? Qt::Checked : Qt::Unchecked;
            return {};
        case RecordGridEditor::Password:
            // Never the stored text, not even to an editor.
            if (role == Qt::DisplayRole)
                return value.isNull() || value.toText().isEmpty() ? QString() : passwordMask();
            if (role == Qt::EditRole) return QString();
            return {};
        case RecordGridEditor::Text:
        case RecordGridEditor::ReadOnly:
            // The cell shows the formatted text, while the editor gets the raw text.
            if (role == Qt::DisplayRole) return displayText(value);
            if (role == Qt::EditRole) return value.toText();
            return {};
    }
    return {};
}

void RecordGridModel::write(const RecordGridRow& row, const db::Value& value) {
    // Writes that change nothing are skipped, so a keystroke that restores the stored text does
    // not put a browsing dataset into edit.
    if (!hasRecord() || !dataset_->hasField(row.field)) return;
    if (dataset_->field(row.field) == value) return;
    // Written from inside Qt's item view (an editor's commit, a keystroke): the write ends at
    // its own edge, its error box waits for the event loop.
    kit::runHandler(this, [&] {
        // Edit state is entered only from Browse. Other states already accept setField here.
        if (dataset_->state() == State::Browse) dataset_->edit();
        dataset_->setField(row.field, value);
    });
}

// Returns true once the role matches a writable editor kind, even when write() skipped an
// unchanged value. Text and password rows both store empty text as null.
bool RecordGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    if (index.column() != ValueColumn || !hasRecord()) return false;
    const RecordGridRow* row = rowAt(index.row());
    if (!row) return false;
    switch (row->editor) {
        case RecordGridEditor::Text:
        case RecordGridEditor::Password:
            if (role != Qt::EditRole) return false;
            write(*row, textValue(value.toString()));
            return true;
        case RecordGridEditor::CheckBox: {
            if (role != Qt::CheckStateRole) return false;
            // Anything but Qt::Checked, PartiallyChecked included, writes uncheckedText.
            const bool checked = value.toInt() == Qt::Checked;
            write(*row, textValue(checked ? row->checkedText : row->uncheckedText));
            return true;
        }
        case RecordGridEditor::ReadOnly:
            return false;
    }
    return false;
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    const RecordGridRow* row = rowAt(index.row());
    // Captions, the category row and non-focusable rows are enabled but not selectable, so the
    // cursor cannot land on them.
    if (!row || index.column() == CaptionColumn) return Qt::ItemIsEnabled;
    if (!row->focusable) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editing flags need a record, so without one, value cells are only selectable.
    if (!hasRecord()) return f;
    switch (row->editor) {
        case RecordGridEditor::Text:
        case RecordGridEditor::Password:
            f |= Qt::ItemIsEditable;
            break;
        case RecordGridEditor::CheckBox:
            f |= Qt::ItemIsUserCheckable;
            break;
        case RecordGridEditor::ReadOnly:
            break;
    }
    return f;
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // RecordGrid hides these headers. The two fixed captions name the caption and value columns
    // for any other view of the model.
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section == CaptionColumn) return QStringLiteral("Alan");
        if (section == ValueColumn) return QStringLiteral("Değer");
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------------------------
// Delegate

RecordGridDelegate::RecordGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Only Text and Password rows get a QLineEdit. Returning null leaves checkbox and read-only cells
// without an editor.
QWidget* RecordGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    const auto* model = qobject_cast<const RecordGridModel*>(index.model());
    const RecordGridRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row) return nullptr;
    if (row->editor != RecordGridEditor::Text && row->editor != RecordGridEditor::Password)
        return nullptr;

    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("valueEditor"));
    edit->setAccessibleName(row->caption);
    edit->setFrame(false);
    const bool password = row->editor == RecordGridEditor::Password;
    if (password) edit->setEchoMode(QLineEdit::Password);
    // A value takes what its column holds in the open file; a password's column holds its
    // hash, not what is typed.
    if (!password && model->dataset())
        limitText(edit, model->dataset()->textCapacity(row->field),
                  [](QLineEdit* e, const QString& text) {
                      // The editor's parent is the view's viewport, whose parent is the view, so
                      // the message is placed on the view. If that chain leads to no item view, no
                      // message appears.
                      if (auto* view = qobject_cast<QAbstractItemView*>(
                              e->parentWidget() ? e->parentWidget()->parentWidget() : nullptr))
                          showCellMessage(view, e->geometry(), text);
                  });

    // Only one editor is tracked at a time: a new editor replaces open_, keeping the stored text
    // for revert.
    open_ = Open{edit, QPersistentModelIndex(index), model->storedText(index), password};
    // Every keystroke goes into the edit buffer at once.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
        // Ignores keystrokes from an editor that is no longer tracked, or whose row has gone.
        if (open_.editor != edit || !open_.index.isValid()) return;
        auto* m = const_cast<QAbstractItemModel*>(open_.index.model());
        // A password editor emptied again leaves the password as it was.
        m->setData(open_.index, open_.password && text.isEmpty() ? open_.original : text,
                   Qt::EditRole);
    });
    return edit;
}

// Password editors are never refilled from the model, whose EditRole is empty anyway. Text is
// replaced only when it differs, so the refresh that follows each keystroke leaves the cursor
// where it was.
void RecordGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || edit->echoMode() == QLineEdit::Password) return;
    const QString text = index.data(Qt::EditRole).toString();
    if (edit->text() != text) edit->setText(text);
}

void RecordGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return;
    // An empty password editor commits nothing and leaves the stored password. Other editors
    // commit their text, which write() skips if unchanged.
    if (edit->echoMode() == QLineEdit::Password) {
        if (!edit->text().isEmpty()) model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    model->setData(index, edit->text(), Qt::EditRole);
}

void RecordGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // open_ is cleared only for its own editor, so destroying an older editor keeps tracking a
    // newer one.
    if (open_.editor == editor) open_ = Open{};
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Writes back the text captured when the editor opened, undoing keystrokes already pushed to the
// dataset. For a password row, that is the stored text itself.
void RecordGridDelegate::revert(QWidget* editor) const {
    if (open_.editor != editor || !open_.index.isValid()) return;
    auto* m = const_cast<QAbstractItemModel*>(open_.index.model());
    m->setData(open_.index, open_.original, Qt::EditRole);
}

// ---------------------------------------------------------------------------------------------
// View

RecordGrid::RecordGrid(QWidget* parent) : QTableView(parent) {
    // Model and delegate are children of the view and go with it.
    model_ = new RecordGridModel(this);
    delegate_ = new RecordGridDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);

    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(RecordGridModel::CaptionColumn, QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height of the font's line height plus 8 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // Applies the stored caption width to the fixed caption column, and stretchLastSection gives
    // the value column the rest.
    setCaptionWidth(captionWidth_);

    setShowGrid(true);
    setWordWrap(false);
    // Tab leaves the grid instead of moving between cells.
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // CurrentChanged opens an editor as soon as the cursor reaches an editable value, so moving
    // from row to row goes from editor to editor.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Disabled (a read-only window, or until editing starts) the values stay legible.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::WindowText})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    setPalette(p);

    // A reset may add or drop the category row, so spans and the caption width are reapplied after
    // each one.
    connect(model_, &QAbstractItemModel::modelReset, this, &RecordGrid::applySpans);
    connect(model_, &RecordGridModel::recordSwitched, this, &RecordGrid::recordSwitched);
}

RecordGrid::~RecordGrid() = default;

void RecordGrid::setCaptionWidth(int width) {
    // Kept as well as applied, because applySpans restores it after every reset.
    captionWidth_ = width;
    horizontalHeader()->resizeSection(RecordGridModel::CaptionColumn, width);
}

int RecordGrid::captionWidth() const {
    return columnWidth(RecordGridModel::CaptionColumn);
}

void RecordGrid::applySpans() {
    clearSpans();
    // The category row is model row 0 and spans both columns.
    if (model_->hasCategoryRow()) setSpan(0, 0, 1, 2);
    horizontalHeader()->resizeSection(RecordGridModel::CaptionColumn, captionWidth_);
}

void RecordGrid::recordSwitched() {
    // What was typed is already in the old record's edit buffer; the editor goes, unsaved.
    if (QWidget* editor = delegate_->openEditor())
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void RecordGrid::focusField(const QString& field, bool openEditor) {
    const int row = model_->modelRowOf(field);
    // Unknown, hidden and non-focusable fields are ignored.
    if (row < 0 || !model_->isFocusableRow(row)) return;
    const QModelIndex index = model_->index(row, RecordGridModel::ValueColumn);
    setFocus(Qt::OtherFocusReason);
    if (currentIndex() != index) setCurrentIndex(index);
    // Moving the current index may already have opened an editor through the CurrentChanged
    // trigger, so an editor opens only when none is open and the item is editable.
    if (openEditor && state() != QAbstractItemView::EditingState &&
        (model_->flags(index) & Qt::ItemIsEditable))
        edit(index);
}

QString RecordGrid::currentField() const {
    return model_->fieldAt(currentIndex().row());
}

// Scans from the row after from in the direction of step, so from may be -1 or rowCount() to start
// at an end. For example, with rows 0 (category), 1 (focusable), 2 (not) and 3 (focusable), from 1
// with step +1 gives 3, and from 3 gives -1.
int RecordGrid::nextFocusableRow(int from, int step) const {
    for (int r = from + step; r >= 0 && r < model_->rowCount(); r += step)
        if (model_->isFocusableRow(r)) return r;
    return -1;
}

// Every move lands on the value column of a focusable row. Left and Right stay on the row, which
// keeps the cursor out of the caption column. Without a current index, Up starts from the bottom
// and Down from the top, and the page keys act as Home and End.
QModelIndex RecordGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const QModelIndex current = currentIndex();
    const int rows = model_->rowCount();
    const int row = current.isValid() ? current.row() : -1;
    int target = -1;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            target = nextFocusableRow(row < 0 ? rows : row, -1);
            break;
        case MoveDown:
        case MoveNext:
            target = nextFocusableRow(row, +1);
            break;
        case MoveHome:
        case MovePageUp:
            target = nextFocusableRow(-1, +1);
            break;
        case MoveEnd:
        case MovePageDown:
            target = nextFocusableRow(rows, -1);
            break;
        case MoveLeft:
        case MoveRight:
            target = row;
            break;
    }
    // When nothing focusable lies in that direction, the cursor stays: Down on the last focusable
    // row returns the same index.
    if (target < 0 || !model_->isFocusableRow(target)) target = row;
    if (target < 0) return {};
    return model_->index(target, RecordGridModel::ValueColumn);
}

void RecordGrid::moveToNextRow() {
    // Does nothing on the last focusable row. Landing on a row opens its editor through the
    // CurrentChanged trigger.
    const int target = nextFocusableRow(currentIndex().isValid() ? currentIndex().row() : -1, +1);
    if (target >= 0) setCurrentIndex(model_->index(target, RecordGridModel::ValueColumn));
}

void RecordGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // While an editor is open, Enter closes it first (closeEditor moves on).
        if (state() != QAbstractItemView::EditingState) moveToNextRow();
        // Enter is consumed in both cases, so the base view never handles it.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Enter closes an editor with "submit" and moves on to the next row. Qt's item view closes
// the open editor with that same hint when the current cell changes (a click on another value,
// focusField): that close must not move the cursor past the row chosen.
void RecordGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // RevertModelCache is the delegate's cancel hint. Since every keystroke was already written,
    // the text the editor opened with is restored first.
    if (hint == QAbstractItemDelegate::RevertModelCache) delegate_->revert(editor);
    QTableView::closeEditor(editor, hint);
    // movingCurrent_ is set while the current cell changes, which is when the view closes editors
    // on its own, so only a close from Enter moves on.
    if (hint == QAbstractItemDelegate::SubmitModelCache && !movingCurrent_) moveToNextRow();
}

void RecordGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The flag is restored to its earlier value rather than cleared, so nested calls keep it set
    // and an exception does not leave it stuck.
    const bool wasMoving = movingCurrent_;
    movingCurrent_ = true;
    try {
        QTableView::currentChanged(current, previous);
    } catch (...) {
        movingCurrent_ = wasMoving;
        throw;
    }
    movingCurrent_ = wasMoving;
}

void RecordGrid::commitEditor() {
    QWidget* open = isEditing() ? delegate_->openEditor() : nullptr;
    if (!open) return;
    // Pushes the open editor's text through commitData and closes it with NoHint, so the cursor
    // stays where it is.
    Q_EMIT delegate_->commitData(open);
    QTableView::closeEditor(open, QAbstractItemDelegate::NoHint);
}

void RecordGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Clicks on non-focusable rows, the category row included, are swallowed, so they neither
    // select nor move the cursor.
    if (index.isValid() && !model_->isFocusableRow(index.row())) {
        event->accept();
        return;
    }
    if (index.isValid() && index.column() == RecordGridModel::CaptionColumn) {
        // A click on a caption is a click on its row's value.
        setFocus(Qt::MouseFocusReason);
        setCurrentIndex(index.siblingAtColumn(RecordGridModel::ValueColumn));
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void RecordGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only value cells of focusable rows pass a double click on to the base handler and its
    // DoubleClicked edit trigger.
    if (index.isValid() && (!model_->isFocusableRow(index.row()) ||
                            index.column() == RecordGridModel::CaptionColumn)) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

}  // namespace lumora::widgets
