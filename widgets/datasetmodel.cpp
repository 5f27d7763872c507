/*
 * Adapts a db::Dataset to a Qt table model through a list of Column definitions, each bound to a
 * dataset field by an index resolved whenever the columns or the dataset's rows are reset. data()
 * turns each stored value into display text, typed edit values, sort keys, export values, icons
 * and styles by column kind, and setData() runs the reverse path: convert() parses the edited
 * value, and the write moves the dataset to the row, calls edit() and sets the field. Rows read on
 * demand arrive through the dataset's fetch signals, which bracket a row insert. CurrentRowLink
 * keeps a view's current index and the dataset's current row in step across any chain of proxies,
 * with a syncing flag so neither side echoes the other's move back.
 */
#include "widgets/datasetmodel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QFont>
#include <QItemSelectionModel>
#include <QTimer>
#include <algorithm>

#include "core/formats.h"
#include "db/error.h"
#include "kit/handler.h"

namespace lumora::widgets {

namespace {

// Covers only the integer metatypes. convert() relies on this to read an integer sent to a Money
// column as cents rather than as a number of whole units.
bool isIntegerVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

// A blank or whitespace-only string and a wrapped NULL db::Value count as null here, so in
// convert() clearing a cell's text stores NULL on any kind of column.
bool isNullVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().isEmpty();
    if (v.typeId() == qMetaTypeId<db::Value>()) return v.value<db::Value>().isNull();
    return false;
}

// Takes integer variants as they are and parses a trimmed string as a 64-bit integer, so " 42 "
// gives 42, while "4.2", a double variant or anything else gives nullopt.
std::optional<int64_t> integerOf(const QVariant& v) {
    if (isIntegerVariant(v)) return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Money of a stored value in cents; nullopt for NULL or a value that is no amount.
std::optional<int64_t> centsOf(const db::Value& v) {
    // toCents() throws db::DbError for a value that is no amount; that case becomes nullopt, so
    // callers fall back to the raw text or show nothing.
    if (v.isNull()) return std::nullopt;
    try {
        return v.toCents();
    } catch (const db::DbError&) {
        return std::nullopt;
    }
}

}  // namespace

// --- Column

Column Column::text(const QString& field, const QString& caption) {
    // Base for the other factories; any member not set here keeps Column's own default.
    Column c;
    c.field = field;
    c.caption = caption;
    return c;
}

Column Column::money(const QString& field, const QString& caption) {
    Column c = text(field, caption);
    c.kind = ColumnKind::Money;
    return c;
}

Column Column::integer(const QString& field, const QString& caption) {
    Column c = text(field, caption);
    c.kind = ColumnKind::Integer;
    return c;
}

Column Column::date(const QString& field, const QString& caption) {
    Column c = text(field, caption);
    c.kind = ColumnKind::Date;
    return c;
}

Column Column::timestamp(const QString& field, const QString& caption) {
    Column c = text(field, caption);
    c.kind = ColumnKind::Timestamp;
    return c;
}

Column Column::image(const QString& field, const QString& caption, std::vector<ImageEntry> entries,
                     bool withText) {
    Column c = text(field, caption);
    c.kind = ColumnKind::Image;
    c.images = std::move(entries);
    c.imageText = withText;
    // A picture alone is for reading; a chooser with texts takes the cursor.
    c.focusable = withText;
    return c;
}

Column Column::check(const QString& field, const QString& caption, const db::Value& checked,
                     const db::Value& unchecked) {
    Column c = text(field, caption);
    c.kind = ColumnKind::Check;
    c.checkedValue = checked;
    c.uncheckedValue = unchecked;
    return c;
}

Column Column::lookupOn(const QString& field, const QString& caption, db::Dataset& lookup,
                        const QString& shownField, const QString& keyField) {
    Column c = text(field, caption);
    c.kind = ColumnKind::Lookup;
    c.lookup = &lookup;
    c.lookupField = shownField;
    c.lookupKey = keyField;
    return c;
}

Column Column::button(const QString& name, const QString& buttonText, const QString& caption) {
    // A button has no field, so resolveFields leaves its index at -1. value() is then always
    // empty, setData refuses it, and data() shows buttonText instead.
    Column c;
    c.kind = ColumnKind::Button;
    c.name = name;
    c.buttonText = buttonText;
    c.caption = caption;
    c.sortable = false;
    c.filterable = false;
    return c;
}

// Built on the integer factory, so the key sorts as a number. Sortable keeps its default, which
// lets the grid order by a column it never shows.
Column Column::hiddenKey(const QString& field, const QString& caption) {
    Column c = integer(field, caption);
    c.hidden = true;
    c.focusable = false;
    c.filterable = false;
    return c;
}

// Each setter returns *this so they chain after a factory, e.g. Column::money(f,
// c).setEditable(true).setWidth(80).
Column& Column::setName(const QString& n) {
    name = n;
    return *this;
}
Column& Column::setEditable(bool on) {
    editable = on;
    return *this;
}
Column& Column::setFocusable(bool on) {
    focusable = on;
    return *this;
}
Column& Column::setHidden(bool on) {
    hidden = on;
    return *this;
}
Column& Column::setSortable(bool on) {
    sortable = on;
    return *this;
}
Column& Column::setFilterable(bool on) {
    filterable = on;
    return *this;
}
Column& Column::setWidth(int pixels) {
    width = pixels;
    return *this;
}
Column& Column::setAlignment(Qt::Alignment a) {
    alignment = a;
    return *this;
}
Column& Column::setLookupRows(int rows) {
    lookupRows = rows;
    return *this;
}
Column& Column::setStyle(StyleRule rule) {
    style = std::move(rule);
    return *this;
}

// An explicit alignment wins whenever it is nonzero. Otherwise numbers go right, checks and
// buttons are centred, and an image is centred unless it also shows its text.
Qt::Alignment Column::effectiveAlignment() const {
    if (alignment) return alignment;
    switch (kind) {
        case ColumnKind::Money:
        case ColumnKind::Integer:
            return Qt::AlignRight | Qt::AlignVCenter;
        case ColumnKind::Check:
        case ColumnKind::Button:
            return Qt::AlignCenter;
        case ColumnKind::Image:
            return imageText ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// --- DatasetModel

DatasetModel::DatasetModel(db::Dataset& dataset, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset) {
    // A dataset reset or changed row comes in through datasetReset and datasetRowChanged, which
    // recount rows and re-resolve fields as needed.
    connect(&dataset_, &db::Dataset::rowsReset, this, &DatasetModel::datasetReset);
    connect(&dataset_, &db::Dataset::rowChanged, this, &DatasetModel::datasetRowChanged);
    // begin/endInsertRows must pair around the dataset's read. rows_ grows only in the rowsFetched
    // handler, so rowCount stays at the old count between the two signals.
    connect(&dataset_, &db::Dataset::rowsAboutToBeFetched, this, [this](int first, int count) {
        beginInsertRows(QModelIndex(), first, first + count - 1);
    });
    connect(&dataset_, &db::Dataset::rowsFetched, this, [this](int first, int count) {
        // Texts kept for refused cells stay on their rows.
        QHash<QPair<int, int>, QString> moved;
        // Keys at or after `first` move down by `count`. With first=10 and count=5, a kept text on
        // row 12 moves to row 17, while one on row 9 stays.
        for (auto it = typedTexts_.cbegin(); it != typedTexts_.cend(); ++it) {
            QPair<int, int> cell = it.key();
            if (cell.first >= first) cell.first += count;
            moved.insert(cell, it.value());
        }
        typedTexts_ = std::move(moved);
        rows_ += count;
        endInsertRows();
    });
    // Runs after the connections are made; setColumns does its own model reset and resolves the
    // fields.
    setColumns(std::move(columns));
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
    // Only the top level of an open dataset with unread rows can grow.
    return !parent.isValid() && dataset_.isOpen() && !dataset_.allFetched();
}

void DatasetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Asked for by a view in the middle of its own work: an error waits for the event loop.
    kit::runHandler(this, [this] { dataset_.fetchMore(db::Dataset::kMoreRows); });
}

void DatasetModel::fetchAll() {
    // Does nothing when the dataset is closed or fully read. Unlike fetchMore it calls the dataset
    // directly, so a database error reaches the caller.
    if (canFetchMore({})) dataset_.fetchAll();
}

// A closed dataset reports 0 unread rows.
int64_t DatasetModel::unreadRows() const {
    return dataset_.isOpen() ? dataset_.unreadRows() : 0;
}

// An out-of-range column, or one without a field, adds 0 unread cents.
int64_t DatasetModel::unreadCents(int column) const {
    if (!dataset_.isOpen() || column < 0 || column >= int(fieldIndex_.size())) return 0;
    const int f = fieldIndex_[size_t(column)];
    return f < 0 ? 0 : dataset_.unreadCents(f);
}

DatasetModel::~DatasetModel() {
    for (auto& c : lookupConnections_) disconnect(c);
}

// Everything happens inside one reset: names default to the field, fields and the row count are
// refreshed, and the lookup caches are sized to the new column list before endResetModel lets
// views ask for data.
void DatasetModel::setColumns(std::vector<Column> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    for (Column& c : columns_)
        if (c.name.isEmpty()) c.name = c.field;
    resolveFields();
    rows_ = dataset_.isOpen() ? dataset_.rowCount() : 0;
    lookupNames_.assign(columns_.size(), std::nullopt);
    connectLookups();
    endResetModel();
}

// Names are tried across all columns before any field, so a column named "x" wins over another
// column whose field is "x". Both checks ignore case, and the result is -1 when nothing matches.
int DatasetModel::columnOf(const QString& nameOrField) const {
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].name.compare(nameOrField, Qt::CaseInsensitive) == 0) return int(c);
    for (size_t c = 0; c < columns_.size(); ++c)
        if (!columns_[c].field.isEmpty() &&
            columns_[c].field.compare(nameOrField, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

void DatasetModel::resolveFields() {
    // When the dataset is closed, every column keeps -1 and reads as fieldless until the next
    // datasetReset resolves the fields again.
    fieldIndex_.assign(columns_.size(), -1);
    if (!dataset_.isOpen()) return;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (!columns_[c].field.isEmpty()) fieldIndex_[c] = dataset_.fieldIndex(columns_[c].field);
}

// A typed text replaces the cell's shown value in DisplayRole. An empty text removes it, and emits
// dataChanged only if there was one to remove.
void DatasetModel::showTypedText(int row, int column, const QString& text) {
    const QPair<int, int> cell(row, column);
    if (text.isEmpty()) {
        if (typedTexts_.remove(cell) == 0) return;
    } else {
        typedTexts_.insert(cell, text);
    }
    const QModelIndex at = index(row, column);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
}

void DatasetModel::datasetReset() {
    // Row numbers no longer hold after a reset, so the kept texts are dropped first.
    typedTexts_.clear();
    beginResetModel();
    resolveFields();
    rows_ = dataset_.isOpen() ? dataset_.rowCount() : 0;
    endResetModel();
}

// A changed row count or a row outside the known range cannot be shown as a single-row change. For
// example, after a delete the count is 9 while rows_ is 10, so the whole model resets.
void DatasetModel::datasetRowChanged(int row) {
    const int now = dataset_.isOpen() ? dataset_.rowCount() : 0;
    if (now != rows_ || row < 0 || row >= rows_) {
        datasetReset();
        return;
    }
    // Without columns, the guard avoids building index(row, -1).
    if (columns_.empty()) return;
    Q_EMIT dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

// Connects once per distinct lookup dataset, even when several columns share it. lookupChanged
// then clears every column bound to that dataset.
void DatasetModel::connectLookups() {
    for (auto& c : lookupConnections_) disconnect(c);
    lookupConnections_.clear();
    std::vector<db::Dataset*> seen;
    for (const Column& c : columns_) {
        if (c.kind != ColumnKind::Lookup || !c.lookup) continue;
        db::Dataset* ds = c.lookup.data();
        if (std::find(seen.begin(), seen.end(), ds) != seen.end()) continue;
        seen.push_back(ds);
        auto changed = [this, ds] { lookupChanged(ds); };
        lookupConnections_.push_back(connect(ds, &db::Dataset::rowsReset, this, changed));
        lookupConnections_.push_back(connect(ds, &db::Dataset::rowChanged, this, changed));
    }
}

void DatasetModel::lookupChanged(db::Dataset* lookup) {
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (columns_[c].kind != ColumnKind::Lookup || columns_[c].lookup.data() != lookup) continue;
        lookupNames_[c].reset();
        // Only the cache is dropped here. The names are rebuilt lazily the next time a view asks
        // for the column's data.
        if (rows_ > 0) Q_EMIT dataChanged(index(0, int(c)), index(rows_ - 1, int(c)));
    }
}

// On first use, builds a map from key text to shown text out of every row the lookup dataset holds
// right now; for a repeated key, the first row wins. Keys compare as text, so the integer 5 finds
// the key "5". A missing field leaves the map empty, and an unknown key gives an empty name.
QString DatasetModel::lookupName(int column, const db::Value& key) const {
    if (key.isNull()) return {};
    const Column& c = columns_[size_t(column)];
    auto& names = lookupNames_[size_t(column)];
    if (!names) {
        names.emplace();
        db::Dataset* ds = c.lookup.data();
        if (ds && ds->isOpen()) {
            const int k = ds->fieldIndex(c.lookupKey);
            const int f = ds->fieldIndex(c.lookupField);
            if (k >= 0 && f >= 0)
                for (int r = 0; r < ds->rowCount(); ++r) {
                    const QString keyText = ds->value(r, k).toText();
                    if (!names->contains(keyText)) names->insert(keyText, ds->value(r, f).toText());
                }
        }
    }
    return names->value(key.toText());
}

// Returns the first entry whose value has the same text as `v`; a NULL value matches no entry.
const ImageEntry* DatasetModel::imageEntry(int column, const db::Value& v) const {
    if (v.isNull()) return nullptr;
    const QString text = v.toText();
    for (const ImageEntry& e : columns_[size_t(column)].images)
        if (e.value.toText() == text) return &e;
    return nullptr;
}

// Both values must be non-NULL and equal as text. Every other value, including one that differs
// from both the checked and unchecked values, reads as unchecked.
bool DatasetModel::isChecked(int column, const db::Value& v) const {
    const db::Value& on = columns_[size_t(column)].checkedValue;
    return !v.isNull() && !on.isNull() && v.toText() == on.toText();
}

// Returns an empty Value for a bad column, a fieldless column, a closed dataset or a row past the
// dataset's count.
db::Value DatasetModel::value(int row, int column) const {
    if (column < 0 || column >= int(columns_.size())) return {};
    const int f = fieldIndex_[size_t(column)];
    if (f < 0 || !dataset_.isOpen() || row < 0 || row >= dataset_.rowCount()) return {};
    return dataset_.value(row, f);
}

// Reads by field name rather than by column, so it can reach fields that no column shows.
db::Value DatasetModel::fieldValue(int row, const QString& field) const {
    if (!dataset_.isOpen() || row < 0 || row >= dataset_.rowCount()) return {};
    const int f = dataset_.fieldIndex(field);
    return f < 0 ? db::Value() : dataset_.value(row, f);
}

// Gives the value as a plain Qt type for editing, sorting and export. On a Money column, an
// integer counts as whole units and becomes cents (12 gives 1200); a decimal becomes cents through
// centsOf and falls back to a double when it is no amount.
QVariant DatasetModel::typed(int column, const db::Value& v) const {
    using T = db::Value::Type;
    switch (v.type()) {
        case T::Null:
            return {};
        case T::Text:
            return v.toText();
        case T::Integer:
            if (columns_[size_t(column)].kind == ColumnKind::Money)
                return qlonglong(v.toInt()) * 100;
            return qlonglong(v.toInt());
        case T::Decimal:
            if (columns_[size_t(column)].kind == ColumnKind::Money) {
                if (auto c = centsOf(v)) return qlonglong(*c);
            }
            return v.toText().toDouble();
        case T::Date:
            return v.toDate();
        case T::Time:
            return v.toTime();
        case T::Timestamp:
            return v.toDateTime();
        case T::Double:
            return v.toText().toDouble();
        case T::Boolean:
            return v.toInt() != 0;
    }
    return {};
}

// Checks only against rows_, which can run ahead of the dataset's own count until the next reset.
bool DatasetModel::isCell(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && !index.parent().isValid() &&
           index.row() < rows_ && index.column() < int(columns_.size());
}

QString DatasetModel::displayText(int row, int column) const {
    return data(index(row, column), Qt::DisplayRole).toString();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!isCell(index)) return {};
    const int row = index.row();
    const int col = index.column();
    // Rows that rows_ still counts but the dataset has already dropped yield nothing.
    if (row >= (dataset_.isOpen() ? dataset_.rowCount() : 0)) return {};
    const Column& c = columns_[size_t(col)];
    // Button columns never read a field.
    const db::Value v = c.kind == ColumnKind::Button ? db::Value() : value(row, col);

    switch (role) {
        case Qt::DisplayRole:
            // A kept typed text overrides the display of every kind.
            if (!typedTexts_.isEmpty())
                if (auto typed = typedTexts_.constFind({row, col}); typed != typedTexts_.cend())
                    return *typed;
            switch (c.kind) {
                case ColumnKind::Text:
                    return v.isNull() ? QVariant() : QVariant(v.toText());
                case ColumnKind::Money:
                    // A value that is no amount shows as its raw stored text instead of formatted
                    // money.
                    if (auto cents = centsOf(v)) return fmt::formatMoney(*cents);
                    return v.isNull() ? QVariant() : QVariant(v.toText());
                case ColumnKind::Integer:
                    return v.isNull() ? QVariant() : QVariant(v.toText());
                case ColumnKind::Date:
                    return v.isNull() ? QVariant() : QVariant(fmt::formatDate(v.toDate()));
                case ColumnKind::Timestamp:
                    return v.isNull() ? QVariant() : QVariant(fmt::formatTimestamp(v.toDateTime()));
                case ColumnKind::Image:
                    // An image column shows its entry's text only when it was built with text.
                    if (!c.imageText) return {};
                    if (const ImageEntry* e = imageEntry(col, v)) return e->text;
                    return {};
                case ColumnKind::Check:
                    return {};
                case ColumnKind::Lookup:
                    return v.isNull() ? QVariant() : QVariant(lookupName(col, v));
                case ColumnKind::Button:
                    return c.buttonText;
            }
            return {};
        // Check cells edit as a bool and buttons not at all. Every other kind goes through
        // typed(), so a Money decimal of 12.50 edits as 1250 cents.
        case Qt::EditRole:
            switch (c.kind) {
                case ColumnKind::Check:
                    return isChecked(col, v);
                case ColumnKind::Button:
                    return {};
                default:
                    return typed(col, v);
            }
        case Qt::DecorationRole:
            if (c.kind == ColumnKind::Image)
                if (const ImageEntry* e = imageEntry(col, v)) return e->icon;
            return {};
        case Qt::CheckStateRole:
            if (c.kind == ColumnKind::Check)
                return int(isChecked(col, v) ? Qt::Checked : Qt::Unchecked);
            return {};
        case Qt::TextAlignmentRole:
            return int(c.effectiveAlignment());
        case Qt::AccessibleTextRole:
            switch (c.kind) {
                case ColumnKind::Button:
                    return c.buttonText;
                case ColumnKind::Image:
                    if (const ImageEntry* e = imageEntry(col, v)) return e->text;
                    return {};
                case ColumnKind::Check:
                    // Check cells have no display text, so screen readers get one of two fixed
                    // texts according to the state.
                    return isChecked(col, v) ? QStringLiteral("İşaretli")
                                             : QStringLiteral("İşaretsiz");
                default:
                    return {};
            }
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        // The style rule is called separately for each of the three roles, with the model and the
        // row, and each role uses only its own part of the result.
        case Qt::FontRole: {
            if (!c.style) return {};
            const CellStyle s = c.style(*this, row);
            if (role == Qt::BackgroundRole)
                return s.background.isValid() ? QVariant(QBrush(s.background)) : QVariant();
            if (role == Qt::ForegroundRole)
                return s.text.isValid() ? QVariant(QBrush(s.text)) : QVariant();
            if (!s.bold) return {};
            // Only the weight is set, so the view's own family and size stay.
            QFont f;
            f.setBold(*s.bold);
            return f;
        }
        case ValueRole:
            return QVariant::fromValue(v);
        // Exports lookup names instead of keys, image texts with a typed fallback, money as cents
        // wrapped in xls::Money, and nothing for buttons or for money that is no amount.
        case ExportRole:
            switch (c.kind) {
                case ColumnKind::Button:
                    return {};
                case ColumnKind::Lookup:
                    return v.isNull() ? QVariant() : QVariant(lookupName(col, v));
                case ColumnKind::Image:
                    if (const ImageEntry* e = imageEntry(col, v); e && !e->text.isEmpty())
                        return e->text;
                    return typed(col, v);
                case ColumnKind::Money:
                    if (auto cents = centsOf(v)) return QVariant::fromValue(xls::Money{*cents});
                    return {};
                default:
                    return typed(col, v);
            }
        case MoneyCentsRole:
            if (c.kind == ColumnKind::Money)
                if (auto cents = centsOf(v)) return qlonglong(*cents);
            return {};
        // Checks sort as 0/1 and lookups by their shown name, so a lookup column orders
        // alphabetically rather than by key.
        case SortKeyRole:
            switch (c.kind) {
                case ColumnKind::Button:
                    return {};
                case ColumnKind::Check:
                    return int(isChecked(col, v));
                case ColumnKind::Lookup:
                    return v.isNull() ? QVariant() : QVariant(lookupName(col, v));
                default:
                    return typed(col, v);
            }
        default:
            return {};
    }
}

// A vertical header or an out-of-range section is left to the base class. A blank caption falls
// back to the button text for accessibility.
QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& c = columns_[size_t(section)];
    switch (role) {
        case Qt::DisplayRole:
            return c.caption;
        case Qt::AccessibleTextRole:
            return c.caption.trimmed().isEmpty() ? c.buttonText : c.caption;
        case ColumnKindRole:
            return int(c.kind);
        default:
            return {};
    }
}

// An editable check column is user-checkable rather than editable, so it toggles without an
// editor. A button never gets either flag.
Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!isCell(index)) return Qt::NoItemFlags;
    const Column& c = columns_[size_t(index.column())];
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (c.editable && c.kind != ColumnKind::Button) {
        if (c.kind == ColumnKind::Check)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// Adds the custom roles to the base names under short keys.
QHash<int, QByteArray> DatasetModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(ValueRole, "value");
    names.insert(ExportRole, "export");
    names.insert(MoneyCentsRole, "cents");
    names.insert(SortKeyRole, "sortKey");
    return names;
}

