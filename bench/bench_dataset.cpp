// Reading 100,000 end-of-day lines: the dataset layer (fetch into the row cache, then every
// field of every row through typed reads) against a plain loop over the same statement
// with the raw OO API that decodes every field as it is fetched; alone, and in turns with
// the dataset inside its benchmark.

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/benchlines.h"
#include "bench/benchmain.h"
#include "core/codepage.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/fbapi.h"
#include "db/script.h"
#include "db/transaction.h"

using namespace lumora;
using bench::processCpuSeconds;

namespace {

constexpr int kRows = 100000;
const QString kSelect = QStringLiteral("SELECT * FROM TBL_GUNSONU_DETAY");

// A file of kRows lines whose text columns are in `charSet` (UTF8, or NONE holding
// Windows-1254 bytes as files from earlier installations do).
struct Fixture {
    QTemporaryDir dir;
    QString file;
    explicit Fixture(const QString& charSet) {
        file = dir.filePath(QStringLiteral("BENCH_%1.FDB").arg(charSet));
        bench::makeLinesFile(file, charSet, kRows,
                             {[](int i) { return i % 3 == 0 ? 2 : 1; },
                              [](int i) {
                                  return i % 4 == 0
                                             ? db::Value(QStringLiteral("Gün sonu notu %1").arg(i))
                                             : db::Value();
                              }});
    }
};

// 0: UTF8, 1: NONE.
Fixture& fixture(int64_t charSet) {
    static Fixture utf8(QStringLiteral("UTF8"));
    static Fixture none(QStringLiteral("NONE"));
    return charSet == 0 ? utf8 : none;
}

// The bare loop: the statement prepared once, every row fetched into one buffer and every
// field decoded from it (text of character set NONE as Windows-1254, as the program reads it).
class RawReader {
public:
    RawReader(db::Connection& c, db::Transaction& tr) : tr_(tr) {
        using namespace Firebird;
        const QByteArray sql = kSelect.toUtf8();
        stmt_ = c.attachment()->prepare(&st_, tr.handle(), 0, sql.constData(), 3,
                                        IStatement::PREPARE_PREFETCH_METADATA);
        st_.check();
        meta_ = stmt_->getOutputMetadata(&st_);
        st_.check();
        const unsigned count = meta_->getCount(&st_);
        for (unsigned i = 0; i < count; ++i)
            fields_.push_back({meta_->getType(&st_, i) & ~1u, meta_->getOffset(&st_, i),
                               meta_->getNullOffset(&st_, i), meta_->getScale(&st_, i),
                               meta_->getCharSet(&st_, i) == 0});
        buf_.resize(meta_->getMessageLength(&st_));
    }
    ~RawReader() {
        meta_->release();
        stmt_->free(&st_);
    }
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    // Reads every row; returns the sum of the values (text: its length).
    int64_t readAll() {
        using namespace Firebird;
        int64_t sum = 0;
        IResultSet* rs = stmt_->openCursor(&st_, tr_.handle(), nullptr, nullptr, meta_, 0);
        st_.check();
        while (rs->fetchNext(&st_, buf_.data()) == IStatus::RESULT_OK) {
            for (const F& f : fields_) {
                int16_t isNull;
                std::memcpy(&isNull, buf_.data() + f.nullOffset, 2);
                if (isNull) continue;
                const unsigned char* p = buf_.data() + f.offset;
                switch (f.type) {
                    case SQL_SHORT: {
                        int16_t v;
                        std::memcpy(&v, p, 2);
                        sum += v;
                        break;
                    }
                    case SQL_LONG: {
                        int32_t v;
                        std::memcpy(&v, p, 4);
                        sum += v;
                        break;
                    }
                    case SQL_INT64: {
                        int64_t v;
                        std::memcpy(&v, p, 8);
                        sum += v;
                        break;
                    }
                    case SQL_VARYING: {
                        uint16_t n;
                        std::memcpy(&n, p, 2);
                        const char* bytes = reinterpret_cast<const char*>(p + 2);
                        sum += f.windows1254 ? codepage::fromWindows1254(bytes, n).size()
                                             : QString::fromUtf8(bytes, n).size();
                        break;
                    }
                    default:
                        break;
                }
            }
        }
        rs->close(&st_);
        st_.check();
        return sum;
    }

private:
    struct F {
        unsigned type, offset, nullOffset;
        int scale;
        bool windows1254;
    };
    db::Transaction& tr_;
    db::fb::Status st_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IMessageMetadata* meta_ = nullptr;
    std::vector<F> fields_;
    std::vector<unsigned char> buf_;
};

// The bare loop runs next to each pass (outside the timing), so the ratio compares the two
// under the same load.
void BM_Dataset(benchmark::State& state) {
    db::Connection c;
    c.setDatabaseName(fixture(state.range(0)).file);
    c.open();
    db::Transaction tr(c);
    RawReader raw(c, tr);
    db::Dataset ds(tr, QStringLiteral("bench"));
    ds.setSelectSql(kSelect);
    int64_t sum = 0, rawSum = 0;
    double rawWall = 0, rawCpu = 0, wall = 0, cpu = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        timer.start();
        double cpuStart = processCpuSeconds();
        rawSum += raw.readAll();
        rawWall += double(timer.nsecsElapsed()) / 1e9;
        rawCpu += processCpuSeconds() - cpuStart;
        state.ResumeTiming();
        timer.restart();
        cpuStart = processCpuSeconds();
        ds.close();
        ds.open();
        const int fields = ds.fieldCount();
        for (int r = 0; r < ds.recordCount(); ++r) {
            for (int f = 0; f < fields; ++f) {
                const db::Value v = ds.value(r, f);
                switch (v.type()) {
                    case db::Value::Type::Integer:
                        sum += v.toInt();
                        break;
                    case db::Value::Type::Decimal:
                        sum += v.toCents();
                        break;
                    case db::Value::Type::Text:
                        sum += v.toText().size();
                        break;
                    default:
                        break;
                }
            }
        }
        wall += double(timer.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - cpuStart;
    }
    // Both loops read the same values.
    if (sum != rawSum) state.SkipWithError("the dataset and the bare loop read different sums");
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["wall_vs_raw"] = wall / rawWall;
    state.counters["cpu_vs_raw"] = cpu / rawCpu;
}

void BM_RawOoApi(benchmark::State& state) {
    db::Connection c;
    c.setDatabaseName(fixture(state.range(0)).file);
    c.open();
    db::Transaction tr(c);
    RawReader raw(c, tr);
    int64_t sum = 0;
    for (auto _ : state) sum += raw.readAll();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

// Each on both files: 0 UTF8, 1 NONE.
void onBothFiles(benchmark::internal::Benchmark* b) {
    b->ArgName("none")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
    b->MinTime(3.0);
}

BENCHMARK(BM_RawOoApi)->Apply(onBothFiles);
BENCHMARK(BM_Dataset)->Apply(onBothFiles);
BENCHMARK_MAIN();
