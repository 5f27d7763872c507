#pragma once

// A table model over a db::Dataset: the window says which fields are shown and how (text,
// money, dates, pictures by value, check boxes, lookups on another dataset, row buttons); the
// model reads the rows the view asks for, writes edits into the dataset's edit buffer without
// posting them, and follows the dataset's signals.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "db/dataset.h"
#include "db/value.h"
#include "export/modelsheet.h"
#include "export/xls.h"

Q_DECLARE_METATYPE(lumora::db::Value)

class QAbstractItemView;

namespace lumora::widgets {

enum class ColumnKind {
    Text,
    Money,      // NUMERIC(15,2): shown ",0.00 ;-,0.00 ", edited as an amount
    Integer,    // shown as plain digits
    Date,       // dd.MM.yyyy
    Timestamp,  // "dd.MM.yyyy hh:mm "
    Image,      // a picture (and optionally a text) chosen by the stored value
    Check,      // a check box mapping two stored values
    Lookup,     // a key shown by the name of its row in another dataset
    Button,     // a push button drawn in every row; no field
};

// Item data roles of DatasetModel besides Qt's own. Every role passes through proxy models.
enum DataRole : int {
    // The stored db::Value of the cell (QVariant holding lumora::db::Value); NULL for buttons.
    ValueRole = Qt::UserRole + 0x100,
    // The value the spreadsheet writer puts in the cell (the role xls::sheetFromModel reads), in
    // its own type: QString for text and lookups (the shown name), qlonglong for integers,
    // QDate, QDateTime, and for money columns an xls::Money holding the cents. Pictures give
    // their entry's text ("ARTI") or, without one, the stored value; check boxes the stored
    // value (qlonglong or QString). An invalid QVariant for NULL and for button columns (which
    // an export leaves out).
    ExportRole = xls::kExportValueRole,
    // Money columns only: the amount as qlonglong cents; an invalid QVariant for NULL and on
    // every other column.
    MoneyCentsRole = Qt::UserRole + 0x102,
    // The typed key the grid sorts and filters by (cents, dates, names of lookups).
    SortKeyRole,
    // Header data (horizontal): the column's ColumnKind as int.
    ColumnKindRole,
};

// One choice of an Image column: the stored value, its text and its picture.
struct ImageEntry {
    db::Value value;
    QString text;
    QIcon icon;
};

// How one cell of one row is drawn; unset parts keep the grid's own look.
struct CellStyle {
    QColor background;
    QColor text;
    std::optional<bool> bold;
};

class DatasetModel;
// Returns the style of a column's cell in `row` (a dataset row); read other fields of the row
// with model.fieldValue(row, "FIELD").
using StyleRule = std::function<CellStyle(const DatasetModel& model, int row)>;

struct Column {
    QString field;    // dataset field, matched without letter case; empty for buttons
    QString caption;  // header text
    ColumnKind kind = ColumnKind::Text;
    QString name;  // identifier the window looks the column up by; defaults to the field
    bool editable = false;
    bool focusable = true;  // false: the grid's cursor passes over it (pictures without text)
    bool hidden = false;    // a key the grid sorts by, or a field style rules read
    bool sortable = true;
    bool filterable = true;
    int width = 0;                 // initial width in pixels; 0 leaves the view's default
    Qt::Alignment alignment = {};  // empty: right for numbers, centred for pictures, else left
    // Image: the choices, and whether the cell shows the entry's text beside its picture.
    std::vector<ImageEntry> images;
    bool imageText = false;
    // Check: the values stored for a ticked and a cleared box (compared as text, so "1"
    // matches a SMALLINT 1). Any other value, NULL included, shows a cleared box.
    db::Value checkedValue, uncheckedValue;
    // Lookup: the other dataset, its key field and the field shown.
    QPointer<db::Dataset> lookup;
    QString lookupKey = QStringLiteral("ID");
    QString lookupField;
    int lookupRows = 0;  // rows of the drop-down list; 0 leaves the default
    // Button: the text on the button.
    QString buttonText;
    StyleRule style;

    static Column text(const QString& field, const QString& caption);
    static Column money(const QString& field, const QString& caption);
    static Column integer(const QString& field, const QString& caption);
    static Column date(const QString& field, const QString& caption);
    static Column timestamp(const QString& field, const QString& caption);
    static Column image(const QString& field, const QString& caption,
                        std::vector<ImageEntry> entries, bool withText = false);
    static Column check(const QString& field, const QString& caption, const db::Value& checked,
                        const db::Value& unchecked);
    static Column lookupOn(const QString& field, const QString& caption, db::Dataset& lookup,
                           const QString& shownField,
                           const QString& keyField = QStringLiteral("ID"));
    static Column button(const QString& name, const QString& buttonText,
                         const QString& caption = {});
    // A hidden integer column, e.g. the key the grid is sorted by.
    static Column hiddenKey(const QString& field, const QString& caption = {});

