// Backup and restore of the company database of about 1,000,000 end-of-day lines (3 years x 15
// cash registers x 60 items, the file bench_pivot generates) through the embedded engine's
// service manager: the backup streamed to a file of this program, the restore fed from it into
// a new database file. Each is measured alone, in a process of its own (scripts/benchtable.py
// runs every benchmark so), which gives its peak memory.
//
// The database is bench_pivot's: LUMORA_BENCH_PIVOT_DIR (default <tmp>/lumora_bench_pivot)
// /PIVOT_V1.FDB. When it is missing, bench_pivot (beside this program) is run once to make it.
// Backups and restored files go to <tmp>/lumora_bench_backup; the backup the restore reads is
// made once and kept there for later runs, the others are removed after each pass.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

#include "bench/benchpivotdb.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/services.h"

using namespace lumora;

namespace {

const QString kUser = QString::fromLatin1(data::kDefaultDbUser);
const QString kPassword = QString::fromLatin1(data::kDefaultDbPassword);

using bench::pivotDatabaseFile;

QString workFolder() {
    const QString dir = QDir::tempPath() + QStringLiteral("/lumora_bench_backup");
    QDir().mkpath(dir);
    return dir;
}

// The database's size as its engine counts it (allocated pages).
qint64 databaseBytes(const QString& file) {
    db::Connection c;
    c.setDatabaseName(file);
    c.setUserName(kUser);
    c.setPassword(kPassword);
    c.open();
    const qint64 size = db::databaseSize(c);
    c.close();
    return size;
}

void BM_Backup(benchmark::State& state) {
    const QString source = pivotDatabaseFile();
    const QString target = workFolder() + QStringLiteral("/bench.fbk");
    const double databaseMiB = double(databaseBytes(source)) / (1024.0 * 1024.0);
    qint64 size = 0;
    for (auto _ : state) {
        size = db::backupToFile(source, kUser, kPassword, target);
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["database_MiB"] = databaseMiB;
    state.counters["backup_MiB"] = double(size) / (1024.0 * 1024.0);
}

void BM_Restore(benchmark::State& state) {
    const QString source = pivotDatabaseFile();
    const QString backup = workFolder() + QStringLiteral("/restore-source.fbk");
    const QString target = workFolder() + QStringLiteral("/RESTORED.FDB");
    db::removeMadeDatabase(target, kUser, kPassword);
    // The backup to restore is made once, outside the measured time.
    if (!QFileInfo::exists(backup)) db::backupToFile(source, kUser, kPassword, backup);
    double restoredMiB = 0;
    for (auto _ : state) {
        db::restoreFromFile(backup, target, kUser, kPassword);
        state.PauseTiming();
        restoredMiB = double(QFileInfo(target).size()) / (1024.0 * 1024.0);
        db::removeMadeDatabase(target, kUser, kPassword);
        state.ResumeTiming();
    }
    state.counters["backup_MiB"] = double(QFileInfo(backup).size()) / (1024.0 * 1024.0);
    state.counters["restored_MiB"] = restoredMiB;
}

}  // namespace

// One pass per repetition: a pass takes tens of seconds.
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
