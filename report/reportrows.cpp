/*
 * Reads the report's rows in four narrow queries through one snapshot transaction (the filtered
 * lines with their keys, then the end-of-day records, the items and the cash registers) and joins
 * them in memory into a ReportRows. ReportReader keeps the id maps and the raw lines between these
 * reads. Its join() turns each line's keys into indexes, sorts the lines by date and line id, and
 * fills the per-row arrays. ReportRows keeps every text in one byte string addressed by offset and
 * length, and serves cells in batches through read() or one at a time through value().
 */
#include "report/reportrows.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace lumora::report {

namespace {

// In the order of the Column enum, so a name's position here is its column number.
const char* const kColumnNames[ReportRows::kColumns] = {
    "TUTAR", "NOTLAR", "ACIKLAMA", "EKLEYEN", "TARIH", "GUNSONU_NOT", "KASA", "TOPLAM"};

// An amount of a row buffer in cents (NUMERIC(15,2) and NUMERIC(18,2) come as their unscaled
// integer with scale -2); `none` for NULL.
int64_t centsOf(const db::FieldDesc& f, const unsigned char* buffer, int64_t none) {
    // Fast path for a field the database layer gives as an unscaled integer: scale -2 is already
    // cents, and any other scale is converted through Decimal.
    int64_t raw = 0;
    if (db::unscaledInteger(f, buffer, &raw)) {
        if (f.scale == -2) return raw;
        return db::Decimal{raw, f.scale}.toCents();
    }
    // Otherwise the field is decoded to a Value, and NULL gives the caller's marker (kNoAmount
    // here).
    const db::Value v = db::decodeField(f, buffer);
    return v.isNull() ? none : v.toCents();
}

// A key of a row buffer (an INTEGER id); false for NULL.
bool keyOf(const db::FieldDesc& f, const unsigned char* buffer, int32_t* out) {
    // On the NULL branch it returns false without writing *out, so each caller presets its target
    // (kMissing for line keys, 0 for ids).
    int64_t raw = 0;
    if (!db::unscaledInteger(f, buffer, &raw)) {
        if (db::isNullField(f, buffer)) return false;
        raw = db::decodeField(f, buffer).toInt();
    }
    *out = int32_t(raw);
    return true;
}

// The condition lines the statement's filters add, over the aliases of the narrow reads: `g`
// the end-of-day record, `i` the item. Ids only, written as decimal numbers.
QString idCondition(const char* column, const QList<int>& ids) {
    // For example, ("g.KASA_ID", {1, 2}) gives " and g.KASA_ID in(1,2)".
    return QStringLiteral(" and %1 in(%2)").arg(QLatin1String(column), idListText(ids));
}

}  // namespace

// ---------------------------------------------------------------------------------------

int ReportRows::columnIndex(const QString& name) const {
    // Linear search over the eight names, ignoring letter case; -1 for an unknown name.
    for (int c = 0; c < kColumns; ++c)
        if (name.compare(QLatin1String(kColumnNames[c]), Qt::CaseInsensitive) == 0) return c;
    return -1;
}

int32_t ReportRows::addText(std::string_view bytes) {
    // Every text is appended to one shared byte string. Its entry records where its bytes start
    // and how many there are, and the returned index is what the row arrays hold.
    texts_.push_back(Text{uint32_t(bytes_.size()), uint32_t(bytes.size())});
    bytes_.append(bytes);
    return int32_t(texts_.size() - 1);
}

pivot::SourceCell ReportRows::textCell(int32_t text) const {
    pivot::SourceCell c;
    // A negative index (NULL) gives a default-constructed cell.
    if (text < 0) return c;
    const Text& t = texts_[size_t(text)];
    c.kind = pivot::SourceCell::Kind::Text;
    // The view points into bytes_, so it stays valid only while nothing is appended there.
    c.bytes = std::string_view(bytes_.data() + t.offset, t.length);
    return c;
}

db::Value ReportRows::textValue(int32_t text) const {
    if (text < 0) return {};
    const Text& t = texts_[size_t(text)];
    return db::Value(QString::fromUtf8(bytes_.data() + t.offset, qsizetype(t.length)));
}

