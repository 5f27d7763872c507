// A grid over 100,000 end-of-day lines: what the user waits for after a re-read (model reset,
// the grid's own order by a hidden key, footer sums), a click on the amount header, a header
// filter with the footer following it, and opening a filter drop-down (distinct values).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/script.h"
#include "db/transaction.h"
#include "widgets/cellpictures.h"
#include "widgets/datagrid.h"
#include "widgets/gridproxy.h"

using namespace lumora;
using widgets::Column;

namespace {

constexpr int kRows = 100000;

// The members are destroyed in reverse order of declaration, so the grid goes first, then the
// model it shows, then the dataset, transaction, connection and temporary folder that each earlier
// member relies on.
struct Fixture {
    QTemporaryDir dir;
    QString file;
    db::Connection connection;
    std::unique_ptr<db::Transaction> transaction;
    std::unique_ptr<db::Dataset> lines;
    std::unique_ptr<widgets::DatasetModel> model;
    std::unique_ptr<widgets::DataGrid> grid;

    Fixture() {
        file = dir.filePath(QStringLiteral("BENCH.FDB"));
        db::createDatabaseFromScript(file, QStringLiteral(LUMORA_SCHEMA_DIR "/company.sql"),
                                     QString::fromLatin1(data::kDefaultDbUser),
                                     QString::fromLatin1(data::kDefaultDbPassword), false);
        connection.setDatabaseName(file);
        connection.open();
        transaction = std::make_unique<db::Transaction>(connection);
        {
            db::Query header(*transaction);
            header.setSql(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH) VALUES (:ID, :T)"));
            // kRows / 20 gives 5,000 header records, each dated h % 365 days after 1 January, so
            // many headers share a date.
            for (int h = 1; h <= kRows / 20; ++h) {
                header.setParam(QStringLiteral("ID"), h);
                header.setParam(QStringLiteral("T"), QDate(2026, 1, 1).addDays(h % 365));
                header.execQuery();
            }
            db::Query line(*transaction);
            line.setSql(
                QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, TIPI, NOTLAR) "
                               "VALUES (:ID, :G, :TUTAR, :TIPI, :NOTLAR)"));
            for (int i = 1; i <= kRows; ++i) {
                line.setParam(QStringLiteral("ID"), i);
                line.setParam(QStringLiteral("G"), (i - 1) / 20 + 1);
                line.setParam(QStringLiteral("TUTAR"),
                              db::Value::money(int64_t(i) * 137 % 1000000 - 20000));
                // Every third line gets type 2 and the rest type 1, so the image column has two
                // kinds of value to filter on.
                line.setParam(QStringLiteral("TIPI"), i % 3 == 0 ? 2 : 1);
                // Every fourth line has a note, drawn from at most 500 different texts ("Not 0" to
                // "Not 499"). The others are null, which bounds the distinct values the drop-down
                // benchmark collects.
                line.setParam(
                    QStringLiteral("NOTLAR"),
                    i % 4 == 0 ? db::Value(QStringLiteral("Not %1").arg(i % 500)) : db::Value());
                line.execQuery();
            }
            // The commit keeps the transaction usable, so the dataset below reads the inserted
            // rows through the same transaction.
            transaction->commitRetaining();
        }
        lines = std::make_unique<db::Dataset>(*transaction, QStringLiteral("lines"));
        lines->setSelectSql(QStringLiteral("SELECT * FROM TBL_GUNSONU_DETAY"));
        lines->open();
        model = std::make_unique<widgets::DatasetModel>(
            *lines,
            std::vector<Column>{
                Column::image(QStringLiteral("TIPI"), QStringLiteral(" "), widgets::signEntries()),
                Column::money(QStringLiteral("TUTAR"), QStringLiteral("Tutar")),
                Column::text(QStringLiteral("NOTLAR"), QStringLiteral("Notlar")),
                Column::hiddenKey(QStringLiteral("ID"))});
        grid = std::make_unique<widgets::DataGrid>();
        grid->setDatasetModel(model.get());
        // Column indices follow the vector above: 0 is TIPI, 1 is TUTAR, 2 is NOTLAR and 3 is the
        // hidden ID.
        grid->setFooterSummary(0, widgets::FooterSummary::Count);
        grid->setFooterSummary(1, widgets::FooterSummary::Sum);
        // Descending by the hidden ID column is the grid's own order, which the re-read benchmark
        // keeps and the sort benchmark restores.
        grid->sortBy(3, Qt::DescendingOrder);
        grid->resize(800, 600);
        grid->show();
    }
};

// Made on first use and dropped before the application object goes: the grid is a widget
// and the connection belongs to the embedded engine, neither may outlive main().
std::unique_ptr<Fixture>& fixtureSlot() {
    // The slot is a function-local static so that main can empty it explicitly before the
    // QApplication is destroyed.
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture() {
    std::unique_ptr<Fixture>& f = fixtureSlot();
    // The fixture is built on the first benchmark's call, before its timed loop, so the 105,000
    // inserts are never timed.
    if (!f) f = std::make_unique<Fixture>();
    return *f;
}

void BM_RereadSortedWithFooter(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // processEvents runs whatever the refresh queued, so that work is counted in the same
        // iteration.
        f.lines->fullRefresh();
        QApplication::processEvents();
    }
    state.counters["rows"] = f.grid->model()->rowCount();
}

void BM_SortByAmountHeader(benchmark::State& state) {
    Fixture& f = fixture();
    bool up = true;
    for (auto _ : state) {
        // The direction alternates so that every iteration really reorders the rows instead of
        // re-applying the current order.
        f.grid->sortBy(1, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        up = !up;
    }
    // This puts back the fixture's order, because the later benchmarks share the same grid.
    f.grid->sortBy(3, Qt::DescendingOrder);
}

void BM_FilterWithFooter(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // The filter is set and cleared within each iteration, so every pass measures filtering,
        // the footer sum over the filtered rows, and the return to all rows.
        f.grid->setColumnFilter(0, {QStringLiteral("EKSİ")});
        benchmark::DoNotOptimize(f.grid->footerText(1));
        f.grid->clearFilters();
    }
}

void BM_FilterDropDownValues(benchmark::State& state) {
    Fixture& f = fixture();
    // Column 2 is NOTLAR, whose values are the note texts and nulls.
    for (auto _ : state) benchmark::DoNotOptimize(f.grid->proxy()->distinctTexts(2));
}

}  // namespace

BENCHMARK(BM_RereadSortedWithFooter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SortByAmountHeader)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FilterWithFooter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FilterDropDownValues)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    // The application object must exist before any benchmark makes the fixture's widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is released here while the application object still exists.
    fixtureSlot().reset();
    return 0;
}