// Turns an edited variant into a db::Value, or an error text that explains the refusal. Check
// columns accept CheckStateRole (Qt::Checked means on) or an EditRole bool and store the column's
// checked or unchecked value. Any other role gives an empty Converted.
DatasetModel::Converted DatasetModel::convert(int column, const QVariant& v, int role) const {
    const Column& c = columns_[size_t(column)];
    if (c.kind == ColumnKind::Check) {
        bool on = false;
        if (role == Qt::CheckStateRole)
            on = v.toInt() == int(Qt::Checked);
        else if (role == Qt::EditRole)
            on = v.toBool();
        else
            return Converted{};
        return Converted{true, on ? c.checkedValue : c.uncheckedValue, {}};
    }
    if (role != Qt::EditRole || c.kind == ColumnKind::Button) return Converted{};
    // A db::Value passes through unconverted. A null or blank value becomes NULL before any
    // kind-specific parsing.
    if (v.typeId() == qMetaTypeId<db::Value>()) return Converted{true, v.value<db::Value>(), {}};
    if (isNullVariant(v)) return Converted{true, db::Value(), {}};

    const QString text = v.toString().trimmed();
    switch (c.kind) {
        case ColumnKind::Text:
            // Text keeps the untrimmed string; only the other kinds parse the trimmed one.
            return Converted{true, db::Value(v.toString()), {}};
        case ColumnKind::Money: {
            // An integer is taken as cents, so 1250 means 12.50. Both signs are checked against
            // kMaxMoneyCents.
            if (isIntegerVariant(v)) {
                const int64_t cents = v.toLongLong();
                if (cents > fmt::kMaxMoneyCents || cents < -fmt::kMaxMoneyCents)
                    return Converted{false, db::Value(),
                                     fmt::moneyParseError(fmt::formatMoney(cents))};
                return Converted{true, db::Value::money(cents), {}};
            }
            // Any other non-string variant, such as a double, is refused.
            if (v.typeId() != QMetaType::QString)
                return Converted{false, db::Value(),
                                 QStringLiteral("\"%1\" geçerli bir tutar değil.").arg(text)};
            if (auto cents = fmt::parseMoney(text))
                return Converted{true, db::Value::money(*cents), {}};
            return Converted{false, db::Value(), fmt::moneyParseError(text)};
        }
        case ColumnKind::Integer:
        case ColumnKind::Lookup:
            // Lookup keys are integers, so "7" stores 7, and a name typed into the cell is
            // refused.
            if (auto n = integerOf(v)) return Converted{true, db::Value(int64_t(*n)), {}};
            return Converted{false, db::Value(),
                             QStringLiteral("\"%1\" bir tam sayı değil.").arg(text)};
        case ColumnKind::Date:
            // A date comes from a QDate, from the date part of a QDateTime, or from parsed text.
            if (v.typeId() == QMetaType::QDate) return Converted{true, db::Value(v.toDate()), {}};
            if (v.typeId() == QMetaType::QDateTime)
                return Converted{true, db::Value(v.toDateTime().date()), {}};
            if (auto d = fmt::parseDate(text)) return Converted{true, db::Value(*d), {}};
            return Converted{false, db::Value(),
                             QStringLiteral("\"%1\" geçerli bir tarih değil.").arg(text)};
        case ColumnKind::Timestamp:
            // A timestamp is accepted only as a QDateTime; text is refused.
            if (v.typeId() == QMetaType::QDateTime)
                return Converted{true, db::Value(v.toDateTime()), {}};
            return Converted{false, db::Value(),
                             QStringLiteral("\"%1\" geçerli bir zaman değil.").arg(text)};
        case ColumnKind::Image:
            // The text must equal one entry's value text, and that entry's stored value is what
            // gets written.
            for (const ImageEntry& e : c.images)
                if (e.value.toText() == text) return Converted{true, e.value, {}};
            return Converted{
                false, db::Value(),
                QStringLiteral("\"%1\" bu sütunun seçeneklerinden biri değil.").arg(text)};
        case ColumnKind::Check:
        case ColumnKind::Button:
            break;
    }
    return Converted{};
}

