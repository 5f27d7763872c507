// The report pivot on about 1,000,000 end-of-day lines (3 years x 15 cash registers x 60
// items): the raw fetch of the report statement, the fetch into a dataset, the pivot built
// from that dataset (with its peak memory against the fetched rows), the way from "Listele"
// to the painted grid, a scrolled picture of the grid, and as a peer pandas.pivot_table on
// the same rows with the same row and column fields (amounts only, and amounts with notes).
//
// The company database is generated once and kept under /tmp between runs
// (LUMORA_BENCH_PIVOT_DIR overrides the folder).

#include <benchmark/benchmark.h>
#if defined(__linux__)
#include <malloc.h>
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegion>
#include <QScrollBar>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/benchmain.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/script.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "pivot/pivot.h"
#include "pivot/source.h"
#include "report/reportquery.h"
#include "widgets/pivotgrid.h"

// --- Heap accounting: every allocation of the process passes through here, so the bytes a
// step keeps and its peak can be read around it (glibc; elsewhere the memory counters read 0).
namespace {
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};
}  // namespace

#if defined(__GLIBC__)
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
void counted(void* p) {
    if (!p) return;
    const int64_t now =
        gLive.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}
void uncounted(void* p) {
    if (p) gLive.fetch_sub(int64_t(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n) {
    const int64_t before = old ? int64_t(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p || n == 0) {
        gLive.fetch_sub(before);
        counted(p);
    }
    return p;
}
void* memalign(size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    counted(p);
    return p;
}
void* aligned_alloc(size_t align, size_t n) {
    return memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = memalign(align, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void* valloc(size_t n) {
    return memalign(4096, n);
}
}
#endif

using namespace lumora;
using bench::processCpuSeconds;

namespace {

constexpr int kDays = 1095;  // 2021-01-01 .. 2023-12-31
constexpr int kRegisters = 15;
constexpr int kItems = 60;

QString reportSql() {
    // As the report window assembles it, without a date range or filters.
    return report::reportStatement(QDate(), QDate(), report::FilterIds{}).text();
}

const QStringList kRegisterNames = {
    "Merkez Kasa",  "Çarşı Şube",   "Otogar Büfe",     "İstasyon", "Liman",
    "Üniversite",   "Sahil",        "Organize Sanayi", "Hastane",  "Adliye",
    "Belediye Önü", "Yeni Mahalle", "Köprübaşı",       "Gar",      "Havalimanı",
};

QString itemName(int i) {
    static const QStringList income = {"Nakit Satış",     "Kredi Kartı",  "Yemek Kartı",
                                       "Havale Tahsilat", "Çek Tahsilat", "Senet Tahsilat",
                                       "Kapora",          "Servis Ücreti"};
    static const QStringList expense = {
        "Personel Avans", "Kira",     "Elektrik", "Su",      "Doğalgaz",      "Kargo",
        "Kırtasiye",      "Temizlik", "Yakıt",    "Tamirat", "Banka Masrafı", "Tedarikçi Ödeme"};
    if (i <= 35) return QStringLiteral("%1 %2").arg(income[(i - 1) % income.size()]).arg(i);
    return QStringLiteral("%1 %2").arg(expense[(i - 36) % expense.size()]).arg(i);
}

QString benchFolder() {
    const QString dir = qEnvironmentVariable(
        "LUMORA_BENCH_PIVOT_DIR", QDir::tempPath() + QStringLiteral("/lumora_bench_pivot"));
    QDir().mkpath(dir);
    return dir;
}

// Items with SIRA against their alphabetical order, registers, and per day and register one
// record with a line per item: signed amounts, an empty amount on some lines, notes on about
// one line in twelve, a record note on one record in five.
void generate(const QString& file) {
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    std::fprintf(stderr, "Generating %s ...\n", qPrintable(file));
    QElapsedTimer timer;
    timer.start();
    db::createDatabaseFromScript(partial, QStringLiteral(LUMORA_SCHEMA_DIR "/company.sql"),
                                 QString::fromLatin1(data::kDefaultDbUser),
                                 QString::fromLatin1(data::kDefaultDbPassword), false);
    {
        db::Connection c;
        c.setDatabaseName(partial);
        c.open();
        db::Transaction tr(c);
        for (int k = 1; k <= kRegisters; ++k)
            c.executeImmediate(tr,
                               QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (%1, '%2')")
                                   .arg(k)
                                   .arg(kRegisterNames[k - 1]));
        for (int i = 1; i <= kItems; ++i)
            c.executeImmediate(
                tr,
                QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, "
                               "SIRA, ZORUNLU, BANKA_ID, NOT_ZORUNLU) VALUES (%1, '%2', %3, 1, "
                               "1, %4, 2, NULL, 2)")
                    .arg(i)
                    .arg(itemName(i))
                    .arg(i <= 35 ? 1 : 2)
                    .arg((i * 37) % kItems + 1));
        tr.commit();
        // The totals are set once at the end rather than after every line.
        c.executeImmediate(tr, "ALTER TRIGGER TBL_GUNSONU_DETAY_AIUD INACTIVE");
        tr.commit();
        c.executeImmediate(tr, QStringLiteral(R"(
EXECUTE BLOCK AS
DECLARE d INTEGER = 0;
DECLARE k INTEGER;
DECLARE i INTEGER;
DECLARE h INTEGER = 0;
DECLARE l INTEGER = 0;
DECLARE t DATE;
BEGIN
  WHILE (d < %1) DO
  BEGIN
    t = DATEADD(d DAY TO DATE '2021-01-01');
    k = 1;
    WHILE (k <= %2) DO
    BEGIN
      h = h + 1;
      INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA, EKLEYEN, EKLEME_TARIH)
      VALUES (:h, :t, :k,
        IIF(MOD(:h, 5) = 0, DECODE(MOD(:h / 5, 4), 0, 'Z raporu alındı', 1, 'Sayım farkı var',
            2, 'Yoğun gün', 'Devir ' || :h), NULL),
        DECODE(MOD(:d / 7 + :k, 4), 0, 'Ayşe Yılmaz', 1, 'Mehmet Demir', 2, 'Zeynep Kaya',
            'Ali Çelik'),
        CAST(:t AS TIMESTAMP));
      i = 1;
      WHILE (i <= %3) DO
      BEGIN
        l = l + 1;
        INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI, NOTLAR,
          ZORUNLU, NOT_ZORUNLU)
        VALUES (:l, :h, :i,
          IIF(RAND() < 0.1, NULL, CAST(RAND() * 25000 AS NUMERIC(15, 2))),
          IIF(:i <= 35, 1, 2),
          IIF(RAND() < 0.083, DECODE(MOD(:l, 6), 0, 'Fiş no ' || :l, 1, 'POS ' || MOD(:l, 9) ||
              ' farkı', 2, 'Eksik teslim', 3, 'Fatura ' || (:l * 7 / 3), 4,
              'Ertesi gün yatırılacak', 'Açıklama bekleniyor'), NULL),
          2, 2);
        i = i + 1;
      END
      k = k + 1;
    END
    d = d + 1;
  END
END)")
                                   .arg(kDays)
                                   .arg(kRegisters)
                                   .arg(kItems));
        tr.commit();
        c.executeImmediate(tr, "ALTER TRIGGER TBL_GUNSONU_DETAY_AIUD ACTIVE");
        tr.commit();
        // The header trigger computes every total from its lines.
        c.executeImmediate(tr, "UPDATE TBL_GUNSONU SET TOPLAM = 0");
        tr.commit();
        c.close();
    }
    if (!QFile::rename(partial, file)) throw std::runtime_error("rename failed");
    std::fprintf(stderr, "Generated in %.1f s\n", double(timer.elapsed()) / 1000.0);
}

QString databaseFile() {
    static const QString file = [] {
        const QString f = benchFolder() + QStringLiteral("/PIVOT_V1.FDB");
        if (!QFileInfo::exists(f)) generate(f);
        return f;
    }();
    return file;
}

struct Db {
    db::Connection conn;
    std::unique_ptr<db::Transaction> tr;
    Db() {
        conn.setDatabaseName(databaseFile());
        conn.open();
        tr = std::make_unique<db::Transaction>(conn);
    }
};

Db& database() {
    static Db d;
    return d;
}

// The report's pivot: date, cash register, record note and adder in the rows, the record
// total hidden, the items across in SIRA order, amount and notes in every cell.
void configureReport(pivot::Pivot& p, const QHash<QString, int>& sira) {
    using pivot::Area;
    p.addField({"cxDBPivotGrid1Field3", "TARIH", "İşlem Tarihi", Area::Row, 0});
    p.addField({"cxDBPivotGrid1Field5", "KASA", "Kasa", Area::Row, 1});
    p.addField({"cxDBPivotGrid1Field1", "gunsonu_not", "Gün Sonu Açıklama", Area::Row, 2});
    p.addField({"cxDBPivotGrid1Field8", "EKLEYEN", "Kaydı Ekleyen", Area::Row, 3});
    p.addField({"cxDBPivotGrid1Field6", "toplam", "Gün Sonu Toplam", Area::Row, 4, false,
                pivot::Summary::Sum, pivot::Display::Money});
    const int item = p.addField({"cxDBPivotGrid1Field4", "ACIKLAMA", "Açıklama", Area::Column, 0});
    p.addField({"cxDBPivotGrid1Field2", "Tutar", "Tutar", Area::Data, 0});
    const int notes = p.addField(
        {"cxDBPivotGrid1Field7", "notlar", "Notlar", Area::Data, 1, true, pivot::Summary::Custom});
    p.setCompare([item, sira](int field, const db::Value& a, const db::Value& b) {
        if (field != item) return pivot::defaultCompare(a, b);
        return sira.value(a.toText()) - sira.value(b.toText());
    });
    p.setCustomSummary([](const pivot::CellInfo& c) -> std::optional<QString> {
        const db::Value note = c.firstValue();
        if (c.grandTotalRow || note.isNull()) return std::nullopt;
        return note.toText();
    });
    p.setStyle([notes](const pivot::CellInfo& c) -> std::optional<int> {
        if (c.field == notes)
            return !c.total && !c.grandTotalRow && !c.grandTotalColumn && !c.value.isNone()
                       ? std::optional<int>(1)
                       : std::nullopt;
        return c.grandTotalRow || c.grandTotalColumn ? 2 : 3;
    });
}

// The report's pivot on a source.
struct ReportPivot {
    pivot::Pivot p;
    ReportPivot(const pivot::Source& source, const QHash<QString, int>& sira) {
        configureReport(p, sira);
        p.setSource(&source);
    }
};

double median(const QJsonArray& values) {
    std::vector<double> v;
    for (const auto& x : values) v.push_back(x.toDouble());
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QHash<QString, int> itemRanks() {
    QHash<QString, int> sira;
    db::Dataset items(*database().tr, QStringLiteral("Tbl_Gelir_Gider"));
    items.setSelectSql(QStringLiteral("SELECT ACIKLAMA, SIRA FROM TBL_GELIR_GIDER ORDER BY SIRA"));
    items.open();
    for (int r = 0; r < items.rowCount(); ++r)
        sira.insert(items.value(r, 0).toText(), int(items.value(r, 1).toInt()));
    return sira;
}

void BM_RawFetch(benchmark::State& state) {
    Db& d = database();
    db::Statement s(d.conn, reportSql());
    int64_t rows = 0;
    for (auto _ : state) rows = s.fetchAll(*d.tr, {}, [](const unsigned char*) {});
    state.counters["rows"] = double(rows);
}

void BM_DatasetFetch(benchmark::State& state) {
    Db& d = database();
    // The raw fetch runs next to each pass (outside the timing), so the ratio compares the two
    // under the same load.
    db::Statement raw(d.conn, reportSql());
    double rawWall = 0, rawCpu = 0, fetchWall = 0, fetchCpu = 0;
    int64_t kept = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer wall;
        wall.start();
        double cpu = processCpuSeconds();
        raw.fetchAll(*d.tr, {}, [](const unsigned char*) {});
        rawWall += double(wall.nsecsElapsed()) / 1e9;
        rawCpu += processCpuSeconds() - cpu;
        state.ResumeTiming();
        wall.restart();
        cpu = processCpuSeconds();
        // A new dataset each time, so the memory it keeps is counted afresh.
        const int64_t before = gLive.load();
        db::Dataset ds(*d.tr, QStringLiteral("Tbl_Rapor"));
        ds.setSelectSql(reportSql());
        ds.open();
        fetchWall += double(wall.nsecsElapsed()) / 1e9;
        fetchCpu += processCpuSeconds() - cpu;
        kept = gLive.load() - before;
        rows = ds.rowCount();
    }
    state.counters["rows"] = rows;
    state.counters["MB_kept"] = double(kept) / 1e6;
    state.counters["raw_fetch_ms"] = rawWall * 1000 / double(state.iterations());
    state.counters["wall_vs_raw_fetch"] = fetchWall / rawWall;
    state.counters["cpu_vs_raw_fetch"] = fetchCpu / rawCpu;
}

void BM_PivotBuild(benchmark::State& state) {
    Db& d = database();
    const QHash<QString, int> sira = itemRanks();
    const int64_t beforeFetch = gLive.load();
    db::Dataset ds(*d.tr, QStringLiteral("Tbl_Rapor"));
    ds.setSelectSql(reportSql());
    ds.open();
    const int64_t fetched = gLive.load() - beforeFetch;
    pivot::DatasetSource source(ds);
    int64_t peak = 0, kept = 0;
    int lines = 0, columns = 0;
    int64_t compares = 0, summaries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t before = gLive.load();
        gPeak.store(before);
        state.ResumeTiming();
        auto report = std::make_unique<ReportPivot>(source, sira);
        report->p.build();
        state.PauseTiming();
        peak = gPeak.load() - before;
        kept = gLive.load() - before;
        lines = report->p.lineCount();
        columns = report->p.columnCount();
        compares = report->p.compareCalls();
        summaries = report->p.summaryCalls();
        report.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(ds.rowCount());
    state.counters["lines"] = lines;
    state.counters["columns"] = columns;
    state.counters["compare_calls"] = double(compares);
    state.counters["summary_calls"] = double(summaries);
    state.counters["MB_fetched"] = double(fetched) / 1e6;
    state.counters["MB_pivot_peak"] = double(peak) / 1e6;
    state.counters["MB_pivot_kept"] = double(kept) / 1e6;
    state.counters["peak_vs_fetched"] = double(peak) / double(fetched);
}

// Writes the report rows to a CSV file (once) and times pandas.pivot_table on it: argument 0
// sums the amounts only, 1 makes the cells the report shows (the amounts summed and the
// first note), as the pivot build does.
void BM_PandasPivotTable(benchmark::State& state) {
    const QString csv = benchFolder() + QStringLiteral("/report_rows_v1.csv");
    if (!QFileInfo::exists(csv)) {
        Db& d = database();
        db::Dataset ds(*d.tr, QStringLiteral("Tbl_Rapor"));
        ds.setSelectSql(reportSql());
        ds.open();
        QFile f(csv + QStringLiteral(".part"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("cannot write the rows file");
            return;
        }
        QTextStream out(&f);
        out << ds.fieldNames().join(u',') << '\n';
        auto quoted = [](const QString& s) {
            return u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"';
        };
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ds.fieldCount(); ++c) {
                const db::Value v = ds.value(r, c);
                if (v.isNull())
                    cells << QString();
                else if (v.type() == db::Value::Type::Text)
                    cells << quoted(v.toText());
                else
                    cells << v.toText();
            }
            out << cells.join(u',') << '\n';
        }
        out.flush();
        f.close();
        QFile::rename(f.fileName(), csv);
    }
    const QString python =
        QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? "/usr/bin/python3" : "python3";
    const QString script = QStringLiteral(LUMORA_SCHEMA_DIR "/../bench/pivot_pandas.py");
    for (auto _ : state) {
        QProcess proc;
        proc.start(python, {script, csv, QStringLiteral("5"),
                            state.range(0) ? QStringLiteral("cells") : QStringLiteral("amounts")});
        proc.waitForFinished(-1);
        const QJsonObject result = QJsonDocument::fromJson(proc.readAllStandardOutput()).object();
        const QJsonArray seconds = result.value(QStringLiteral("seconds")).toArray();
        if (proc.exitCode() != 0 || seconds.isEmpty()) {
            state.SkipWithError(proc.readAllStandardError().constData());
            return;
        }
        // The median of the script's calls (the first call of a process is often the slowest),
        // as the other benchmarks report the median of their runs.
        state.SetIterationTime(median(seconds));
        state.counters["pandas_cpu_ms"] =
            median(result.value(QStringLiteral("cpu_seconds")).toArray()) * 1000.0;
        state.counters["rows"] = result.value(QStringLiteral("rows")).toDouble();
        state.counters["result_rows"] = result.value(QStringLiteral("result_rows")).toDouble();
        state.counters["result_columns"] =
            result.value(QStringLiteral("result_columns")).toDouble();
        state.counters["pandas_peak_MiB"] =
            result.value(QStringLiteral("peak_rss_kib")).toDouble() / 1024.0;
    }
}

