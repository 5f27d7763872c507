#pragma once

// The report's rows, read narrow and put together here: the end-of-day lines that pass the
// conditions with their keys, then the records, the items and the cash registers once each,
// all in one read-only snapshot transaction, joined in memory and put in the report's order.
//
// The rows are exactly those of the report statement (reportStatement(): the lines left-joined
// with their record, item and cash register, narrowed by the range and the id lists) and come
// in its order, "ORDER BY tbl_gunsonu.TARIH, tbl_gunsonu_detay.id" as the engine sorts it:
// lines without a date (their record is gone or has none) first, then by date, equal dates by
// line id. Its row positions therefore mean what the statement's do (a cell's first note is
// the one of its lowest row). The engine neither sorts nor moves the wide joined rows: that is
// what made the statement slow.
//
// Every cell is held in a few arrays (amounts, references to the record, the item and the
// note's bytes), none of them a value per cell; the pivot and the chart read them as a
// pivot::Source with the statement's column names (TUTAR, NOTLAR, ACIKLAMA, EKLEYEN, TARIH,
// GUNSONU_NOT, KASA, TOPLAM, without regard to letter case).

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pivot/source.h"
#include "report/reportquery.h"

namespace lumora::db {
class Transaction;
}

namespace lumora::report {

class ReportRows final : public pivot::Source {
public:
    enum Column { Tutar, Notlar, Aciklama, Ekleyen, Tarih, GunsonuNot, Kasa, Toplam, kColumns };

    int rowCount() const override { return int(header_.size()); }
    int columnIndex(const QString& name) const override;
    void read(int column, int row, int count, pivot::SourceCell* out) const override;
    db::Value value(int row, int column) const override;

private:
    friend class ReportReader;
    static constexpr int64_t kNoAmount = INT64_MIN;  // no NUMERIC(18,2) comes near it
    static constexpr int32_t kNoDate = INT32_MIN;

    struct Text {
        uint32_t offset = 0, length = 0;
    };
    struct Record {
        int32_t julianDay = kNoDate;
        int32_t ekleyen = -1, aciklama = -1, kasa = -1;  // texts; -1 NULL
        int64_t toplam = kNoAmount;
    };

    // A text by its index, -1 for NULL.
    pivot::SourceCell textCell(int32_t text) const;
    db::Value textValue(int32_t text) const;
    int32_t addText(std::string_view bytes);
    int32_t itemText(int row) const {
        const int32_t i = item_[size_t(row)];
        return i < 0 ? -1 : items_[size_t(i)];
    }
    const Record* record(int row) const {
        const int32_t h = header_[size_t(row)];
        return h < 0 ? nullptr : &records_[size_t(h)];
    }

    // Per row, in the report's order.
    std::vector<int64_t> amount_;  // signed cents; kNoAmount for NULL
    std::vector<int32_t> note_;    // text; -1 NULL
    std::vector<int32_t> item_;    // into items_; -1: no such item
    std::vector<int32_t> header_;  // into records_; -1: no such record
    // Joined once each.
    std::vector<Record> records_;
    std::vector<int32_t> items_;  // the item's description (text; -1 NULL)
    std::vector<Text> texts_;
    std::string bytes_;
};

// Between two reads of a run (after the lines, the records and the items): a hook for the
// tests that commit a change there to see the run take it wholly or not at all.
using BetweenReads = std::function<void()>;

// Asked between the steps that work in memory: true ends the read at once with an error.
using StopCheck = std::function<bool()>;

// Reads the report's rows for a range (a null day switches the date condition off, as in the
// statement) and the id lists through `snapshot`, which must be a reading snapshot
// (db::Transaction::Access::ReadSnapshot) that nobody else uses meanwhile; it is started when
// it is not active and left as it is. Runs on any one thread (the report window's worker).
std::unique_ptr<ReportRows> readReportRows(db::Transaction& snapshot, const QDate& firstDay,
                                           const QDate& lastDay, const FilterIds& ids,
                                           const BetweenReads& betweenReads = {},
                                           const StopCheck& stop = {});

}  // namespace lumora::report
