#pragma once

// The change history both databases write themselves (table DEGISIKLIK, made by the schema's
// version 4): one entry per row and save, holding the row's net change in that save, who made
// it and from which computer. Here it is read back: filtered, newest save first, a page at a
// time, each entry's images turned into the changed columns with their captions and values as
// the program shows them.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace lumora::db {
class Connection;
class Dataset;
class Transaction;
}  // namespace lumora::db

namespace lumora::data {

// The tables whose changes are kept, by the code an entry carries. 1 to 7 live in a company
// database, 8 and 9 in the registry.
enum HistoryTable : int {
    kHistoryRecord = 1,    // TBL_GUNSONU
    kHistoryLine = 2,      // TBL_GUNSONU_DETAY
    kHistoryItem = 3,      // TBL_GELIR_GIDER
    kHistoryCashDesk = 4,  // TBL_KASA
    kHistoryBank = 5,      // TBL_BANKA_TANIM
    kHistoryItemType = 6,  // TBL_TUR_TANIM
    kHistoryClosing = 7,   // DONEM_KAPANIS
    kHistoryCompany = 8,   // FIRMA_TANIM
    kHistoryUser = 9,      // KULLANICI
};
inline constexpr int kFirstRegistryTable = kHistoryCompany;
inline constexpr int kLastHistoryTable = kHistoryUser;

// The Turkish name of a table code ("Gün sonu satırı"); the code as text for an unknown one.
QString historyTableCaption(int table);

enum class HistoryKind : int { Insert = 1, Update = 2, Delete = 3 };
// "Ekleme", "Değişiklik", "Silme".
QString historyKindCaption(HistoryKind kind);

// One column of an entry: its caption and its value before and after the save, as shown
// (dates dd.MM.yyyy, amounts 1.234,50; a password only as whether it was set or changed). An
// empty text is a NULL.
struct HistoryChange {
    QString column;
    QString before;
    QString after;
};

struct HistoryEntry {
    qint64 save = 0;  // the save's number: entries of one save share it
    QDateTime time;
    QString user;
    QString station;
    int table = 0;
    qint64 key = 0;
    HistoryKind kind = HistoryKind::Update;
    // What the row is, for a row its key does not tell: a line's item name.
    QString subject;
    // For a change, the columns that changed; for an insert or a delete, every column that has
    // a value.
    QList<HistoryChange> changes;

    // The changes as one line: "Tutar: 12,50 → 13,50; Notlar: Çay" ("Caption: before → after"
    // for a change, "Caption: value" otherwise).
    QString changeText() const;
};

// The names of the rows other rows point to (cash registers, items, banks, item types), by table
// code and key: a key is shown by its row's name.
using HistoryNames = QHash<int, QHash<qint64, QString>>;

// The images of one entry (the columns' texts joined by ASCII 30, NULL as ASCII 1) turned into
// its changes; see HistoryEntry::changes. A key of a row `names` holds is shown by its name.
QList<HistoryChange> historyChanges(int table, HistoryKind kind, const QString& before,
                                    const QString& after, const HistoryNames* names = nullptr);

struct HistoryFilter {
    QDate from;                    // entries made on this day or later; invalid: no lower bound
    QDate to;                      // and on this day or earlier; invalid: no upper bound
    QString user;                  // the program's user name as the entry holds it; empty: anyone
    QList<int> tables;             // empty: every table of the database read
    std::optional<qint64> record;  // one end-of-day record: its own entries and its lines'
};

// Why a filter cannot be used, as a Turkish sentence ("" when it can): a range whose end comes
// before its start.
QString historyFilterError(const HistoryFilter& filter);

// The entries of one database that pass a filter, newest save first, read a page at a time in
// a read-only snapshot of the database taken at construction. Entries of a change that was
// undone within its save (equal images) are left out. Errors of the database propagate as
// db::DbError.
class HistoryReader {
public:
    // `registry`: the database is the registry (tables 8 and 9), else a company database.
    HistoryReader(db::Connection& connection, bool registry, const HistoryFilter& filter);
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Whether the filter's tables leave this database anything to read.
    bool relevant() const { return relevant_; }
    // The next entry without taking it; nullptr at the end.
    const HistoryEntry* peek();
    // Takes the entry peek() shows.
    HistoryEntry take();
    bool atEnd() { return peek() == nullptr; }

private:
    bool fill();

    std::unique_ptr<db::Transaction> transaction_;
    std::unique_ptr<db::Dataset> rows_;
    bool relevant_ = true;
    int next_ = 0;  // the dataset row peek() reads
    std::optional<HistoryEntry> peeked_;
    HistoryNames names_;
};

// The newest of several readers' next entries, by time (the entries of the registry and of a
// company database interleaved as they were made): nullptr when every reader is at its end.
HistoryReader* newestReader(const QList<HistoryReader*>& readers);

}  // namespace lumora::data
