// Reading 100,000 end-of-day lines: the dataset layer (fetch into the row cache, then every
// field of every row through typed reads) against a plain loop over the same statement
// with the raw OO API that decodes every field as it is fetched.

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>

#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/fbapi.h"
#include "db/script.h"
#include "db/transaction.h"

using namespace lumora;

namespace {

constexpr int kRows = 100000;
const QString kSelect = QStringLiteral("SELECT * FROM TBL_GUNSONU_DETAY");

struct Fixture {
    QTemporaryDir dir;
    QString file;
    Fixture() {
        file = dir.filePath(QStringLiteral("BENCH.FDB"));
        db::createDatabaseFromScript(file, QStringLiteral(LUMORA_SCHEMA_DIR "/company.sql"),
                                     QString::fromLatin1(data::kDefaultDbUser),
                                     QString::fromLatin1(data::kDefaultDbPassword), false);
        db::Connection c;
        c.setDatabaseName(file);
        c.open();
        db::Transaction tr(c);
        db::Query header(tr);
        header.setSql(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH) VALUES (:ID, :T)"));
        for (int h = 1; h <= kRows / 20; ++h) {
            header.setParam(QStringLiteral("ID"), h);
            header.setParam(QStringLiteral("T"), QDate(2026, 1, 1).addDays(h % 365));
            header.execQuery();
        }
        db::Query line(tr);
        line.setSql(QStringLiteral(
            "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI, NOTLAR, "
            "ZORUNLU, NOT_ZORUNLU) VALUES (:ID, :G, :I, :TUTAR, :TIPI, :NOTLAR, 1, 2)"));
        for (int i = 1; i <= kRows; ++i) {
            line.setParam(QStringLiteral("ID"), i);
            line.setParam(QStringLiteral("G"), (i - 1) / 20 + 1);
            line.setParam(QStringLiteral("I"), i % 15 + 1);
            line.setParam(QStringLiteral("TUTAR"), db::Value::money(int64_t(i) * 137 % 1000000));
            line.setParam(QStringLiteral("TIPI"), i % 3 == 0 ? 2 : 1);
            line.setParam(
                QStringLiteral("NOTLAR"),
                i % 4 == 0 ? db::Value(QStringLiteral("Gün sonu notu %1").arg(i)) : db::Value());
            line.execQuery();
        }
        tr.commit();
        c.close();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Dataset(benchmark::State& state) {
    db::Connection c;
    c.setDatabaseName(fixture().file);
    c.open();
    db::Transaction tr(c);
    db::Dataset ds(tr, QStringLiteral("bench"));
    ds.setSelectSql(kSelect);
    int64_t sum = 0;
    for (auto _ : state) {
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
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawOoApi(benchmark::State& state) {
    using namespace Firebird;
    db::Connection c;
    c.setDatabaseName(fixture().file);
    c.open();
    db::Transaction tr(c);
    IAttachment* att = c.attachment();
    db::fb::Status st;
    const QByteArray sql = kSelect.toUtf8();
    IStatement* stmt = att->prepare(&st, tr.handle(), 0, sql.constData(), 3,
                                    IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    st.check();
    const unsigned count = meta->getCount(&st);
    struct F {
        unsigned type, offset, nullOffset;
        int scale;
    };
    std::vector<F> fields;
    for (unsigned i = 0; i < count; ++i)
        fields.push_back({meta->getType(&st, i) & ~1u, meta->getOffset(&st, i),
                          meta->getNullOffset(&st, i), meta->getScale(&st, i)});
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    int64_t sum = 0;
    for (auto _ : state) {
        IResultSet* rs = stmt->openCursor(&st, tr.handle(), nullptr, nullptr, meta, 0);
        st.check();
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
            for (const F& f : fields) {
                int16_t isNull;
                std::memcpy(&isNull, buf.data() + f.nullOffset, 2);
                if (isNull) continue;
                const unsigned char* p = buf.data() + f.offset;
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
                        sum += QString::fromUtf8(reinterpret_cast<const char*>(p + 2), n).size();
                        break;
                    }
                    default:
                        break;
                }
            }
        }
        rs->close(&st);
        st.check();
    }
    meta->release();
    stmt->free(&st);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_RawOoApi)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(3.0);
BENCHMARK(BM_Dataset)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(3.0);
BENCHMARK_MAIN();
