/*
 * Builds the report statement as a list of text lines: the fixed select with its left joins, an
 * optional date line with its two parameters, one "in(...)" line for each non-empty id list in
 * Filter order, and the ordering line last. filterIds() holds the module's single set of lists,
 * which a window fills and this builder reads.
 */
#include "report/reportquery.h"

namespace lumora::report {

// A comma goes before every id but the first, so {3, 7, 12} gives "3,7,12" and an empty list gives
// an empty text.
QString idListText(const QList<int>& ids) {
    QString text;
    for (int id : ids) {
        if (!text.isEmpty()) text += QLatin1Char(',');
        text += QString::number(id);
    }
    return text;
}

QString filterCondition(Filter f) {
    switch (f) {
        case Filter::Kasa:
            return QStringLiteral(" and tbl_gunsonu.kasa_id in(");
        case Filter::Tur:
            return QStringLiteral(" and tbl_gelir_gider.TURU_ID in(");
        case Filter::Banka:
            return QStringLiteral(" and tbl_gelir_gider.BANKA_ID in(");
        case Filter::GelirGider:
            return QStringLiteral(" and tbl_gelir_gider.id in(");
    }
    return {};
}

ReportStatement reportStatement(const QDate& firstDay, const QDate& lastDay, const FilterIds& ids) {
    ReportStatement s;
    s.lines = {
        QStringLiteral("select  "),
        QStringLiteral("  case when tbl_gunsonu_detay.TIPI = 1 then tbl_gunsonu_detay.tutar "
                       "else (tbl_gunsonu_detay.tutar*-1) end AS TUTAR, "),
        QStringLiteral("    tbl_gunsonu_detay.notlar, "),
        QStringLiteral("    tbl_gelir_gider.aciklama, "),
        QStringLiteral("    tbl_gunsonu.EKLEYEN,   "),
        QStringLiteral("    tbl_gunsonu.tarih,   "),
        QStringLiteral("    tbl_gunsonu.aciklama as gunsonu_not,  "),
        QStringLiteral("    tbl_kasa.kasa,     "),
        QStringLiteral("    tbl_gunsonu.toplam   "),
        QStringLiteral("from tbl_gunsonu_detay     "),
        QStringLiteral("   left join tbl_gunsonu on (tbl_gunsonu_detay.gunsonu_id = "
                       "tbl_gunsonu.id)  "),
        QStringLiteral("   left join tbl_gelir_gider on (tbl_gunsonu_detay.gelir_gider_id = "
                       "tbl_gelir_gider.id) "),
        QStringLiteral("   left join tbl_kasa on (tbl_gunsonu.kasa_id = tbl_kasa.id)   "),
        QStringLiteral("where 1=1 "),
    };
    // One valid day alone adds no condition; with both, the range includes both ends.
    if (firstDay.isValid() && lastDay.isValid()) {
        s.lines << QStringLiteral("and (TARIH >=:p1 and TARIH <=:p2)");
        s.params.insert(QStringLiteral("p1"), db::Value(firstDay));
        s.params.insert(QStringLiteral("p2"), db::Value(lastDay));
    }
    for (int f = 0; f < kFilterCount; ++f) {
        const QList<int>& list = ids.lists[f];
        // An empty list adds no line, so that dimension does not narrow the rows at all.
        if (list.isEmpty()) continue;
        // With Kasa {1, 2} this adds " and tbl_gunsonu.kasa_id in(1,2)".
        s.lines << filterCondition(Filter(f)) + idListText(list) + QLatin1Char(')');
    }
    s.lines << QStringLiteral("ORDER BY tbl_gunsonu.TARIH,tbl_gunsonu_detay.id ");
    return s;
}

FilterIds& filterIds() {
    // A function-local static: one set for the whole process, made on the first call and shared by
    // every caller.
    static FilterIds ids;
    return ids;
}

}  // namespace lumora::report
