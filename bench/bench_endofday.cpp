// End-of-day records on the embedded engine, with the windows as the user drives them:
//   - creating a record with 300 active items (header, 300 lines in two posts each, re-read);
//   - one live cell write of the entry form (header post, line post, header re-read);
//   - opening the list over 100,000 records until its first rows are painted;
//   - exporting 60,000 listed rows to .xls;
//   - posting a line's amount with the update statement that finds the row by its key and the
//     old values of its columns, against the statement that finds it by its key alone.
// Each runs against a company file without other records and one with 100,000 records, since
// the header dataset reads its whole table. Peak memory is the process's resident peak
// (getrusage ru_maxrss); run one benchmark per process (--benchmark_filter) to read it for
// that benchmark alone.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <memory>

#include "bench/benchmain.h"
#include "core/clock.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/script.h"
#include "db/transaction.h"
#include "endofday/creation.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/dateeditrecord.h"

using namespace lumora;
using bench::processCpuSeconds;

namespace {

using bench::peakMiB;

constexpr int kItems = 300;
constexpr int kRecords = 100000;
constexpr int kExported = 60000;  // records dated 1 to 20 March 2025

// A company file with two cash registers, 300 active items and `records` end-of-day records:
// the first 60,000 dated 1 to 20 March 2025, the others 21 to 31 March.
QString makeCompany(const QString& file, int records) {
    // LUMORA_BENCH_SCHEMA_DIR: another schema folder (an earlier version's, to compare with).
    const QString schema =
        qEnvironmentVariable("LUMORA_BENCH_SCHEMA_DIR", QStringLiteral(LUMORA_SCHEMA_DIR));
    db::createDatabaseFromScript(file, schema + QStringLiteral("/company.sql"),
                                 QString::fromLatin1(data::kDefaultDbUser),
                                 QString::fromLatin1(data::kDefaultDbPassword), false);
    db::Connection c;
    c.setDatabaseName(file);
    c.setUserName(QString::fromLatin1(data::kDefaultDbUser));
    c.setPassword(QString::fromLatin1(data::kDefaultDbPassword));
    c.open();
    db::Transaction tr(c);
    c.executeImmediate(tr, QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez')"));
    c.executeImmediate(tr, QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube')"));
    db::Query item(tr);
    item.setSql(
        QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA, "
                       "ZORUNLU, NOT_ZORUNLU) VALUES (:ID, :A, :T, 1, :S, :Z, :N)"));
    for (int i = 1; i <= kItems; ++i) {
        item.setParam(QStringLiteral("ID"), i);
        item.setParam(QStringLiteral("A"), QStringLiteral("Gelir / gider kalemi %1").arg(i));
        item.setParam(QStringLiteral("T"), i % 4 == 0 ? 2 : 1);
        item.setParam(QStringLiteral("S"), kItems - i);
        item.setParam(QStringLiteral("Z"), i % 3 == 0 ? 1 : 2);
        item.setParam(QStringLiteral("N"), i % 5 == 0 ? 1 : 2);
        item.execQuery();
    }
    c.executeImmediate(tr,
                       QStringLiteral("SET GENERATOR GEN_TBL_GELIR_GIDER_ID TO %1").arg(kItems));
    db::Query header(tr);
    header.setSql(
        QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, ACIKLAMA, KASA_ID, EKLEYEN, "
                       "EKLEME_TARIH) VALUES (:ID, :T, :A, :K, 'Ayşe Yılmaz', :E)"));
    for (int i = 1; i <= records; ++i) {
        const QDate day = i <= kExported ? QDate(2025, 3, 1).addDays((i - 1) % 20)
                                         : QDate(2025, 3, 21).addDays((i - 1) % 11);
        header.setParam(QStringLiteral("ID"), i);
        header.setParam(QStringLiteral("T"), day);
        header.setParam(
            QStringLiteral("A"),
            i % 3 == 0 ? db::Value(QStringLiteral("Gün sonu açıklaması %1").arg(i)) : db::Value());
        header.setParam(QStringLiteral("K"), i % 2 + 1);
        header.setParam(QStringLiteral("E"), QDateTime(day, QTime(19, 30, 15, 120)));
        header.execQuery();
    }
    c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_TBL_GUNSONU_ID TO %1").arg(records));
    tr.commit();
    c.close();
    return file;
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

const QString& companyFile(int records) {
    static QString empty, full;
    QString& f = records == 0 ? empty : full;
    if (f.isEmpty())
        f = makeCompany(folder().filePath(records == 0 ? "BOS.FDB" : "DOLU.FDB"), records);
    return f;
}

// A company data module on a file (and a registry module, not open: the printed title is the
// company's code), with a logged-in user and the clock on 15 March 2025.
struct Program {
    std::unique_ptr<data::TFrm_DataModule> dm;
    data::TFrm_DataModule_Firma registry;
    explicit Program(int records) : Program(companyFile(records)) {}
    explicit Program(const QString& file) {
        dm = std::make_unique<data::TFrm_DataModule>();
        dm->Database.setDatabaseName(file);
        dm->Database.open();
        kit::session().user.fullName = QStringLiteral("Ayşe Yılmaz");
        for (const QString& flag : data::rightFlagColumns())
            kit::session().user.flags.insert(flag, QStringLiteral("True"));
        clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(18, 0)));
    }
    ~Program() {
        dm->Transaction.rollbackRetaining();
        dm->Database.close();
    }
    // What "İptal" leaves: nothing pending, the header and lines closed.
    void discard() {
        dm->Tbl_Gunsonu_Satir.close();
        dm->Tbl_Gunsonu.close();
        dm->Transaction.rollbackRetaining();
    }
};