// Runs the same conversion setData would, choosing the check role for check columns, and returns
// only the error text: empty when the value would be accepted or the column is out of range.
QString DatasetModel::refusal(int column, const QVariant& value) const {
    if (column < 0 || column >= int(columns_.size())) return {};
    const int role = columns_[size_t(column)].kind == ColumnKind::Check ? int(Qt::CheckStateRole)
                                                                        : int(Qt::EditRole);
    return convert(column, value, role).error;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!isCell(index)) return false;
    const int row = index.row();
    const int col = index.column();
    const Column& c = columns_[size_t(col)];
    const int field = fieldIndex_[size_t(col)];
    // These refusals return false without emitting editRefused.
    if (!c.editable || field < 0 || !dataset_.isOpen() || row >= dataset_.rowCount()) return false;
    const Converted conv = convert(col, value, role);
    if (!conv.ok) {
        if (!conv.error.isEmpty()) Q_EMIT editRefused(row, col, conv.error);
        return false;
    }
    // An unchanged value starts no edit and reports nothing. Compared as text, so "1" is the
    // SMALLINT 1 and an empty text is NULL (the dataset stores empty texts as NULL).
    const db::Value old = dataset_.value(row, field);
    const db::Value& now = conv.value;
    // An unchanged value still clears any kept typed text and reports acceptance, so a refused
    // cell retyped with its old value recovers.
    if (old.toText() == now.toText()) {
        showTypedText(row, col, QString());
        Q_EMIT valueAccepted(row, col);
        return true;
    }

    // Qt's item view writes here from inside its own work (an editor's commit): moving to the
    // row may post another row's pending edit, so the write ends at its own edge.
    bool written = false;
    kit::runHandler(this, [&] {
        if (dataset_.currentRow() != row) dataset_.setCurrentRow(row);
        dataset_.edit();
        dataset_.setField(field, now);
        written = true;
    });
    // When the write did not finish, written stays false, so no signal is sent and any kept typed
    // text stays.
    if (!written) return false;
    // The typed text is cleared only after a successful write. valueAccepted is emitted before
    // valueChanged.
    showTypedText(row, col, QString());
    Q_EMIT valueAccepted(row, col);
    Q_EMIT valueChanged(row, col);
    return true;
}

