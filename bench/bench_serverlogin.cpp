// Opening a company database through a Firebird server as the login does: the file asked for
// under each spelling of its extension in turn (<stem>.Fdb, <stem>.FDB, <stem>.fdb), against the
// single open of the first spelling. For a file named with the first spelling the two must take
// the same time; a file named as the program makes it (.FDB) costs one "file not found" more.
// Both ways run in turns inside each iteration, so their ratio is taken under the same load.
//
// The server comes from LUMORA_TEST_FB_HOST/PORT/PASSWORD/DIR (scripts/bench.sh starts the
// private one of scripts/fbserver.sh when they are not set).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <ctime>
#include <memory>

#include "bench/benchmain.h"
#include "core/settings.h"
#include "db/connection.h"
#include "db/script.h"

using namespace lumora;
using bench::processCpuSeconds;

namespace {

struct Server {
    QString host = qEnvironmentVariable("LUMORA_TEST_FB_HOST");
    QString port = qEnvironmentVariable("LUMORA_TEST_FB_PORT");
    QString password = qEnvironmentVariable("LUMORA_TEST_FB_PASSWORD");
    QString dir = qEnvironmentVariable("LUMORA_TEST_FB_DIR");
    bool valid() const { return !host.isEmpty() && !port.isEmpty() && !dir.isEmpty(); }
    QString folder(const QString& local) const { return host + u'/' + port + u':' + local; }
};

// A folder of the server with two company files: ESKI.Fdb (as earlier versions named them on a
// server) and YENI.FDB (as the setup program and the program make them).
struct Books {
    Server server;
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;  // as the program names it: host/port:path
    Books() {
        if (!server.valid()) return;
        dir = std::make_unique<QTemporaryDir>(server.dir + QStringLiteral("/bench-XXXXXX"));
        folder = server.folder(dir->path());
        const QString script = QStringLiteral(LUMORA_SCHEMA_DIR "/company.sql");
        for (const char* name : {"ESKI.Fdb", "YENI.FDB"})
            db::createDatabaseFromScript(settings::databaseFile(folder, QString::fromLatin1(name)),
                                         script, QStringLiteral("SYSDBA"), server.password);
    }
};

Books& books() {
    static Books b;
    return b;
}

// One open and close; `forms`: as the login does now, otherwise the single name of before.
void openOnce(const QString& folder, const QString& stem, bool forms, const QString& password) {
    db::Connection c;
    c.setUserName(QStringLiteral("SYSDBA"));
    c.setPassword(password);
    if (forms) {
        c.openFirstFound(settings::companyFileNames(folder, stem));
    } else {
        c.setDatabaseName(settings::companyFile(folder, stem));
        c.open();
    }
    c.close();
}

// Argument 0: the file named with the first spelling (ESKI.Fdb), both ways in turns.
// Argument 1: the file named as the program makes it (YENI.FDB), the spellings in turn, against
// the single open of ESKI.Fdb.
void BM_ServerLogin(benchmark::State& state) {
    Books& b = books();
    if (!b.server.valid()) {
        state.SkipWithError("no server: set LUMORA_TEST_FB_* (scripts/fbserver.sh env)");
        return;
    }
    const bool made = state.range(0) == 1;
    const QString stem = made ? QStringLiteral("YENI") : QStringLiteral("ESKI");
    double wall = 0, cpu = 0, baseWall = 0, baseCpu = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        timer.start();
        double start = processCpuSeconds();
        openOnce(b.folder, QStringLiteral("ESKI"), false, b.server.password);
        baseWall += double(timer.nsecsElapsed()) / 1e9;
        baseCpu += processCpuSeconds() - start;
        state.ResumeTiming();
        timer.restart();
        start = processCpuSeconds();
        openOnce(b.folder, stem, true, b.server.password);
        wall += double(timer.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - start;
    }
    state.counters["wall_vs_single"] = wall / baseWall;
    state.counters["cpu_vs_single"] = cpu / baseCpu;
}
BENCHMARK(BM_ServerLogin)
    ->ArgName("made")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