void BM_CreateRecord(benchmark::State& state) {
    Program p(int(state.range(0)));
    for (auto _ : state) {
        endofday::prepareNewRecord(*p.dm);
        state.PauseTiming();
        if (p.dm->Tbl_Gunsonu_Satir.rowCount() != kItems) state.SkipWithError("lines missing");
        p.discard();
        state.ResumeTiming();
    }
    state.counters["lines"] = kItems;
}
BENCHMARK(BM_CreateRecord)
    ->ArgName("records")
    ->Arg(0)
    ->Arg(kRecords)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// One amount typed into a line, written as the entry form writes it.
void BM_LiveCellWrite(benchmark::State& state) {
    Program p(int(state.range(0)));
    endofday::prepareNewRecord(*p.dm);
    endofday::setEntryMode(endofday::EntryMode::New);
    {
        endofday::TFrm_Gunsonu form(*p.dm, p.registry);
        widgets::DataGrid* grid = form.grid();
        const int tutar = form.gridColumn(QStringLiteral("TUTAR"));
        int64_t n = 0;
        for (auto _ : state) {
            const QModelIndex at = grid->viewIndex(int(n % kItems), tutar);
            grid->model()->setData(at, qlonglong(100 + n % 9000));
            ++n;
        }
        if (p.dm->Tbl_Gunsonu.asCents(QStringLiteral("TOPLAM")) == 0)
            state.SkipWithError("total not re-read");
        form.cxButton2Click();
    }
}
BENCHMARK(BM_LiveCellWrite)
    ->ArgName("records")
    ->Arg(0)
    ->Arg(kRecords)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// "Kaydet" of a new record of 300 lines, each with an amount (and a note where its item demands
