// The report's narrow read (readReportRows) against the report statement as written, fetched
// through a dataset: over a company whose data has every awkward case (records without a date,
// equal dates, lines of deleted items, of a missing record, records of a missing cash register,
// notes NULL and empty, line ids out of their insertion order), for every filter alone and all
// together, the rows are the statement's, in its order, and the pivot built from them is the
// same cell for cell: values, notes, styles, orders. And a change another workstation commits
// while a run reads is in its rows wholly or not at all.

#include <QtTest>
#include <memory>

#include "db/dataset.h"
#include "db/error.h"
#include "db/transaction.h"
#include "kit/application.h"
#include "pivot/pivot.h"
#include "report/reportpivot.h"
#include "report/reportquery.h"
#include "report/reportrows.h"
#include "tst_report_data.h"

using namespace lumora;
using report::Filter;
using report::FilterIds;

namespace {

const char* const kColumns[] = {"TUTAR", "NOTLAR",      "ACIKLAMA", "EKLEYEN",
                                "TARIH", "GUNSONU_NOT", "KASA",     "TOPLAM"};

QString valueText(const db::Value& v) {
    if (v.isNull()) return QStringLiteral("<null>");
    return QString::number(int(v.type())) + QLatin1Char(':') + v.toText();
}

// Every row of a source, its columns in the statement's order.
QStringList rowsOf(const pivot::Source& source) {
    source.prepare();
    QStringList out;
    for (int r = 0; r < source.rowCount(); ++r) {
        QStringList row;
        for (const char* name : kColumns) {
            const int c = source.columnIndex(QLatin1String(name));
            row << (c < 0 ? QStringLiteral("<no column>") : valueText(source.value(r, c)));
        }
        out << row.join(QLatin1String(" | "));
    }
    return out;
}

// The report's pivot with the report's rules, as the window sets it up.
class ReportPivot {
public:
    explicit ReportPivot(db::Dataset& items) : rules_(report::configureReportPivot(pivot_)) {
        rules_.ranks().build(items);
        pivot_.setCompare([this](int f, const db::Value& a, const db::Value& b) {
            return rules_.compare(f, a, b);
        });
        pivot_.setCustomSummary([this](const pivot::CellInfo& c) { return rules_.notes(c); });
        pivot_.setStyle([this](const pivot::CellInfo& c) { return rules_.contentStyle(c); });
    }
    pivot::Pivot& pivot() { return pivot_; }
    const report::ReportFields& fields() const { return rules_.fields(); }

private:
    pivot::Pivot pivot_;
    report::ReportRules rules_;
};

// Everything the pivot shows: columns with their headers, lines with their kind, group values
// and captions, and every cell's value, text and style.
QStringList dump(const pivot::Pivot& p) {
    QStringList out;
    out << QStringLiteral("lines %1, columns %2, levels %3/%4")
               .arg(p.lineCount())
               .arg(p.columnCount())
               .arg(p.rowLevelCount())
               .arg(p.columnLevelCount());
    for (int c = 0; c < p.columnCount(); ++c) {
        QString col = QStringLiteral("column %1 kind %2 field %3:")
                          .arg(c)
                          .arg(int(p.column(c).kind))
                          .arg(p.column(c).dataField);
        for (int level = 0; level < p.columnLevelCount(); ++level)
            col += QLatin1Char(' ') + p.columnHeaderText(c, level);
        col += QStringLiteral(" / ") + p.columnHeaderText(c);
        out << col;
    }
    for (int l = 0; l < p.lineCount(); ++l) {
        const pivot::Pivot::Line& line = p.line(l);
        QString text = QStringLiteral("line %1 kind %2 level %3 value %4 caption %5:")
                           .arg(l)
                           .arg(int(line.kind))
                           .arg(line.level)
                           .arg(valueText(p.nodeValue(line.node)), p.lineCaption(l));
        for (int level = 0; level < p.rowLevelCount(); ++level)
            text += QLatin1Char(' ') + p.rowHeaderText(l, level);
        for (int c = 0; c < p.columnCount(); ++c) {
            const pivot::CellValue v = p.cell(l, c);
            const std::optional<int> style = p.cellStyle(l, c);
            text += QStringLiteral(" [%1:%2:%3 '%4' s%5]")
                        .arg(int(v.type))
                        .arg(v.cents)
                        .arg(v.text, p.cellText(l, c))
                        .arg(style ? *style : -1);
        }
        out << text;
    }
    return out;
}

}  // namespace

class TestReportRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sameAsStatement_data();
    void sameAsStatement();
    void refusesReadCommitted();
    void commitDuringRun_data();
    void commitDuringRun();

private:
    void addData();
    // The statement's rows as written, through a dataset of its own.
    std::unique_ptr<db::Dataset> statementRows(db::Transaction& tr, const QDate& first,
                                               const QDate& last, const FilterIds& ids);
    std::unique_ptr<report::ReportRows> fastRows(const QDate& first, const QDate& last,
                                                 const FilterIds& ids,
                                                 const report::BetweenReads& between = {});

    std::unique_ptr<test::ReportCompany> company_;
};

void TestReportRows::init() {
    company_ = std::make_unique<test::ReportCompany>();
    addData();
}

void TestReportRows::cleanup() {
    company_.reset();
}

void TestReportRows::addData() {
    test::ReportCompany& c = *company_;
    test::TestDb& d = c.db();
    // Lines may outlive their record in files made before the lines were tied to it.
    d.exec("alter table TBL_GUNSONU_DETAY drop constraint FK_TBL_GUNSONU_DETAY_GUNSONU");
    c.commit();

    c.kasa(3, "Merkez");
    c.kasa(5, "Şube");
    c.kasa(7, "merkez");  // differs only in case: a group of its own
    c.kasa(12, "Çarşı");
    c.tur(1, "Satış");
    c.tur(2, "Gider");
    c.banka(1, "Banka A");
    c.banka(2, "Banka B");
    c.item(1, "Nakit", 2, 1, 1, 1);
    c.item(2, "Kredi Kartı", 1, 1, 1, 2);
    c.item(3, "Masraf", 3, 2, 2);
    c.item(4, "Eski Kalem", 4, 1, 1, 1);  // deleted below, its lines stay
    c.item(5, "Nakit", 5, 1, 2, 2);       // the same description as item 1
    c.item(6, "", 0, 1, 2);               // no description

    c.record(1, QDate(2024, 3, 4), 3, "Sabah");
    c.record(2, QDate(2024, 3, 4), 3, "Sabah");  // same date, register, note, adder as 1
    c.record(3, QDate(2024, 3, 4), 7);
    c.record(4, QDate(2024, 3, 6), 12, {}, {});     // no note, no adder
    c.record(5, QDate(2024, 3, 6), 99, "Kasasız");  // its cash register is not there
    c.record(6, QDate(), 5, "Tarihsiz");            // no date
    c.record(7, QDate(2024, 2, 20), 5);
    c.record(8, QDate(2024, 3, 31), 3);
    c.record(9, QDate(), 3);                         // no date either
    c.record(10, QDate(2024, 3, 5), 12, "Gidecek");  // deleted below, its lines stay

    c.line(1, 1, 10000, QString("not bir"));
    c.line(1, 2, 2500, QString(""));  // an empty note is a note
    c.line(1, 3, 1200, {}, 2);
    c.line(2, 1, 5000, QString("not iki"));
    c.line(2, 5, 700, QString("aynı ad"));
    c.line(3, 1, {});  // no amount
    c.line(3, 4, 333, QString("silinen kalem"));
    c.line(4, 3, 300, QString("kira"), 2);
    c.line(4, 6, 50, QString("adsız kalem"));
    c.line(5, 1, 4200, QString("kasasız"));
    c.line(5, 2, 100, {});
    c.line(6, 1, 900, QString("tarihsiz"));
    c.line(6, 4, 11, {});
    c.line(7, 2, 999);
    c.line(8, 3, 12345, QString("ay sonu"), 2);
    c.line(9, 2, 77, QString("ikinci tarihsiz"));
    c.line(10, 1, 6000, QString("kayıtsız"));
    c.line(10, 3, 10, {});
    // Lines written after others but with lower ids, one of them negative, in records of a
    // date shared with others: the order and the first note of a cell follow the id.
    const auto lowLine = [&](int id, int record, int item, int64_t cents, const QString& note) {
        d.exec(
            QStringLiteral("insert into TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, "
                           "TUTAR, TIPI, NOTLAR) values (:ID, :G, :I, :T, 1, :N)"),
            {{"ID", id}, {"G", record}, {"I", item}, {"T", db::Value::money(cents)}, {"N", note}});
    };
    lowLine(5, 2, 1, 800, QStringLiteral("önce gelir"));
    lowLine(-7, 3, 2, 40, QStringLiteral("eksi numara"));
    lowLine(6, 6, 1, 15, QStringLiteral("tarihsiz önce"));
    // A line with an empty type counts negative.
    d.exec("update TBL_GUNSONU_DETAY set TIPI = null where ID = 1004");
    d.exec("delete from TBL_GELIR_GIDER where ID = 4");
    d.exec("delete from TBL_GUNSONU where ID = 10");
    c.commit();
}

