/*
 * Sets up the report pivot's fields and the rules that order and style them. configureReportPivot
 * places each field in its area and returns the ids; ReportRules compares these ids against a
 * cell's field to choose the rank ordering and the cell styles. ItemRanks is filled by build from
 * an items dataset and then answers rank lookups.
 */
#include "report/reportpivot.h"

#include "db/dataset.h"

namespace lumora::report {

ReportFields configureReportPivot(pivot::Pivot& p) {
    using pivot::Area;
    using pivot::FieldConfig;
    // Only builds a FieldConfig; the caller adjusts it and passes it to addField, whose result is
    // kept as the field id.
    auto add = [&p](const char* name, const char* column, const QString& caption, Area area,
                    int position) {
        FieldConfig f;
        f.name = QLatin1String(name);
        f.column = QLatin1String(column);
        f.caption = caption;
        f.area = area;
        f.position = position;
        return f;
    };
    ReportFields r;
    r.islemTarihi = p.addField(
        add("cxDBPivotGrid1Field3", "TARIH", QStringLiteral("İşlem Tarihi"), Area::Row, 0));
    r.kasa = p.addField(add("cxDBPivotGrid1Field5", "KASA", QStringLiteral("Kasa"), Area::Row, 1));
    r.gunsonuAciklama = p.addField(add("cxDBPivotGrid1Field1", "gunsonu_not",
                                       QStringLiteral("Gün Sonu Açıklama"), Area::Row, 2));
    r.kaydiEkleyen = p.addField(
        add("cxDBPivotGrid1Field8", "EKLEYEN", QStringLiteral("Kaydı Ekleyen"), Area::Row, 3));
    FieldConfig toplam =
        add("cxDBPivotGrid1Field6", "toplam", QStringLiteral("Gün Sonu Toplam"), Area::Row, 4);
    // The total stays in the row area but hidden, with a money display.
    toplam.visible = false;
    toplam.display = pivot::Display::Money;
    r.gunsonuToplam = p.addField(toplam);
    FieldConfig aciklama =
        add("cxDBPivotGrid1Field4", "ACIKLAMA", QStringLiteral("Açıklama"), Area::Column, 0);
    // User sorting is off for this column field; ReportRules::compare orders its values by the
    // items' ranks.
    aciklama.userSortable = false;
    r.aciklama = p.addField(aciklama);
    FieldConfig tutar =
        add("cxDBPivotGrid1Field2", "Tutar", QStringLiteral("Tutar"), Area::Data, 0);
    tutar.summary = pivot::Summary::Sum;
    r.tutar = p.addField(tutar);
    FieldConfig notlar =
        add("cxDBPivotGrid1Field7", "notlar", QStringLiteral("Notlar"), Area::Data, 1);
    notlar.summary = pivot::Summary::Custom;
    r.notlar = p.addField(notlar);
    return r;
}

// ---------------------------------------------------------------------------------------

void ItemRanks::build(db::Dataset& items) {
    // Clearing first makes a rebuild replace all earlier ranks; with no rows every rank becomes 0.
    ranks_.clear();
    nullRank_.reset();
    fallback_ = 0;
    if (!items.isOpen()) items.open();
    const int rows = items.rowCount();
    if (rows == 0) return;
    const int descriptionAt = items.fieldIndex(QStringLiteral("ACIKLAMA"));
    const int siraAt = items.fieldIndex(QStringLiteral("SIRA"));
    // A null SIRA counts as 0.
    auto siraOf = [&](int row) -> int {
        const db::Value v = items.value(row, siraAt);
        return v.isNull() ? 0 : int(v.toInt());
    };
    // Descriptions that are not among the items take the first item's rank.
    fallback_ = siraOf(0);
    for (int row = 0; row < rows; ++row) {
        const db::Value description = items.value(row, descriptionAt);
        if (description.isNull()) {
            if (!nullRank_) nullRank_ = siraOf(row);
            continue;
        }
        const QString text = description.toText();
        // A repeated description keeps the rank of its first row, as the first null description
        // does.
        if (!ranks_.contains(text)) ranks_.insert(text, siraOf(row));
    }
}

int ItemRanks::rank(const db::Value& description) const {
    if (description.isNull()) return nullRank_.value_or(fallback_);
    return ranks_.value(description.toText(), fallback_);
}

// ---------------------------------------------------------------------------------------

int ReportRules::compare(int field, const db::Value& a, const db::Value& b) const {
    // Only the column field is ordered by rank, and equal ranks compare equal; every other field
    // uses the pivot's default comparison.
    if (field == fields_.aciklama) {
        const int x = ranks_.rank(a), y = ranks_.rank(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return pivot::defaultCompare(a, b);
}

std::optional<QString> ReportRules::notes(const pivot::CellInfo& cell) const {
    // Empty cells and grand totals show no note; otherwise the cell's first value, as text, is the
    // note.
    if (cell.rowCount == 0) return std::nullopt;
    if (cell.grandTotalRow || cell.grandTotalColumn) return std::nullopt;
    const db::Value note = cell.firstValue();
    if (note.isNull()) return std::nullopt;
    return note.toText();
}

std::optional<int> ReportRules::contentStyle(const pivot::CellInfo& cell) const {
    // Notes get cxStyle1 only on non-total cells with a value; amounts take cxStyle2 on grand
    // totals and cxStyle3 elsewhere, subtotals included.
    if (cell.field == fields_.notlar) {
        if (!cell.total && !cell.grandTotalRow && !cell.grandTotalColumn && !cell.value.isNone())
            return cxStyle1;
        return std::nullopt;
    }
    if (cell.field == fields_.tutar)
        return cell.grandTotalRow || cell.grandTotalColumn ? cxStyle2 : cxStyle3;
    return std::nullopt;
}

}  // namespace lumora::report