// one), typed in before the time measured: the notes walk, the stamps, the posts and the commit.
void BM_SaveRecord(benchmark::State& state) {
    Program p(int(state.range(0)));
    endofday::setEntryMode(endofday::EntryMode::New);
    int64_t saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        endofday::prepareNewRecord(*p.dm, QDate(2025, 3, 15), db::Value(1));
        db::Dataset& lines = p.dm->Tbl_Gunsonu_Satir;
        int n = 0;
        for (lines.first(); !lines.eof(); lines.next()) {
            lines.edit();
            lines.setField(QStringLiteral("TUTAR"), db::Value::money(100 + ++n));
            if (lines.asInt(QStringLiteral("NOT_ZORUNLU")) == 1)
                lines.setField(QStringLiteral("NOTLAR"), QStringLiteral("Açıklama %1").arg(n));
            lines.post();
        }
        auto form = std::make_unique<endofday::TFrm_Gunsonu>(*p.dm, p.registry);
        state.ResumeTiming();
        form->cxButton1Click();
        state.PauseTiming();
        if (form->result() == QDialog::Accepted) ++saved;
        form.reset();
        p.discard();
        state.ResumeTiming();
    }
    if (saved != state.iterations()) state.SkipWithError("a save was refused");
    state.counters["lines"] = kItems;
}
BENCHMARK(BM_SaveRecord)
    ->ArgName("records")
    ->Arg(0)
    ->Arg(kRecords)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The list window from its creation until its first rows are painted: show runs the list
