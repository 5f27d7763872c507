#pragma once

// The report's pivot: its fields and the rules it orders, summarises and styles cells by.
// No widgets here: the report window hands these rules to the pivot grid, and the exporter
// reads the same pivot.

#include <QHash>
#include <QString>
#include <optional>

#include "db/value.h"
#include "pivot/pivot.h"

namespace lumora::db {
class Dataset;
}

namespace lumora::report {

// Styles of the report's cells and headers, by the ids the pivot's style callback returns.
enum ReportStyle : int {
    cxStyle1 = 1,  // a cell with a note: background RGB(254, 244, 197)
    cxStyle2 = 2,  // grand totals: background RGB(220, 248, 198), bold
    cxStyle3 = 3,  // other amounts: text RGB(212, 5, 17)
    cxStyle5 = 5,  // value headers of "Gün Sonu Toplam": bold, text RGB(212, 5, 17)
};

// Field indexes of the configured pivot.
struct ReportFields {
    int islemTarihi = -1;      // cxDBPivotGrid1Field3, row 1st: TARIH
    int kasa = -1;             // cxDBPivotGrid1Field5, row 2nd: KASA
    int gunsonuAciklama = -1;  // cxDBPivotGrid1Field1, row 3rd: gunsonu_not
    int kaydiEkleyen = -1;     // cxDBPivotGrid1Field8, row 4th: EKLEYEN
    int gunsonuToplam = -1;    // cxDBPivotGrid1Field6, row 5th, hidden at start: toplam
    int aciklama = -1;         // cxDBPivotGrid1Field4, column: ACIKLAMA
    int tutar = -1;            // cxDBPivotGrid1Field2, data 1st: Tutar (sum)
    int notlar = -1;           // cxDBPivotGrid1Field7, data 2nd: notlar (notes summary)
};

// Adds the report's fields to an empty pivot, in their areas and order.
ReportFields configureReportPivot(pivot::Pivot& pivot);

// The rank of an item description: the SIRA of the first item (in the item list's order)
// whose ACIKLAMA equals it exactly, letter case counting; an empty SIRA counts 0. A
// description no item has gets the SIRA of the first item, 0 without items. Built once per
// run of the report; looking a rank up searches nothing.
class ItemRanks {
public:
    // Reads ACIKLAMA and SIRA of every row of the item dataset (opened when closed), without
    // moving its current row.
    void build(db::Dataset& items);
    int rank(const db::Value& description) const;

private:
    QHash<QString, int> ranks_;
    std::optional<int> nullRank_;  // the first item without a description
    int fallback_ = 0;
};

// The report's three pivot rules over a configured pivot's fields.
class ReportRules {
public:
    explicit ReportRules(const ReportFields& fields) : fields_(fields) {}

    ItemRanks& ranks() { return ranks_; }
    const ReportFields& fields() const { return fields_; }

    // Item descriptions by rank; every other field by the plain comparison: empty first,
    // dates chronologically, numbers numerically, texts by their characters' codes.
    int compare(int field, const db::Value& a, const db::Value& b) const;
    // A "Notlar" cell: the note of its first line (lowest row position), none for a cell
    // without lines, in a grand total, or whose first note is empty (NULL). An empty text
    // is a note.
    std::optional<QString> notes(const pivot::CellInfo& cell) const;
    // cxStyle1 for a noted "Notlar" cell outside totals, cxStyle2 for grand-total amounts,
    // cxStyle3 for every other amount; no style otherwise.
    std::optional<int> contentStyle(const pivot::CellInfo& cell) const;

private:
    ReportFields fields_;
    ItemRanks ranks_;
};

}  // namespace lumora::report