// --- CurrentRowLink

namespace {

// The proxies between a view's model and the DatasetModel, outermost first.
std::vector<const QAbstractProxyModel*> proxyChain(const QAbstractItemModel* top,
                                                   const DatasetModel* bottom) {
    // Follows sourceModel() from the view's model down to `bottom`. A model in the way that is not
    // a proxy gives an empty chain, and so does a view that shows the DatasetModel directly.
    std::vector<const QAbstractProxyModel*> chain;
    const QAbstractItemModel* m = top;
    while (m && m != bottom) {
        auto* p = qobject_cast<const QAbstractProxyModel*>(m);
        if (!p) return {};
        chain.push_back(p);
        m = p->sourceModel();
    }
    return chain;
}

}  // namespace

// The view is the parent and so owns the link.
CurrentRowLink::CurrentRowLink(QAbstractItemView* view, DatasetModel* model)
    : QObject(view), view_(view), model_(model) {
    // The dataset follows the view's cursor: leaving a row posts its pending edit. The post
    // runs inside the view's own work, so its error box waits for the event loop.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            kit::handler(this, [this](const QModelIndex& current) { viewMoved(current); }));
    connect(&model->dataset(), &db::Dataset::currentChanged, this,
            [this](int row) { datasetMoved(row); });
    // A re-read (reset) clears the view's cursor; the dataset's position puts it back.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (model_->dataset().isOpen()) datasetMoved(model_->dataset().currentRow());
    });
    // Places the view's cursor on the dataset's current row at once, if the dataset is open.
    if (model->dataset().isOpen()) datasetMoved(model->dataset().currentRow());
}

