/*
 * Builds a pivot table from a Source. Rows are read column by column in blocks: each row or column
 * field's values are interned into a FieldValues table, and each row walks a row-group tree and a
 * column-group tree. The innermost row groups gather cells (row count, first row and cent sums per
 * column group) into shared parallel arrays sorted by column node id; aggregate then derives the
 * outer groups, the grand-total row and the grand-total column from them. Visibility and field
 * moves rebuild everything, while sort order and expansion only lay out again over children lists
 * that are already sorted by value rank. Custom summaries are asked of the summary callback
 * lazily, for each node when its first line is laid out.
 */
#include "pivot/pivot.h"

#include <QDate>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/formats.h"

namespace lumora::pivot {

namespace {

// Rows read from each column at a time; it sizes the cell, id and amount buffers of readRows.
constexpr int kBlock = 4096;
// centsOf's answer for a NULL cell; readRows turns it into a zero amount with its presence flag
// cleared.
constexpr int64_t kNoAmount = std::numeric_limits<int64_t>::min();

// Spreads every input bit over the whole word, so the low bits that IdTable masks out as a slot
// index depend on all of the key.
uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Open addressing from 64-bit keys to ids; the caller keeps the keys.
class IdTable {
public:
    // Back to 64 empty slots; the slot count stays a power of two, which the masks of find and
    // place rely on.
    void clear() {
        slots_.assign(64, -1);
        hashes_.clear();
    }
    // The id stored for `hash` whose key `same(id)` accepts, or -1.
    template <typename Same>
    int find(uint64_t hash, const Same& same) const {
        // A valid mask only because the slot count is always 64 doubled some number of times.
        const size_t mask = slots_.size() - 1;
        // Linear probing; insert keeps the table at most half full, so an empty slot always ends
        // this loop.
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            const int32_t id = slots_[i];
            // Nothing is ever removed, so an empty slot proves the key was never stored.
            if (id < 0) return -1;
            // The stored hash is tested first, so `same` only runs on a full 64-bit hash match.
            if (hashes_[size_t(id)] == hash && same(id)) return id;
        }
    }
    // Records a new id (ids are given in order 0, 1, 2, ...).
    void insert(uint64_t hash, int id) {
        // hashes_ is indexed by id, so ids must arrive as 0, 1, 2, ...; a rehash places each hash
        // under its index k.
        hashes_.push_back(hash);
        // Grows once more than half the slots would be used: the 33rd hash in 64 slots doubles the
        // table to 128 and places all 33 again.
        if (hashes_.size() * 2 > slots_.size()) {
            slots_.assign(slots_.size() * 2, -1);
            for (size_t k = 0; k < hashes_.size(); ++k) place(hashes_[k], int(k));
        } else {
            place(hash, id);
        }
    }
    // An estimate from capacities: 4 bytes a slot and 8 a hash.
    size_t bytes() const { return slots_.capacity() * 4 + hashes_.capacity() * 8; }

private:
    // Takes the first free slot from the hash's home; it does no duplicate check, so callers run
    // find first.
    void place(uint64_t hash, int id) {
        const size_t mask = slots_.size() - 1;
        size_t i = size_t(hash) & mask;
        while (slots_[i] >= 0) i = (i + 1) & mask;
        slots_[i] = id;
    }
    // Starts with 64 slots, so find and insert work before any clear.
    std::vector<int32_t> slots_ = std::vector<int32_t>(64, -1);
    std::vector<uint64_t> hashes_;
};

// A quick hash of short texts, eight bytes at a time.
uint64_t hashBytes(std::string_view b) {
    // Seeding with the length keeps apart texts that differ only by trailing zero bytes, since the
    // tail word is zero-padded.
    uint64_t h = b.size() * 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    // Whole 8-byte words first.
    for (; i + 8 <= b.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, b.data() + i, 8);
        h = (h ^ mix(w)) * 0xff51afd7ed558ccdull;
    }
    // The 1 to 7 leftover bytes go into a zeroed word and are mixed in the same way.
    if (i < b.size()) {
        uint64_t w = 0;
        std::memcpy(&w, b.data() + i, b.size() - i);
        h = (h ^ mix(w)) * 0xff51afd7ed558ccdull;
    }
    return h;
}

