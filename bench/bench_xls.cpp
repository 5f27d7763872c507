// Exporting the end-of-day list to .xls: 60,000 rows of six columns (date, cash register,
// amount, description, adder, time stamp) from an item model, as the list window does it.
// Time of the model walk, of the file writing, and of both; and the memory they take:
// the first benchmark runs once, in a fresh process, and reports the growth of the peak
// resident set (getrusage ru_maxrss) while the sheet is built and while it is written.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QAbstractTableModel>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

#include "bench/benchmain.h"
#include "export/modelsheet.h"
#include "export/xls.h"

using namespace lumora;

namespace {

using bench::peakMiB;

// Row count shared by the model's loop and by SetItemsProcessed in each timed benchmark.
constexpr int kRows = 60000;

// Flat six-column table held in memory; data answers only xls::kExportValueRole, and every other
// role gets an empty QVariant.
class ListModel : public QAbstractTableModel {
public:
    ListModel() {
        const QStringList registers = {"Merkez Kasa",           "Çarşı Şube", "Kadıköy",
                                       "Üsküdar Ödeme Noktası", "Ana Kasa",   "Gıda Reyonu"};
        const QStringList users = {"Ayşe Yılmaz", "Mehmet Öztürk", "Gülşen Çelik"};
        const QDate first(2020, 1, 1);
        rows_.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Thirty rows share a day, so 60,000 rows cover 2,000 consecutive days.
            const QDate d = first.addDays(i / 30);
            // Cents are i*7919 mod 50,000,000 minus 1,000,000, from -1,000,000 to 48,999,999 (row
            // 1 gives -992,081). Every fifth description is null, and the stamp is 18:00 plus i %
            // 7200 seconds, so it stays before 20:00.
            rows_.push_back({
                d,
                registers[i % registers.size()],
                qint64(i) * 7919 % 50'000'000 - 1'000'000,
                i % 5 == 0
                    ? QString()
                    : QStringLiteral("Gün sonu açıklaması %1 - ödeme, çek ve şube notu").arg(i),
                users[i % users.size()],
                QDateTime(d, QTime(18, 0).addSecs(i % 7200)),
            });
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent has no children, which keeps the model a flat table.
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const QStringList captions = {"Tarih",    "Kasa",    "Toplam",
                                             "Açıklama", "Ekleyen", "Ekleme Tarihi"};
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // A section outside the six captions yields an empty QString from value().
        return captions.value(section);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != xls::kExportValueRole) return {};
        const Row& r = rows_[size_t(index.row())];
        switch (index.column()) {
            case 0:
                return r.date;
            case 1:
                return r.cashRegister;
            case 2:
                // Wrapped in xls::Money so the amount goes out as money rather than as a plain
                // integer.
                return QVariant::fromValue(xls::Money{r.cents});
            case 3:
                // A null description becomes an invalid QVariant instead of an empty string.
                return r.description.isNull() ? QVariant() : QVariant(r.description);
            case 4:
                return r.user;
            default:
                return r.stamp;
        }
    }

private:
    struct Row {
        QDate date;
        QString cashRegister;
        qint64 cents;
        QString description;
        QString user;
        QDateTime stamp;
    };
    std::vector<Row> rows_;
};

const QList<int> kColumns = {0, 1, 2, 3, 4, 5};

// Built on the first call and kept for the whole process; each benchmark calls it before its loop,
// so construction is not timed.
ListModel& model() {
    static ListModel m;
    return m;
}

// Every benchmark writes over the same file in one temporary folder that lives until the process
// exits.
QString target() {
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("liste.xls"));
}

// Bytes glibc's malloc currently holds, arena blocks plus mmapped blocks, in MiB; unlike peakMiB
// it can fall again.
double heapMiB() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void BM_ExportMemory(benchmark::State& state) {
    model();
    for (auto _ : state) {
        const double heapBefore = heapMiB();
        // The model already exists here, so its memory is left out of every difference below.
        const double peakBefore = peakMiB();
        const xls::Sheet sheet = xls::sheetFromModel(model(), kColumns);
        const double peakSheet = peakMiB();
        const double heapSheet = heapMiB();
        xls::writeWorkbook(target(), sheet);
        const double peakWrite = peakMiB();
        state.counters["sheet_heap_MiB"] = heapSheet - heapBefore;
        state.counters["sheet_peak_MiB"] = peakSheet - peakBefore;
        // ru_maxrss never decreases, so this counts only what writing adds beyond the sheet's
        // peak, and reads 0 when writing stays below it.
        state.counters["write_peak_MiB"] = peakWrite - peakSheet;
        state.counters["file_MiB"] = double(QFileInfo(target()).size()) / (1024.0 * 1024.0);
    }
}
// One iteration, so the counters describe a single build and write.
BENCHMARK(BM_ExportMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SheetFromModel(benchmark::State& state) {
    model();
    for (auto _ : state) {
        const xls::Sheet sheet = xls::sheetFromModel(model(), kColumns);
        benchmark::DoNotOptimize(sheet.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SheetFromModel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_WriteWorkbook(benchmark::State& state) {
    // Built once outside the loop, so only the writing is timed.
    const xls::Sheet sheet = xls::sheetFromModel(model(), kColumns);
    for (auto _ : state) xls::writeWorkbook(target(), sheet);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WriteWorkbook)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Export(benchmark::State& state) {
    model();
    // Model walk and writing together; each sheet is discarded after its write.
    for (auto _ : state) xls::writeWorkbook(target(), xls::sheetFromModel(model(), kColumns));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