void ReportRows::read(int column, int row, int count, pivot::SourceCell* out) const {
    using Kind = pivot::SourceCell::Kind;
    // An amount goes out as an integer with scale -2, so 12345 cents reads as 123.45; kNoAmount
    // gives an empty cell.
    const auto amountCell = [](int64_t cents) {
        pivot::SourceCell c;
        if (cents == kNoAmount) return c;
        c.kind = Kind::Integer;
        c.scale = -2;
        c.number = cents;
        return c;
    };
    for (int k = 0; k < count; ++k) {
        const int r = row + k;
        // Only the columns from Ekleyen onward look up the record. Tutar, Notlar and Aciklama come
        // from the per-row arrays.
        const Record* h = column >= Ekleyen ? record(r) : nullptr;
        pivot::SourceCell& c = out[k];
        switch (column) {
            case Tutar:
                c = amountCell(amount_[size_t(r)]);
                break;
            case Notlar:
                c = textCell(note_[size_t(r)]);
                break;
            case Aciklama:
                c = textCell(itemText(r));
                break;
            case Ekleyen:
                c = textCell(h ? h->ekleyen : -1);
                break;
            case Tarih:
                c = {};
                // A row without a record, or whose record has no date, gives an empty cell;
                // otherwise the date travels as its Julian day.
                if (h && h->julianDay != kNoDate) {
                    c.kind = Kind::Date;
                    c.number = h->julianDay;
                }
                break;
            case GunsonuNot:
                c = textCell(h ? h->aciklama : -1);
                break;
            case Kasa:
                c = textCell(h ? h->kasa : -1);
                break;
            case Toplam:
                c = amountCell(h ? h->toplam : kNoAmount);
                break;
            default:
                c = {};
                break;
        }
    }
}