// Equality of short byte strings without a call; longer ones go to memcmp.
inline bool equalBytes(const char* a, const char* b, size_t n) {
    // Longer than 16 bytes: left to memcmp.
    if (n > 16) return std::memcmp(a, b, n) == 0;
    // From 8 to 16 bytes, two overlapping words cover every byte: for n = 12 they hold bytes 0..7
    // and 4..11.
    if (n >= 8) {
        uint64_t x1, y1, x2, y2;
        std::memcpy(&x1, a, 8);
        std::memcpy(&y1, b, 8);
        std::memcpy(&x2, a + n - 8, 8);
        std::memcpy(&y2, b + n - 8, 8);
        return x1 == y1 && x2 == y2;
    }
    // Under 8 bytes: compared one byte at a time.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// 10 to the power n by repeated multiplication; 1 for n <= 0, and within int64_t only up to n =
// 18.
int64_t pow10(int n) {
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Brings a number cell to cents (scale -2). Scale 0 multiplies (15 -> 1500), scale -1 multiplies
// by ten (125 -> 1250), and a finer scale divides only when exact (12300 at scale -4 -> 123, while
// 12345 at scale -4 throws). NULL gives kNoAmount, and every other kind throws with the column's
// name.
int64_t centsOf(const SourceCell& c, const QString& column) {
    switch (c.kind) {
        case SourceCell::Kind::Null:
            return kNoAmount;
        case SourceCell::Kind::Integer:
            // Already in cents.
            if (c.scale == -2) return c.number;
            if (c.scale > -2) return c.number * pow10(2 + c.scale);
            // Scale below -2: the digits past the second decimal must all be zero.
            if (c.number % pow10(-2 - c.scale) == 0) return c.number / pow10(-2 - c.scale);
            throw std::runtime_error(QStringLiteral("Tutar iki ondalıktan fazla hane taşıyor: %1")
                                         .arg(column)
                                         .toStdString());
        default:
            throw std::runtime_error(
                QStringLiteral("Toplanacak alan sayı değil: %1").arg(column).toStdString());
    }
}

int sign(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The types that defaultCompare orders by number, across types.
bool isNumber(db::Value::Type t) {
    return t == db::Value::Type::Integer || t == db::Value::Type::Decimal ||
           t == db::Value::Type::Double;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Comparison and display.

int compareCodePoints(QStringView a, QStringView b) {
    // Only the common prefix is scanned; the first unit that differs decides.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        // UTF-16 puts the surrogates (characters above U+FFFF) below U+E000..U+FFFF; move
        // them above so the order is that of the code points.
        auto fix = [](char16_t c) -> int {
            // Surrogates D800..DFFF move up to F800..FFFF and E000..FFFF moves down to D800..F7FF:
            // U+FF01 (F701) then sorts before a high surrogate D83D (F83D).
            if (c >= 0xd800) return c >= 0xe000 ? c - 0x800 : c + 0x2000;
            return c;
        };
        return fix(x) < fix(y) ? -1 : 1;
    }
    // A prefix sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int defaultCompare(const db::Value& a, const db::Value& b) {
    // NULL sorts before everything, and two NULLs are equal.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const auto ta = a.type(), tb = b.type();
    using T = db::Value::Type;
    if (isNumber(ta) && isNumber(tb)) {
        // Two integers: by the sign of their difference.
        if (ta == T::Integer && tb == T::Integer) return sign(a.toInt() - b.toInt());
        // Integer and Decimal mixes go through cents when no Double is involved.
        if (ta != T::Double && tb != T::Double) {
            try {
                return sign(a.toCents() - b.toCents());
            } catch (const std::exception&) {
                // More than two decimals: compared as floating point below.
            }
        }
        // Otherwise each value's text is parsed as a double; unparsable text reads as 0.
        const double x = a.toText().toDouble(), y = b.toText().toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Values of different non-number types order by the Type enumerator's value.
    if (ta != tb) return int(ta) < int(tb) ? -1 : 1;
    switch (ta) {
        case T::Text:
            return compareCodePoints(a.toText(), b.toText());
        case T::Date: {
            // Dates by Julian day.
            const qint64 x = a.toDate().toJulianDay(), y = b.toDate().toJulianDay();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case T::Time: {
            // Times by milliseconds since midnight.
            const int x = a.toTime().msecsSinceStartOfDay(), y = b.toTime().msecsSinceStartOfDay();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case T::Timestamp: {
            const QDateTime x = a.toDateTime(), y = b.toDateTime();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        default:
            // Any other type falls back to comparing text by code points.
            return compareCodePoints(a.toText(), b.toText());
    }
}

QString displayCents(int64_t cents, Display display) {
    QString s = fmt::formatMoney(cents);
    // The money format ends in a blank; the plain number display does not.
    if (display == Display::Plain && s.endsWith(u' ')) s.chop(1);
    return s;
}

QString displayText(const db::Value& v, Display display) {
    using T = db::Value::Type;
    switch (v.type()) {
        case T::Null:
            return {};
        case T::Text:
            return v.toText();
        case T::Date:
            return fmt::formatDate(v.toDate());
        case T::Time:
            return fmt::formatTime(v.toTime());
        case T::Timestamp:
            return fmt::formatTimestamp(v.toDateTime());
        case T::Integer:
            // A whole number shown as money is first made cents: 12 goes to formatMoney as 1200.
            return display == Display::Money ? fmt::formatMoney(v.toInt() * 100)
                                             : fmt::formatInteger(v.toInt());
        case T::Decimal:
            // A decimal with more than two decimals cannot become cents and is shown as its text.
            try {
                return displayCents(v.toCents(), display);
            } catch (const std::exception&) {
                return v.toText();
            }
        default:
            return v.toText();
    }
}

db::Value CellInfo::firstValue() const {
    // Empty when the cell has no source, no row or no column.
    if (!source || firstRow < 0 || sourceColumn < 0) return {};
    return source->value(firstRow, sourceColumn);
}

// ---------------------------------------------------------------------------------------
// Distinct values of one field.

struct Pivot::FieldValues {
    // A compact identity of a cell: kind and scale, then the number itself, or the offset and
    // length of its bytes in the pool for byte kinds.
    struct Key {
        SourceCell::Kind kind;
        int8_t scale;
        uint32_t length;
        int64_t number;  // Integer, Date; the offset of the bytes in the pool otherwise
    };
    // Indexed by value id; ids are given in the order values are first met.
    std::vector<Key> keys;
    // Every byte key's content back to back; Key::number holds its offset.
    std::string pool;
    IdTable table;
    // The db::Value of each id, made once when the value is first met.
    std::vector<db::Value> values;
    std::vector<int32_t> rank;  // ascending position of each value
    // Display texts, filled on demand by textOf; hasText marks the ones made.
    std::vector<QString> text;
    std::vector<uint8_t> hasText;
    Display display = Display::Plain;
    // The id returned last, tried before hashing.
    int last = -1;

    // Text and Other keys compare by bytes; every other kind by number.
    static bool hasBytes(SourceCell::Kind k) {
        return k == SourceCell::Kind::Text || k == SourceCell::Kind::Other;
    }
    static uint64_t hashOf(const SourceCell& c) {
        // Kind and scale are part of the hash and of `same`, so 5 at scale 0 and 5 at scale -1
        // (0.5) get different ids.
        uint64_t h = uint64_t(c.kind) * 0x100000001b3ull + uint64_t(uint8_t(c.scale));
        if (hasBytes(c.kind)) return mix(h ^ hashBytes(c.bytes));
        return mix(h ^ mix(uint64_t(c.number)));
    }
    bool same(int id, const SourceCell& c) const {
        const Key& k = keys[size_t(id)];
        if (k.kind != c.kind || k.scale != c.scale) return false;
        // Number kinds: equal numbers, once kind and scale match.
        if (!hasBytes(c.kind)) return k.number == c.number;
        // The length is checked first, so equalBytes only sees equal lengths.
        return k.length == c.bytes.size() &&
               equalBytes(pool.data() + k.number, c.bytes.data(), c.bytes.size());
    }
    template <typename MakeValue>
    int intern(const SourceCell& c, const MakeValue& makeValue) {
        // Neighbouring rows mostly repeat the outer group values.
        if (last >= 0 && same(last, c)) return last;
        const uint64_t h = hashOf(c);
        int id = table.find(h, [&](int i) { return same(i, c); });
        if (id < 0) {
            // The next id in order, as IdTable::insert requires.
            id = int(keys.size());
            Key k{c.kind, c.scale, 0, c.number};
            if (hasBytes(c.kind)) {
                // For byte kinds the number field holds the pool offset instead of a number.
                k.number = int64_t(pool.size());
                k.length = uint32_t(c.bytes.size());
                pool.append(c.bytes);
            }
            keys.push_back(k);
            // makeValue runs only for a value not seen before, so each distinct value is converted
            // once.
            values.push_back(makeValue());
            table.insert(h, id);
        }
        last = id;
        return id;
    }
    const QString& textOf(int id) {
        // The cache is resized whenever the value count differs from it; a resize drops every text
        // made so far.
        if (text.size() != values.size()) {
            text.assign(values.size(), {});
            hasText.assign(values.size(), 0);
        }
        if (!hasText[size_t(id)]) {
            text[size_t(id)] = displayText(values[size_t(id)], display);
            hasText[size_t(id)] = 1;
        }
        return text[size_t(id)];
    }
};

// Turns the first cell met for a value into a db::Value for FieldValues::values.
static db::Value valueOfCell(const SourceCell& c, const Source& source, int row, int column) {
    switch (c.kind) {
        case SourceCell::Kind::Null:
            return {};
        case SourceCell::Kind::Text:
            return db::Value(QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size())));
        case SourceCell::Kind::Integer:
            // Scale 0 stays an integer; any other scale becomes a Decimal of the same number and
            // scale.
            return c.scale == 0 ? db::Value(c.number) : db::Value(db::Decimal{c.number, c.scale});
        case SourceCell::Kind::Date:
            // A Date cell's number is its Julian day.
            return db::Value(QDate::fromJulianDay(c.number));
        case SourceCell::Kind::Other:
            // Other kinds are read again from the source at that row and column.
            return source.value(row, column);
    }
    return {};
}

// ---------------------------------------------------------------------------------------

void Pivot::Nodes::clear() {
    // Only vectors of one element type fit in this list of pointers; the other four differ in type
    // and are cleared on their own.
    for (auto* v : {&parent, &valueId, &childBegin, &childCount, &customAt, &firstLine, &lines})
        v->clear();
    level.clear();
    expanded.clear();
    cellBegin.clear();
    cellCount.clear();
}

// Adds a node as the next id, expanded by default; its level is stored in 8 bits. The child, cell
// and line arrays are sized later by readRows and aggregate.
int Pivot::Nodes::add(int p, int lvl, int value) {
    const int id = int(parent.size());
    parent.push_back(p);
    valueId.push_back(value);
    level.push_back(int8_t(lvl));
    expanded.push_back(1);
    return id;
}

Pivot::Pivot() = default;
Pivot::~Pivot() = default;

int Pivot::addField(const FieldConfig& field) {
    fields_.push_back(field);
    // Only adds the field's settings; nothing is rebuilt.
    return int(fields_.size()) - 1;
}

int Pivot::fieldIndex(const QString& name) const {
    // The first field with that name, or -1.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name) return int(i);
    return -1;
}

void Pivot::setFieldVisible(int field, bool visible) {
    FieldConfig& f = fields_.at(size_t(field));
    if (f.visible == visible) return;
    f.visible = visible;
    // Shown fields change the levels, so a built pivot is rebuilt, keeping the groups that were
    // collapsed.
    if (built_) buildFrom(true);
}

// Renumbers the positions of the target area as 0..n-1 with the moved field inserted at its
// clamped position: with A0 B1 C2 there, moving D to 1 gives A0 D1 B2 C3, and any position past
// the end appends. The area the field left keeps a gap, which only relative order makes harmless.
void Pivot::moveField(int field, Area area, int position) {
    FieldConfig& moved = fields_.at(size_t(field));
    std::vector<int> inArea;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (int(i) != field && fields_[i].area == area) inArea.push_back(int(i));
    std::stable_sort(inArea.begin(), inArea.end(),
                     [&](int a, int b) { return fields_[a].position < fields_[b].position; });
    position = std::clamp(position, 0, int(inArea.size()));
    inArea.insert(inArea.begin() + position, field);
    moved.area = area;
    for (size_t i = 0; i < inArea.size(); ++i) fields_[size_t(inArea[i])].position = int(i);
    if (built_) buildFrom(true);
}

void Pivot::setSortOrder(int field, SortOrder order) {
    FieldConfig& f = fields_.at(size_t(field));
    if (f.sortOrder == order) return;
    f.sortOrder = order;
    if (!built_) return;
    // Sort order needs no rebuild: layout walks the presorted children lists from one end or the
    // other, and only a column field's order changes the column layout.
    if (std::find(colFields_.begin(), colFields_.end(), field) != colFields_.end()) layoutColumns();
    layout();
}

void Pivot::reverseSortOrder(int field) {
    setSortOrder(field, fields_.at(size_t(field)).sortOrder == SortOrder::Ascending
                            ? SortOrder::Descending
                            : SortOrder::Ascending);
}

// Drops the built data and keeps the settings, the source and the callbacks.
void Pivot::clear() {
    built_ = false;
    sourceRows_ = 0;
    values_.clear();
    nodes_.clear();
    children_.clear();
    cellCol_.clear();
    cellAgg_.clear();
    cellSum_.clear();
    cellHasSum_.clear();
    totAgg_.clear();
    totSum_.clear();
    totHasSum_.clear();
    customs_.clear();
    texts_.clear();
    textIds_.clear();
    colNodes_.clear();
    colChildren_.clear();
    colGroups_.clear();
    grandTotalColumn_ = false;
    lines_.clear();
    columns_.clear();
}

// Settings only: the source and the built data are not taken.
void Pivot::copySettings(const Pivot& other) {
    fields_ = other.fields_;
    compare_ = other.compare_;
    summary_ = other.summary_;
    style_ = other.style_;
    totalFormat_ = other.totalFormat_;
    grandTotalCaption_ = other.grandTotalCaption_;
}

// Exchanges the source and all built state, counters included; fields_ stays put while rowFields_
// and the value tables that index it move.
void Pivot::swapBuilt(Pivot& other) {
    using std::swap;
    swap(source_, other.source_);
    swap(built_, other.built_);
    swap(sourceRows_, other.sourceRows_);
    swap(rowFields_, other.rowFields_);
    swap(colFields_, other.colFields_);
    swap(dataFields_, other.dataFields_);
    swap(sumFields_, other.sumFields_);
    swap(customFields_, other.customFields_);
    swap(values_, other.values_);
    swap(nodes_, other.nodes_);
    swap(children_, other.children_);
    swap(cellCol_, other.cellCol_);
    swap(cellAgg_, other.cellAgg_);
    swap(cellSum_, other.cellSum_);
    swap(cellHasSum_, other.cellHasSum_);
    swap(totAgg_, other.totAgg_);
    swap(totSum_, other.totSum_);
    swap(totHasSum_, other.totHasSum_);
    swap(customs_, other.customs_);
    swap(texts_, other.texts_);
    swap(textIds_, other.textIds_);
    swap(colNodes_, other.colNodes_);
    swap(colChildren_, other.colChildren_);
    swap(colGroups_, other.colGroups_);
    swap(grandTotalColumn_, other.grandTotalColumn_);
    swap(lines_, other.lines_);
    swap(columns_, other.columns_);
    swap(compareCalls_, other.compareCalls_);
    swap(summaryCalls_, other.summaryCalls_);
}

void Pivot::build() {
    buildFrom(false);
}

void Pivot::buildFrom(bool keepCollapsed) {
    std::vector<std::vector<std::pair<int, int>>> collapsed;
    // Taken before clear, which empties the nodes the paths are read from.
    if (keepCollapsed && built_) collapsed = collapsedPaths();
    clear();
    arrangeFields();
    // Any throw (a missing column, a stop request, an amount that is not cents) leaves the pivot
    // cleared and not built before passing on.
    try {
        if (source_) source_->prepare();
        sourceRows_ = source_ ? source_->rowCount() : 0;
        // Node 0 is the root, at level -1 with no value.
        nodes_.add(-1, -1, -1);                          // the root
        // Column node 0, at level -1, stands for every column.
        colNodes_.push_back(ColNode{-1, -1, 0, 0, -1});  // the column root
        readRows();
        aggregate();
    } catch (...) {
        clear();
        throw;
    }
    built_ = true;
    // Collapsing comes before layout, since layout reads the expanded flags.
    applyCollapsed(collapsed);
    layoutColumns();
    layout();
}

void Pivot::arrangeFields() {
    auto inArea = [this](Area area) {
        std::vector<int> list;
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].visible && fields_[i].area == area) list.push_back(int(i));
        // A stable sort keeps field order among equal positions.
        std::stable_sort(list.begin(), list.end(),
                         [&](int a, int b) { return fields_[a].position < fields_[b].position; });
        return list;
    };
    rowFields_ = inArea(Area::Row);
    colFields_ = inArea(Area::Column);
    dataFields_.clear();
    sumFields_ = customFields_ = 0;
    for (int f : inArea(Area::Data)) {
        DataField d;
        d.field = f;
        d.summary = fields_[size_t(f)].summary;
        // Sum and custom data fields are numbered apart: Sum, Custom, Sum get slots 0, 0, 1.
        d.slot = d.summary == Summary::Sum ? sumFields_++ : customFields_++;
        dataFields_.push_back(d);
    }
    values_.clear();
    // One entry per field; readRows fills only those of the row and column fields.
    values_.resize(fields_.size());
}

// Sums of cells being gathered, indexed by column value id, with the ids touched so far.
struct Pivot::Scratch {
    // The sum slots per column, the stride of sum and has.
    size_t sums = 0;
    // Indexed by column node id; a row count of 0 marks an entry not touched yet.
    std::vector<Agg> agg;
    std::vector<int64_t> sum;
    std::vector<uint8_t> has;
    std::vector<int32_t> touched;

    // Grows at least twofold: needing 65 entries with 64 gives 128.
    void fit(size_t columns) {
        if (agg.size() >= columns) return;
        const size_t n = std::max(columns, agg.size() * 2);
        agg.resize(n, Agg{-1, 0});
        sum.resize(n * sums, 0);
        has.resize(n * sums, 0);
    }
    // Adds `rows` rows starting at `firstRow`; their sums follow with addSum.
    void add(int col, int32_t firstRow, int32_t rows) {
        Agg& a = agg[size_t(col)];
        // The first touch records the column id and first row; later ones keep the smallest first
        // row.
        if (a.rows == 0) {
            touched.push_back(col);
            a.firstRow = firstRow;
        } else if (firstRow < a.firstRow) {
            a.firstRow = firstRow;
        }
        a.rows += rows;
    }
    void addSum(int col, size_t s, int64_t value, uint8_t present) {
        sum[size_t(col) * sums + s] += value;
        // A cell has a sum as soon as one of its rows had a non-NULL amount.
        has[size_t(col) * sums + s] |= present;
    }
};

// Moves the gathered cells to the end of the cell arrays, sorted by column value id; returns
// where they begin and how many there are.
std::pair<uint32_t, uint32_t> Pivot::emit(Scratch& g) {
    // Sorted so that each block is ordered by column id, which findCell's binary search relies on.
    std::sort(g.touched.begin(), g.touched.end());
    // The cell index of the block's first cell; its sums start at that index times the sum count.
    const uint32_t begin = uint32_t(cellCol_.size());
    const size_t sums = g.sums;
    for (int32_t col : g.touched) {
        cellCol_.push_back(col);
        cellAgg_.push_back(g.agg[size_t(col)]);
        // Each entry is reset as it is copied, so the scratch is reused with work in proportion to
        // the cells touched.
        g.agg[size_t(col)] = Agg{-1, 0};
        for (size_t s = 0; s < sums; ++s) {
            cellSum_.push_back(g.sum[size_t(col) * sums + s]);
            cellHasSum_.push_back(g.has[size_t(col) * sums + s]);
            g.sum[size_t(col) * sums + s] = 0;
            g.has[size_t(col) * sums + s] = 0;
        }
    }
    const uint32_t count = uint32_t(g.touched.size());
    g.touched.clear();
    return {begin, count};
}

// Gathers the cells of existing blocks into the scratch.
void Pivot::gather(Scratch& g, uint32_t begin, uint32_t count) const {
    const size_t sums = g.sums;
    // The gathered block stays in the cell arrays; only the newly emitted one is referenced
    // afterwards.
    for (size_t c = begin; c < size_t(begin) + count; ++c) {
        const int32_t col = cellCol_[c];
        g.add(col, cellAgg_[c].firstRow, cellAgg_[c].rows);
        for (size_t s = 0; s < sums; ++s)
            g.addSum(col, s, cellSum_[c * sums + s], cellHasSum_[c * sums + s]);
    }
}

// Reads every row once, a block of rows per column: interns the group values, walks each row
// down the group tree, and sums the cells of the innermost groups run by run (the rows of a
// group mostly come together; a group met again in a later run is merged at the end).
void Pivot::readRows() {
    const int n = sourceRows_;
    // With no rows no group is made, and the node's cell arrays are sized by aggregate.
    if (n == 0) return;
    const Source& src = *source_;
    const int levels = rowLevelCount();
    const int colLevels = columnLevelCount();
    // Row fields then column fields: ids[levels + k] holds column level k.
    std::vector<int> tree = rowFields_;
    tree.insert(tree.end(), colFields_.begin(), colFields_.end());
    // Binds a field to its source column, throwing when the source has none.
    auto bind = [&](int f) {
        const int c = src.columnIndex(fields_[size_t(f)].column);
        if (c < 0)
            throw std::runtime_error(QStringLiteral("Pivot alanının sütunu yok: %1 (%2)")
                                         .arg(fields_[size_t(f)].caption, fields_[size_t(f)].column)
                                         .toStdString());
        return c;
    };
    std::vector<int> treeColumns;
    for (int f : tree) {
        treeColumns.push_back(bind(f));
        values_[size_t(f)] = std::make_unique<FieldValues>();
        values_[size_t(f)]->display = fields_[size_t(f)].display;
    }
    // Custom fields are bound too: their column goes to the summary callback.
    for (DataField& d : dataFields_) d.sourceColumn = bind(d.field);

    const size_t sums = size_t(sumFields_);
    IdTable childTable;
    std::vector<SourceCell> cells(kBlock);
    std::vector<std::vector<int32_t>> ids(tree.size(), std::vector<int32_t>(kBlock));
    // Row-major, one slot per sum field; sized for at least one slot per row so the buffers are
    // never empty.
    std::vector<int64_t> amounts(size_t(kBlock) * std::max<size_t>(sums, 1));
    std::vector<uint8_t> hasAmount(amounts.size());
    // The value ids and nodes of the previous row's path; -1 forces the first row to walk from the
    // root.
    std::vector<int32_t> prevIds(size_t(levels), -1), pathNode(size_t(levels), 0);

    // Runs of rows of one innermost group; a group's runs are chained.
    struct Run {
        // A block of emitted cells; `next` points to the same group's previous run, so chains run
        // newest first.
        uint32_t begin, count;
        int32_t next;
    };
    std::vector<Run> runs;
    // One entry per row node, the root included; it grows with each node made.
    std::vector<int32_t> lastRun(1, -1);  // per node
    Scratch g;
    g.sums = sums;
    g.fit(64);
    // The innermost group whose cells the scratch holds now.
    int leaf = -1;
    // Column groups: the outermost found by value id, the inner ones by (parent, value).
    std::vector<int32_t> outerColumn;
    IdTable colTable;
    std::vector<int32_t> colPrev(size_t(colLevels), -1), colPath(size_t(colLevels), 0);
    auto addColumn = [&](int parent, int level, int value) {
        const int id = int(colNodes_.size());
        colNodes_.push_back(ColNode{parent, value, 0, 0, int8_t(level)});
        return id;
    };
    // Closes the current group's run and chains it to its earlier runs.
    auto flush = [&] {
        if (leaf < 0 || g.touched.empty()) return;
        const auto [begin, count] = emit(g);
        runs.push_back(Run{begin, count, lastRun[size_t(leaf)]});
        lastRun[size_t(leaf)] = int32_t(runs.size() - 1);
    };

    for (int r0 = 0; r0 < n; r0 += kBlock) {
        // Checked once per block; the throw leads buildFrom to clear everything.
        if (stop_ && stop_()) throw std::runtime_error("Pivot oluşturma durduruldu");
        // The last block is partial: 10000 rows read as 4096, 4096 and 1808.
        const int count = std::min(kBlock, n - r0);
        for (size_t t = 0; t < tree.size(); ++t) {
            src.read(treeColumns[t], r0, count, cells.data());
            FieldValues& fv = *values_[size_t(tree[t])];
            int32_t* out = ids[t].data();
            for (int i = 0; i < count; ++i) {
                out[i] = fv.intern(cells[size_t(i)], [&] {
                    return valueOfCell(cells[size_t(i)], src, r0 + i, treeColumns[t]);
                });
            }
        }
        for (const DataField& d : dataFields_) {
            if (d.summary != Summary::Sum) continue;
            src.read(d.sourceColumn, r0, count, cells.data());
            const QString& column = fields_[size_t(d.field)].column;
            for (int i = 0; i < count; ++i) {
                const int64_t v = centsOf(cells[size_t(i)], column);
                const size_t at = size_t(i) * sums + size_t(d.slot);
                // A NULL amount adds 0 with its flag cleared, so the summing below needs no test.
                amounts[at] = v == kNoAmount ? 0 : v;
                hasAmount[at] = v != kNoAmount;
            }
        }
        for (int i = 0; i < count; ++i) {
            int k = 0;
            while (k < levels && ids[size_t(k)][size_t(i)] == prevIds[size_t(k)]) ++k;
            int node = k == 0 ? 0 : pathNode[size_t(k - 1)];
            for (int l = k; l < levels; ++l) {
                const int value = ids[size_t(l)][size_t(i)];
                // Parent node in the high 32 bits, value id in the low ones.
                const uint64_t key = (uint64_t(uint32_t(node)) << 32) | uint32_t(value);
                const uint64_t h = mix(key);
                // The table holds node - 1: every node but the root, in the order made.
                int child = 1 + childTable.find(h, [&](int id) {
                    return nodes_.parent[size_t(id + 1)] == node &&
                           nodes_.valueId[size_t(id + 1)] == value;
                });
                if (child == 0) {
                    child = nodes_.add(node, l, value);
                    childTable.insert(h, child - 1);
                    lastRun.push_back(-1);
                }
                node = child;
                pathNode[size_t(l)] = node;
                prevIds[size_t(l)] = value;
            }
            // Without row fields the root is the only innermost group.
            const int rowLeaf = levels ? pathNode[size_t(levels - 1)] : 0;
            // A new innermost group ends the current run.
            if (rowLeaf != leaf) {
                flush();
                leaf = rowLeaf;
            }
            int col = 0;
            if (colLevels > 0) {
                int k = 0;
                // The same shared-prefix walk as for the row groups.
                while (k < colLevels && ids[size_t(levels + k)][size_t(i)] == colPrev[size_t(k)])
                    ++k;
                int cn = k == 0 ? 0 : colPath[size_t(k - 1)];
                for (int l = k; l < colLevels; ++l) {
                    const int value = ids[size_t(levels + l)][size_t(i)];
                    // The outermost column groups are found by value id in a plain array, with no
                    // hashing.
                    if (l == 0) {
                        if (size_t(value) >= outerColumn.size())
                            outerColumn.resize(size_t(value) + 1, -1);
                        if (outerColumn[size_t(value)] < 0) {
                            outerColumn[size_t(value)] = addColumn(0, 0, value);
                            // Every group is in the table, so its ids stay node - 1.
                            colTable.insert(mix(uint32_t(value)), outerColumn[size_t(value)] - 1);
                        }
                        cn = outerColumn[size_t(value)];
                    } else {
                        const uint64_t key = (uint64_t(uint32_t(cn)) << 32) | uint32_t(value);
                        const uint64_t h = mix(key);
                        // The table holds node - 1, like the row groups'.
                        int child = 1 + colTable.find(h, [&](int id) {
                            return colNodes_[size_t(id + 1)].parent == cn &&
                                   colNodes_[size_t(id + 1)].valueId == value;
                        });
                        if (child == 0) {
                            child = addColumn(cn, l, value);
                            colTable.insert(h, child - 1);
                        }
                        cn = child;
                    }
                    colPath[size_t(l)] = cn;
                    colPrev[size_t(l)] = value;
                }
                col = cn;
            }
            // Ancestors are always made before their sub-groups, so room up to this id covers the
            // whole path.
            g.fit(size_t(col) + 1);
            // The row counts in its innermost column group and in each outer one.
            for (int l = colLevels - 1;; --l) {
                g.add(col, r0 + i, 1);
                for (size_t sf = 0; sf < sums; ++sf)
                    g.addSum(col, sf, amounts[size_t(i) * sums + sf],
                             hasAmount[size_t(i) * sums + sf]);
                if (l <= 0) break;
                col = colPath[size_t(l - 1)];
            }
        }
    }
    // The last group's final run.
    flush();

    const size_t nodeCount = nodes_.parent.size();
    nodes_.cellBegin.assign(nodeCount, 0);
    nodes_.cellCount.assign(nodeCount, 0);
    for (size_t node = 0; node < nodeCount; ++node) {
        const int32_t first = lastRun[node];
        if (first < 0) continue;
        // A group with a single run takes that block as is.
        if (runs[size_t(first)].next < 0) {
            nodes_.cellBegin[node] = runs[size_t(first)].begin;
            nodes_.cellCount[node] = runs[size_t(first)].count;
            continue;
        }
        // Several runs are gathered and emitted again as one sorted block; the old blocks stay
        // unused in the arrays.
        for (int32_t r = first; r >= 0; r = runs[size_t(r)].next)
            gather(g, runs[size_t(r)].begin, runs[size_t(r)].count);
        std::tie(nodes_.cellBegin[node], nodes_.cellCount[node]) = emit(g);
    }
    // Ranks must exist before the column children are sorted by them.
    orderValues();
    aggregateColumns();
}

// Children lists of the column groups in ascending order of their values.
void Pivot::aggregateColumns() {
    const size_t count = colNodes_.size();
    // Counts each node's children; node 0, the root, has no parent.
    for (size_t i = 1; i < count; ++i) ++colNodes_[size_t(colNodes_[i].parent)].childCount;
    int32_t at = 0;
    // Prefix sums give each node's start: counts 2, 1, 0, 0 give starts 0, 2, 3, 3.
    for (size_t i = 0; i < count; ++i) {
        colNodes_[i].childBegin = at;
        at += colNodes_[i].childCount;
    }
    colChildren_.assign(size_t(at), 0);
    std::vector<int32_t> fill(count);
    for (size_t i = 0; i < count; ++i) fill[i] = colNodes_[i].childBegin;
    // Children land in id order, then are sorted below.
    for (size_t i = 1; i < count; ++i)
        colChildren_[size_t(fill[size_t(colNodes_[i].parent)]++)] = int32_t(i);
    for (size_t i = 0; i < count; ++i) {
        const ColNode& n = colNodes_[i];
        if (n.childCount < 2) continue;
        // The children of a node at level L hold values of column field L + 1; the root's are the
        // outermost field's.
        const FieldValues& fv = *values_[size_t(colFields_[size_t(n.level + 1)])];
        auto b = colChildren_.begin() + n.childBegin;
        std::sort(b, b + n.childCount, [&](int32_t x, int32_t y) {
            return fv.rank[size_t(colNodes_[size_t(x)].valueId)] <
                   fv.rank[size_t(colNodes_[size_t(y)].valueId)];
        });
    }
    // A grand-total column only with two or more outermost groups; with one it would repeat that
    // group.
    grandTotalColumn_ = sourceRows_ > 0 && !colFields_.empty() && colNodes_[0].childCount >= 2;
}

bool Pivot::columnIsTotal(int colNode) const {
    // An outer column group, not an innermost one, is a subtotal.
    return colNode > 0 && colNodes_[size_t(colNode)].level < columnLevelCount() - 1;
}

void Pivot::layoutColumns() {
    colGroups_.clear();
    columns_.clear();
    if (!built_ || sourceRows_ == 0) return;
    // Without column fields the root is the only column group.
    if (colFields_.empty())
        colGroups_.push_back(ColGroup{0, ColumnKind::Value});
    else
        layoutColumnNode(0);
    // One column per data field in each group, the data fields innermost.
    for (size_t v = 0; v < colGroups_.size(); ++v)
        for (const DataField& d : dataFields_)
            columns_.push_back(Column{colGroups_[v].kind, int(v), d.field});
    // The grand-total columns come last.
    if (grandTotalColumn_)
        for (const DataField& d : dataFields_)
            columns_.push_back(Column{ColumnKind::GrandTotal, -1, d.field});
}

void Pivot::layoutColumnNode(int colNode) {
    const ColNode& n = colNodes_[size_t(colNode)];
    const int level = n.level + 1;
    // Descending order walks the ascending children list from its end.
    const bool down = fields_[size_t(colFields_[size_t(level)])].sortOrder == SortOrder::Descending;
    for (int32_t k = 0; k < n.childCount; ++k) {
        const int child =
            colChildren_[size_t(down ? n.childBegin + n.childCount - 1 - k : n.childBegin + k)];
        if (level == columnLevelCount() - 1) {
            colGroups_.push_back(ColGroup{child, ColumnKind::Value});
            continue;
        }
        layoutColumnNode(child);
        // A subtotal after its sub-groups, only when there are two or more; one would repeat its
        // sub-group.
        if (colNodes_[size_t(child)].childCount >= 2)
            colGroups_.push_back(ColGroup{child, ColumnKind::Total});
    }
}

void Pivot::orderValues() {
    std::vector<int> tree = rowFields_;
    tree.insert(tree.end(), colFields_.begin(), colFields_.end());
    for (int f : tree) {
        FieldValues& fv = *values_[size_t(f)];
        std::vector<int32_t> ids(fv.values.size());
        for (size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t(i);
        // Ties never happen, since compareValues orders equal values by id, so each id gets its
        // own rank.
        std::stable_sort(ids.begin(), ids.end(),
                         [&](int a, int b) { return compareValues(f, a, b) < 0; });
        fv.rank.assign(ids.size(), 0);
        for (size_t i = 0; i < ids.size(); ++i) fv.rank[size_t(ids[i])] = int32_t(i);
    }
}

int Pivot::compareValues(int field, int a, int b) {
    if (a == b) return 0;
    const FieldValues& fv = *values_[size_t(field)];
    const db::Value& x = fv.values[size_t(a)];
    const db::Value& y = fv.values[size_t(b)];
    int r = 0;
    if (compare_) {
        // Counts the calls to the comparison callback.
        ++compareCalls_;
        r = compare_(field, x, y);
    }
    // Different values that compare equal stay apart, ordered by the plain comparison.
    if (r == 0) r = defaultCompare(x, y);
    // Equal under both comparisons: the lower id first.
    if (r == 0) r = a < b ? -1 : 1;
    return r;
}

// Children lists in ascending order, the cells of the outer groups and of the grand-total
// row, and the grand-total column of every group.
void Pivot::aggregate() {
    const size_t nodeCount = nodes_.parent.size();
    const int levels = rowLevelCount();
    nodes_.childBegin.assign(nodeCount, 0);
    nodes_.childCount.assign(nodeCount, 0);
    nodes_.customAt.assign(nodeCount, -1);
    nodes_.firstLine.assign(nodeCount, -1);
    nodes_.lines.assign(nodeCount, 0);
    // readRows returned before sizing these when there were no rows.
    if (nodes_.cellBegin.size() != nodeCount) {
        nodes_.cellBegin.assign(nodeCount, 0);
        nodes_.cellCount.assign(nodeCount, 0);
    }
    for (size_t i = 1; i < nodeCount; ++i) ++nodes_.childCount[size_t(nodes_.parent[i])];
    int32_t at = 0;
    for (size_t i = 0; i < nodeCount; ++i) {
        nodes_.childBegin[i] = at;
        at += nodes_.childCount[i];
    }
    children_.assign(size_t(at), 0);
    {
        std::vector<int32_t> fill(nodes_.childBegin);
        for (size_t i = 1; i < nodeCount; ++i)
            children_[size_t(fill[size_t(nodes_.parent[i])]++)] = int32_t(i);
    }
    for (size_t i = 0; i < nodeCount; ++i) {
        if (nodes_.childCount[i] < 2) continue;
        const int childLevel = nodes_.level[i] + 1;
        // The children of a node at level L hold values of row field L + 1.
        const FieldValues& fv = *values_[size_t(rowFields_[size_t(childLevel)])];
        auto b = children_.begin() + nodes_.childBegin[i];
        std::sort(b, b + nodes_.childCount[i], [&](int32_t x, int32_t y) {
            return fv.rank[size_t(nodes_.valueId[size_t(x)])] <
                   fv.rank[size_t(nodes_.valueId[size_t(y)])];
        });
    }

    // Outer groups, innermost first. Children always have larger ids than their parent,
    // so walking the ids downwards meets every child before its parent. A group with one
    // sub-group shares its cells.
    const size_t sums = size_t(sumFields_);
    Scratch g;
    g.sums = sums;
    g.fit(std::max<size_t>(colNodes_.size(), 1));
    for (size_t idx = nodeCount; idx-- > 0;) {
        // The innermost groups already have their cells, and a group with no children has nothing
        // to add.
        const bool inner = levels == 0 || nodes_.level[idx] == levels - 1;
        if (inner || nodes_.childCount[idx] == 0) continue;
        // A single child's block is shared, not copied: both nodes point at the same cells.
        if (nodes_.childCount[idx] == 1) {
            const int32_t only = children_[size_t(nodes_.childBegin[idx])];
            nodes_.cellBegin[idx] = nodes_.cellBegin[size_t(only)];
            nodes_.cellCount[idx] = nodes_.cellCount[size_t(only)];
            continue;
        }
        for (int32_t k = 0; k < nodes_.childCount[idx]; ++k) {
            const size_t child = size_t(children_[size_t(nodes_.childBegin[idx] + k)]);
            gather(g, nodes_.cellBegin[child], nodes_.cellCount[child]);
        }
        // The merged block is sorted by column id like every other.
        std::tie(nodes_.cellBegin[idx], nodes_.cellCount[idx]) = emit(g);
    }
    // The grand-total column: every cell of a group's line together; a group with one
    // sub-group has its sub-group's.
    totAgg_.assign(nodeCount, Agg{-1, 0});
    totSum_.assign(nodeCount * sums, 0);
    totHasSum_.assign(nodeCount * sums, 0);
    for (size_t idx = nodeCount; idx-- > 0;) {
        // An outer group with one child copies that child's grand total, already done since the
        // child's id is larger.
        if (nodes_.childCount[idx] == 1 && !(levels == 0 || nodes_.level[idx] == levels - 1)) {
            const size_t only = size_t(children_[size_t(nodes_.childBegin[idx])]);
            totAgg_[idx] = totAgg_[only];
            for (size_t s = 0; s < sums; ++s) {
                totSum_[idx * sums + s] = totSum_[only * sums + s];
                totHasSum_[idx * sums + s] = totHasSum_[only * sums + s];
            }
            continue;
        }
        const uint32_t b = nodes_.cellBegin[idx], e = b + nodes_.cellCount[idx];
        Agg& a = totAgg_[idx];
        for (uint32_t c = b; c < e; ++c) {
            // Outer column groups hold their sub-groups' rows again: only the outermost count.
            if (colNodes_[size_t(cellCol_[c])].level > 0) continue;
            const Agg& from = cellAgg_[c];
            // The smallest first row of the counted cells.
            a.firstRow = a.rows == 0 ? from.firstRow : std::min(a.firstRow, from.firstRow);
            a.rows += from.rows;
            for (size_t s = 0; s < sums; ++s) {
                totSum_[idx * sums + s] += cellSum_[c * sums + s];
                totHasSum_[idx * sums + s] |= cellHasSum_[c * sums + s];
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Layout.

void Pivot::layout() {
    lines_.clear();
    // Nodes inside a collapsed group keep -1 and 0 from here.
    std::fill(nodes_.firstLine.begin(), nodes_.firstLine.end(), -1);
    std::fill(nodes_.lines.begin(), nodes_.lines.end(), 0);
    // An empty or unbuilt pivot has no lines.
    if (!built_ || sourceRows_ == 0) return;
    layoutNode(0);
}

void Pivot::layoutNode(int node) {
    const int levels = rowLevelCount();
    const size_t n = size_t(node);
    const int first = int(lines_.size());
    auto push = [&](LineKind kind, int level) {
        // Custom summaries are made for a node only once it gets a line.
        ensureCustoms(node);
        lines_.push_back(Line{node, kind, level});
    };
    auto walkChildren = [&] {
        const int level = nodes_.level[n] + 1;
        const bool down =
            fields_[size_t(rowFields_[size_t(level)])].sortOrder == SortOrder::Descending;
        const int32_t b = nodes_.childBegin[n], c = nodes_.childCount[n];
        for (int32_t k = 0; k < c; ++k) layoutNode(children_[size_t(down ? b + c - 1 - k : b + k)]);
    };
    if (node == 0) {
        // Without row fields the root is a single data line.
        if (levels == 0) {
            push(LineKind::Data, 0);
        } else {
            walkChildren();
            // A grand-total line only for two or more outer groups.
            if (nodes_.childCount[n] >= 2) push(LineKind::GrandTotal, 0);
        }
    } else {
        const int level = nodes_.level[n];
        if (level == levels - 1) {
            push(LineKind::Data, level);
        } else if (!nodes_.expanded[n]) {
            // A collapsed group shows one line of its own totals.
            push(LineKind::Group, level);
        } else {
            walkChildren();
            // A subtotal line after the children, only when there are two or more of them.
            if (nodes_.childCount[n] >= 2) push(LineKind::Total, level);
        }
    }
    // A node's lines span all of its descendants' lines and its own.
    nodes_.firstLine[n] = first;
    nodes_.lines[n] = int(lines_.size()) - first;
}

int Pivot::spanLines(int node) const {
    return linesWhen(node, nodes_.expanded[size_t(node)] != 0);
}

// Counts the lines a node would take without laying out: an expanded group of two data-line
// children takes 2 plus its subtotal, 3; with one child, 1.
int Pivot::linesWhen(int node, bool expanded) const {
    const size_t n = size_t(node);
    // The root, an innermost group and a collapsed group count as one line.
    if (node <= 0 || !isExpandable(node) || !expanded) return 1;
    int lines = nodes_.childCount[n] >= 2 ? 1 : 0;
    for (int32_t k = 0; k < nodes_.childCount[n]; ++k)
        lines += spanLines(children_[size_t(nodes_.childBegin[n] + k)]);
    return lines;
}

int Pivot::internText(const QString& text) {
    // Equal summary texts share one id.
    const auto it = textIds_.constFind(text);
    if (it != textIds_.cend()) return it.value();
    const int id = int(texts_.size());
    texts_.push_back(text);
    textIds_.insert(text, id);
    return id;
}

void Pivot::ensureCustoms(int node) {
    const size_t n = size_t(node);
    // Made once per node per build: customs_ is only emptied by clear, so later layouts reuse it.
    if (customFields_ == 0 || nodes_.customAt[n] >= 0) return;
    const uint32_t count = nodes_.cellCount[n];
    // For each custom field, one slot per cell plus one for the grand-total column, all -1 (no
    // text): two custom fields and three cells take 8 slots, slot 1 starting 4 in.
    nodes_.customAt[n] = int32_t(customs_.append(size_t(customFields_) * (count + 1), -1));
    for (const DataField& d : dataFields_) {
        if (d.summary != Summary::Custom) continue;
        const size_t base = size_t(nodes_.customAt[n]) + size_t(d.slot) * (count + 1);
        // Without a summary callback every slot stays empty.
        if (!summary_) continue;
        // No cell index: only the row-level facts are filled, the cell's come in the loop.
        CellInfo info = infoAt(node, -1, false, d);
        const bool rowTotal = info.total;
        const size_t begin = nodes_.cellBegin[n];
        for (uint32_t k = 0; k < count; ++k) {
            const Agg& agg = cellAgg_[begin + k];
            info.firstRow = agg.firstRow;
            info.rowCount = agg.rows;
            // A cell is a total when its row or its column group is.
            info.total = rowTotal || columnIsTotal(cellCol_[begin + k]);
            ++summaryCalls_;
            const std::optional<QString> text = summary_(info);
            if (text) customs_[base + k] = internText(*text);
        }
        if (!hasGrandTotalColumn()) continue;
        info = infoAt(node, -1, true, d);
        // A group with no rows gets no grand-total summary.
        if (info.rowCount == 0) continue;
        ++summaryCalls_;
        const std::optional<QString> text = summary_(info);
        if (text) customs_[base + count] = internText(*text);
    }
}

void Pivot::setExpanded(int node, bool expanded) {
    // Ignores the root, innermost groups, ids out of range and no change.
    if (!isExpandable(node) || bool(nodes_.expanded[size_t(node)]) == expanded) return;
    nodes_.expanded[size_t(node)] = expanded;
    layout();
}

bool Pivot::isExpanded(int node) const {
    // Throws for an id out of range.
    return nodes_.expanded.at(size_t(node)) != 0;
}

bool Pivot::isExpandable(int node) const {
    // The root and the innermost groups have nothing to expand.
    return node > 0 && size_t(node) < nodes_.parent.size() &&
           nodes_.level[size_t(node)] < rowLevelCount() - 1;
}

void Pivot::expandAll() {
    // Non-expandable nodes get the flag as well, but layout never reads it for them.
    std::fill(nodes_.expanded.begin(), nodes_.expanded.end(), 1);
    layout();
}

void Pivot::collapseAll() {
    std::fill(nodes_.expanded.begin(), nodes_.expanded.end(), 0);
    layout();
}

// The path of each collapsed group from the outermost level down, as (field, value id) pairs.
std::vector<std::vector<std::pair<int, int>>> Pivot::collapsedPaths() const {
    std::vector<std::vector<std::pair<int, int>>> paths;
    for (size_t i = 1; i < nodes_.parent.size(); ++i) {
        if (nodes_.expanded[i] || !isExpandable(int(i))) continue;
        std::vector<std::pair<int, int>> path;
        for (int n = int(i); n > 0; n = nodes_.parent[size_t(n)])
            path.emplace_back(rowFields_[size_t(nodes_.level[size_t(n)])],
                              nodes_.valueId[size_t(n)]);
        std::reverse(path.begin(), path.end());
        paths.push_back(std::move(path));
    }
    return paths;
}

// Collapses again the groups of `paths` (field and value id per level) that still exist:
// the same rows give the same value ids, and the path's fields must keep their levels.
void Pivot::applyCollapsed(const std::vector<std::vector<std::pair<int, int>>>& paths) {
    for (const auto& path : paths) {
        int node = 0;
        for (size_t l = 0; l < path.size() && node >= 0; ++l) {
            // A field no longer at this level drops the path.
            if (l >= rowFields_.size() || rowFields_[l] != path[l].first) {
                node = -1;
                break;
            }
            const int32_t b = nodes_.childBegin[size_t(node)];
            const int32_t c = nodes_.childCount[size_t(node)];
            int found = -1;
            for (int32_t k = 0; k < c; ++k)
                if (nodes_.valueId[size_t(children_[size_t(b + k)])] == path[l].second) {
                    found = children_[size_t(b + k)];
                    break;
                }
            node = found;
        }
        // Nodes that no longer exist or cannot be expanded are left alone.
        if (node > 0 && isExpandable(node)) nodes_.expanded[size_t(node)] = 0;
    }
}

db::Value Pivot::nodeValue(int node) const {
    // The root has no value.
    if (node <= 0) return {};
    // The node's level picks the row field whose value table holds it.
    const int field = rowFields_.at(size_t(nodes_.level.at(size_t(node))));
    return values_[size_t(field)]->values[size_t(nodes_.valueId[size_t(node)])];
}

QString Pivot::nodeText(int node) const {
    if (node <= 0) return {};
    const int field = rowFields_.at(size_t(nodes_.level.at(size_t(node))));
    return values_[size_t(field)]->textOf(nodes_.valueId[size_t(node)]);
}

int Pivot::firstLine(int node) const {
    return nodes_.firstLine.at(size_t(node));
}

int Pivot::lineCount(int node) const {
    return nodes_.lines.at(size_t(node));
}

Pivot::HeaderCell Pivot::rowHeader(int lineIndex, int level) const {
    const Line& ln = lines_.at(size_t(lineIndex));
    HeaderCell h;
    // A level outside the row fields gives an empty cell.
    if (level < 0 || level >= rowLevelCount()) return h;
    h.field = rowFields_[size_t(level)];
    // A grand-total line shows its caption only at level 0, and there as the first line.
    if (ln.kind == LineKind::GrandTotal) {
        if (level == 0) h.kind = HeaderCell::Kind::GrandTotalCaption;
        h.first = level == 0;
        return h;
    }
    // Levels inside a subtotal line's own level are empty.
    if (level > ln.level) return h;
    int node = ln.node;
    while (nodes_.level[size_t(node)] > level) node = nodes_.parent[size_t(node)];
    h.node = node;
    // A subtotal line shows its caption at its own level.
    if (level == ln.level && ln.kind == LineKind::Total) {
        h.kind = HeaderCell::Kind::TotalCaption;
        h.first = true;
        return h;
    }
    h.kind = HeaderCell::Kind::Value;
    // A group spanning several lines shows its value only on its first one.
    h.first = nodes_.firstLine[size_t(node)] == lineIndex;
    h.expandable = isExpandable(node);
    h.expanded = h.expandable && nodes_.expanded[size_t(node)];
    return h;
}

QString Pivot::rowHeaderText(int lineIndex, int level) const {
    const HeaderCell h = rowHeader(lineIndex, level);
    switch (h.kind) {
        case HeaderCell::Kind::Value:
            return h.first ? nodeText(h.node) : QString();
        case HeaderCell::Kind::TotalCaption:
        case HeaderCell::Kind::GrandTotalCaption:
            return lineCaption(lineIndex);
        case HeaderCell::Kind::Empty:
            break;
    }
    return {};
}

QString Pivot::lineCaption(int lineIndex) const {
    const Line& ln = lines_.at(size_t(lineIndex));
    if (ln.kind == LineKind::GrandTotal) return grandTotalCaption_;
    if (ln.kind == LineKind::Total) {
        QString caption = totalFormat_;
        // Every %s gives the group's text: a format "%s total" on group X gives "X total".
        return caption.replace(QStringLiteral("%s"), nodeText(ln.node));
    }
    return {};
}

db::Value Pivot::columnValue(int ordinal) const {
    const int node = colGroups_.at(size_t(ordinal)).node;
    // With no column fields the one column group is the root, which has no value.
    if (node <= 0) return {};
    const ColNode& n = colNodes_[size_t(node)];
    return values_[size_t(colFields_[size_t(n.level)])]->values[size_t(n.valueId)];
}

QString Pivot::columnNodeText(int colNode) const {
    if (colNode <= 0) return {};
    const ColNode& n = colNodes_[size_t(colNode)];
    return values_[size_t(colFields_[size_t(n.level)])]->textOf(n.valueId);
}

QString Pivot::columnValueText(int ordinal) const {
    return columnNodeText(colGroups_.at(size_t(ordinal)).node);
}

QString Pivot::columnHeaderText(int columnIndex) const {
    const Column& c = columns_.at(size_t(columnIndex));
    if (c.kind == ColumnKind::GrandTotal) return grandTotalCaption_;
    if (c.kind == ColumnKind::Total) {
        QString caption = totalFormat_;
        return caption.replace(QStringLiteral("%s"), columnValueText(c.value));
    }
    return columnValueText(c.value);
}

// The column group of `colNode`'s path at `level` (the node itself or an outer group).
int Pivot::columnGroupAt(int colNode, int level) const {
    while (colNode > 0 && colNodes_[size_t(colNode)].level > level)
        colNode = colNodes_[size_t(colNode)].parent;
    return colNode > 0 && colNodes_[size_t(colNode)].level == level ? colNode : -1;
}

Pivot::ColumnHeaderCell Pivot::columnHeader(int columnIndex, int level) const {
    const Column& c = columns_.at(size_t(columnIndex));
    ColumnHeaderCell h;
    if (level < 0 || level >= columnLevelCount()) return h;
    h.field = colFields_[size_t(level)];
    if (c.kind == ColumnKind::GrandTotal) {
        if (level == 0) h.kind = ColumnHeaderCell::Kind::GrandTotalCaption;
        return h;
    }
    const int node = colGroups_[size_t(c.value)].node;
    const int own = colNodes_[size_t(node)].level;
    // Levels deeper than a subtotal column's group are empty.
    if (level > own) return h;
    h.group = columnGroupAt(node, level);
    // A subtotal column shows its caption at its own level and its outer groups' values above it.
    h.kind = c.kind == ColumnKind::Total && level == own ? ColumnHeaderCell::Kind::TotalCaption
                                                         : ColumnHeaderCell::Kind::Value;
    return h;
}

QString Pivot::columnHeaderText(int columnIndex, int level) const {
    const ColumnHeaderCell h = columnHeader(columnIndex, level);
    switch (h.kind) {
        case ColumnHeaderCell::Kind::Value:
            return columnNodeText(h.group);
        case ColumnHeaderCell::Kind::TotalCaption:
        case ColumnHeaderCell::Kind::GrandTotalCaption:
            return columnHeaderText(columnIndex);
        case ColumnHeaderCell::Kind::Empty:
            break;
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// Cells.

int Pivot::findCell(int node, int col) const {
    // Binary search in the node's block, which emit sorted by column id; -1 when the group has no
    // rows in that column.
    size_t lo = nodes_.cellBegin[size_t(node)], hi = lo + nodes_.cellCount[size_t(node)];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (cellCol_[mid] < col)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < size_t(nodes_.cellBegin[size_t(node)]) + nodes_.cellCount[size_t(node)] &&
                   cellCol_[lo] == col
               ? int(lo)
               : -1;
}

CellInfo Pivot::infoAt(int node, int cellIndex, bool gtCol, const DataField& d) const {
    CellInfo info;
    info.field = d.field;
    info.sourceColumn = d.sourceColumn;
    info.source = source_;
    const int levels = rowLevelCount();
    // The root is the grand-total row only when there are row fields; otherwise it is the single
    // data line.
    info.grandTotalRow = node == 0 && levels > 0;
    info.total = node > 0 && nodes_.level[size_t(node)] < levels - 1;
    info.grandTotalColumn = gtCol;
    const Agg* a = nullptr;
    if (gtCol)
        a = &totAgg_[size_t(node)];
    else if (cellIndex >= 0)
        a = &cellAgg_[size_t(cellIndex)];
    // An untouched aggregate (no rows) leaves the row facts at their defaults.
    if (a && a->rows > 0) {
        info.firstRow = a->firstRow;
        info.rowCount = a->rows;
    }
    return info;
}

CellValue Pivot::valueAt(int node, int cellIndex, bool gtCol, const DataField& d) const {
    const size_t sums = size_t(sumFields_);
    if (d.summary == Summary::Sum) {
        if (gtCol) {
            const size_t at = size_t(node) * sums + size_t(d.slot);
            // No non-NULL amount among the rows: no value.
            return totHasSum_[at] ? CellValue::ofCents(totSum_[at]) : CellValue{};
        }
        if (cellIndex < 0) return {};
        const size_t at = size_t(cellIndex) * sums + size_t(d.slot);
        return cellHasSum_[at] ? CellValue::ofCents(cellSum_[at]) : CellValue{};
    }
    const int32_t base = nodes_.customAt[size_t(node)];
    if (base < 0) return {};
    const uint32_t count = nodes_.cellCount[size_t(node)];
    // k = count selects the grand-total slot, after the cells.
    uint32_t k = count;
    if (!gtCol) {
        if (cellIndex < 0) return {};
        // Offset within the node's block, which may be shared with its only child.
        k = uint32_t(cellIndex) - nodes_.cellBegin[size_t(node)];
    }
    // Slot layout as made by ensureCustoms: per custom slot, count + 1 entries.
    const int32_t id = customs_[size_t(base) + size_t(d.slot) * (count + 1) + k];
    return id < 0 ? CellValue{} : CellValue::ofText(texts_[size_t(id)]);
}

static const Pivot::Column& checkedColumn(const std::vector<Pivot::Column>& columns, int c) {
    // Throws for a column index out of range.
    return columns.at(size_t(c));
}

CellValue Pivot::cell(int lineIndex, int columnIndex) const {
    const Line& ln = lines_.at(size_t(lineIndex));
    const Column& c = checkedColumn(columns_, columnIndex);
    const DataField* d = nullptr;
    // The data field of this column, looked up by field index.
    for (const DataField& x : dataFields_)
        if (x.field == c.dataField) d = &x;
    const bool gtCol = c.kind == ColumnKind::GrandTotal;
    // A grand-total column has no cell: its values come from the group's own totals.
    const int cellIndex = gtCol ? -1 : findCell(ln.node, colGroups_[size_t(c.value)].node);
    return valueAt(ln.node, cellIndex, gtCol, *d);
}

CellInfo Pivot::cellInfo(int lineIndex, int columnIndex) const {
    const Line& ln = lines_.at(size_t(lineIndex));
    const Column& c = checkedColumn(columns_, columnIndex);
    const DataField* d = nullptr;
    for (const DataField& x : dataFields_)
        if (x.field == c.dataField) d = &x;
    const bool gtCol = c.kind == ColumnKind::GrandTotal;
    const int cellIndex = gtCol ? -1 : findCell(ln.node, colGroups_[size_t(c.value)].node);
    CellInfo info = infoAt(ln.node, cellIndex, gtCol, *d);
    // A cell in a subtotal column is a total even on a data line.
    info.total = info.total || c.kind == ColumnKind::Total;
    info.value = valueAt(ln.node, cellIndex, gtCol, *d);
    return info;
}

QString Pivot::cellText(int lineIndex, int columnIndex) const {
    const CellValue v = cell(lineIndex, columnIndex);
    switch (v.type) {
        case CellValue::Type::Cents:
            // Cents shown as the column's data field asks.
            return displayCents(v.cents,
                                fields_[size_t(columns_[size_t(columnIndex)].dataField)].display);
        case CellValue::Type::Text:
            return v.text;
        case CellValue::Type::None:
            break;
    }
    return {};
}

std::optional<int> Pivot::cellStyle(int lineIndex, int columnIndex) const {
    // No style without a style callback.
    if (!style_) return std::nullopt;
    return style_(cellInfo(lineIndex, columnIndex));
}

}  // namespace lumora::pivot
