#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/error.h"
#include "db/statement.h"
#include "db/value.h"

namespace lumora::db {

class Transaction;

// A query with its own select, insert, update, delete and refresh statements, a row
// cache with a current-row cursor, and field access by name (letter case ignored).
//
// Posting runs the insert or update statement at once inside the transaction, then
// re-reads the row with the refresh statement. Statement parameters are resolved by
// name: ":OLD_<field>" is the field as read, ":<field>" the value being posted, any
// other name a parameter set with setParam (or a master link's parameter).
//
// Nothing reports success that did not happen: an update or delete that touches no row raises
// an error and keeps the edit buffer. The write statements of a shared table find their row by
// its key and by the old values of the columns they write, so a row another user changed since
// it was read is touched by none; the error then tells (DbError::rowConflict) whether the row
// was changed or is gone, read again by its key with the refresh statement. Before a master's
// current row changes, its details post their pending rows; when one cannot, the master stays
// where it was. Errors are ordinary exceptions of the calling function, never raised through a
// signal.
//
// Rows on demand. A dataset set to fetch on demand reads the first rows of its select when it
// opens and keeps the cursor open; further rows are read as they are needed: moving past the
// rows held, last(), locate() of a value not among them, fetchMore(). Rows held keep their
// positions; rows fetched later come after them, before any row this dataset appended while
// the cursor was open (those stay at the end). The cursor runs in the dataset's transaction
// and so sees rows that transaction writes after it opened: a row whose key is already held
// (one this dataset inserted, or read by its key) is not added a second time. A row located
// by its key before the cursor reached it is read with the refresh statement and held at the
// end. Before the transaction ends (commit), the open cursors are read to their end.
//
// Threads. A dataset belongs to the thread that made it (the windows' thread) and is used by one
// thread at a time. The one other thread that may use it is the worker of a window's busy helper
// (kit/busywork.h), and only while the helper holds it for a run of work: lent (lend()) before
// the worker starts, in the state the views already know (closed, for a read that fills it),
// and taken back (takeBack()) on the dataset's own thread once the worker has ended, before
// anything else there touches it. Meanwhile the worker alone calls it, and its signals are held
// back so that no view hears of rows the worker still holds; takeBack() tells the views what
// the worker changed. The one call another thread makes meanwhile goes to the connection:
// Connection::cancelOperation(), which stops the worker's statement. A dataset with details is
// not lent (they follow it, on whichever thread moves it).
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    Dataset(Transaction& transaction, const QString& name, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return name_; }
    Transaction& transaction() const { return transaction_; }

    // Configuration. The select text may be replaced while closed (or it closes).
    void setSelectSql(const QString& sql);
    const QString& selectSql() const { return selectSql_; }
    void setInsertSql(const QString& sql) { insertSql_ = sql; }
    void setUpdateSql(const QString& sql) { updateSql_ = sql; }
    void setDeleteSql(const QString& sql) { deleteSql_ = sql; }
    void setRefreshSql(const QString& sql) { refreshSql_ = sql; }
    const QString& insertSql() const { return insertSql_; }
    const QString& updateSql() const { return updateSql_; }
    const QString& deleteSql() const { return deleteSql_; }
    const QString& refreshSql() const { return refreshSql_; }
    // The table whose declared column defaults fill a new row.
    void setUpdateTable(const QString& table) { updateTable_ = table.toUpper(); }
    // Generator drawn into the key field when a row is begun.
    void setGenerator(const QString& generator, const QString& keyField = QStringLiteral("ID"));
    void setKeyField(const QString& field) { keyField_ = field; }
    const QString& keyField() const { return keyField_; }

    // Named parameters of the select statement.
    void setParam(const QString& name, const Value& value);
    Value param(const QString& name) const;
    QStringList selectParamNames() const;

    // The detail follows the master: whenever the master's current row changes, the
    // parameter `param` takes the master's `masterField` and the select runs again.
    void setMaster(Dataset* master, const QString& masterField, const QString& param);
    Dataset* master() const { return master_; }

    // Reading on demand (see above); off unless set. Changing it takes effect at the next open.
    void setFetchOnDemand(bool on) { onDemand_ = on; }
    bool fetchOnDemand() const { return onDemand_; }
    // Whether the select has been read to its end.
    bool allFetched() const { return !cursor_; }
    // Reads up to `count` further rows (every remaining row when count < 0); returns how many
    // were added.
    int fetchMore(int count);
    void fetchAll() { fetchMore(-1); }
    // The rows an open reads first, and the rows read at a time while moving on.
    static constexpr int kFirstRows = 100;
    static constexpr int kMoreRows = 500;

    // The order of the rows established here instead of by the server. When the select's last
    // line is an ORDER BY of plain numeric or date fields, the select runs without that line
    // and the rows are put in its order as they are read: ascending, NULL first, as the server
    // orders them (rows equal on every field keep the server's order). Any other select runs
    // as written. Not with reading on demand.
    void setOrderInProgram(bool on) { orderInProgram_ = on; }

