// Missing register-days on the embedded engine: 15 cash registers over three years
// (1 January 2022 to 31 December 2024, 1,096 days), each day of each register closed except
// about one in twenty; one register begins in the middle (1 July 2023).
//   - the statement alone, fetched into a dataset, over the default range (a month) and over
//     the three years;
//   - the window's "Listele" over the three years: the read, the grid's rows and the counts
//     per register.
// Peak memory is the process's resident peak (getrusage ru_maxrss); run one benchmark per
// process (--benchmark_filter) to read it for that benchmark alone.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "bench/benchmain.h"
#include "core/clock.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/script.h"
#include "db/transaction.h"
#include "endofday/eksikgunler.h"
#include "kit/session.h"
#include "widgets/dateeditrecord.h"

using namespace lumora;

namespace {

using bench::peakMiB;

constexpr int kRegisters = 15;
const QDate kFirstDay(2022, 1, 1);
const QDate kLastDay(2024, 12, 31);
const QDate kLateStart(2023, 7, 1);  // the last register's first day

// Whether a register was left unclosed on a day: about one day in twenty, spread by a fixed
// pseudo-random sequence so every run has the same gaps.
bool skipped(int kasa, int day) {
    uint32_t h = uint32_t(kasa) * 2654435761u ^ uint32_t(day) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % 20 == 0;
}

struct Company {
    QTemporaryDir dir;
    QString file;
    int records = 0;
    int expectedRows = 0;  // missing register-days over the three years
};

Company& company() {
    static Company c;
    if (!c.file.isEmpty()) return c;
    c.file = c.dir.filePath(QStringLiteral("EKSIK.FDB"));
    db::createDatabaseFromScript(c.file, QStringLiteral(LUMORA_SCHEMA_DIR "/company.sql"),
                                 QString::fromLatin1(data::kDefaultDbUser),
                                 QString::fromLatin1(data::kDefaultDbPassword), false);
    db::Connection conn;
    conn.setDatabaseName(c.file);
    conn.setUserName(QString::fromLatin1(data::kDefaultDbUser));
    conn.setPassword(QString::fromLatin1(data::kDefaultDbPassword));
    conn.open();
    db::Transaction tr(conn);
    db::Query kasa(tr);
    kasa.setSql(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (:ID, :K)"));
    for (int k = 1; k <= kRegisters; ++k) {
        kasa.setParam(QStringLiteral("ID"), k);
        kasa.setParam(QStringLiteral("K"),
                      QStringLiteral("Kasa %1").arg(k, 2, 10, QLatin1Char('0')));
        kasa.execQuery();
    }
    db::Query header(tr);
    header.setSql(
        QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, ACIKLAMA, KASA_ID, EKLEYEN, "
                       "EKLEME_TARIH) VALUES (:ID, :T, :A, :K, 'Ayşe Yılmaz', :E)"));
    const int days = int(kFirstDay.daysTo(kLastDay)) + 1;
    for (int d = 0; d < days; ++d) {
        const QDate day = kFirstDay.addDays(d);
        for (int k = 1; k <= kRegisters; ++k) {
            if (k == kRegisters && day < kLateStart) continue;  // not begun yet
            // Every register's first day is closed, so each begins exactly then.
            const bool firstDay = d == 0 || (k == kRegisters && day == kLateStart);
            if (skipped(k, d) && !firstDay) {
                ++c.expectedRows;
                continue;
            }
            header.setParam(QStringLiteral("ID"), ++c.records);
            header.setParam(QStringLiteral("T"), day);
            header.setParam(QStringLiteral("A"),
                            c.records % 4 == 0
                                ? db::Value(QStringLiteral("Gün sonu açıklaması %1").arg(c.records))
                                : db::Value());
            header.setParam(QStringLiteral("K"), k);
            header.setParam(QStringLiteral("E"), QDateTime(day, QTime(19, 30, 15, 120)));
            header.execQuery();
        }
    }
    conn.executeImmediate(tr,
                          QStringLiteral("SET GENERATOR GEN_TBL_GUNSONU_ID TO %1").arg(c.records));
    tr.commit();
    conn.close();
    return c;
}

// A company data module on the file (and a registry module, not open), with a logged-in user,
// the clock on the last day.
struct Program {
    std::unique_ptr<data::TFrm_DataModule> dm;
    data::TFrm_DataModule_Firma registry;
    Program() {
        Company& c = company();
        dm = std::make_unique<data::TFrm_DataModule>();
        dm->Database.setDatabaseName(c.file);
        dm->Database.open();
        kit::session().user.fullName = QStringLiteral("Ayşe Yılmaz");
        for (const QString& flag : data::rightFlagColumns())
            kit::session().user.flags.insert(flag, QStringLiteral("True"));
        clock::setFixedNow(QDateTime(kLastDay, QTime(18, 0)));
    }
    ~Program() { dm->Database.close(); }
};

// The statement fetched into a dataset; range(0) days ending on the last day.
void BM_Statement(benchmark::State& state) {
    Program p;
    const int days = int(state.range(0));
    db::Dataset rows(p.dm->Transaction, QStringLiteral("Tbl_EksikGunler"));
    rows.setSelectSql(endofday::missingDaysSql());
    rows.setParam(QStringLiteral("ILK_TARIH"), kLastDay.addDays(1 - days));
    rows.setParam(QStringLiteral("SON_TARIH"), kLastDay);
    const double before = peakMiB();
    int found = 0;
    for (auto _ : state) {
        rows.close();
        rows.open();
        found = rows.rowCount();
    }
    if (days == int(kFirstDay.daysTo(kLastDay)) + 1 && found != company().expectedRows)
        state.SkipWithError("wrong number of missing days");
    state.counters["rows"] = found;
    state.counters["records"] = company().records;
    state.counters["peak_MiB"] = peakMiB();
    state.counters["peak_growth_MiB"] = peakMiB() - before;
}
BENCHMARK(BM_Statement)
    ->ArgName("days")
    ->Arg(31)
    ->Arg(1096)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The window's "Listele" over the three years: the read on its worker thread, the grid's rows
// taken in, the counts per register.
void BM_WindowListele(benchmark::State& state) {
    Program p;
    auto window = std::make_unique<endofday::TFrm_EksikGunler>(*p.dm, p.registry);
    window->show();  // lists the current month
    window->Tbl_Sorgu()->setDate(QStringLiteral("ILK_TARIH"), kFirstDay);
    window->Tbl_Sorgu()->setDate(QStringLiteral("SON_TARIH"), kLastDay);
    auto* listele = window->findChild<QPushButton*>(QStringLiteral("btnListele"));
    const double before = peakMiB();
    for (auto _ : state) {
        listele->click();
        QCoreApplication::processEvents();
    }
    if (window->Tbl_EksikGunler().rowCount() != company().expectedRows)
        state.SkipWithError("wrong number of missing days");
    state.counters["rows"] = window->Tbl_EksikGunler().rowCount();
    state.counters["peak_MiB"] = peakMiB();
    state.counters["peak_growth_MiB"] = peakMiB() - before;
}
BENCHMARK(BM_WindowListele)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    return lumora::bench::runBenchmarks(argc, argv);
}