// One painted picture of what the lines show: the data columns and the row values left of
// them, in one pass as the window paints them.
void repaintLines(widgets::PivotGrid& grid) {
    QWidget* values = grid.frozenView()->viewport();
    QRegion region(grid.viewport()->geometry());
    if (values->isVisible()) region += QRect(values->mapTo(&grid, QPoint(0, 0)), values->size());
    grid.repaint(region);
}

}  // namespace

// From "Listele" to the painted grid: the dataset is closed and opened again (the fetch into
// its row cache), the grid attached to it builds the pivot, and the visible part is painted.
void BM_ListeleToPaintedGrid(benchmark::State& state) {
    Db& d = database();
    const QHash<QString, int> sira = itemRanks();
    db::Dataset ds(*d.tr, QStringLiteral("Tbl_Rapor"));
    ds.setSelectSql(reportSql());
    widgets::PivotGrid grid;
    configureReport(grid.pivot(), sira);
    grid.setStyle(1, {QColor(254, 244, 197), {}, false});
    grid.setStyle(2, {QColor(220, 248, 198), {}, true});
    grid.setStyle(3, {{}, QColor(212, 5, 17), false});
    grid.setDataset(&ds);
    grid.resize(1280, 800);
    grid.show();
    QCoreApplication::processEvents();
    // The raw fetch runs next to each pass (outside the timing), so the ratio compares the two
    // under the same load.
    db::Statement raw(d.conn, reportSql());
    double rawWall = 0, rawCpu = 0, pathWall = 0, pathCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer wall;
        wall.start();
        double cpu = processCpuSeconds();
        raw.fetchAll(*d.tr, {}, [](const unsigned char*) {});
        rawWall += double(wall.nsecsElapsed()) / 1e9;
        rawCpu += processCpuSeconds() - cpu;
        state.ResumeTiming();
        wall.restart();
        cpu = processCpuSeconds();
        ds.close();
        ds.open();
        repaintLines(grid);
        pathWall += double(wall.nsecsElapsed()) / 1e9;
        pathCpu += processCpuSeconds() - cpu;
    }
    state.counters["lines"] = grid.model()->rowCount();
    state.counters["columns"] = grid.model()->columnCount();
    state.counters["raw_fetch_ms"] = rawWall * 1000 / double(state.iterations());
    state.counters["wall_vs_raw_fetch"] = pathWall / rawWall;
    state.counters["cpu_vs_raw_fetch"] = pathCpu / rawCpu;
}

