// Reading 100,000 end-of-day lines, each with a Turkish note, from a company file of character
// set UTF8 (the program's own) and from one of character set NONE (a Windows installation's,
// read as Windows-1254 and turned into UTF-8 as rows are cached): the dataset's fetch into its
// row cache and every field of every row through typed reads.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "bench/benchlines.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/script.h"
#include "db/transaction.h"

using namespace lumora;

namespace {

constexpr int kRows = 100000;

struct File {
    QTemporaryDir dir;
    QString path;
    explicit File(const QString& charSet) {
        path = dir.filePath(QStringLiteral("BENCH.FDB"));
        bench::makeLinesFile(
            path, charSet, kRows,
            {[](int) { return 1; },
             [](int i) {
                 return db::Value(QStringLiteral("Gün sonu notu %1: çarşı, şoför, ığdır").arg(i));
             }});
    }
};

const QString& file(const QString& charSet) {
    static File utf8(QStringLiteral("UTF8"));
    static File none(QStringLiteral("NONE"));
    return charSet == QLatin1String("NONE") ? none.path : utf8.path;
}

void readAll(benchmark::State& state, const QString& charSet) {
    db::Connection c;
    c.setDatabaseName(file(charSet));
    c.open();
    db::Transaction tr(c);
    db::Dataset ds(tr, QStringLiteral("bench"));
    ds.setSelectSql(QStringLiteral("SELECT * FROM TBL_GUNSONU_DETAY"));
    int64_t sum = 0;
    for (auto _ : state) {
        ds.close();
        ds.open();
        const int fields = ds.fieldCount();
        for (int r = 0; r < ds.recordCount(); ++r) {
            for (int f = 0; f < fields; ++f) {
                const db::Value v = ds.value(r, f);
                if (v.type() == db::Value::Type::Text) sum += v.toText().size();
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadUtf8File(benchmark::State& state) {
    readAll(state, QStringLiteral("UTF8"));
}

void BM_ReadNoneFile(benchmark::State& state) {
    readAll(state, QStringLiteral("NONE"));
}

}  // namespace

BENCHMARK(BM_ReadUtf8File)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ReadNoneFile)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