std::unique_ptr<db::Dataset> TestReportRows::statementRows(db::Transaction& tr, const QDate& first,
                                                           const QDate& last,
                                                           const FilterIds& ids) {
    const report::ReportStatement statement = report::reportStatement(first, last, ids);
    auto rows = std::make_unique<db::Dataset>(tr, QStringLiteral("Tbl_Rapor"));
    rows->setSelectSql(statement.text());
    for (auto it = statement.params.cbegin(); it != statement.params.cend(); ++it)
        rows->setParam(it.key(), it.value());
    rows->open();
    return rows;
}

std::unique_ptr<report::ReportRows> TestReportRows::fastRows(const QDate& first, const QDate& last,
                                                             const FilterIds& ids,
                                                             const report::BetweenReads& between) {
    db::Transaction snapshot(company_->dm().Database, nullptr,
                             db::Transaction::Access::ReadSnapshot);
    return report::readReportRows(snapshot, first, last, ids, between);
}

void TestReportRows::sameAsStatement_data() {
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QList<int>>("kasa");
    QTest::addColumn<QList<int>>("tur");
    QTest::addColumn<QList<int>>("banka");
    QTest::addColumn<QList<int>>("item");
    QTest::addColumn<int>("rows");         // the statement's, so that no case is empty by mistake
    QTest::addColumn<QString>("charSet");  // of the file's text; NONE holds Windows-1254 bytes

    const QDate none;
    const QDate mar1(2024, 3, 1), mar31(2024, 3, 31);
    QTest::newRow("every line") << none << none << QList<int>{} << QList<int>{} << QList<int>{}
                                << QList<int>{} << 21 << QStringLiteral("UTF8");
    QTest::newRow("one day empty") << mar1 << none << QList<int>{} << QList<int>{} << QList<int>{}
                                   << QList<int>{} << 21 << QStringLiteral("UTF8");
    QTest::newRow("March") << mar1 << mar31 << QList<int>{} << QList<int>{} << QList<int>{}
                           << QList<int>{} << 14 << QStringLiteral("UTF8");
    QTest::newRow("one day") << QDate(2024, 3, 4) << QDate(2024, 3, 4) << QList<int>{}
                             << QList<int>{} << QList<int>{} << QList<int>{} << 9
                             << QStringLiteral("UTF8");
    QTest::newRow("range reversed") << mar31 << mar1 << QList<int>{} << QList<int>{} << QList<int>{}
                                    << QList<int>{} << 0 << QStringLiteral("UTF8");
    QTest::newRow("cash registers") << none << none << QList<int>{3, 12} << QList<int>{}
                                    << QList<int>{} << QList<int>{} << 10 << QStringLiteral("UTF8");
    QTest::newRow("missing register")
        << none << none << QList<int>{99} << QList<int>{} << QList<int>{} << QList<int>{} << 2
        << QStringLiteral("UTF8");
    QTest::newRow("item types") << none << none << QList<int>{} << QList<int>{1} << QList<int>{}
                                << QList<int>{} << 13 << QStringLiteral("UTF8");
    QTest::newRow("banks") << none << none << QList<int>{} << QList<int>{} << QList<int>{2}
                           << QList<int>{} << 6 << QStringLiteral("UTF8");
    QTest::newRow("items with a deleted one")
        << none << none << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{1, 4, 6} << 9
        << QStringLiteral("UTF8");
    QTest::newRow("all together") << mar1 << mar31 << QList<int>{3, 7, 99} << QList<int>{1}
                                  << QList<int>{1, 2} << QList<int>{1, 2, 5} << 8
                                  << QStringLiteral("UTF8");
    QTest::newRow("every line, NONE file")
        << none << none << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{} << 21
        << QStringLiteral("NONE");
    QTest::newRow("all together, NONE file")
        << mar1 << mar31 << QList<int>{3, 7, 99} << QList<int>{1} << QList<int>{1, 2}
        << QList<int>{1, 2, 5} << 8 << QStringLiteral("NONE");
}