    Column& setName(const QString& n);
    Column& setEditable(bool on = true);
    Column& setFocusable(bool on);
    Column& setHidden(bool on = true);
    Column& setSortable(bool on);
    Column& setFilterable(bool on);
    Column& setWidth(int pixels);
    Column& setAlignment(Qt::Alignment a);
    Column& setLookupRows(int rows);
    Column& setStyle(StyleRule rule);

    Qt::Alignment effectiveAlignment() const;
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(db::Dataset& dataset, std::vector<Column> columns = {},
                          QObject* parent = nullptr);
    ~DatasetModel() override;

    db::Dataset& dataset() const { return dataset_; }

    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return columns_; }
    const Column& column(int c) const { return columns_.at(size_t(c)); }
    // The column whose name or field is `nameOrField` (letter case ignored); -1 when none.
    int columnOf(const QString& nameOrField) const;

    // The stored value of a column's cell; NULL for buttons and fields the dataset lacks.
    db::Value value(int row, int column) const;
    // Any field of the dataset in `row`, shown as a column or not.
    db::Value fieldValue(int row, const QString& field) const;
    // The text a cell shows (what DisplayRole gives, as text).
    QString displayText(int row, int column) const;

    // A dataset reading on demand hands the views its further rows as they scroll to them.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Reads every row not read yet (database errors propagate).
    void fetchAll();
    // What the rows not read yet carry (db::Dataset::setTotalFields): their number, and the
    // cents of a column's field.
    int64_t unreadRows() const;
    int64_t unreadCents(int column) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Makes `index`'s row the dataset's current row (which posts a pending edit of another
    // row), puts it into edit state and sets the field. It never posts this row: it emits
    // valueChanged and the window decides. A value that cannot be stored (a text that is not
    // an amount, a date or a number) writes nothing and emits editRefused with the reason.
    // An invalid QVariant stores NULL. EditRole takes: text; money as a typed text
    // ("1.234,50") or integer cents; integers; QDate or a dd.MM.yyyy text; QDateTime; the
    // stored value of an image entry; a lookup key. Check boxes take CheckStateRole (or a
    // bool under EditRole). A database error of the move ends here in the error box, opened
    // from the event loop (kit/handler.h); nothing is set and false is returned.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // The reason setData would refuse `value` for the column; empty when it is accepted.
    QString refusal(int column, const QVariant& value) const;

    // Shows `text` in a cell in place of its value: what the user wrote there and the database
    // refused, so that it stays in sight. Until the cell takes a value again or the rows are
    // read anew; an empty text shows the value again.
    void showTypedText(int row, int column, const QString& text);

Q_SIGNALS:
    // A cell's value was set through the model (not posted).
    void valueChanged(int row, int column);
    // setData took a value for the cell, whether it changed it or not (before valueChanged
    // when it changed it).
    void valueAccepted(int row, int column);
    // An edit was refused; nothing was written.
    void editRefused(int row, int column, const QString& message);

private:
    // What an edit turns into: a value to store (ok), or a refusal with its reason (an empty
    // reason: the edit is ignored).
    struct Converted {
        bool ok = false;
        db::Value value;
        QString error;
    };
    Converted convert(int column, const QVariant& v, int role) const;
    bool isCell(const QModelIndex& index) const;
    void resolveFields();
    void datasetReset();
    void datasetRowChanged(int row);
    void connectLookups();
    void lookupChanged(db::Dataset* lookup);
    QString lookupName(int column, const db::Value& key) const;
    const ImageEntry* imageEntry(int column, const db::Value& v) const;
    bool isChecked(int column, const db::Value& v) const;
    QVariant typed(int column, const db::Value& v) const;

    db::Dataset& dataset_;
    std::vector<Column> columns_;
    QHash<QPair<int, int>, QString> typedTexts_;
    std::vector<int> fieldIndex_;  // dataset field per column, -1 when absent
    int rows_ = 0;                 // rows as last announced to views
    // Lookup names per column, built on first use and dropped when the lookup changes.
    mutable std::vector<std::optional<QHash<QString, QString>>> lookupNames_;
    std::vector<QMetaObject::Connection> lookupConnections_;
};

// Keeps a view's current row and the dataset's current row in step, through any proxy models
// between the view and the DatasetModel: moving in the view moves the dataset (which posts a
// pending edit of the row left), and the dataset's moves and re-reads move the view. A post
// that fails keeps the dataset where it was, puts the view back there and shows its error from
// the event loop. Create it after the view has its model; it belongs to the view.
class CurrentRowLink : public QObject {
    Q_OBJECT
public:
    CurrentRowLink(QAbstractItemView* view, DatasetModel* model);

    // The dataset row of a view index (-1 when none), and the view index of a dataset row
    // (invalid when the row is filtered out).
    int sourceRow(const QModelIndex& viewIndex) const;
    QModelIndex viewIndex(int sourceRow, int column) const;
    // The model column of a view index.
    int sourceColumn(const QModelIndex& viewIndex) const;

private:
    void viewMoved(const QModelIndex& current);
    void datasetMoved(int row);

    QAbstractItemView* view_;
    DatasetModel* model_;
    bool syncing_ = false;
    int lastColumn_ = 0;
};

}  // namespace lumora::widgets
