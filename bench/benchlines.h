/*
 * Builds a company database from the schema script and fills it with synthetic end-of-day headers
 * and lines. The caller supplies each line's TIPI and NOTLAR through LineValues. Every insert runs
 * in one transaction that is committed at the end.
 */
#pragma once

// A company file of end-of-day lines for the reading benchmarks: `rows` lines under one
// header for every 20, dated over a year, with amounts spread over the cents.

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/script.h"
#include "db/transaction.h"
#include "db/value.h"

namespace lumora::bench {

// Callers choose the varying columns; each function is called once per line with its 1-based
// index.
struct LineValues {
    std::function<int(int)> tipi;          // TIPI of line i
    std::function<db::Value(int)> notlar;  // NOTLAR of line i
};

inline void makeLinesFile(const QString& path, const QString& charSet, int rows,
                          const LineValues& values) {
    db::createDatabaseFromScript(path, QStringLiteral(LUMORA_SCHEMA_DIR "/company.sql"),
                                 QString::fromLatin1(data::kDefaultDbUser),
                                 QString::fromLatin1(data::kDefaultDbPassword), false, charSet);
    db::Connection c;
    c.setDatabaseName(path);
    c.open();
    db::Transaction tr(c);
    db::Query header(tr);
    header.setSql(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH) VALUES (:ID, :T)"));
    // There are rows / 20 headers by integer division: 1,000 rows give 50.
    for (int h = 1; h <= rows / 20; ++h) {
        header.setParam(QStringLiteral("ID"), h);
        header.setParam(QStringLiteral("T"), QDate(2026, 1, 1).addDays(h % 365));
        header.execQuery();
    }
    db::Query line(tr);
    line.setSql(QStringLiteral(
        "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI, NOTLAR, "
        "ZORUNLU, NOT_ZORUNLU) VALUES (:ID, :G, :I, :TUTAR, :TIPI, :NOTLAR, 1, 2)"));
    for (int i = 1; i <= rows; ++i) {
        line.setParam(QStringLiteral("ID"), i);
        line.setParam(QStringLiteral("G"), (i - 1) / 20 + 1);
        line.setParam(QStringLiteral("I"), i % 15 + 1);
        line.setParam(QStringLiteral("TUTAR"), db::Value::money(int64_t(i) * 137 % 1000000));
        line.setParam(QStringLiteral("TIPI"), values.tipi(i));
        line.setParam(QStringLiteral("NOTLAR"), values.notlar(i));
        line.execQuery();
    }
    tr.commit();
    c.close();
}

}  // namespace lumora::bench