// Scrolling: one painted picture of the grid at a new position: the data columns, and the row
// values beside them that follow the lines (they stay in place sideways).
void BM_GridScrollPaint(benchmark::State& state) {
    Db& d = database();
    const QHash<QString, int> sira = itemRanks();
    db::Dataset ds(*d.tr, QStringLiteral("Tbl_Rapor"));
    ds.setSelectSql(reportSql());
    ds.open();
    widgets::PivotGrid grid;
    configureReport(grid.pivot(), sira);
    grid.setDataset(&ds);
    grid.resize(1280, 800);
    grid.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(int((int64_t(step++) * 7919) % std::max(1, bar->maximum())));
        grid.horizontalScrollBar()->setValue(step % 2 ? 0
                                                      : grid.horizontalScrollBar()->maximum() / 2);
        repaintLines(grid);
    }
    state.counters["lines"] = grid.model()->rowCount();
}

// The fetches of a million lines run once per repetition: scripts/bench.sh asks for several
// repetitions and takes the median.
BENCHMARK(BM_RawFetch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_DatasetFetch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_PivotBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(BM_ListeleToPaintedGrid)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK(BM_GridScrollPaint)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(50);
BENCHMARK(BM_PandasPivotTable)
    ->ArgName("notes")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->UseManualTime();
int main(int argc, char** argv) {
    return lumora::bench::runBenchmarks(argc, argv);
}
