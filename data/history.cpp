/*
 * Turns the entries of the DEGISIKLIK change table into shown changes and reads them a page at a
 * time. A fixed list per table code (tables()) gives each position of an image a caption and a
 * display kind; historyChanges pairs the before and after images position by position, and
 * shownValue formats each value or replaces a key by its row's name. HistoryReader builds one
 * filtered, newest-first query inside a read-only snapshot, loads a company database's row names
 * once, and turns fetched rows into HistoryEntry values on demand through fill(), which peek() and
 * take() share. newestReader merges several readers by choosing the one whose next entry is
 * latest.
 */
#include "data/history.h"

#include <QStringList>
#include <array>

#include "core/formats.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db/value.h"

namespace lumora::data {

namespace {

// How shownValue formats a column's text. Password is not formatted there: historyChanges handles
// such a column before shownValue and reports only a word for set, changed or removed.
enum class Shown { Text, Integer, Money, Date, Timestamp, Password };

// One position of a table's image. A default ColumnDef has a null caption, Text display and no
// name lookup, and historyChanges uses it for positions past a table's list and for unknown
// tables.
struct ColumnDef {
    const char* caption;
    Shown shown = Shown::Text;
    // Zero means no lookup; otherwise it is the table code used as the outer key of HistoryNames.
    int names = 0;  // a key of this table's rows: shown by the row's name where it is known
};

// The caption is the table's shown name, returned by historyTableCaption.
struct TableDef {
    const char* caption;
    QList<ColumnDef> columns;  // in the order of the table's images (schema/upgrade/*_4.sql)
};

// The eight flag columns that follow the user table's first three columns, so positions 4 to 11 of
// a user image take these captions.
const QList<ColumnDef> kFlags = {{"Ekle"},     {"Sil"},   {"Değiştir"}, {"İncele"},
                                 {"Yönetici"}, {"Rapor"}, {"Liste"},    {"Tanımlar"}};

// Built once, on the first call, as a function-local static, and indexed by table code. Element 0
// stays empty because codes start at 1, and tableDef never returns it.
const std::array<TableDef, kLastHistoryTable + 1>& tables() {
    static const std::array<TableDef, kLastHistoryTable + 1> defs = [] {
        std::array<TableDef, kLastHistoryTable + 1> d{};
        d[kHistoryRecord] = {"Gün sonu kaydı",
                             {{"Tarih", Shown::Date},
                              {"Açıklama"},
                              {"Kasa", Shown::Integer, kHistoryCashDesk},
                              {"Ekleyen"},
                              {"Ekleme Tarihi", Shown::Timestamp},
                              {"Düzenleyen"},
                              {"Düzenleme Tarihi", Shown::Timestamp}}};
        // The first column is the owning record's key, shown as a plain number. The second is the
        // item key, which HistoryReader::fill also reads by position to fill the entry's subject.
        d[kHistoryLine] = {"Gün sonu satırı",
                           {{"Kayıt", Shown::Integer},
                            {"Kalem", Shown::Integer, kHistoryItem},
                            {"Tutar", Shown::Money},
                            {"Tipi", Shown::Integer},
                            {"Notlar"},
                            {"Zorunlu", Shown::Integer},
                            {"Not Zorunlu", Shown::Integer}}};
        d[kHistoryItem] = {"Gelir/gider kalemi",
                           {{"Açıklama"},
                            {"Tipi", Shown::Integer},
                            {"Türü", Shown::Integer, kHistoryItemType},
                            {"Aktif", Shown::Integer},
                            {"Sıra", Shown::Integer},
                            {"Zorunlu", Shown::Integer},
                            {"Banka", Shown::Integer, kHistoryBank},
                            {"Not Zorunlu", Shown::Integer}}};
        // One-column images that hold only the row's name.
        d[kHistoryCashDesk] = {"Kasa", {{"Kasa"}}};
        d[kHistoryBank] = {"Banka", {{"Banka"}}};
        d[kHistoryItemType] = {"Tür", {{"Tür"}}};
        d[kHistoryClosing] = {"Dönem kapanışı",
                              {{"Kapanış Tarihi", Shown::Date},
                               {"Önceki Tarih", Shown::Date},
                               {"Değiştiren"},
                               {"Bilgisayar"},
                               {"Değiştirme Zamanı", Shown::Timestamp},
                               {"Gerekçe"}}};
        d[kHistoryCompany] = {"Firma", {{"Firma Kodu"},  {"Ünvanı"},       {"Adres 1"},
                                        {"Adres 2"},     {"Posta Kodu"},   {"İlçe"},
                                        {"İl"},          {"Telefon 1"},    {"Telefon 2"},
                                        {"Faks"},        {"GSM"},          {"Vergi Dairesi"},
                                        {"Vergi No"},    {"Web Adresi"},   {"E-posta Adresi"},
                                        {"Özel Alan 1"}, {"Özel Alan 2"},  {"Özel Alan 3"},
                                        {"Özel Alan 4"}, {"Veri Dosyası"}, {"Notlar"}}};
        // Built in two parts so that the shared flag captions come last. Şifre is the only
        // Password column in the whole list.
        QList<ColumnDef> user = {{"Kullanıcı Adı"}, {"Şifre", Shown::Password}, {"Adı Soyadı"}};
        user += kFlags;
        d[kHistoryUser] = {"Kullanıcı", user};
        return d;
    }();
    return defs;
}

// Returns null for codes outside 1 to kLastHistoryTable. Callers then fall back:
// historyTableCaption shows the number, and historyChanges gives every position a generic caption
// and Text display.
const TableDef* tableDef(int table) {
    return table >= kHistoryRecord && table <= kLastHistoryTable ? &tables()[size_t(table)]
                                                                 : nullptr;
}

// Also pads a position that only one of the two images has, so that position reads as NULL and is
// shown empty.
const QChar kNull(1);
const QChar kSeparator(30);

// The checks run in a fixed order: a NULL gives empty text, then a known name wins over any
// formatting, and text that does not parse is returned as stored. For example, a Kasa column
// holding "3", with names[kHistoryCashDesk][3] known, shows that name; "7" with no entry shows
// "7", because Integer is not formatted.
QString shownValue(const ColumnDef& column, const QString& text, const HistoryNames* names) {
    if (text == kNull) return QString();
    if (column.names && names) {
        // toLongLong gives 0 for non-numeric text, so such text looks up key 0.
        const QString name = names->value(column.names).value(text.toLongLong());
        if (!name.isEmpty()) return name;
    }
    const Shown shown = column.shown;
    switch (shown) {
        case Shown::Money:
            // The engine's text of a NUMERIC(15,2): "12.50", "-5.00".
            try {
                // If the conversion or the formatting throws db::DbError, the break below leaves
                // the raw text to be returned.
                return fmt::formatMoney(db::Value(text).toCents()).trimmed();
            } catch (const db::DbError&) {
            }
            break;
        case Shown::Date:
            // Only a complete yyyy-MM-dd parses; any other text is shown as stored.
            if (const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")); d.isValid())
                return fmt::formatDate(d);
            break;
        case Shown::Timestamp:
            // left(19) keeps exactly "yyyy-MM-dd HH:mm:ss" and drops any fractional seconds after
            // it, which the format would otherwise reject.
            if (const QDateTime t =
                    QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                t.isValid())
                return fmt::formatDateTime(t);
            break;
        case Shown::Text:
        case Shown::Integer:
        case Shown::Password:
            break;
    }
    return text;
}

// The cast that reads an image as text: the images hold the file's own bytes, so they are read
// as the file's character set (NONE text is read as Windows-1254, as all of this program's
// NONE text).
QString imageCharSet(db::Connection& connection, db::Transaction& transaction) {
    // Reads the database's default character set, which is the set the images are cast to in
    // HistoryReader's query.
    const QList<db::Value> names =
        db::Statement(connection, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM "
                                                 "RDB$DATABASE"))
            .fetchFirstColumn(transaction);
    // No row, or a NULL name, gives empty text, which falls through to NONE.
    const QString name = names.isEmpty() ? QString() : names.front().toText().toUpper();
    if (name == u"UTF8" || name == u"UNICODE_FSS") return QStringLiteral("UTF8");
    if (name == u"WIN1254") return QStringLiteral("WIN1254");
    return QStringLiteral("NONE");
}

}  // namespace

QString historyTableCaption(int table) {
    const TableDef* def = tableDef(table);
    return def ? QString::fromUtf8(def->caption) : QString::number(table);
}

QString historyKindCaption(HistoryKind kind) {
    switch (kind) {
        case HistoryKind::Insert:
            return QStringLiteral("Ekleme");
        case HistoryKind::Update:
            return QStringLiteral("Değişiklik");
        case HistoryKind::Delete:
            return QStringLiteral("Silme");
    }
    // Reached only for a value outside the three enumerators, such as a kind cast from an unknown
    // stored code in HistoryReader::fill.
    return QString();
}

// Works over the longer of the two images, one position at a time. For example, an update whose
// before columns are [A, 5] and after columns are [B, 5] yields one change, for position 1 only.
// An insert yields every position whose after value shows non-empty.
QList<HistoryChange> historyChanges(int table, HistoryKind kind, const QString& before,
                                    const QString& after, const HistoryNames* names) {
    const TableDef* def = tableDef(table);
    // An insert has no image before, a delete none after.
    const QStringList old = kind == HistoryKind::Insert ? QStringList() : before.split(kSeparator);
    const QStringList now = kind == HistoryKind::Delete ? QStringList() : after.split(kSeparator);
    // A position missing from the shorter image reads as NULL through kNull.
    const qsizetype count = std::max(old.size(), now.size());
    QList<HistoryChange> changes;
    for (qsizetype i = 0; i < count; ++i) {
        // Copied by value, so the default ColumnDef can stand in for unknown tables and extra
        // positions.
        const ColumnDef column = def && i < def->columns.size() ? def->columns[i] : ColumnDef{};
        const QString caption = column.caption ? QString::fromUtf8(column.caption)
                                               : QStringLiteral("Alan %1").arg(i + 1);
        const QString o = i < old.size() ? old[i] : QString(kNull);
        const QString n = i < now.size() ? now[i] : QString(kNull);
        // Unchanged columns of an update are skipped. Inserts and deletes keep every position
        // until the empty check below.
        if (kind == HistoryKind::Update && o == n) continue;
        if (column.shown == Shown::Password) {
            // The images hold only whether a password is set (48) and, after, whether the save
            // set it (49).
            QString text;
            // For an update or an insert, "1" gives changed, "0" gives nothing and any other text
            // gives removed. The insert case is overridden just below. A delete gets no text, so
            // it reports no password line.
            if (kind == HistoryKind::Update || kind == HistoryKind::Insert)
                text = n == QStringLiteral("1")   ? QStringLiteral("değiştirildi")
                       : n == QStringLiteral("0") ? QString()
                                                  : QStringLiteral("silindi");
            if (kind == HistoryKind::Insert && n == QStringLiteral("1"))
                text = QStringLiteral("belirlendi");
            // The word goes in `after`, and `before` stays empty, so changeText shows it in either
            // form.
            if (!text.isEmpty()) changes.append({caption, QString(), text});
            continue;
        }
        // The side that does not exist (before for an insert, after for a delete) stays empty
        // instead of showing the kNull padding.
        HistoryChange change{
            caption, kind == HistoryKind::Insert ? QString() : shownValue(column, o, names),
            kind == HistoryKind::Delete ? QString() : shownValue(column, n, names)};
        // Inserts and deletes drop columns that show empty, as HistoryEntry::changes describes. An
        // update keeps a column whose raw texts differ even when both sides show empty, for
        // example a NULL against an empty text.
        if (kind != HistoryKind::Update && change.before.isEmpty() && change.after.isEmpty())
            continue;
        changes.append(change);
    }
    return changes;
}

// An update shows before → after. A delete shows the before value and an insert the after value.
// Parts are joined with "; ", and an entry with no changes gives empty text.
QString HistoryEntry::changeText() const {
    QStringList parts;
    for (const HistoryChange& c : changes) {
        if (kind == HistoryKind::Update)
            parts << QStringLiteral("%1: %2 → %3").arg(c.column, c.before, c.after);
        else
            parts << QStringLiteral("%1: %2").arg(c.column,
                                                  kind == HistoryKind::Delete ? c.before : c.after);
    }
    return parts.join(QStringLiteral("; "));
}

// Only a reversed range is refused. A missing bound on either side, or the same day for both,
// passes.
QString historyFilterError(const HistoryFilter& filter) {
    if (filter.from.isValid() && filter.to.isValid() && filter.to < filter.from)
        return QStringLiteral(
                   "Bitiş tarihi (%1) başlangıç tarihinden (%2) önce olamaz. Tarih "
                   "aralığını düzeltip yeniden listeleyiniz.")
            .arg(fmt::formatDate(filter.to), fmt::formatDate(filter.from));
    return QString();
}

HistoryReader::HistoryReader(db::Connection& connection, bool registry,
                             const HistoryFilter& filter) {
    QList<int> tables;
    // Keeps only the filter's tables that belong to this database: codes from kFirstRegistryTable
    // up for the registry, lower codes for a company. For example, {3, 8} read on a company
    // database leaves {3}, while {8} leaves nothing and makes the reader irrelevant below.
    for (int t : filter.tables)
        if ((t >= kFirstRegistryTable) == registry) tables << t;
    // A record's history lies in its company's database alone.
    relevant_ = (filter.tables.isEmpty() || !tables.isEmpty()) && !(filter.record && registry);
    if (!relevant_) return;
    // A record filter narrows to the record and line tables. An empty table list becomes {1, 2},
    // while a list such as {3} leaves nothing and the reader irrelevant.
    if (filter.record) {
        QList<int> own;
        for (int t : {kHistoryRecord, kHistoryLine})
            if (tables.isEmpty() || tables.contains(t)) own << t;
        tables = own;
        if (tables.isEmpty()) relevant_ = false;
    }
    if (!relevant_) return;

    // Every query here, and every later page, reads this one snapshot. It stays open until the
    // destructor rolls it back. An irrelevant reader never creates it.
    transaction_ = std::make_unique<db::Transaction>(connection, nullptr,
                                                     db::Transaction::Access::ReadSnapshot);
    const QString cs = imageCharSet(connection, *transaction_);
    // Characters enough for the longest image (a company's row: about 6,200 characters in
    // 30,000 bytes at most), within the engine's limit for one UTF8 text (8,191 characters).
    const int size = registry ? 8000 : 4000;
    // Drops update entries (kind 2) whose images are equal. IS NOT DISTINCT FROM also counts two
    // NULLs as equal.
    QStringList where = {QStringLiteral("NOT (TUR = 2 AND ESKI IS NOT DISTINCT FROM YENI)")};
    if (filter.from.isValid()) where << QStringLiteral("ZAMAN >= :BASLANGIC");
    // BITIS is bound below to midnight of the day after filter.to, so the strict < still takes in
    // the whole of that day.
    if (filter.to.isValid()) where << QStringLiteral("ZAMAN < :BITIS");
    if (!filter.user.isEmpty()) where << QStringLiteral("KULLANICI = :KULLANICI");
    if (filter.record) where << QStringLiteral("UST_ANAHTAR = :UST");
    // The table codes are integers built from ints, so they go straight into the text. Every other
    // value is bound as a parameter.
    if (!tables.isEmpty()) {
        QStringList codes;
        for (int t : tables) codes << QString::number(t);
        where << QStringLiteral("TABLO IN (%1)").arg(codes.join(QStringLiteral(", ")));
    }
    // Newest save first along the index on the save's number; one record's few entries are
    // found by their record and sorted.
    const QString order = filter.record
                              ? QStringLiteral("ORDER BY KAYIT + 0 DESC, TABLO DESC, ANAHTAR DESC")
                              : QStringLiteral("ORDER BY KAYIT DESC, TABLO DESC, ANAHTAR DESC");
    // Names are loaded only for a company database, where the referenced tables are. A registry
    // reader's names_ stays empty, so keys show as numbers.
    if (!registry) {
        // The few rows the entries point to, as they are now.
        struct Named {
            int table;
            const char* name;    // the table's name
            const char* column;  // its rows' names
        };
        // The table code is the key names_ stores the names under, which matches ColumnDef::names
        // in the table list.
        for (const Named& n : {Named{kHistoryCashDesk, "TBL_KASA", "KASA"},
                               Named{kHistoryItem, "TBL_GELIR_GIDER", "ACIKLAMA"},
                               Named{kHistoryBank, "TBL_BANKA_TANIM", "BANKA"},
                               Named{kHistoryItemType, "TBL_TUR_TANIM", "TUR"}}) {
            db::Dataset rows(*transaction_, QStringLiteral("Degisiklik_Adlar"));
            rows.setSelectSql(QStringLiteral("SELECT ID, %1 FROM %2")
                                  .arg(QLatin1String(n.column), QLatin1String(n.name)));
            rows.open();
            // These datasets are opened without setFetchOnDemand, unlike rows_, and every row they
            // hold is read into names_ at once.
            for (int r = 0; r < rows.rowCount(); ++r)
                names_[n.table].insert(rows.value(r, 0).toInt(), rows.value(r, 1).toText());
        }
    }
    rows_ = std::make_unique<db::Dataset>(*transaction_, QStringLiteral("Degisiklik"));
    // QString::arg fills every %1 with `size` in the first call. The second call fills %2 with the
    // character set, %3 with the conditions joined by AND and %4 with the order. User and station
    // are cast to UTF8 text.
    rows_->setSelectSql(
        QStringLiteral(
            "SELECT KAYIT, ZAMAN, CAST(KULLANICI AS VARCHAR(400) CHARACTER SET UTF8) AS "
            "KULLANICI, CAST(ISTASYON AS VARCHAR(400) CHARACTER SET UTF8) AS ISTASYON, TABLO, "
            "ANAHTAR, TUR, CAST(ESKI AS VARCHAR(%1) CHARACTER SET %2) AS ESKI, CAST(YENI AS "
            "VARCHAR(%1) CHARACTER SET %2) AS YENI FROM DEGISIKLIK WHERE %3\n%4")
            .arg(size)
            .arg(cs, where.join(QStringLiteral(" AND ")), order));
    if (filter.from.isValid())
        rows_->setParam(QStringLiteral("BASLANGIC"), QDateTime(filter.from, QTime(0, 0)));
    if (filter.to.isValid())
        rows_->setParam(QStringLiteral("BITIS"), QDateTime(filter.to.addDays(1), QTime(0, 0)));
    if (!filter.user.isEmpty()) rows_->setParam(QStringLiteral("KULLANICI"), filter.user);
    // The record key is bound as 64-bit to UST_ANAHTAR.
    if (filter.record) rows_->setParam(QStringLiteral("UST"), int64_t(*filter.record));
    // With fetch on demand, open() reads the first page and fill() asks for more through fetchMore
    // as the reader advances.
    rows_->setFetchOnDemand(true);
    rows_->open();
}

// Releases the dataset before the transaction it reads in. Any rollback error is swallowed, so the
// destructor does not throw.
HistoryReader::~HistoryReader() {
    rows_.reset();
    if (transaction_) {
        try {
            transaction_->rollback();
        } catch (...) {
        }
    }
}

// Makes sure peeked_ holds the next entry, and reports whether there is one. Each entry uses one
// dataset row, counted by next_.
bool HistoryReader::fill() {
    if (peeked_) return true;
    if (!rows_) return false;
    // When the loaded rows are used up, another page is fetched unless all rows have been fetched.
    // A page with zero rows means the end.
    if (next_ >= rows_->rowCount() &&
        (rows_->allFetched() || rows_->fetchMore(db::Dataset::kMoreRows) == 0))
        return false;
    const db::Dataset& r = *rows_;
    const int row = next_++;
    const auto v = [&](int index) { return r.value(row, index); };
    HistoryEntry e;
    e.save = v(0).toInt();
    e.time = v(1).toDateTime();
    e.user = v(2).toText();
    e.station = v(3).toText();
    e.table = int(v(4).toInt());
    e.key = v(5).toInt();
    // Stored codes 1 to 3 match the enumerators of HistoryKind.
    e.kind = HistoryKind(v(6).toInt());
    const db::Value before = v(7);
    const db::Value after = v(8);
    e.changes = historyChanges(e.table, e.kind, before.toText(), after.toText(), &names_);
    // A delete reads the item from the before image; an insert or an update reads it from the
    // after image.
    if (e.table == kHistoryLine) {
        // The line's item: the second column of its image.
        const QStringList image =
            (e.kind == HistoryKind::Delete ? before : after).toText().split(kSeparator);
        // Index 1 is the Kalem column of a line image. An unknown key leaves the subject empty.
        if (image.size() > 1) e.subject = names_.value(kHistoryItem).value(image[1].toLongLong());
    }
    // Held until take() moves it out, so repeated peek() calls return the same entry without
    // reading another row.
    peeked_ = std::move(e);
    return true;
}

const HistoryEntry* HistoryReader::peek() {
    return fill() ? &*peeked_ : nullptr;
}

// Expects an entry to exist. Callers check peek() or atEnd() first.
HistoryEntry HistoryReader::take() {
    fill();
    HistoryEntry e = std::move(*peeked_);
    peeked_.reset();
    return e;
}

// Skips null and irrelevant readers and compares the times of their next entries. Because the
// comparison is strict, a tie keeps the reader that comes first in the list. For example, a
// registry entry at 10:05 beats a company entry at 10:03. The caller take()s from the returned
// reader and calls again to go on merging.
HistoryReader* newestReader(const QList<HistoryReader*>& readers) {
    HistoryReader* newest = nullptr;
    for (HistoryReader* r : readers) {
        if (!r || !r->relevant()) continue;
        const HistoryEntry* e = r->peek();
        if (!e) continue;
        if (!newest || e->time > newest->peek()->time) newest = r;
    }
    return newest;
}

}  // namespace lumora::data
