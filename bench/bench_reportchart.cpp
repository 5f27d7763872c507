// The report's chart over the report rows of bench_pivot's company database (3 years x 15 cash
// registers x 60 items, about 1,000,000 end-of-day lines): the net totals per day and register
// summed from the fetched rows, and the chart drawn from them (its lines built and the picture
// painted, offscreen), for every date and for one year. The rows are fetched once per range,
// outside the timings: the report fetches them for the pivot anyway.
//
// The database is bench_pivot's: LUMORA_BENCH_PIVOT_DIR (default <tmp>/lumora_bench_pivot)
// /PIVOT_V1.FDB. When it is missing, bench_pivot (beside this program) is run once to make it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineSeries>
#include <QProcess>
#include <cstdio>

#include "bench/benchmain.h"
#include "bench/benchpivotdb.h"
#include "data/datamodules.h"
#include "db/dataset.h"
#include "pivot/source.h"
#include "report/reportchart.h"
#include "report/reportchartdata.h"
#include "report/reportquery.h"

using namespace lumora;

namespace {

using bench::pivotCompany;

// The report's rows of a range into Tbl_Rapor, as "Listele" fetches them: range 0 is every
// date, range 1 the year 2022.
db::Dataset& reportRows(int range) {
    static int fetched = -1;
    db::Dataset& rapor = pivotCompany().Tbl_Rapor;
    if (fetched == range) return rapor;
    rapor.close();
    const report::ReportStatement s =
        range == 0 ? report::reportStatement({}, {}, {})
                   : report::reportStatement(QDate(2022, 1, 1), QDate(2022, 12, 31), {});
    rapor.setSelectSql(s.text());
    for (auto it = s.params.cbegin(); it != s.params.cend(); ++it)
        rapor.setParam(it.key(), it.value());
    rapor.open();
    fetched = range;
    return rapor;
}

void BM_ChartTotals(benchmark::State& state) {
    db::Dataset& rows = reportRows(int(state.range(0)));
    const pivot::DatasetSource source(rows);
    report::DayTotals totals;
    for (auto _ : state) {
        totals = report::dayTotals(source);
        benchmark::DoNotOptimize(totals.registers.data());
    }
    state.counters["rows"] = double(totals.rows);
    state.counters["registers"] = double(totals.registers.size());
    state.counters["points"] = double(totals.pointCount());
    state.counters["rows_per_s"] =
        benchmark::Counter(double(totals.rows), benchmark::Counter::kIsIterationInvariantRate);
}

// From the totals to the painted chart: the lines replaced at once and the picture drawn at a
// typical pane size.
void BM_ChartDraw(benchmark::State& state) {
    db::Dataset& rows = reportRows(int(state.range(0)));
    const report::DayTotals totals = report::dayTotals(pivot::DatasetSource(rows));
    report::ReportChart chart;
    chart.resize(900, 650);
    chart.show();
    QCoreApplication::processEvents();
    double buildSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        chart.setTotals(totals);
        buildSeconds += double(t.nsecsElapsed()) / 1e9;
        // Laid out as the window's event loop lays it out, then painted.
        QCoreApplication::processEvents();
        const QImage picture = chart.picture();
        benchmark::DoNotOptimize(picture.constBits());
    }
    // To look at the picture: LUMORA_BENCH_CHART_PNG names a folder to write it into.
    const QString folder = qEnvironmentVariable("LUMORA_BENCH_CHART_PNG");
    if (!folder.isEmpty())
        chart.picture().save(folder + QStringLiteral("/chart_%1.png").arg(state.range(0)));
    int64_t points = 0;
    for (QLineSeries* s : chart.lines()) points += s->count();
    state.counters["lines"] = double(chart.lines().size());
    state.counters["points"] = double(points);
    state.counters["build_ms"] = buildSeconds / double(state.iterations()) * 1000.0;
}

}  // namespace

BENCHMARK(BM_ChartTotals)->Arg(0)->Arg(1)->ArgName("year")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartDraw)->Arg(0)->Arg(1)->ArgName("year")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return lumora::bench::runBenchmarks(argc, argv);
}