    // Totals of every row while reading on demand, for views that show a count and sums of
    // rows not all read yet. When an open (or a re-read) leaves rows unread, the server counts
    // the select's rows and sums these fields (money or integer) in one more statement of the
    // same transaction; what the rows not read yet carry is then known: the server's totals
    // less the rows held, less each row as it is read (a row read by its key ahead of the
    // cursor included, which the cursor then passes over). Rows this dataset adds or deletes
    // change the rows held, not the unread ones. Zero once every row is read; the rows held are
    // summed by the views themselves.
    void setTotalFields(const QStringList& fields) { totalFields_ = fields; }
    int64_t unreadRows() const { return cursor_ ? unreadRows_ : 0; }
    // The sum, in cents, of field `index` over the rows not read yet (0 for other fields).
    int64_t unreadCents(int index) const;

    // Opening and the cursor.
    void open();
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return rowCount() == 0; }
    int recordCount() const { return rowCount(); }
    // The rows held (on demand: fetched so far, and the rows added here).
    int rowCount() const;
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    // First row whose field equals the value exactly; becomes current when found.
    bool locate(const QString& field, const Value& value);

    // Fields.
    QStringList fieldNames() const;
    int fieldCount() const;
    int fieldIndex(const QString& name) const;  // -1 when absent
    const FieldDesc& fieldDesc(int index) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // The characters the text field holds in the open file, as the select describes it (see
    // characterCapacity); 0 when the field is not text or the select has not run yet. Known
    // from the first open on, also while closed.
    int textCapacity(const QString& name) const;

    // Current row (the edit buffer while inserting or editing).
    Value field(const QString& name) const;
    Value field(int index) const;
    QString asText(const QString& name) const { return field(name).toText(); }
    int64_t asInt(const QString& name) const { return field(name).toInt(); }
    int64_t asCents(const QString& name) const { return field(name).toCents(); }
    QDate asDate(const QString& name) const { return field(name).toDate(); }
    QDateTime asDateTime(const QString& name) const { return field(name).toDateTime(); }
    bool isNull(const QString& name) const { return field(name).isNull(); }
    // Any row, for views.
    Value value(int row, int index) const;

    // Editing.
    void insert();  // new row before the current one
    void append();  // new row at the end
    void edit();
    void setField(const QString& name, const Value& value);
    void setField(int index, const Value& value);
    void post();
    void cancel();
    // Runs at the start of every post while the row is still pending, whoever posts it (a
    // save, a move, a master's move); it may set fields. An exception from it stops the post
    // and keeps the edit buffer. An empty function removes it.
    void setBeforePost(std::function<void()> hook) { beforePost_ = std::move(hook); }
    void remove();  // deletes the current row in the database at once

    // Re-reads the current row with the refresh statement.
    void refresh();
    // Runs the select again and keeps the position on the same key where possible.
    void fullRefresh();

    // For the busy helper's worker (see Threads above). lend(): from here on until takeBack()
    // the dataset tells nobody of its changes. takeBack(): back on the dataset's thread, after
    // the worker has ended; tells the views the rows, state and current row it has now, as the
    // calls made on the worker would have (opened or closed when that changed).
    void lend();
    void takeBack();

    // Called by the transaction after a rollback: the pending row is gone from the database
    // and is dropped; then the rows are read again, keeping the current key where it exists.
    void dropPendingAfterRollback();
    void rereadAfterRollback();

Q_SIGNALS:
    void opened();
    void closed();
    // The rows were replaced or their number changed.
    void rowsReset();
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(lumora::db::Dataset::State state);
    // Rows read on demand are about to be placed at [first, first + count), and have been.
    void rowsAboutToBeFetched(int first, int count);
    void rowsFetched(int first, int count);

