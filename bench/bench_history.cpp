// "Değişiklik Geçmişi" over a company database holding 1,000,000 history entries (about 3,300
// saves of a 300-line record): from the window's creation until its first page is on screen,
// for everything (from "Ayarlar") and for one record (from the list). The database is made on
// first use (under a minute) and kept under /tmp/lumora_bench_history
// (LUMORA_BENCH_HISTORY_DIR).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <memory>

#include "bench/benchmain.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/script.h"
#include "db/transaction.h"
#include "endofday/degisiklikgecmisi.h"

using namespace lumora;

namespace {

constexpr int kEntries = 1000000;
constexpr int kLinesPerSave = 300;

QString companyFile() {
    const QString dir = qEnvironmentVariable(
        "LUMORA_BENCH_HISTORY_DIR", QDir::tempPath() + QStringLiteral("/lumora_bench_history"));
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/GECMIS.FDB");
    if (QFile::exists(file)) return file;
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    std::fprintf(stderr, "Generating %s ...\n", qPrintable(file));
    db::createDatabaseFromScript(partial, QStringLiteral(LUMORA_SCHEMA_DIR "/company.sql"),
                                 QString::fromLatin1(data::kDefaultDbUser),
                                 QString::fromLatin1(data::kDefaultDbPassword), false);
    {
        db::Connection c;
        c.setDatabaseName(partial);
        c.open();
        db::Transaction tr(c);
        // Each save: a record made with its 300 lines, by one of three users, a minute apart;
        // images as the triggers write them.
        c.executeImmediate(tr, QStringLiteral(R"(
EXECUTE BLOCK AS
DECLARE n INTEGER = 0;
DECLARE k BIGINT = 0;
DECLARE r INTEGER = 0;
DECLARE t TIMESTAMP = TIMESTAMP '2024-01-01 18:00:00';
BEGIN
    WHILE (n < %1) DO
    BEGIN
        IF (MOD(n, %2) = 0) THEN
        BEGIN
            k = k + 1;
            r = r + 1;
            t = DATEADD(1 MINUTE TO t);
            INSERT INTO DEGISIKLIK (KAYIT, ZAMAN, KULLANICI, ISTASYON, TABLO, ANAHTAR,
                                    UST_ANAHTAR, TUR, YENI)
            VALUES (:k, :t, 'kasiyer' || MOD(:k, 3), 'kasa-' || MOD(:k, 3), 1, :r, :r, 1,
                    '2024-01-01' || ASCII_CHAR(30) || ASCII_CHAR(1) || ASCII_CHAR(30) || '1'
                    || ASCII_CHAR(30) || 'Ayşe Yılmaz' || ASCII_CHAR(30) || CAST(:t AS VARCHAR(40))
                    || ASCII_CHAR(30) || ASCII_CHAR(1) || ASCII_CHAR(30) || ASCII_CHAR(1));
            n = n + 1;
        END
        INSERT INTO DEGISIKLIK (KAYIT, ZAMAN, KULLANICI, ISTASYON, TABLO, ANAHTAR, UST_ANAHTAR,
                                TUR, YENI)
        VALUES (:k, :t, 'kasiyer' || MOD(:k, 3), 'kasa-' || MOD(:k, 3), 2, :n, :r, 1,
                :r || ASCII_CHAR(30) || MOD(:n, 300) || ASCII_CHAR(30) || (MOD(:n, 9000) + 1) || '.50'
                || ASCII_CHAR(30) || '1' || ASCII_CHAR(30) || 'Çay ocağı' || ASCII_CHAR(30) || '2'
                || ASCII_CHAR(30) || '2');
        n = n + 1;
    END
END)")
                                   .arg(kEntries)
                                   .arg(kLinesPerSave + 1));
        c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_DEGISIKLIK_KAYIT TO %1")
                                   .arg(kEntries / (kLinesPerSave + 1) + 1));
        tr.commit();
        c.close();
    }
    QFile::rename(partial, file);
    return file;
}

struct Program {
    data::TFrm_DataModule dm;
    Program() {
        dm.Database.setDatabaseName(companyFile());
        dm.Database.open();
    }
};

// From the window's creation until its first page is read (what the first paint shows).
void openWindow(benchmark::State& state, std::optional<qint64> record) {
    Program p;
    int rows = 0;
    for (auto _ : state) {
        endofday::TFrm_DegisiklikGecmisi window(p.dm, nullptr, record);
        window.show();
        QApplication::processEvents();
        rows = window.model()->rowCount();
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
    if (rows == 0) state.SkipWithError("nothing shown");
    state.counters["rows"] = rows;
}

void BM_OpenHistory(benchmark::State& state) {
    openWindow(state, std::nullopt);
}
BENCHMARK(BM_OpenHistory)->Unit(benchmark::kMillisecond);

// The record made in the middle of the history.
void BM_OpenRecordHistory(benchmark::State& state) {
    openWindow(state, kEntries / (kLinesPerSave + 1) / 2);
}
BENCHMARK(BM_OpenRecordHistory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
