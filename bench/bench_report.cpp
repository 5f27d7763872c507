// The report window on about 1,000,000 end-of-day lines (3 years x 15 cash registers x 60
// items, the company database that bench_pivot generates), measured in turns within each
// iteration, on the same file in the same run:
//   raw_fetch_ms          the bare fetch of the report statement as written (its ORDER BY
//                         included) through the OO API, every row read and dropped;
//   listele_ms            "Listele" to the painted pivot through the real window (the rows read
//                         narrow in one snapshot and the pivot built on the window's worker,
//                         swapped in and painted on the window's thread);
//   listele_vs_raw        listele_ms / raw_fetch_ms (and the same for CPU time);
//   longest_ui_pause_ms   the longest gap between two ticks of a 5 ms timer on the window's
//                         thread while a run is under way, up to its painted end.
// A line "report: ..." on standard error repeats them per repetition.
//
// The database is bench_pivot's: LUMORA_BENCH_PIVOT_DIR (default <tmp>/lumora_bench_pivot)
// /PIVOT_V1.FDB. When it is missing, bench_pivot (beside this program) is run once to make it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bench/benchmain.h"
#include "bench/benchpivotdb.h"
#include "data/datamodules.h"
#include "db/dataset.h"
#include "db/statement.h"
#include "report/gunsonurapor.h"
#include "report/reportquery.h"

using namespace lumora;
using bench::processCpuSeconds;

namespace {

using bench::pivotCompany;

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_ListeleToPaintedPivot(benchmark::State& state) {
    data::TFrm_DataModule& dm = pivotCompany();
    report::TFrm_GunsonuRapor w(dm);
    w.show();
    w.FormShow();  // the drop-downs and the current month
    // Every date: about a million lines.
    w.Tbl_Sorgu.clear();
    const report::ReportStatement statement = report::reportStatement({}, {}, {});
    db::Statement raw(dm.Database, statement.text());

    // The event loop's longest pause while a run reads and builds.
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (w.isRunning()) longestPause = std::max(longestPause, sinceTick.elapsed());
        sinceTick.restart();
    });

    double rawTotal = 0, listeleTotal = 0, rawCpu = 0, listeleCpu = 0;
    int64_t rows = 0;
    int lines = 0, columns = 0;
    for (auto _ : state) {
        // The raw fetch runs outside the benchmark's timers, so its CPU time counts only in
        // the ratio.
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        double cpu = processCpuSeconds();
        rows = raw.fetchAll(dm.Transaction2, {}, [](const unsigned char*) {});
        const double rawSeconds = seconds(t);
        rawCpu += processCpuSeconds() - cpu;
        state.ResumeTiming();

        sinceTick.start();
        ticker.start();
        t.restart();
        cpu = processCpuSeconds();
        w.cxButton5Click();
        w.repaint();
        const double listeleSeconds = seconds(t);
        listeleCpu += processCpuSeconds() - cpu;
        ticker.stop();
        // The finished pivot is swapped in and painted where the grid lives: the last pause
        // ends here.
        longestPause = std::max(longestPause, sinceTick.elapsed());
        std::fprintf(stderr,
                     "report: %lld rows; raw fetch %.0f ms; Listele to painted pivot %.0f ms; "
                     "ratio %.3f; longest UI pause so far %lld ms\n",
                     static_cast<long long>(rows), rawSeconds * 1000.0, listeleSeconds * 1000.0,
                     listeleSeconds / rawSeconds, static_cast<long long>(longestPause));

        state.SetIterationTime(listeleSeconds);
        rawTotal += rawSeconds;
        listeleTotal += listeleSeconds;
        lines = w.pivot().lineCount();
        columns = w.pivot().columnCount();
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["pivot_lines"] = lines;
    state.counters["pivot_columns"] = columns;
    state.counters["raw_fetch_ms"] = rawTotal / n * 1000.0;
    state.counters["listele_ms"] = listeleTotal / n * 1000.0;
    state.counters["listele_vs_raw"] = listeleTotal / rawTotal;
    state.counters["listele_cpu_vs_raw"] = listeleCpu / rawCpu;
    state.counters["longest_ui_pause_ms"] = double(longestPause);
    w.close();
}

}  // namespace

// One pass per repetition: scripts/bench.sh asks for several repetitions and takes the median.
BENCHMARK(BM_ListeleToPaintedPivot)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->UseManualTime();

int main(int argc, char** argv) {
    return lumora::bench::runBenchmarks(argc, argv);
}
