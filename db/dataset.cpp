/*
 * Keeps the rows of one select statement in memory for browsing and editing, links datasets as
 * master and details, and runs single statements through Query. Rows come from a cursor into a
 * packed byte arena, all at once or in batches on demand. Rows written or read again by key are
 * held as value rows instead, and rows added past those read so far stay at the end (tail_) while
 * later batches go in before them. Edits run the dataset's insert, update, delete and refresh
 * statements with named parameters. Before the current row moves, pending detail edits are posted;
 * after it moves, the details read the lines of the new master row. Counts and sums of the rows
 * not yet read are kept for totals.
 */
#include "db/dataset.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

#include "db/connection.h"
#include "db/error.h"
#include "db/transaction.h"

namespace lumora::db {

namespace {

Value normalized(const Value& v) {
    // Empty text is stored as NULL.
    if (v.type() == Value::Type::Text && v.toText().isEmpty()) return Value();
    return v;
}

// The Turkish name of a state, used in the error setField raises outside Insert and Edit.
QString stateName(Dataset::State s) {
    switch (s) {
        case Dataset::State::Inactive:
            return QStringLiteral("kapalı");
        case Dataset::State::Browse:
            return QStringLiteral("gezinme");
        case Dataset::State::Insert:
            return QStringLiteral("ekleme");
        case Dataset::State::Edit:
            return QStringLiteral("düzenleme");
    }
    return {};
}

// A number that orders the values of one field the program orders (orderableInProgram) as the
// server does; 0 for NULL.
int64_t orderKey(const Value& v) {
    switch (v.type()) {
        case Value::Type::Integer:
            return v.toInt();
        case Value::Type::Date:
            return v.toDate().toJulianDay();
        case Value::Type::Time:
            // Tenths of a millisecond sit below the milliseconds: 00:00:01.2345 has 1234 ms and 5
            // tenths, giving 12345.
            return int64_t(v.toTime().msecsSinceStartOfDay()) * 10 + v.tenthsOfMillisecond();
        case Value::Type::Timestamp:
            // The day becomes milliseconds before the time of day is added, and a time of day
            // stays under 86400000, so any moment of a later day gets a larger key than every
            // moment of an earlier day.
            return (v.toDateTime().date().toJulianDay() * 86400000LL +
                    v.toDateTime().time().msecsSinceStartOfDay()) *
                       10 +
                   v.tenthsOfMillisecond();
        // Every other type gets 0, so values of such a field would not be told apart by this key.
        default:
            return 0;
    }
}

}  // namespace

Dataset::Dataset(Transaction& transaction, const QString& name, QObject* parent)
    : QObject(parent), transaction_(transaction), name_(name) {
    setObjectName(name);
    // The transaction keeps a list of its datasets; the destructor takes this one off it again.
    transaction_.registerDataset(this);
    // Rows and prepared statements do not outlive the attachment; the column defaults are
    // read again from the next file opened.
    connect(&transaction.connection(), &Connection::aboutToClose, this, [this] {
        close();
        defaults_.reset();
    });
}

// Unlinks both ways, so neither the master nor a detail keeps a pointer to a destroyed dataset.
Dataset::~Dataset() {
    transaction_.unregisterDataset(this);
    if (master_) {
        auto& d = master_->details_;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (Dataset* detail : details_) detail->master_ = nullptr;
}

void Dataset::setSelectSql(const QString& sql) {
    // A new text invalidates the prepared statement and the field layout, so both are dropped and
    // built again at the next open.
    if (isOpen()) close();
    selectSql_ = sql;
    selectStmt_.reset();
    layout_.reset();
}

void Dataset::setGenerator(const QString& generator, const QString& keyField) {
    generator_ = generator;
    keyField_ = keyField;
}

void Dataset::setParam(const QString& name, const Value& value) {
    // Parameter names are kept in upper case; param() looks them up the same way, so "kod" and
    // "KOD" name one parameter.
    params_[name.toUpper()] = value;
}

Value Dataset::param(const QString& name) const {
    return params_.value(name.toUpper());
}

QStringList Dataset::selectParamNames() const {
    return parseNamedParams(selectSql_).uniqueNames;
}

void Dataset::setMaster(Dataset* master, const QString& masterField, const QString& param) {
    // A dataset has one master at most: it leaves the old master's detail list before it joins the
    // new one.
    if (master_) {
        auto& d = master_->details_;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    master_ = master;
    masterField_ = masterField;
    masterParam_ = param.toUpper();
    if (master) master->details_.push_back(this);
}

Value Dataset::masterKey() const {
    // NULL while the master is closed or has no current row, so a detail then reads the lines of
    // no record.
    if (master_ && master_->isOpen() && master_->currentRow() >= 0)
        return master_->field(masterField_);
    return Value();
}

Value Dataset::keyOf(int row) const {
    const int keyIdx = fieldIndex(keyField_);
    // NULL when no key field is set, the query lacks it, or the row is out of range.
    if (keyIdx < 0 || row < 0 || row >= int(rows_.size())) return Value();
    return value(row, keyIdx);
}

void Dataset::postDetails() {
    // Depth first: a detail's own details post before the detail posts, so a line is written
    // before the lines under it.
    for (Dataset* detail : details_) {
        if (!detail->isOpen()) continue;
        detail->postDetails();
        if (detail->pending()) detail->post();
    }
}

void Dataset::notifyDetails() {
    // It walks a copy of details_, so changes to that list made while a detail follows do not
    // disturb the loop.
    const std::vector<Dataset*> details = details_;
    for (Dataset* detail : details) detail->followMaster();
}

void Dataset::followMaster() {
    if (!isOpen() || !master_) return;
    if (!master_->isOpen()) {
        masterClosed();
        return;
    }
    const Value key = masterKey();
    // The same master row (re-read or posted): the lines stay as they are, also a line
    // under edit.
    if (key == param(masterParam_) && (pending() || !rows_.empty())) return;
    // The master has posted this dataset's pending row before it moved; one still pending
    // here is posted now, as moving the detail itself would.
    if (pending()) post();
    // The master's key goes into a copy of the parameters; params_ gets it only after the read, so
    // a failed read leaves the old key there.
    QHash<QString, Value> params = params_;
    params.insert(masterParam_, key);
    Fetched fetched;
    try {
        fetched = fetchRows(params);
    } catch (...) {
        // Lines of another record must not stay under this one.
        setParam(masterParam_, key);
        rows_.clear();
        arena_.clear();
        setCurrent(-1, false);
        bof_ = eof_ = true;
        Q_EMIT rowsReset();
        Q_EMIT currentChanged(current_);
        throw;
    }
    setParam(masterParam_, key);
    adopt(std::move(fetched));
    // After a new master row the detail stands on its first line, or on no line when there are
    // none.
    setCurrent(rows_.empty() ? -1 : 0, false);
    bof_ = true;
    eof_ = rows_.empty();
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
    notifyDetails();
}

void Dataset::masterClosed() {
    if (!isOpen()) return;
    // The pending row is dropped without being written: with the master gone there is no record
    // for it to belong to.
    if (pending()) {
        editValues_.clear();
        oldValues_.clear();
        editRow_ = -1;
        state_ = State::Browse;
        Q_EMIT stateChanged(state_);
    }
    setParam(masterParam_, Value());
    rows_.clear();
    arena_.clear();
    setCurrent(-1, false);
    bof_ = eof_ = true;
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
    // Cascades down, so every level under a closed master is emptied.
    for (Dataset* detail : details_) detail->masterClosed();
}

Statement& Dataset::statement(std::unique_ptr<Statement>& slot, const QString& sql) {
    // The prepared statement in the slot is kept while the text stays the same; a different text
    // prepares a new one in its place.
    if (!slot || slot->sql() != sql)
        slot = std::make_unique<Statement>(transaction_.connection(), sql);
    return *slot;
}

void Dataset::requireOpen(const char* what) const {
    if (!isOpen())
        throw DbError(
            QStringLiteral("%1: veri kümesi kapalı (%2)").arg(name_, QLatin1String(what)));
}

void Dataset::requireBrowse(const char* what) {
    requireOpen(what);
    // Navigation first writes a pending insert or edit; if that post fails, the move does not
    // happen.
    if (state_ == State::Insert || state_ == State::Edit) post();
}

Dataset::Fetched Dataset::fetchRows(const QHash<QString, Value>& params, Fetched room) {
    if (selectSql_.isEmpty()) throw DbError(QStringLiteral("%1: sorgu metni boş").arg(name_));
    // Starts the transaction if it is not running yet, so a read needs no explicit start.
    transaction_.startIfNotActive();
    // A statement has one cursor: one still open here gives way to the new reading.
    cursor_.reset();
    tail_ = 0;
    QStringList orderFields;
    Statement* s = &statement(selectStmt_, runSql(&orderFields));
    Fetched f = std::move(room);
    f.rows.clear();
    f.arena.clear();
    f.layout = s->layout(transaction_);
    for (const QString& name : orderFields) {
        const int i = f.layout->indexOf(name);
        if (i >= 0 && orderableInProgram(f.layout->fields[size_t(i)])) continue;
        // A field the program cannot order as the server does: the server orders the rows.
        orderFields.clear();
        s = &statement(selectStmt_, selectSql_);
        f.layout = s->layout(transaction_);
        break;
    }
    f.cursor = s->openCursor(transaction_, [&params](const QString& n) { return params.value(n); });
    // On demand only the first kFirstRows are read here; otherwise the cursor is read to its end
    // and closes.
    readRows(f.cursor, *f.layout, onDemand_ ? kFirstRows : -1, f.rows, f.arena, {});
    // Sorting here is only possible because runSql returns order fields only when every row is
    // read at once.
    if (!orderFields.isEmpty()) orderRows(f, orderFields);
    return f;
}

QString Dataset::runSql(QStringList* orderFields) const {
    // Program ordering needs every row at hand, so on-demand reading always leaves the ORDER BY to
    // the server.
    if (!orderInProgram_ || onDemand_) return selectSql_;
    const qsizetype cut = selectSql_.lastIndexOf(QLatin1Char('\n'));
    if (cut < 0) return selectSql_;
    // Only a last line of the plain form ORDER BY A, B qualifies; a direction, an expression or a
    // qualified name leaves the text unchanged.
    static const QRegularExpression orderLine(
        QStringLiteral("^\\s*ORDER\\s+BY\\s+([A-Za-z0-9_$]+(?:\\s*,\\s*[A-Za-z0-9_$]+)*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = orderLine.match(QStringView(selectSql_).mid(cut + 1));
    if (!m.hasMatch()) return selectSql_;
    // "SELECT ...\norder by ad , tarih" yields fields AD and TARIH, and the select runs without
    // its last line.
    QStringList fields = m.captured(1).split(QLatin1Char(','));
    for (QString& f : fields) f = f.trimmed().toUpper();
    if (orderFields) *orderFields = fields;
    return selectSql_.left(cut);
}

void Dataset::orderRows(Fetched& f, const QStringList& fields) const {
    std::vector<int> index;
    for (const QString& name : fields) index.push_back(f.layout->indexOf(name));
    const size_t n = f.rows.size();
    const size_t k = index.size();
    // One key per row and field: NULL lowest, then the value as a number.
    std::vector<std::pair<bool, int64_t>> keys(n * k);
    for (size_t r = 0; r < n; ++r)
        for (size_t j = 0; j < k; ++j) {
            const Value v = decodePacked(f.layout->fields[size_t(index[j])], index[j],
                                         f.arena.data() + f.rows[r].offset);
            // A pair sorts by its first member first: a NULL (false) comes before every value, and
            // two NULLs are equal.
            keys[r * k + j] = {!v.isNull(), orderKey(v)};
        }
    std::vector<size_t> order(n);
    for (size_t r = 0; r < n; ++r) order[r] = r;
    // With a stable sort, rows whose keys are equal keep the order the cursor returned them in.
    std::stable_sort(order.begin(), order.end(), [&keys, k](size_t a, size_t b) {
        const auto x = keys.begin() + ptrdiff_t(a * k), y = keys.begin() + ptrdiff_t(b * k);
        return std::lexicographical_compare(x, x + ptrdiff_t(k), y, y + ptrdiff_t(k));
    });
    std::vector<Row> sorted;
    sorted.reserve(n);
    for (size_t r : order) sorted.push_back(std::move(f.rows[r]));
    f.rows = std::move(sorted);
}

void Dataset::readRows(std::unique_ptr<Cursor>& cursor, const RowLayout& layout, int limit,
                       std::vector<Row>& rows, PackedBytes& arena, const std::vector<Value>& held) {
    if (!cursor) return;
    std::vector<unsigned char> buffer(layout.bufferLength);
    const int keyIdx = held.empty() ? -1 : layout.indexOf(keyField_);
    // A negative limit reads to the end; skipped rows do not count toward the limit.
    for (int n = 0; limit < 0 || n < limit;) {
        bool got = false;
        try {
            got = cursor->fetch(buffer.data());
        } catch (...) {
            // The cursor is dropped on an error as well as at the end, so a failed read is not
            // read from again.
            cursor.reset();
            throw;
        }
        if (!got) {
            cursor.reset();
            return;
        }
        const size_t offset = arena.size();
        packRow(layout, buffer.data(), arena);
        // With held keys, a row that is already held (read by key, or pending) is taken back out
        // of the arena, so it never appears twice.
        if (keyIdx >= 0) {
            const Value key =
                decodePacked(layout.fields[size_t(keyIdx)], keyIdx, arena.data() + offset);
            if (std::find(held.begin(), held.end(), key) != held.end()) {
                arena.resize(offset);
                continue;
            }
        }
        rows.push_back(Row{offset, nullptr});
        ++n;
    }
}

std::vector<Value> Dataset::heldKeys() const {
    std::vector<Value> keys;
    const int keyIdx = fieldIndex(keyField_);
    if (keyIdx < 0) return keys;
    for (const Row& r : rows_)
        if (r.values) keys.push_back(r.values->at(size_t(keyIdx)));
    if (pending()) keys.push_back(editValues_.at(size_t(keyIdx)));
    return keys;
}

int Dataset::fetchMore(int count) {
    // Returns the number of rows placed: 0 once the cursor has closed, before anything is read, or
    // when the count is 0.
    if (!cursor_ || count == 0 || !layout_) return 0;
    std::vector<Row> batch;
    std::exception_ptr error;
    try {
        readRows(cursor_, *layout_, count, batch, arena_, heldKeys());
    } catch (...) {
        // The rows read before the error are kept; the error is raised once they are placed.
        error = std::current_exception();
    }
    const int n = int(batch.size());
    if (n > 0) {
        // The batch goes in before the tail rows: with 100 rows read and one appended (tail_ 1), a
        // batch of 50 fills rows 100 to 149 and the appended row moves to 150.
        const int at = int(rows_.size()) - tail_;
        Q_EMIT rowsAboutToBeFetched(at, n);
        rows_.insert(rows_.begin() + at, std::make_move_iterator(batch.begin()),
                     std::make_move_iterator(batch.end()));
        // The current row and the pending row keep pointing at the same records after the insert
        // moves them.
        const bool shifted = current_ >= at;
        if (shifted) current_ += n;
        if (editRow_ >= at) editRow_ += n;
        // The rows just read no longer count among the unread rows and sums.
        takeFromUnread(at, n);
        Q_EMIT rowsFetched(at, n);
        if (shifted) Q_EMIT currentChanged(current_);
    }
    if (error) std::rethrow_exception(error);
    return n;
}

int64_t Dataset::unreadCents(int index) const {
    // Without a cursor every row has been read, so nothing is left unread.
    if (!cursor_) return 0;
    for (const auto& [field, cents] : unreadCents_)
        if (field == index) return cents;
    return 0;
}

void Dataset::countUnread(const QHash<QString, Value>& params) {
    unreadRows_ = 0;
    unreadCents_.clear();
    // Counting is only done while rows remain unread and a totals field is set.
    if (!cursor_ || totalFields_.isEmpty()) return;
    QString sql = QStringLiteral("select count(*)");
    std::vector<int> fields;
    for (const QString& name : totalFields_) {
        const int i = fieldIndex(name);
        if (i < 0)
            throw DbError(QStringLiteral("%1: toplanacak alan sorguda yok: %2").arg(name_, name));
        fields.push_back(i);
        sql += QStringLiteral(", sum(%1)").arg(layout_->fields[size_t(i)].name);
    }
    // The query runs as a derived table without its trailing ORDER BY: "select count(*),
    // sum(TUTAR) from (\n<select>\n)".
    sql += QStringLiteral(" from (\n%1\n)").arg(withoutTrailingOrderBy(selectSql_));
    Statement& s = statement(totalsStmt_, sql);
    const std::shared_ptr<const RowLayout> layout = s.layout(transaction_);
    std::vector<Value> totals;
    s.fetchAll(
        transaction_, [&params](const QString& n) { return params.value(n); },
        [&](const unsigned char* buffer) {
            for (const FieldDesc& f : layout->fields) totals.push_back(decodeField(f, buffer));
        });
    if (totals.size() != fields.size() + 1)
        throw DbError(QStringLiteral("%1: satır sayısı okunamadı").arg(name_));
    // 250 rows in all with 100 held leaves 150 unread; the unread sums are likewise the totals
    // minus what the held rows add up to.
    unreadRows_ = totals[0].toInt() - int64_t(rows_.size());
    for (size_t j = 0; j < fields.size(); ++j) {
        int64_t held = 0;
        for (const Row& r : rows_) held += cell(r, fields[j]).toCents();
        unreadCents_.emplace_back(fields[j], totals[j + 1].toCents() - held);
    }
}

void Dataset::takeFromUnread(int first, int count) {
    // When nothing is counted there is nothing to take from.
    if (unreadRows_ == 0 && unreadCents_.empty()) return;
    unreadRows_ -= count;
    for (auto& [field, cents] : unreadCents_)
        for (int r = first; r < first + count; ++r)
            cents -= cell(rows_[size_t(r)], field).toCents();
}

int Dataset::fetchUntil(int index, const Value& value) {
    while (cursor_) {
        const int before = int(rows_.size()) - tail_;
        const int n = fetchMore(kMoreRows);
        // Only the rows of the new batch are compared; rows read earlier have already been looked
        // at.
        for (int r = before; r < before + n; ++r)
            if (cell(rows_[size_t(r)], index) == value) return r;
    }
    return -1;
}

void Dataset::eraseRow(int row) {
    // A row among the tail rows shrinks the tail, so later batches still go in before the tail
    // rows that remain.
    if (row >= int(rows_.size()) - tail_) --tail_;
    rows_.erase(rows_.begin() + row);
}

// Replaces every row, the layout and the cursor, and clears the unread counts; a caller that needs
// them calls countUnread afterwards.
void Dataset::adopt(Fetched&& fetched) {
    layout_ = std::move(fetched.layout);
    rows_ = std::move(fetched.rows);
    arena_ = std::move(fetched.arena);
    cursor_ = std::move(fetched.cursor);
    tail_ = 0;
    unreadRows_ = 0;
    unreadCents_.clear();
}

void Dataset::fetch() {
    // Opening again reuses the memory the rows of the last opening had.
    Fetched room;
    room.rows = std::move(rows_);
    room.arena = std::move(arena_);
    adopt(fetchRows(params_, std::move(room)));
}

void Dataset::open() {
    if (isOpen()) return;
    // A detail opens on the lines of its master's current row.
    if (master_) setParam(masterParam_, masterKey());
    fetch();
    try {
        countUnread(params_);
    } catch (...) {
        cursor_.reset();
        rows_.clear();
        arena_.clear();
        throw;
    }
    state_ = State::Browse;
    setCurrent(rows_.empty() ? -1 : 0, false);
    bof_ = true;
    eof_ = rows_.empty();
    Q_EMIT opened();
    Q_EMIT stateChanged(state_);
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
    notifyDetails();
}

void Dataset::close() {
    if (!isOpen()) return;
    editValues_.clear();
    oldValues_.clear();
    editRow_ = -1;
    cursor_.reset();
    tail_ = 0;
    rows_.clear();
    arena_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    state_ = State::Inactive;
    Q_EMIT stateChanged(state_);
    Q_EMIT rowsReset();
    Q_EMIT closed();
    // Closing a master empties every detail under it, without closing them.
    for (Dataset* detail : details_) detail->masterClosed();
}

int Dataset::rowCount() const {
    return int(rows_.size());
}

void Dataset::setCurrent(int row, bool notify) {
    current_ = row;
    if (notify) Q_EMIT currentChanged(current_);
}

void Dataset::moveTo(int row) {
    if (row != current_) {
        postDetails();
        // Posts the details, then moves, then has the details follow: a failed detail post leaves
        // the current row where it was.
        setCurrent(row);
        notifyDetails();
    }
}

void Dataset::first() {
    requireBrowse("first");
    moveTo(rows_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = rows_.empty();
}

void Dataset::last() {
    requireBrowse("last");
    // Reads every remaining row first, so last means the query's last row, not the last one read
    // so far.
    fetchAll();
    moveTo(int(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.empty();
}

void Dataset::next() {
    requireBrowse("next");
    // On the last row before the tail, the next batch is read first, so next goes on into rows not
    // yet read.
    if (cursor_ && current_ + 1 >= int(rows_.size()) - tail_) fetchMore(kMoreRows);
    if (current_ + 1 < int(rows_.size())) {
        moveTo(current_ + 1);
        bof_ = false;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void Dataset::prior() {
    requireBrowse("prior");
    if (current_ > 0) {
        moveTo(current_ - 1);
        bof_ = false;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

void Dataset::setCurrentRow(int row) {
    requireBrowse("setCurrentRow");
    // A row out of range is ignored: neither the position nor bof and eof change.
    if (row < 0 || row >= int(rows_.size())) return;
    moveTo(row);
    bof_ = eof_ = false;
}

bool Dataset::locate(const QString& fieldName, const Value& value) {
    requireBrowse("locate");
    const int idx = fieldIndex(fieldName);
    if (idx < 0) throw DbError(QStringLiteral("%1: alan bulunamadı: %2").arg(name_, fieldName));
    int found = -1;
    // The rows held are searched first; only a miss with rows still unread goes on to the
    // database.
    for (int r = 0; r < int(rows_.size()) && found < 0; ++r)
        if (cell(rows_[size_t(r)], idx) == value) found = r;
    if (found < 0 && cursor_) {
        if (idx == fieldIndex(keyField_) && !refreshSql_.isEmpty()) {
            // A key not read yet is read by itself, not after every row before it.
            std::optional<Row> row = rereadRow(value);
            if (!row) return false;
            found = int(rows_.size());
            Q_EMIT rowsAboutToBeFetched(found, 1);
            rows_.push_back(std::move(*row));
            ++tail_;
            // One of the rows not read yet; the cursor passes over it when it meets it.
            takeFromUnread(found, 1);
            Q_EMIT rowsFetched(found, 1);
        } else {
            // Other fields mean reading batches until a row matches or the cursor ends.
            found = fetchUntil(idx, value);
        }
    }
    if (found < 0) return false;
    moveTo(found);
    bof_ = eof_ = false;
    return true;
}

QStringList Dataset::fieldNames() const {
    QStringList names;
    if (layout_)
        for (const FieldDesc& f : layout_->fields) names << f.name;
    return names;
}

int Dataset::fieldCount() const {
    return layout_ ? int(layout_->fields.size()) : 0;
}

int Dataset::fieldIndex(const QString& name) const {
    return layout_ ? layout_->indexOf(name) : -1;
}

const FieldDesc& Dataset::fieldDesc(int index) const {
    if (!layout_) throw DbError(QStringLiteral("%1: veri kümesi kapalı").arg(name_));
    return layout_->fields.at(size_t(index));
}

int Dataset::textCapacity(const QString& name) const {
    const int index = fieldIndex(name);
    // 0 for a field the query does not have.
    return index < 0 ? 0 : characterCapacity(layout_->fields[size_t(index)]);
}

Value Dataset::field(const QString& name) const {
    const int idx = fieldIndex(name);
    if (idx < 0) throw DbError(QStringLiteral("%1: alan bulunamadı: %2").arg(name_, name));
    return field(idx);
}

Value Dataset::field(int index) const {
    requireOpen("field");
    // During an insert or edit, fields read the pending values, not the stored row.
    if (state_ == State::Insert || state_ == State::Edit) return editValues_.at(size_t(index));
    if (current_ < 0) return Value();
    return cell(rows_.at(size_t(current_)), index);
}

std::vector<Value> Dataset::rowValues(int row) const {
    std::vector<Value> v;
    v.reserve(size_t(fieldCount()));
    for (int i = 0; i < fieldCount(); ++i) v.push_back(cell(rows_.at(size_t(row)), i));
    return v;
}

void Dataset::loadDefaults() {
    if (defaults_) return;
    // The table is the update table, or else the one named after INSERT INTO in the insert
    // statement.
    QString table = updateTable_;
    if (table.isEmpty()) {
        static const QRegularExpression re(QStringLiteral("insert\\s+into\\s+([A-Za-z0-9_$]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(insertSql_);
        if (m.hasMatch()) table = m.captured(1).toUpper();
    }
    // The list is made even when no table is found, so the lookup is not repeated; it is emptied
    // when the connection closes.
    defaults_.emplace();
    if (table.isEmpty()) return;
    Statement query(
        transaction_.connection(),
        QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), CAST(COALESCE(RF.RDB$DEFAULT_SOURCE, "
                       "F.RDB$DEFAULT_SOURCE) AS VARCHAR(2000)) FROM RDB$RELATION_FIELDS RF "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = :T AND COALESCE(RF.RDB$DEFAULT_SOURCE, "
                       "F.RDB$DEFAULT_SOURCE) IS NOT NULL ORDER BY RF.RDB$FIELD_POSITION"));
    auto layout = query.layout(transaction_);
    std::vector<std::pair<QString, QString>> sources;
    query.fetchAll(
        transaction_, [&table](const QString&) { return Value(table); },
        [&](const unsigned char* buf) {
            sources.emplace_back(decodeField(layout->fields[0], buf).toText(),
                                 decodeField(layout->fields[1], buf).toText());
        });
    static const QRegularExpression prefix(QStringLiteral("^\\s*DEFAULT\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto& [column, source] : sources) {
        QString expr = source;
        // A declared "DEFAULT 0" becomes "SELECT 0 FROM RDB$DATABASE", so an expression like
        // CURRENT_DATE takes its value at this moment.
        expr.remove(prefix);
        // The expression comes from the database's own declaration of the column.
        Statement eval(transaction_.connection(),
                       QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(expr));
        auto evalLayout = eval.layout(transaction_);
        Value v;
        eval.fetchAll(transaction_, {}, [&](const unsigned char* buf) {
            v = decodeField(evalLayout->fields[0], buf);
        });
        defaults_->emplace_back(column, v);
    }
}

void Dataset::beginRow(bool atEnd) {
    requireBrowse(atEnd ? "append" : "insert");
    if (insertSql_.isEmpty())
        throw DbError(QStringLiteral("%1: bu veri kümesine kayıt eklenemez").arg(name_));
    loadDefaults();
    // The new row becomes current: the details post what they hold first.
    postDetails();
    std::vector<Value> values(static_cast<size_t>(fieldCount()));
    for (const auto& [column, v] : *defaults_) {
        const int idx = fieldIndex(column);
        if (idx >= 0) values[size_t(idx)] = v;
    }
    // The key is drawn at once; a row cancelled later leaves a gap.
    if (!generator_.isEmpty()) {
        const int keyIdx = fieldIndex(keyField_);
        if (keyIdx < 0) throw DbError(QStringLiteral("%1: anahtar alan yok").arg(name_));
        values[size_t(keyIdx)] =
            Value(transaction_.connection().generatorValue(transaction_, generator_));
    }
    // An insert goes in at the current row, an append after every row; with no current row both
    // add at the end.
    const int at = atEnd || current_ < 0 ? int(rows_.size()) : current_;
    // A row added past the rows read so far stays last while the cursor reads on.
    if (cursor_ && at >= int(rows_.size()) - tail_) ++tail_;
    rows_.insert(rows_.begin() + at, valueRow(values));
    editValues_ = values;
    // A new row has no old values: every one is NULL.
    oldValues_ = std::vector<Value>(values.size());
    editRow_ = at;
    state_ = State::Insert;
    current_ = at;
    bof_ = eof_ = false;
    Q_EMIT stateChanged(state_);
    // A whole reset, since the rows below the inserted one move down by one.
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
    notifyDetails();
}

void Dataset::insert() {
    beginRow(false);
}

void Dataset::append() {
    beginRow(true);
}

void Dataset::edit() {
    requireOpen("edit");
    if (state_ == State::Edit || state_ == State::Insert) return;
    if (current_ < 0) throw DbError(QStringLiteral("%1: düzenlenecek kayıt yok").arg(name_));
    if (updateSql_.isEmpty())
        throw DbError(QStringLiteral("%1: bu veri kümesi değiştirilemez").arg(name_));
    // The current row's values are copied twice: the copy edited and the old values the update
    // finds the row by.
    editValues_ = rowValues(current_);
    oldValues_ = editValues_;
    editRow_ = current_;
    state_ = State::Edit;
    Q_EMIT stateChanged(state_);
}

void Dataset::setField(const QString& name, const Value& value) {
    const int idx = fieldIndex(name);
    if (idx < 0) throw DbError(QStringLiteral("%1: alan bulunamadı: %2").arg(name_, name));
    setField(idx, value);
}

void Dataset::setField(int index, const Value& value) {
    if (state_ != State::Insert && state_ != State::Edit)
        throw DbError(QStringLiteral("%1: kayıt düzenleme durumunda değil (%2)")
                          .arg(name_, stateName(state_)));
    // The index is checked by at(): an index outside the fields throws.
    editValues_.at(size_t(index)) = normalized(value);
    Q_EMIT rowChanged(editRow_);
}

// For a write, OLD_X names the value of field X before the edit and a plain field name its edited
// value; any other name, and every name of a read, comes from the dataset's parameters.
Value Dataset::resolveParam(const QString& name, bool forWrite) const {
    if (forWrite) {
        if (name.startsWith(QLatin1String("OLD_"))) {
            const int idx = fieldIndex(name.mid(4));
            if (idx >= 0) {
                // A new row has no old values: its key is the one it will be found by.
                if (state_ == State::Insert) return editValues_.at(size_t(idx));
                return oldValues_.at(size_t(idx));
            }
        }
        const int idx = fieldIndex(name);
        if (idx >= 0) return normalized(editValues_.at(size_t(idx)));
    }
    return params_.value(name);
}

std::optional<Dataset::Row> Dataset::rereadRow(const Value& key) {
    if (refreshSql_.isEmpty()) return std::nullopt;
    Statement& s = statement(refreshStmt_, refreshSql_);
    auto layout = s.layout(transaction_);
    const QString oldKey = QStringLiteral("OLD_") + keyField_.toUpper();
    // The refresh statement may list its columns differently: they are mapped by name.
    std::vector<int> map(layout_->fields.size());
    for (size_t i = 0; i < layout_->fields.size(); ++i)
        map[i] = layout->indexOf(layout_->fields[i].name);
    std::optional<Row> result;
    s.fetchAll(
        transaction_,
        [&](const QString& n) {
            if (n == oldKey) return key;
            // In the refresh statement a master link's parameter means the master's key,
            // even where the detail has a field of the same name.
            if (master_ && n == masterParam_) return params_.value(n);
            return resolveParam(n, true);
        },
        [&](const unsigned char* buf) {
            // Only the first row returned is taken.
            if (result) return;
            std::vector<Value> values(map.size());
            for (size_t i = 0; i < map.size(); ++i)
                if (map[i] >= 0) values[i] = decodeField(layout->fields[size_t(map[i])], buf);
            result = valueRow(std::move(values));
        });
    return result;
}

DbError Dataset::conflictOf(const Value& key, RowWrite write) {
    // The key read again tells a row changed since it was read from one that is gone; without
    // a refresh statement the row counts as changed.
    const bool exists = key.isNull() || refreshSql_.isEmpty() || rereadRow(key).has_value();
    return DbError(exists ? RowConflict::Changed : RowConflict::Deleted, write);
}

void Dataset::leaveEdit(std::vector<Value> rowValues) {
    // The edited row becomes a value row; packed rows of the arena are never rewritten in place.
    rows_.at(size_t(editRow_)) = valueRow(std::move(rowValues));
    const int changed = editRow_;
    editValues_.clear();
    oldValues_.clear();
    editRow_ = -1;
    state_ = State::Browse;
    Q_EMIT stateChanged(state_);
    Q_EMIT rowChanged(changed);
    Q_EMIT currentChanged(current_);
}

void Dataset::post() {
    requireOpen("post");
    if (!pending()) return;
    // The hook runs first and can still change the values or throw to stop the post.
    if (beforePost_) beforePost_();
    const bool inserting = state_ == State::Insert;
    Statement& s =
        inserting ? statement(insertStmt_, insertSql_) : statement(updateStmt_, updateSql_);
    const unsigned touched =
        s.execute(transaction_, [this](const QString& n) { return resolveParam(n, true); });
    // No row touched: a new row was not written, or the row being updated no longer matched its
    // old values.
    if (touched == 0) {
        if (inserting)
            throw DbError(QStringLiteral("%1: yeni kayıt veritabanına yazılmadı").arg(name_));
        const int keyIdx = fieldIndex(keyField_);
        throw conflictOf(keyIdx >= 0 ? oldValues_.at(size_t(keyIdx)) : Value(), RowWrite::Update);
    }
    // The statement has run: whatever follows, the row is no longer pending.
    std::vector<Value> sent;
    sent.reserve(editValues_.size());
    for (const Value& v : editValues_) sent.push_back(normalized(v));
    const int keyIdx = fieldIndex(keyField_);
    const Value key = keyIdx >= 0 ? editValues_.at(size_t(keyIdx)) : Value();
    std::optional<Row> row;
    try {
        // The row is read again to take the values the database set itself (triggers, defaults,
        // computed columns).
        if (keyIdx >= 0) row = rereadRow(key);
    } catch (...) {
        // The values sent stand for the row until it can be read again.
        leaveEdit(std::move(sent));
        throw;
    }
    if (row) {
        Row reread = std::move(*row);
        std::vector<Value> values;
        values.reserve(sent.size());
        for (int i = 0; i < fieldCount(); ++i) values.push_back(cell(reread, i));
        leaveEdit(std::move(values));
    } else {
        leaveEdit(std::move(sent));
    }
    // The details follow the row as it now stands, such as a key the database changed.
    notifyDetails();
}

void Dataset::cancel() {
    if (state_ != State::Insert && state_ != State::Edit) return;
    const bool inserting = state_ == State::Insert;
    if (inserting) {
        // A cancelled new row leaves the rows; a cancelled edit just discards the edited values
        // and the stored row stays as it was.
        eraseRow(editRow_);
        // When the removed row was last, the row before it becomes current: the last of 3 rows
        // removed leaves row 1 current.
        if (current_ >= int(rows_.size())) current_ = int(rows_.size()) - 1;
    }
    const int row = editRow_;
    editValues_.clear();
    oldValues_.clear();
    editRow_ = -1;
    state_ = State::Browse;
    Q_EMIT stateChanged(state_);
    if (inserting)
        Q_EMIT rowsReset();
    else
        Q_EMIT rowChanged(row);
    Q_EMIT currentChanged(current_);
    if (inserting) notifyDetails();
}

void Dataset::remove() {
    requireOpen("remove");
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    // An edit under way is dropped, and the row is deleted as it was read.
    if (state_ == State::Edit) cancel();
    if (current_ < 0) throw DbError(QStringLiteral("%1: silinecek kayıt yok").arg(name_));
    if (deleteSql_.isEmpty())
        throw DbError(QStringLiteral("%1: bu veri kümesinden kayıt silinemez").arg(name_));
    // The current row changes: the details post what they hold first.
    postDetails();
    Statement& s = statement(deleteStmt_, deleteSql_);
    const std::vector<Value> values = rowValues(current_);
    // Here both OLD_X and X mean the value of field X as it was read; other names come from the
    // parameters.
    const unsigned touched = s.execute(transaction_, [this, &values](const QString& n) {
        const QString fieldName = n.startsWith(QLatin1String("OLD_")) ? n.mid(4) : n;
        const int idx = fieldIndex(fieldName);
        if (idx >= 0) return values.at(size_t(idx));
        return params_.value(n);
    });
    if (touched == 0) {
        const int keyIdx = fieldIndex(keyField_);
        throw conflictOf(keyIdx >= 0 ? values.at(size_t(keyIdx)) : Value(), RowWrite::Delete);
    }
    eraseRow(current_);
    if (current_ >= int(rows_.size())) current_ = int(rows_.size()) - 1;
    eof_ = rows_.empty();
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
    notifyDetails();
}

void Dataset::refresh() {
    requireBrowse("refresh");
    if (current_ < 0) return;
    const int keyIdx = fieldIndex(keyField_);
    // Without a key field or a refresh statement, the whole query is read again.
    if (keyIdx < 0 || refreshSql_.isEmpty()) {
        fullRefresh();
        return;
    }
    const Value key = cell(rows_.at(size_t(current_)), keyIdx);
    std::optional<Row> row = rereadRow(key);
    if (row) {
        rows_.at(size_t(current_)) = std::move(*row);
        Q_EMIT rowChanged(current_);
        Q_EMIT currentChanged(current_);
        notifyDetails();
    } else {
        // The row is gone from the database: the current row changes.
        postDetails();
        eraseRow(current_);
        if (current_ >= int(rows_.size())) current_ = int(rows_.size()) - 1;
        Q_EMIT rowsReset();
        Q_EMIT currentChanged(current_);
        notifyDetails();
    }
}

void Dataset::fullRefresh() {
    requireBrowse("fullRefresh");
    const int keyIdx = fieldIndex(keyField_);
    // The current row is found again by its key after the read; without a key it keeps its index.
    const Value key = keyIdx >= 0 ? keyOf(current_) : Value();
    const int oldRow = current_;
    Fetched fetched = fetchRows(params_);
    const int newKeyIdx = keyIdx >= 0 ? fetched.layout->indexOf(keyField_) : -1;
    auto keyAt = [&fetched, newKeyIdx](int r) {
        const Row& candidate = fetched.rows[size_t(r)];
        if (candidate.values) return candidate.values->at(size_t(newKeyIdx));
        return decodePacked(fetched.layout->fields.at(size_t(newKeyIdx)), newKeyIdx,
                            fetched.arena.data() + candidate.offset);
    };
    // With no key match the same index is kept, clamped: row 7 becomes row 4 when only 5 rows come
    // back.
    int row = fetched.rows.empty() ? -1 : std::clamp(oldRow, 0, int(fetched.rows.size()) - 1);
    bool keyFound = false;
    for (int r = 0; !key.isNull() && newKeyIdx >= 0 && r < int(fetched.rows.size()); ++r) {
        if (keyAt(r) == key) {
            row = r;
            keyFound = true;
            break;
        }
    }
    int tail = 0;
    if (!keyFound && !key.isNull() && newKeyIdx >= 0 && fetched.cursor && !refreshSql_.isEmpty()) {
        // The current row lies past the rows read so far: it is read by its key.
        if (std::optional<Row> reread = rereadRow(key)) {
            fetched.rows.push_back(std::move(*reread));
            row = int(fetched.rows.size()) - 1;
            tail = 1;
        }
    }
    // Another row becomes current when the old one is gone: the details post first, and
    // when they cannot, nothing changes here.
    std::optional<Value> newKey;
    if (row >= 0 && newKeyIdx >= 0) newKey = keyAt(row);
    // The details post only when the current record changes; the rows are adopted only after that
    // post succeeds.
    if (!newKey || *newKey != key) postDetails();
    adopt(std::move(fetched));
    // A row read by its key stays past the cursor's rows, so later batches go in before it.
    tail_ = tail;
    countUnread(params_);
    current_ = row;
    bof_ = eof_ = rows_.empty();
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
    notifyDetails();
}

void Dataset::lend() {
    // While lent, another user may move and reopen the dataset; its signals are blocked, and the
    // open state is noted for takeBack.
    lentOpen_ = isOpen();
    lentBlocked_ = blockSignals(true);
}

void Dataset::takeBack() {
    // Restores the blocking in place before the lend, then sends one full round of signals so
    // every view syncs with what was done meanwhile.
    blockSignals(lentBlocked_);
    if (isOpen() != lentOpen_) {
        if (isOpen())
            Q_EMIT opened();
        else
            Q_EMIT closed();
    }
    Q_EMIT stateChanged(state_);
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
}

void Dataset::dropPendingAfterRollback() {
    // Differs from cancel in that details are not told: they are read again after the rollback.
    if (!pending()) return;
    const bool inserting = state_ == State::Insert;
    if (inserting) {
        eraseRow(editRow_);
        if (current_ >= int(rows_.size())) current_ = int(rows_.size()) - 1;
    }
    editValues_.clear();
    oldValues_.clear();
    editRow_ = -1;
    state_ = State::Browse;
    Q_EMIT stateChanged(state_);
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(current_);
}

void Dataset::rereadAfterRollback() {
    if (!isOpen()) return;
    if (master_) {
        // The lines of the master's row as it now stands.
        QHash<QString, Value> params = params_;
        const Value key = masterKey();
        params.insert(masterParam_, key);
        const Value current = keyOf(current_);
        Fetched fetched = fetchRows(params);
        setParam(masterParam_, key);
        adopt(std::move(fetched));
        current_ = rows_.empty() ? -1 : 0;
        for (int r = 0; !current.isNull() && r < int(rows_.size()); ++r)
            if (keyOf(r) == current) {
                current_ = r;
                break;
            }
        bof_ = eof_ = rows_.empty();
        Q_EMIT rowsReset();
        Q_EMIT currentChanged(current_);
        return;
    }
    fullRefresh();
}

bool Dataset::packedCells(int index, int row, int count, const unsigned char** out) const {
    // A packed row starts with one uint32 per field, the offset of that field's bytes within the
    // row, or kPackedNull for NULL.
    if (row < 0 || count < 0 || size_t(row) + size_t(count) > rows_.size() || index < 0 ||
        index >= fieldCount())
        throw DbError(QStringLiteral("%1: satır ya da alan yok").arg(name_));
    // False when the range includes the pending row or any value row: the caller must then read
    // those cells one by one.
    if (editRow_ >= row && editRow_ < row + count &&
        (state_ == State::Insert || state_ == State::Edit))
        return false;
    for (int i = 0; i < count; ++i) {
        const Row& r = rows_[size_t(row + i)];
        if (r.values) return false;
        const unsigned char* packed = arena_.data() + r.offset;
        uint32_t at;
        std::memcpy(&at, packed + size_t(index) * sizeof(uint32_t), sizeof at);
        // The pointers lead into the arena and hold only while it is not changed.
        out[i] = at == kPackedNull ? nullptr : packed + at;
    }
    return true;
}

// ---------------------------------------------------------------------------------------

Query::Query(Transaction& transaction, QObject* parent)
    : QObject(parent), transaction_(transaction) {
    connect(&transaction.connection(), &Connection::aboutToClose, this, [this] { close(); });
}

Query::~Query() = default;

void Query::setSql(const QString& sql) {
    // Setting the same text keeps the prepared statement and the parameters; a new text clears
    // both and the counts.
    if (sql == sql_) return;
    sql_ = sql;
    stmt_.reset();
    params_.clear();
    rowCount_ = rowsAffected_ = 0;
}

void Query::setParam(const QString& name, const Value& value) {
    params_[name.toUpper()] = value;
}

void Query::setParamByIndex(int index, const Value& value) {
    const QStringList names = parseNamedParams(sql_).uniqueNames;
    if (index < 0 || index >= names.size())
        throw DbError(QStringLiteral("Sorguda %1. parametre yok").arg(index + 1));
    // Index 0 is the first distinct name in the text; a name used twice counts once.
    params_[names[index]] = value;
}

void Query::execQuery() {
    if (sql_.isEmpty()) throw DbError(QStringLiteral("Sorgu metni boş"));
    transaction_.startIfNotActive();
    if (!stmt_) stmt_ = std::make_unique<Statement>(transaction_.connection(), sql_);
    auto source = [this](const QString& n) { return params_.value(n); };
    rowCount_ = rowsAffected_ = 0;
    // A select is read to its end to count its rows, whose values are thrown away; any other
    // statement reports the rows it changed.
    if (stmt_->isSelect(transaction_))
        rowCount_ = int(stmt_->fetchAll(transaction_, source, {}));
    else
        rowsAffected_ = int(stmt_->execute(transaction_, source));
}

// Only the counts are reset: there is no cursor to close.
void Query::close() {
    rowCount_ = 0;
    rowsAffected_ = 0;
}

}  // namespace lumora::db