// The narrow read gives the statement's rows in its order, and the pivot from them is the
// statement's pivot cell for cell, with "Gün Sonu Toplam" hidden and shown.
void TestReportRows::sameAsStatement() {
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    FilterIds ids;
    QFETCH(QList<int>, kasa);
    QFETCH(QList<int>, tur);
    QFETCH(QList<int>, banka);
    QFETCH(QList<int>, item);
    QFETCH(int, rows);
    QFETCH(QString, charSet);
    if (charSet != QLatin1String("UTF8")) {
        company_ =
            std::make_unique<test::ReportCompany>(QStringLiteral("DEMO"), QString(), charSet);
        addData();
    }
    ids[Filter::Kasa] = kasa;
    ids[Filter::Tur] = tur;
    ids[Filter::Banka] = banka;
    ids[Filter::GelirGider] = item;

    db::Transaction tr(company_->dm().Database);
    const std::unique_ptr<db::Dataset> expected = statementRows(tr, first, last, ids);
    QCOMPARE(expected->rowCount(), rows);
    const pivot::DatasetSource expectedSource(*expected);
    const std::unique_ptr<report::ReportRows> fast = fastRows(first, last, ids);
    QCOMPARE(rowsOf(*fast), rowsOf(expectedSource));

    db::Dataset& items = company_->dm().Tbl_Gelir_Gider;
    ReportPivot fromStatement(items), fromFast(items);
    fromStatement.pivot().setSource(&expectedSource);
    fromStatement.pivot().build();
    fromFast.pivot().setSource(fast.get());
    fromFast.pivot().build();
    QCOMPARE(dump(fromFast.pivot()), dump(fromStatement.pivot()));
    const int toplam = fromFast.fields().gunsonuToplam;
    fromStatement.pivot().setFieldVisible(toplam, true);
    fromFast.pivot().setFieldVisible(toplam, true);
    QCOMPARE(dump(fromFast.pivot()), dump(fromStatement.pivot()));
}

// Rows read in a transaction that sees each statement's own moment would not belong together.
void TestReportRows::refusesReadCommitted() {
    db::Transaction tr(company_->dm().Database);
    QVERIFY_THROWS_EXCEPTION(db::DbError, report::readReportRows(tr, {}, {}, {}));
}

void TestReportRows::commitDuringRun_data() {
    QTest::addColumn<int>("after");  // reads done when the other workstation commits
    QTest::newRow("after the lines") << 1;
    QTest::newRow("after the records") << 2;
    QTest::newRow("after the items") << 3;
}

// Another workstation commits, between two reads of a run: a new record with its lines, a new
// line and a changed amount in an existing record (its total follows), a renamed item and cash
// register, a record moved to another day. The run shows none of it: its rows are those the
// statement gave before the commit. The next run shows all of it, as the statement does then.
void TestReportRows::commitDuringRun() {
    QFETCH(int, after);
    const QDate none;
    db::Transaction before(company_->dm().Database, nullptr, db::Transaction::Access::ReadSnapshot);
    const QStringList rowsBefore =
        rowsOf(pivot::DatasetSource(*statementRows(before, none, none, {})));

    test::ReportCompany& c = *company_;
    int reads = 0;
    bool committed = false;
    const std::unique_ptr<report::ReportRows> during = fastRows(none, none, {}, [&] {
        if (++reads != after) return;
        c.record(20, QDate(2024, 3, 4), 3, "Sabah");
        c.line(20, 1, 123456, QString("yeni kayıt"));
        c.line(20, 2, 654321);
        c.line(1, 5, 4400, QString("yeni satır"));
        c.db().exec("update TBL_GUNSONU_DETAY set TUTAR = 1 where ID = 1001");
        c.db().exec("update TBL_GELIR_GIDER set ACIKLAMA = 'Nakit Yeni' where ID = 1");
        c.db().exec("update TBL_KASA set KASA = 'Merkez Yeni' where ID = 3");
        c.db().exec("update TBL_GUNSONU set TARIH = '2024-01-01' where ID = 7");
        c.commit();
        committed = true;
    });
    QVERIFY(committed);
    QCOMPARE(rowsOf(*during), rowsBefore);

    db::Transaction later(company_->dm().Database);
    const QStringList rowsAfter =
        rowsOf(pivot::DatasetSource(*statementRows(later, none, none, {})));
    QCOMPARE(rowsAfter.size(), rowsBefore.size() + 3);
    QCOMPARE(rowsOf(*fastRows(none, none, {})), rowsAfter);
}

int main(int argc, char** argv) {
    kit::LumoraApplication a(argc, argv);
    TestReportRows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportrows.moc"