// query with the month's range, newest first, reads the first rows and has the server count
// and sum every row for the status and the footer.
void BM_OpenList(benchmark::State& state) {
    Program p(kRecords);
    const double before = peakMiB();
    int shown = 0;
    for (auto _ : state) {
        auto window = std::make_unique<endofday::TFrm_GunsonuListe>(*p.dm, p.registry);
        window->show();
        window->grid()->viewport()->repaint();
        state.PauseTiming();
        shown = window->grid()->model()->rowCount();
        widgets::DataGrid* grid = window->grid();
        const int tarih = window->listModel()->columnOf(QStringLiteral("TARIH"));
        const QString counted = grid->footerText(tarih);
        // Every record is there to be read, and the footer counted them before they were.
        grid->readAllRows();
        if (grid->model()->rowCount() != kRecords || counted != grid->footerText(tarih) ||
            counted.trimmed().remove(QLatin1Char('.')).toInt() != kRecords)
            state.SkipWithError("not every record listed");
        window.reset();
        p.dm->Tbl_Gunsonu_Liste.close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows_painted"] = shown;
    state.counters["rows"] = kRecords;
    state.counters["peak_MiB"] = peakMiB();
    state.counters["peak_growth_MiB"] = peakMiB() - before;
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// Parts of opening the list: 0 the dataset's fetch of every row, 1 the server's count, and
// for comparison 2 the same fetch without the statement's ORDER BY (the server's sort).
void BM_ListParts(benchmark::State& state) {
    Program p(kRecords);
    const endofday::ListStatement s =
        endofday::listStatement(QDate(2025, 3, 1), QDate(2025, 3, 31));
    QStringList unordered = s.lines;
    unordered.removeLast();
    db::Dataset& list = p.dm->Tbl_Gunsonu_Liste;
    for (auto _ : state) {
        if (state.range(0) != 1) {
            list.close();
            list.setSelectSql(state.range(0) == 0 ? s.sql() : unordered.join(u'\n'));
            for (const auto& [name, value] : s.params) list.setParam(name, value);
            list.open();
            benchmark::DoNotOptimize(list.rowCount());
        } else {
            db::Dataset counter(p.dm->Transaction, QStringLiteral("count"));
            counter.setSelectSql(s.countSql());
            for (const auto& [name, value] : s.params) counter.setParam(name, value);
            counter.open();
            if (counter.field(0).toInt() != kRecords) state.SkipWithError("count");
        }
    }
    list.close();
}
BENCHMARK(BM_ListParts)
    ->ArgName("part")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// "Düzenle" on a list of 100,000 records, the entry form cancelled at once: opening the header
// dataset, the rollback's re-read of the open datasets and the list's re-read afterwards.
void BM_EditAndCancelFromList(benchmark::State& state) {
    Program p(kRecords);
    endofday::TFrm_GunsonuListe window(*p.dm, p.registry);
    window.show();
    QTimer cancel;
    cancel.setInterval(0);
    QObject::connect(&cancel, &QTimer::timeout, [&cancel] {
        if (auto* form = qobject_cast<endofday::TFrm_Gunsonu*>(QApplication::activeModalWidget())) {
            cancel.stop();
            form->cxButton2Click();
        }
    });
    for (auto _ : state) {
        cancel.start();
        window.grd_editPropertiesButtonClick();
    }
    // Every record still listed: the rows read and those the server counted unread.
    const db::Dataset& list = p.dm->Tbl_Gunsonu_Liste;
    if (list.rowCount() + list.unreadRows() != kRecords) state.SkipWithError("list changed");
}
BENCHMARK(BM_EditAndCancelFromList)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// "Düzenle" on a list of 100,000 records until the entry form is up, for the list's current row:
// its first row on screen, the highest key, which the list statement orders last. The form is
// cancelled outside the time measured.
void BM_EditFromList(benchmark::State& state) {
    Program p(kRecords);
    endofday::TFrm_GunsonuListe window(*p.dm, p.registry);
    window.show();
    QElapsedTimer clock;
    double shown = 0;
    QTimer cancel;
    cancel.setInterval(0);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<endofday::TFrm_Gunsonu*>(QApplication::activeModalWidget())) {
            shown = double(clock.nsecsElapsed()) / 1e9;
            cancel.stop();
            form->cxButton2Click();
        }
    });
    int64_t id = 0;
    for (auto _ : state) {
        shown = 0;
        clock.start();
        cancel.start();
        window.grd_editPropertiesButtonClick();
        id = p.dm->Tbl_Gunsonu_Liste.asInt(QStringLiteral("ID"));
        state.SetIterationTime(shown);
    }
    if (id != kRecords) state.SkipWithError("not the record at the end of the list's order");
}
BENCHMARK(BM_EditFromList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Excel'e Aktar >>" over 60,000 listed rows; the first export reads the rows the list has not
// read yet (it shows the first screenful at once).
void BM_Export(benchmark::State& state) {
    Program p(kRecords);
    // Opened in April (nothing listed), then listed for 1 to 20 March.
    clock::setFixedNow(QDateTime(QDate(2025, 4, 15), QTime(18, 0)));
    endofday::TFrm_GunsonuListe window(*p.dm, p.registry);
    window.show();
    window.Tbl_Sorgu()->setDate(QStringLiteral("ILK_TARIH"), QDate(2025, 3, 1));
    window.Tbl_Sorgu()->setDate(QStringLiteral("SON_TARIH"), QDate(2025, 3, 20));
    window.cxButton5Click();
    window.grid()->viewport()->repaint();
    const QString target = folder().filePath(QStringLiteral("liste.xls"));
    kit::dialogs::setFileAnswerer([&](const QString&, const QString&) { return target; });
    const double before = peakMiB();
    for (auto _ : state) window.cxButton3Click();
    kit::dialogs::setFileAnswerer({});
    const int rows = window.grid()->model()->rowCount();
    if (rows != kExported) state.SkipWithError("not 60,000 rows");
    state.counters["rows"] = rows;
    state.counters["file_MiB"] = double(QFileInfo(target).size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peakMiB();
    state.counters["peak_growth_MiB"] = peakMiB() - before;
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// A company file with one record of `lines` lines (items 1, 2, ..., amounts 10,00, 20,00, ...).
const QString& recordFile(int lines) {
    static QString file;
    if (!file.isEmpty()) return file;
    file = makeCompany(folder().filePath(QStringLiteral("SATIR.FDB")), 0);
    db::Connection c;
    c.setDatabaseName(file);
    c.setUserName(QString::fromLatin1(data::kDefaultDbUser));
    c.setPassword(QString::fromLatin1(data::kDefaultDbPassword));
    c.open();
    db::Transaction tr(c);
    c.executeImmediate(tr, QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES "
                                          "(1, '2025-03-15', 1)"));
    db::Query q(tr);
    q.setSql(
        QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TIPI, "
                       "TUTAR, ZORUNLU, NOT_ZORUNLU) VALUES (:ID, 1, :ID, :T, :TU, 2, 2)"));
    for (int i = 1; i <= lines; ++i) {
        q.setParam(QStringLiteral("ID"), i);
        q.setParam(QStringLiteral("T"), i % 4 == 0 ? 2 : 1);
        q.setParam(QStringLiteral("TU"), db::Value::money(1000 * i));
        q.execQuery();
    }
    tr.commit();
    c.close();
    return file;
}

// One amount typed into a line and posted through the dataset layer, 2,000 times: the lines
// dataset of the company module, whose update finds the row by its key and by the old values
// of the columns it writes, against a copy of it whose update finds the row by its key alone
// (the statement before rows were checked). Each iteration posts once with each, in turns (the
// order alternating), on two lines of one record of `lines` lines; the key-only post runs
// outside the timing and the ratios of the two are counters.
void BM_PostLineAmount(benchmark::State& state) {
    const int lineCount = int(state.range(0));
    Program p(recordFile(lineCount));
    data::TFrm_DataModule& dm = *p.dm;
    db::Dataset& header = dm.Tbl_Gunsonu;
    db::Dataset& checked = dm.Tbl_Gunsonu_Satir;
    db::Dataset keyOnly(dm.Transaction, QStringLiteral("Tbl_Gunsonu_Satir_Anahtar"));
    const QString checkedSql = checked.updateSql();
    const qsizetype conditions = checkedSql.indexOf(QLatin1String(" AND "));
    if (conditions < 0) {
        state.SkipWithError("the lines' update compares no old values");
        return;
    }
    keyOnly.setSelectSql(checked.selectSql());
    keyOnly.setUpdateSql(checkedSql.left(conditions));
    keyOnly.setRefreshSql(checked.refreshSql());
    keyOnly.setMaster(&header, QStringLiteral("ID"), QStringLiteral("id"));
    header.open();
    checked.open();
    keyOnly.open();
    if (!checked.locate(QStringLiteral("ID"), 1) || !keyOnly.locate(QStringLiteral("ID"), 2)) {
        state.SkipWithError("lines missing");
        return;
    }
    const auto post = [](db::Dataset& ds, int64_t n) {
        ds.edit();
        ds.setField(QStringLiteral("TUTAR"), db::Value::money(100 + n % 9000));
        ds.post();
    };
    int64_t n = 0;
    double baseWall = 0, baseCpu = 0, wall = 0, cpu = 0;
    QElapsedTimer timer;
    const auto timeKeyOnly = [&] {
        timer.start();
        const double cpuStart = processCpuSeconds();
        post(keyOnly, n);
        baseWall += double(timer.nsecsElapsed()) / 1e9;
        baseCpu += processCpuSeconds() - cpuStart;
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (n % 2 == 0) timeKeyOnly();
        state.ResumeTiming();
        timer.start();
        const double cpuStart = processCpuSeconds();
        post(checked, n);
        wall += double(timer.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - cpuStart;
        state.PauseTiming();
        if (n % 2 == 1) timeKeyOnly();
        // The record's versions are made permanent now and then, as saves do.
        if (++n % 100 == 0) dm.Transaction.commitRetaining();
        state.ResumeTiming();
    }
    dm.Transaction.commitRetaining();
    if (checked.asCents(QStringLiteral("TUTAR")) != 100 + (n - 1) % 9000)
        state.SkipWithError("the checked post did not write its amount");
    state.counters["lines"] = lineCount;
    state.counters["wall_vs_key_only"] = wall / baseWall;
    state.counters["cpu_vs_key_only"] = cpu / baseCpu;
    state.counters["key_only_us"] = baseWall / double(n) * 1e6;
    state.counters["checked_us"] = wall / double(n) * 1e6;
}
BENCHMARK(BM_PostLineAmount)
    ->ArgName("lines")
    ->Arg(10)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    return lumora::bench::runBenchmarks(argc, argv);
}