// The same cells as read(), one at a time and as db::Value: amounts as money, dates as QDate,
// texts decoded from UTF-8.
db::Value ReportRows::value(int row, int column) const {
    const auto amount = [](int64_t cents) {
        return cents == kNoAmount ? db::Value() : db::Value::money(cents);
    };
    const Record* h = record(row);
    switch (column) {
        case Tutar:
            return amount(amount_[size_t(row)]);
        case Notlar:
            return textValue(note_[size_t(row)]);
        case Aciklama:
            return textValue(itemText(row));
        case Ekleyen:
            return textValue(h ? h->ekleyen : -1);
        case Tarih:
            return h && h->julianDay != kNoDate ? db::Value(QDate::fromJulianDay(h->julianDay))
                                                : db::Value();
        case GunsonuNot:
            return textValue(h ? h->aciklama : -1);
        case Kasa:
            return textValue(h ? h->kasa : -1);
        case Toplam:
            return amount(h ? h->toplam : kNoAmount);
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------------------

class ReportReader {
public:
    // The read is dated only when both days are valid, as in reportStatement().
    ReportReader(db::Transaction& snapshot, const QDate& firstDay, const QDate& lastDay,
                 const FilterIds& ids, const StopCheck& stop)
        : tr_(snapshot),
          ids_(ids),
          dated_(firstDay.isValid() && lastDay.isValid()),
          firstDay_(firstDay),
          lastDay_(lastDay),
          stop_(stop) {}

    // The date range's parameters of the line statement.
    db::Value param(const QString& name) const {
        // An undated read puts no :p1 or :p2 in its SQL, and an empty Value then answers any name.
        if (!dated_) return {};
        if (name.compare(QLatin1String("P1"), Qt::CaseInsensitive) == 0) return firstDay_;
        if (name.compare(QLatin1String("P2"), Qt::CaseInsensitive) == 0) return lastDay_;
        return {};
    }

    std::unique_ptr<ReportRows> read(const BetweenReads& between) {
        // All four reads go through the same snapshot, so a change committed between them (where
        // the BetweenReads hook runs) is seen either by all of them or by none.
        rows_ = std::make_unique<ReportRows>();
        readLines();
        checkStop();
        if (between) between();
        readRecords();
        if (between) between();
        readItems();
        if (between) between();
        readRegisters();
        join();
        return std::move(rows_);
    }

private:
    struct Line {
        // kMissing marks a NULL key, because keyOf leaves the preset value untouched on NULL.
        int32_t id, record, item;  // record, item: kMissing when NULL
        int64_t amount;
        int32_t note;
    };
    static constexpr int32_t kMissing = INT32_MIN;

    // The exception leaves read() midway; rows_ is dropped with the reader, so the caller never
    // gets partial rows.
    void checkStop() const {
        if (stop_ && stop_()) throw std::runtime_error("Rapor okuması durduruldu");
    }

    // The conditions on the record: the date line and the cash-register list.
    QString recordConditions() const {
        QString where;
        // The records read uses the same conditions, so the lines and the records narrow alike.
        if (dated_) where += QStringLiteral(" and (g.TARIH >= :p1 and g.TARIH <= :p2)");
        if (!ids_[Filter::Kasa].isEmpty()) where += idCondition("g.KASA_ID", ids_[Filter::Kasa]);
        return where;
    }
    // Any one of the three item lists requires the item join.
    bool itemConditions() const {
        return !ids_[Filter::Tur].isEmpty() || !ids_[Filter::Banka].isEmpty() ||
               !ids_[Filter::GelirGider].isEmpty();
    }

    void fetch(const QString& sql,
               const std::function<void(const db::RowLayout&, const unsigned char*)>& row) {
        db::Statement statement(tr_.connection(), sql);
        const std::shared_ptr<const db::RowLayout> layout = statement.layout(tr_);
        const db::RowLayout& l = *layout;
        statement.fetchAll(
            tr_, [this](const QString& name) { return param(name); },
            [&](const unsigned char* buffer) { row(l, buffer); });
    }

    // The lines that pass every condition. A condition on the record or the item holds only
    // where that row exists (a condition on an empty column never holds), so with one the
    // line's record or item is joined inner; without, nothing is joined.
    void readLines() {
        // The amount is signed in SQL as in the report statement: TIPI 1 keeps it, and any other
        // TIPI (NULL included) negates it.
        QString sql = QStringLiteral(
            "select d.ID, d.GUNSONU_ID, d.GELIR_GIDER_ID, "
            "case when d.TIPI = 1 then d.TUTAR else (d.TUTAR*-1) end, d.NOTLAR "
            "from TBL_GUNSONU_DETAY d");
        const QString onRecord = recordConditions();
        // A join is inner only when a condition needs its row. Such a condition cannot hold on the
        // NULL columns a left join would give, so the result matches the statement's left joins.
        // Without conditions every line is kept, and its keys are resolved later.
        if (!onRecord.isEmpty())
            sql += QStringLiteral(" join TBL_GUNSONU g on (d.GUNSONU_ID = g.ID)");
        if (itemConditions())
            sql += QStringLiteral(" join TBL_GELIR_GIDER i on (d.GELIR_GIDER_ID = i.ID)");
        sql += QStringLiteral(" where 1=1") + onRecord;
        if (!ids_[Filter::Tur].isEmpty()) sql += idCondition("i.TURU_ID", ids_[Filter::Tur]);
        if (!ids_[Filter::Banka].isEmpty()) sql += idCondition("i.BANKA_ID", ids_[Filter::Banka]);
        if (!ids_[Filter::GelirGider].isEmpty())
            sql += idCondition("i.ID", ids_[Filter::GelirGider]);
        ReportRows& out = *rows_;
        fetch(sql, [&](const db::RowLayout& l, const unsigned char* b) {
            const std::vector<db::FieldDesc>& f = l.fields;
            // Presets for NULL columns: keys kMissing, amount kNoAmount, note -1.
            Line line{0, kMissing, kMissing, ReportRows::kNoAmount, -1};
            keyOf(f[0], b, &line.id);
            keyOf(f[1], b, &line.record);
            keyOf(f[2], b, &line.item);
            line.amount = centsOf(f[3], b, ReportRows::kNoAmount);
            line.note = text(out, f[4], b);
            lines_.push_back(line);
        });
    }

    void readRecords() {
        ReportRows& out = *rows_;
        fetch(QStringLiteral("select g.ID, g.TARIH, g.EKLEYEN, g.ACIKLAMA, g.KASA_ID, g.TOPLAM "
                             "from TBL_GUNSONU g where 1=1") +
                  recordConditions(),
              [&](const db::RowLayout& l, const unsigned char* b) {
                  const std::vector<db::FieldDesc>& f = l.fields;
                  int32_t id = 0;
                  keyOf(f[0], b, &id);
                  ReportRows::Record r;
                  // The date is stored as a Julian day; NULL leaves kNoDate.
                  if (!db::isNullField(f[1], b))
                      r.julianDay = int32_t(db::decodeField(f[1], b).toDate().toJulianDay());
                  r.ekleyen = text(out, f[2], b);
                  r.aciklama = text(out, f[3], b);
                  int32_t kasa = kMissing;
                  keyOf(f[4], b, &kasa);
                  // The register id is kept aside in record order, and join() turns it into the
                  // register's text index.
                  recordKasa_.push_back(kasa);
                  r.toplam = centsOf(f[5], b, ReportRows::kNoAmount);
                  // emplace keeps the first index for a duplicate id, while every record is still
                  // appended.
                  records_.emplace(id, int32_t(out.records_.size()));
                  out.records_.push_back(r);
              });
    }

    void readItems() {
        ReportRows& out = *rows_;
        // All items are read, without conditions, because the line query has already narrowed the
        // lines by item; each description is stored once.
        fetch(QStringLiteral("select i.ID, i.ACIKLAMA from TBL_GELIR_GIDER i"),
              [&](const db::RowLayout& l, const unsigned char* b) {
                  int32_t id = 0;
                  keyOf(l.fields[0], b, &id);
                  items_.emplace(id, int32_t(out.items_.size()));
                  out.items_.push_back(text(out, l.fields[1], b));
              });
    }

    void readRegisters() {
        ReportRows& out = *rows_;
        fetch(QStringLiteral("select k.ID, k.KASA from TBL_KASA k"),
              [&](const db::RowLayout& l, const unsigned char* b) {
                  int32_t id = 0;
                  keyOf(l.fields[0], b, &id);
                  // This map holds the register name's text index itself, not a position.
                  registers_.emplace(id, text(out, l.fields[1], b));
              });
    }

    // The joins, then the statement's order: NULL dates first (as Firebird 3 sorts them in
    // an ascending order), then by date, equal dates by line id (unique).
    void join() {
        ReportRows& out = *rows_;
        // A record whose register is not found among the registers gets -1, which shows as an
        // empty Kasa cell.
        for (size_t h = 0; h < out.records_.size(); ++h) {
            const auto k = registers_.find(recordKasa_[h]);
            out.records_[h].kasa = k == registers_.end() ? -1 : k->second;
        }
        const size_t n = lines_.size();
        std::vector<int32_t> record(n), item(n);
        std::vector<std::pair<uint64_t, uint32_t>> order(n);
        // The last record id looked up and its index are cached, so a run of lines of one record
        // costs one lookup.
        int32_t lastId = kMissing, lastAt = -1;
        for (size_t i = 0; i < n; ++i) {
            // The stop check runs once every 65536 lines.
            if ((i & 0xffff) == 0) checkStop();
            const Line& line = lines_[i];
            if (line.record != lastId) {
                // The lines of one record mostly come together.
                const auto h = records_.find(line.record);
                lastId = line.record;
                // A line without a record, or with an unknown one, gets -1 and, below, no date.
                lastAt = line.record == kMissing || h == records_.end() ? -1 : h->second;
            }
            record[i] = lastAt;
            const auto it = items_.find(line.item);
            item[i] = line.item == kMissing || it == items_.end() ? -1 : it->second;
            const int32_t day =
                lastAt < 0 ? ReportRows::kNoDate : out.records_[size_t(lastAt)].julianDay;
            // The high 32 bits hold 0 for no date, otherwise the Julian day + 1, so undated lines
            // sort first. The low bits hold the line id with its sign bit flipped, so negative ids
            // order before positive ones as unsigned values. For example, day 2460000 and id 5
            // give (2460001 << 32) | 0x80000005.
            const uint64_t dayKey = day == ReportRows::kNoDate ? 0 : uint64_t(uint32_t(day)) + 1;
            // The second member is the line's position, used after sorting to pick up its values.
            order[i] = {(dayKey << 32) | (uint32_t(line.id) ^ 0x80000000u), uint32_t(i)};
        }
        checkStop();
        // Input that is already in order skips the sort.
        if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
        checkStop();
        out.amount_.resize(n);
        out.note_.resize(n);
        out.item_.resize(n);
        out.header_.resize(n);
        // Row r of the result takes the values of the line sorted into position r.
        for (size_t r = 0; r < n; ++r) {
            const uint32_t i = order[r].second;
            out.amount_[r] = lines_[i].amount;
            out.note_[r] = lines_[i].note;
            out.item_[r] = item[i];
            out.header_[r] = record[i];
        }
    }

    // The text is taken as UTF-8 bytes directly when the layer allows it; NULL gives -1; otherwise
    // the decoded value is re-encoded as UTF-8.
    static int32_t text(ReportRows& out, const db::FieldDesc& f, const unsigned char* b) {
        std::string_view bytes;
        if (db::utf8Bytes(f, b, &bytes)) return out.addText(bytes);
        if (db::isNullField(f, b)) return -1;
        const QByteArray utf8 = db::decodeField(f, b).toText().toUtf8();
        return out.addText(std::string_view(utf8.constData(), size_t(utf8.size())));
    }

    db::Transaction& tr_;
    const FilterIds& ids_;
    const bool dated_;
    const QDate firstDay_, lastDay_;
    const StopCheck& stop_;
    std::unique_ptr<ReportRows> rows_;
    std::vector<Line> lines_;
    std::unordered_map<int32_t, int32_t> records_, items_, registers_;  // id -> index / text
    std::vector<int32_t> recordKasa_;
};

std::unique_ptr<ReportRows> readReportRows(db::Transaction& snapshot, const QDate& firstDay,
                                           const QDate& lastDay, const FilterIds& ids,
                                           const BetweenReads& betweenReads,
                                           const StopCheck& stop) {
    // Only a reading snapshot is accepted; any other access mode throws before anything is read.
    if (snapshot.access() != db::Transaction::Access::ReadSnapshot)
        throw db::DbError(
            QStringLiteral("Rapor satırları tek bir okuma anlık görüntüsünde okunmalıdır"));
    // The reader lives for this call only, and the returned rows own every text and index.
    return ReportReader(snapshot, firstDay, lastDay, ids, stop).read(betweenReads);
}

}  // namespace lumora::report