private:
    // A fetched row lies in the arena at `offset`, laid out as the select describes;
    // a row written or re-read by this dataset holds its values instead.
    struct Row {
        size_t offset = 0;
        std::unique_ptr<std::vector<Value>> values;
    };
    Value cell(const Row& row, int index) const;
    static Row valueRow(std::vector<Value> values) {
        return Row{0, std::make_unique<std::vector<Value>>(std::move(values))};
    }

    struct Fetched {
        std::shared_ptr<const RowLayout> layout;
        std::vector<Row> rows;
        PackedBytes arena;
        std::unique_ptr<Cursor> cursor;  // open while rows remain (reading on demand)
    };

    void requireOpen(const char* what) const;
    void requireBrowse(const char* what);
    bool pending() const { return state_ == State::Insert || state_ == State::Edit; }
    // `room`: containers whose memory the rows may take over (those of a closed dataset).
    Fetched fetchRows(const QHash<QString, Value>& params, Fetched room = {});
    // Reads up to `limit` rows (all when negative) from `cursor` into `arena`, skipping rows
    // whose key is in `held`; the cursor is dropped at its end.
    void readRows(std::unique_ptr<Cursor>& cursor, const RowLayout& layout, int limit,
                  std::vector<Row>& rows, PackedBytes& arena, const std::vector<Value>& held);
    // The select without its ORDER BY line and the fields that line names, when the order
    // is established here (see setOrderInProgram); else the select as written.
    QString runSql(QStringList* orderFields) const;
    // Puts fetched rows in the order of `fields` (each orderableInProgram).
    void orderRows(Fetched& fetched, const QStringList& fields) const;
    // Keys of the rows this dataset wrote or read by key: a cursor may meet them again.
    std::vector<Value> heldKeys() const;
    // Removes a held row, keeping the count of rows appended past the cursor's rows.
    void eraseRow(int row);
    // Reads further rows until one holds `value` in field `index`; its position, or -1.
    int fetchUntil(int index, const Value& value);
    void adopt(Fetched&& fetched);
    // After an open or a re-read with rows left unread: the server's totals, less the rows held.
    void countUnread(const QHash<QString, Value>& params);
    // Rows just read: [first, first + count) are no longer unread.
    void takeFromUnread(int first, int count);
    void fetch();
    Value keyOf(int row) const;
    Value masterKey() const;
    // Before the current row changes: every detail (and theirs) posts its pending row.
    void postDetails();
    // After the current row changed: every detail reads the lines of the new row.
    void notifyDetails();
    void followMaster();
    void masterClosed();
    // Moves the cursor to `row` (posting details first when it changes) and tells them.
    void moveTo(int row);
    void leaveEdit(std::vector<Value> rowValues);
    void beginRow(bool atEnd);
    std::vector<Value> rowValues(int row) const;
    Value resolveParam(const QString& name, bool forWrite) const;
    Statement& statement(std::unique_ptr<Statement>& slot, const QString& sql);
    std::optional<Row> rereadRow(const Value& key);
    // The error of an update or delete of the row keyed `key` that touched no row.
    DbError conflictOf(const Value& key, RowWrite write);
    void loadDefaults();
    void setCurrent(int row, bool notify = true);

    Transaction& transaction_;
    QString name_;
    QString selectSql_, insertSql_, updateSql_, deleteSql_, refreshSql_;
    QString updateTable_;
    QString generator_;
    QString keyField_ = QStringLiteral("ID");
    QHash<QString, Value> params_;

    std::unique_ptr<Statement> selectStmt_, insertStmt_, updateStmt_, deleteStmt_, refreshStmt_;
    std::unique_ptr<Statement> totalsStmt_;
    QStringList totalFields_;
    int64_t unreadRows_ = 0;
    std::vector<std::pair<int, int64_t>> unreadCents_;  // field index, cents
    std::shared_ptr<const RowLayout> layout_;
    std::vector<Row> rows_;
    PackedBytes arena_;
    bool onDemand_ = false;
    bool orderInProgram_ = false;
    std::unique_ptr<Cursor> cursor_;
    // Rows at the end of rows_ that were appended (or read by key) while the cursor was open.
    int tail_ = 0;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::Inactive;

    // Edit buffer: the row's values while inserting or editing.
    std::vector<Value> editValues_;
    std::vector<Value> oldValues_;
    int editRow_ = -1;

    std::optional<std::vector<std::pair<QString, Value>>> defaults_;

    std::function<void()> beforePost_;
    // While lent: whether the signals were blocked before, and whether it was open.
    bool lentBlocked_ = false;
    bool lentOpen_ = false;
    QPointer<Dataset> master_;
    QString masterField_, masterParam_;
    std::vector<Dataset*> details_;

public:
    // Read-only scans without building Values: for rows [row, row + count), points out[i] at
    // the field's cell as the row cache packs it (decodePacked's layout; nullptr for NULL).
    // False when one of those rows is held as values (being edited, posted or re-read): read
    // those with value().
    bool packedCells(int index, int row, int count, const unsigned char** out) const;
};

// Read for every cell a view paints: kept where the compiler can inline it.
inline Value Dataset::cell(const Row& row, int index) const {
    if (row.values) return row.values->at(size_t(index));
    return decodePacked(layout_->fields.at(size_t(index)), index, arena_.data() + row.offset);
}

inline Value Dataset::value(int row, int index) const {
    if (row == editRow_ && (state_ == State::Insert || state_ == State::Edit))
        return editValues_.at(size_t(index));
    return cell(rows_.at(size_t(row)), index);
}

// A bare query: set the statement, set its parameters, run it, read the row count.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Transaction& transaction, QObject* parent = nullptr);
    ~Query() override;

    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }
    void setParam(const QString& name, const Value& value);
    // The first (or n-th) named parameter of the statement.
    void setParamByIndex(int index, const Value& value);
    // Runs the statement; a select is read to its end so its rows can be counted.
    void execQuery();
    int recordCount() const { return rowCount_; }
    // Rows touched by a statement that returns none.
    int rowsAffected() const { return rowsAffected_; }
    void close();

private:
    Transaction& transaction_;
    QString sql_;
    std::unique_ptr<Statement> stmt_;
    QHash<QString, Value> params_;
    int rowCount_ = 0;
    int rowsAffected_ = 0;
};

}  // namespace lumora::db