// Maps outermost proxy first. The result is -1 when the index does not land in this DatasetModel,
// e.g. an invalid index or one from another model.
int CurrentRowLink::sourceRow(const QModelIndex& viewIndex) const {
    QModelIndex i = viewIndex;
    for (const QAbstractProxyModel* p : proxyChain(view_->model(), model_)) i = p->mapToSource(i);
    return i.isValid() && i.model() == model_ ? i.row() : -1;
}

int CurrentRowLink::sourceColumn(const QModelIndex& viewIndex) const {
    QModelIndex i = viewIndex;
    for (const QAbstractProxyModel* p : proxyChain(view_->model(), model_)) i = p->mapToSource(i);
    return i.isValid() && i.model() == model_ ? i.column() : -1;
}

// Checks the range, then maps innermost proxy first. A row that a proxy filters out comes back
// invalid.
QModelIndex CurrentRowLink::viewIndex(int sourceRow, int column) const {
    if (sourceRow < 0 || sourceRow >= model_->rowCount() || column < 0 ||
        column >= model_->columnCount())
        return {};
    QModelIndex i = model_->index(sourceRow, column);
    const auto chain = proxyChain(view_->model(), model_);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) i = (*it)->mapFromSource(i);
    return i;
}

void CurrentRowLink::viewMoved(const QModelIndex& current) {
    // The column is recorded even while syncing, so a move driven by the dataset lands in the last
    // column the user was in.
    if (current.isValid()) lastColumn_ = sourceColumn(current);
    if (syncing_) return;
    db::Dataset& ds = model_->dataset();
    const int row = sourceRow(current);
    if (row < 0 || !ds.isOpen() || row == ds.currentRow()) return;
    // setCurrentRow makes the dataset emit currentChanged, and the flag keeps datasetMoved from
    // moving the view back.
    syncing_ = true;
    try {
        // Leaving a row posts its pending edit; a refused post keeps the dataset where it was.
        ds.setCurrentRow(row);
    } catch (...) {
        // After a refused move, the flag is reset and a zero-delay timer puts the view back on the
        // dataset's row once the view's own work is over. The error is then rethrown for the
        // handler to report.
        syncing_ = false;
        QTimer::singleShot(0, this, [this] {
            if (model_->dataset().isOpen()) datasetMoved(model_->dataset().currentRow());
        });
        throw;
    }
    syncing_ = false;
}

void CurrentRowLink::datasetMoved(int row) {
    if (syncing_) return;
    // Nothing to do when the view already shows that row.
    if (sourceRow(view_->currentIndex()) == row && row >= 0) return;
    // Row 5 with lastColumn_ 2 targets viewIndex(5, 2). A row filtered out of view leaves the view
    // where it is, while row -1 clears the view's current index.
    const QModelIndex target = viewIndex(row, std::max(lastColumn_, 0));
    if (!target.isValid() && row >= 0) return;
    syncing_ = true;
    // The flag keeps viewMoved from writing this move back to the dataset.
    view_->setCurrentIndex(target);
    syncing_ = false;
}

}  // namespace lumora::widgets
