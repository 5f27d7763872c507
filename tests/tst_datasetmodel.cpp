// DatasetModel over real datasets of a company database: it keeps in step with the dataset
// while rows are inserted, posted, cancelled, deleted and re-read; it formats and types the
// cells; it writes into the edit buffer without posting; and the current-row link moves the
// view and the dataset together.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include "core/formats.h"
#include "data/datamodules.h"
#include "support/company.h"
#include "widgets/datasetmodel.h"

using namespace lumora;
using namespace Qt::StringLiterals;
using lumora::db::Value;
using widgets::Column;
using widgets::DatasetModel;

namespace {

// A company file with two registers, two item types and three items, in the shared company
// fixture.
struct Books : test::Company {
    // Moves the three generators to 100 before rows with the fixed IDs 1 to 3 go in, so any ID
    // later drawn from them lies above these rows. The third item is built to hit the empty cases
    // in later tests: TIPI and AKTIF are NULL, and TURU_ID 9 has no row in TBL_TUR_TANIM.
    Books() {
        for (const char* sql :
             {"SET GENERATOR GEN_TBL_KASA_ID TO 100", "SET GENERATOR GEN_TBL_TUR_TANIM_ID TO 100",
              "SET GENERATOR GEN_TBL_GELIR_GIDER_ID TO 100",
              "INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez')",
              "INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube')",
              "INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (1, 'Satış')",
              "INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (2, 'Gider')",
              "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, SIRA) "
              "VALUES (1, 'Nakit', 1, 1, 1, 10)",
              "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, SIRA) "
              "VALUES (2, 'Kira', 2, 2, 2, 20)",
              "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, SIRA) "
              "VALUES (3, 'Yeni', NULL, 9, NULL, 30)"})
            exec(QString::fromUtf8(sql));
    }
};

// Reads displayText for each row in the model's own row order, which is the dataset's order and
// not a proxy's sorted order, so expected lists follow insert order.
QStringList shownTexts(const DatasetModel& m, int column) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.displayText(r, column);
    return out;
}

// Rows of a statement on the dataset's own transaction (so posted, uncommitted rows count).
int countRows(db::Transaction& tr, const QString& sql) {
    db::Query q(tr);
    q.setSql(sql);
    q.execQuery();
    return q.recordCount();
}

}  // namespace

// QtTest runs each private slot as one test case. cellsAreFormattedAndTyped_data fills the table
// of rows that cellsAreFormattedAndTyped is then run once for.
class TestDatasetModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsInsertPostCancelDeleteAndRefresh();
    void cellsAreFormattedAndTyped_data();
    void cellsAreFormattedAndTyped();
    void setDataEditsWithoutPosting();
    void refusedValuesWriteNothing();
    void checkBoxesStoreTheirTwoValues();
    void lookupNamesFollowTheLookupDataset();
    void styleRulesColourCells();
    void currentRowLinkMovesViewAndDatasetTogether();
};

// Two QAbstractItemModelTester instances, one on the model and one on a sorting proxy, check that
// every row insert, remove and data change the model signals matches what it then reports. Each
// dataset step below is followed by the row list the test expects.
void TestDatasetModel::followsInsertPostCancelDeleteAndRefresh() {
    Books c;
    db::Dataset& kasa = c.dm().Tbl_Kasa;
    // Column 0 is the hidden ID key and column 1 the editable name, so the shown texts are always
    // read from column 1.
    DatasetModel model(
        kasa, {Column::hiddenKey(QStringLiteral("ID")),
               Column::text(QStringLiteral("kasa"), QStringLiteral("Kasa Adı")).setEditable()});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // Sorting column 0 on SortKeyRole in descending order puts the largest ID first. After Depo is
    // posted, the IDs are 1, 2 and Depo's generated ID, which is above 100, so proxy row 0 is
    // Depo.
    proxy.setSortRole(widgets::SortKeyRole);
    proxy.sort(0, Qt::DescendingOrder);
    QAbstractItemModelTester proxyTester(&proxy,
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A closed dataset gives the model no rows.
    QCOMPARE(model.rowCount(), 0);  // closed
    kasa.open();
    QCOMPARE(shownTexts(model, 1), (QStringList{u"Merkez"_s, u"Şube"_s}));

    // append shows the new row at once, at the end, before anything is posted: 2 rows become 3,
    // and the new row is index 2.
    kasa.append();
    QCOMPARE(model.rowCount(), 3);
    // setData writes into the appended row's edit buffer, and the display follows it before post.
    QVERIFY(model.setData(model.index(2, 1), QStringLiteral("Depo")));
    QCOMPARE(model.displayText(2, 1), QStringLiteral("Depo"));
    kasa.post();
    // The count runs on the dataset's own transaction, so the posted but uncommitted Depo row is
    // found.
    QCOMPARE(countRows(kasa.transaction(), u"select id from tbl_kasa where kasa = 'Depo'"_s), 1);
    QCOMPARE(proxy.data(proxy.index(0, 1)).toString(), QStringLiteral("Depo"));

    kasa.append();
    QCOMPARE(model.rowCount(), 4);
    // Cancelling an append takes its row back out: 4 rows return to 3, and the posted Depo row
    // stays.
    kasa.cancel();
    QCOMPARE(shownTexts(model, 1), (QStringList{u"Merkez"_s, u"Şube"_s, u"Depo"_s}));

    // The edit below goes through the dataset directly, not the model, so the spy checks that the
    // model still reports row 0 as changed.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    kasa.setCurrentRow(0);
    kasa.edit();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Ana"));
    QCOMPARE(model.displayText(0, 1), QStringLiteral("Ana"));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 0);
    // Cancelling the edit puts the old value back into view.
    kasa.cancel();
    QCOMPARE(model.displayText(0, 1), QStringLiteral("Merkez"));

    kasa.setCurrentRow(1);
    // Removing the current row 1 (Şube) drops it from the model, and the rows after it move up.
    kasa.remove();
    QCOMPARE(shownTexts(model, 1), (QStringList{u"Merkez"_s, u"Depo"_s}));

    // Another workstation's row appears with the next re-read.
    c.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (500, 'Uzak')"));
    // The dataset's transaction is committed but kept open before the re-read. The test then
    // expects row 500 among the names, which are sorted first because the re-read order is not
    // checked.
    kasa.transaction().commitRetaining();
    kasa.fullRefresh();
    QStringList names = shownTexts(model, 1);
    names.sort();
    QCOMPARE(names, (QStringList{u"Depo"_s, u"Merkez"_s, u"Uzak"_s}));
    // ID 500 is now the largest key, so the descending proxy shows Uzak first, ahead of Depo.
    QCOMPARE(proxy.data(proxy.index(0, 1)).toString(), QStringLiteral("Uzak"));

    // Closing empties both the model and the proxy. Reopening gives Merkez, Depo and Uzak: the
    // Şube delete and the Depo insert were both committed with commitRetaining above.
    kasa.close();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(proxy.rowCount(), 0);
    kasa.open();
    QCOMPARE(model.rowCount(), 3);
}

// Each row names a field, a model row, the exact display text (the trailing space in money and
// timestamp texts is part of the expected string), the ExportRole value, the MoneyCentsRole value
// and the alignment. An invalid QVariant means the role gives nothing.
void TestDatasetModel::cellsAreFormattedAndTyped_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QVariant>("exported");
    QTest::addColumn<QVariant>("cents");
    QTest::addColumn<int>("alignment");

    const QVariant none;
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    const int centre = int(Qt::AlignCenter);
    // Money export values are wrapped as xls::Money holding cents, for example 1234,50 as 123450.
    // MoneyCentsRole gives the same cents as a plain qlonglong.
    const auto money = [](qint64 cents) { return QVariant::fromValue(xls::Money{cents}); };
    QTest::newRow("money") << "TUTAR" << 0 << "1.234,50 " << money(123450)
                           << QVariant(qlonglong(123450)) << right;
    QTest::newRow("negative money") << "TUTAR" << 1 << "-1.000.000,05 " << money(-100000005)
                                    << QVariant(qlonglong(-100000005)) << right;
    QTest::newRow("zero money") << "TUTAR" << 2 << "0,00 " << money(0) << QVariant(qlonglong(0))
                                << right;
    // Row 3 is detail ID 4, inserted without TUTAR, so it is NULL: the text is empty, both value
    // roles are invalid, and the cell stays right-aligned.
    QTest::newRow("empty money") << "TUTAR" << 3 << "" << none << none << right;
    QTest::newRow("date") << "TARIH" << 0 << "05.03.2024" << QVariant(QDate(2024, 3, 5)) << none
                          << left;
    // The query's IIF makes TARIH NULL for every detail other than ID 1, so row 3 has no date.
    QTest::newRow("empty date") << "TARIH" << 3 << "" << none << none << left;
    // The display drops the seconds and milliseconds, while ExportRole keeps the full 20:01:02.345
    // timestamp.
    QTest::newRow("timestamp") << "EKLEME_TARIH" << 0 << "05.03.2024 20:01 "
                               << QVariant(QDateTime(QDate(2024, 3, 5), QTime(20, 1, 2, 345)))
                               << none << left;
    QTest::newRow("integer") << "ID" << 0 << "1" << QVariant(qlonglong(1)) << none << right;
    QTest::newRow("text") << "NOTLAR" << 0 << "kısa not" << QVariant(u"kısa not"_s) << none << left;
    // Row 1 has TIPI 2, which matches the EKSİ entry. Row 3 has TIPI 5, which matches no entry: it
    // shows no text, but its export is the raw integer 5.
    QTest::newRow("picture with text")
        << "TIPI" << 1 << "EKSİ" << QVariant(u"EKSİ"_s) << none << left;
    QTest::newRow("picture, unknown value")
        << "TIPI" << 3 << "" << QVariant(qlonglong(5)) << none << left;
    // Row 0 has KASA_ID 2, which finds Şube in Tbl_Kasa. Row 1 is forced to 77 by the query, which
    // matches no register, so it shows nothing and exports an empty string rather than an invalid
    // value.
    QTest::newRow("lookup") << "KASA_ID" << 0 << "Şube" << QVariant(u"Şube"_s) << none << left;
    QTest::newRow("lookup, key not listed")
        << "KASA_ID" << 1 << "" << QVariant(u""_s) << none << left;
    // The button column has no field value. It shows its caption, centred, and exports nothing.
    QTest::newRow("button") << "grd_edit" << 0 << "Düzenle" << none << none << centre;
}

void TestDatasetModel::cellsAreFormattedAndTyped() {
    QFETCH(QString, column);
    QFETCH(int, row);
    QFETCH(QString, display);
    QFETCH(QVariant, exported);
    QFETCH(QVariant, cents);
    QFETCH(int, alignment);

    Books c;
    for (const char* sql :
         {"INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, EKLEME_TARIH) "
          "VALUES (1, '2024-03-05', 2, '2024-03-05 20:01:02.345')",
          "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES (2, '2024-03-06', 77)",
          "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, TIPI, NOTLAR) "
          "VALUES (1, 1, 1234.5, 1, 'kısa not')",
          "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, TIPI) "
          "VALUES (2, 2, -1000000.05, 2)",
          "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, TIPI) VALUES (3, 2, 0, 1)",
          "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TIPI) VALUES (4, 2, 5)"})
        c.exec(QString::fromUtf8(sql));
    // A dataset of its own on the shared transaction, ordered by D.ID, so model rows 0 to 3 are
    // details 1 to 4. The IIF calls give every detail but ID 1 a NULL TARIH and the unlisted
    // KASA_ID 77.
    db::Dataset lines(c.dm().Transaction, QStringLiteral("lines"));
    lines.setSelectSql(
        QStringLiteral("SELECT D.ID, D.TUTAR, D.TIPI, D.NOTLAR, IIF(D.ID = 1, G.TARIH, NULL) "
                       "AS TARIH, G.EKLEME_TARIH, IIF(D.ID = 1, G.KASA_ID, 77) AS KASA_ID "
                       "FROM TBL_GUNSONU_DETAY D JOIN TBL_GUNSONU G ON G.ID = D.GUNSONU_ID "
                       "ORDER BY D.ID"));
    lines.open();
    // The lookup column finds its names in Tbl_Kasa, so that dataset is opened before the model
    // reads any cells.
    c.dm().Tbl_Kasa.open();
    // Maps TIPI values 1 and 2 to texts. Any other value has no entry, which gives the
    // unknown-value case above.
    const std::vector<widgets::ImageEntry> signs = {{1, QStringLiteral("ARTI"), QIcon()},
                                                    {2, QStringLiteral("EKSİ"), QIcon()}};
    DatasetModel model(
        lines, {Column::integer(QStringLiteral("ID"), QStringLiteral("No")),
                Column::money(QStringLiteral("TUTAR"), QStringLiteral("Tutar")),
                Column::image(QStringLiteral("TIPI"), QStringLiteral("Tipi"), signs, true),
                Column::text(QStringLiteral("NOTLAR"), QStringLiteral("Notlar")),
                Column::date(QStringLiteral("TARIH"), QStringLiteral("Tarih")),
                Column::timestamp(QStringLiteral("EKLEME_TARIH"), QStringLiteral("Eklenme")),
                Column::lookupOn(QStringLiteral("KASA_ID"), QStringLiteral("Kasa"), c.dm().Tbl_Kasa,
                                 QStringLiteral("KASA")),
                Column::button(QStringLiteral("grd_edit"), QStringLiteral("Düzenle"))});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Columns are found by field name, and the button by its name grd_edit. A negative result
    // would mean the data row names a column the model lacks.
    const int col = model.columnOf(column);
    QVERIFY(col >= 0);
    const QModelIndex i = model.index(row, col);
    QCOMPARE(model.data(i).toString(), display);
    QCOMPARE(model.data(i, widgets::ExportRole), exported);
    QCOMPARE(model.data(i, widgets::MoneyCentsRole), cents);
    QCOMPARE(model.data(i, Qt::TextAlignmentRole).toInt(), alignment);
    // ValueRole carries the raw db Value, which must equal what value() returns for the same cell.
    const Value raw = model.data(i, widgets::ValueRole).value<Value>();
    QVERIFY(raw == model.value(row, col));
    // The header reports each column's kind as an int under ColumnKindRole.
    QCOMPARE(model.headerData(col, Qt::Horizontal, widgets::ColumnKindRole).toInt(),
             int(model.column(col).kind));
}

void TestDatasetModel::setDataEditsWithoutPosting() {
    Books c;
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    items.open();
    DatasetModel model(
        items, {Column::text(QStringLiteral("ACIKLAMA"), QStringLiteral("Açıklama")).setEditable(),
                Column::integer(QStringLiteral("SIRA"), QStringLiteral("Sıra"))});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // valueChanged carries the row and column of each stored edit, for example {1, 0} for the
    // first one below.
    QSignalSpy changed(&model, &DatasetModel::valueChanged);
    auto posted = [&](const char* name) {
        return countRows(items.transaction(),
                         QStringLiteral("select id from tbl_gelir_gider where aciklama = '%1'")
                             .arg(QString::fromUtf8(name)));
    };

    // setData moves the dataset to the edited row and puts it in Edit without posting, so the new
    // name is shown but the database count stays 0.
    QVERIFY(model.setData(model.index(1, 0), QStringLiteral("Kira Gideri")));
    QCOMPARE(items.currentRow(), 1);
    QCOMPARE(items.state(), db::Dataset::State::Edit);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0), (QList<QVariant>{1, 0}));
    QCOMPARE(model.displayText(1, 0), QStringLiteral("Kira Gideri"));
    QCOMPARE(posted("Kira Gideri"), 0);

    // The same value again starts nothing and reports nothing.
    QVERIFY(model.setData(model.index(1, 0), QStringLiteral("Kira Gideri")));
    QCOMPARE(changed.count(), 1);
    // A read-only column takes nothing.
    QVERIFY(!model.setData(model.index(1, 1), 5));
    QCOMPARE(changed.count(), 1);

    // Editing another row posts the pending one first; the new edit stays pending.
    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("Nakit Satış")));
    QCOMPARE(items.currentRow(), 0);
    QCOMPARE(items.state(), db::Dataset::State::Edit);
    QCOMPARE(posted("Kira Gideri"), 1);
    QCOMPARE(posted("Nakit Satış"), 0);
    QCOMPARE(changed.count(), 2);

    // An invalid value is NULL.
    QVERIFY(model.setData(model.index(0, 0), QVariant()));
    QVERIFY(items.field(QStringLiteral("ACIKLAMA")).isNull());
}

void TestDatasetModel::refusedValuesWriteNothing() {
    Books c;
    c.exec(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH) VALUES (1, NULL)"));
    c.exec(
        QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, "
                       "TIPI) VALUES (1, 1, 10, 1)"));
    db::Dataset& header = c.dm().Tbl_Gunsonu;
    db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
    header.open();
    lines.open();
    DatasetModel model(
        lines, {Column::money(QStringLiteral("TUTAR"), QStringLiteral("Tutar")).setEditable()});
    DatasetModel headerModel(
        header, {Column::date(QStringLiteral("TARIH"), QStringLiteral("Tarih")).setEditable()});
    QSignalSpy refused(&model, &DatasetModel::editRefused);
    QSignalSpy changed(&model, &DatasetModel::valueChanged);

    // Each typed text fails money parsing. setData returns false, and editRefused fires once, its
    // third argument being the matching fmt::moneyParseError message. The row stays in Browse and
    // keeps its 1000 cents, which is the 10 inserted above.
    for (const QString& typed :
         {u"12a"_s, u"1,2,3"_s, u"0,005"_s, u"1.23"_s, u"10.000.000.000.000"_s}) {
        QVERIFY(!model.setData(model.index(0, 0), typed));
        QCOMPARE(refused.count(), 1);
        // takeFirst empties the spy, so each pass of the loop again expects exactly one refusal.
        QCOMPARE(refused.takeFirst().at(2).toString(), fmt::moneyParseError(typed));
        QCOMPARE(lines.state(), db::Dataset::State::Browse);
        QCOMPARE(lines.asCents(QStringLiteral("TUTAR")), int64_t(1000));
    }
    QVERIFY(changed.isEmpty());
    // Cents beyond NUMERIC(15,2) are refused as well.
    QVERIFY(!model.setData(model.index(0, 0), qlonglong(fmt::kMaxMoneyCents) + 1));
    QCOMPARE(refused.count(), 1);

    // Surrounding spaces are trimmed and a comma is the decimal mark: 1234,5 is stored as 123450
    // cents and shown as 1.234,50 with a thousands dot.
    QVERIFY(model.setData(model.index(0, 0), u" 1234,5 "_s));
    QCOMPARE(lines.asCents(QStringLiteral("TUTAR")), int64_t(123450));
    QCOMPARE(model.displayText(0, 0), QStringLiteral("1.234,50 "));
    // Empty text clears the amount to NULL and is accepted.
    QVERIFY(model.setData(model.index(0, 0), u""_s));
    QVERIFY(lines.isNull(QStringLiteral("TUTAR")));

    QSignalSpy dateRefused(&headerModel, &DatasetModel::editRefused);
    // 31.02.2024 is not a real date, so it is refused and TARIH stays NULL. Single-digit 5.3.2024
    // is accepted and is shown zero-padded as 05.03.2024.
    QVERIFY(!headerModel.setData(headerModel.index(0, 0), u"31.02.2024"_s));
    QCOMPARE(dateRefused.count(), 1);
    QVERIFY(header.isNull(QStringLiteral("TARIH")));
    QVERIFY(headerModel.setData(headerModel.index(0, 0), u"5.3.2024"_s));
    QCOMPARE(header.asDate(QStringLiteral("TARIH")), QDate(2024, 3, 5));
    QCOMPARE(headerModel.displayText(0, 0), QStringLiteral("05.03.2024"));
}

void TestDatasetModel::checkBoxesStoreTheirTwoValues() {
    Books c;
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    items.open();
    // The check column stores 1 when ticked and 2 when not. AKTIF is 1, 2 and NULL in rows 0 to 2,
    // so they show Checked, Unchecked and Unchecked: NULL counts as unchecked.
    DatasetModel model(items, {Column::check(QStringLiteral("AKTIF"), QStringLiteral("Aktif/Pasif"),
                                             QStringLiteral("1"), QStringLiteral("2"))
                                   .setEditable()});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto state = [&](int row) {
        return model.data(model.index(row, 0), Qt::CheckStateRole).toInt();
    };
    QCOMPARE(state(0), int(Qt::Checked));
    QCOMPARE(state(1), int(Qt::Unchecked));
    QCOMPARE(state(2), int(Qt::Unchecked));  // empty
    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));

    // Ticking row 2 writes 1. Unticking row 0 then posts row 2 first and writes 2, and post()
    // saves row 0, giving AKTIF 2, 2, 1 by ID.
    QVERIFY(model.setData(model.index(2, 0), int(Qt::Checked), Qt::CheckStateRole));
    QCOMPARE(state(2), int(Qt::Checked));
    QVERIFY(model.setData(model.index(0, 0), int(Qt::Unchecked), Qt::CheckStateRole));
    items.post();
    items.transaction().commitRetaining();
    // A separate TestDb opened on the same file reads only committed rows, which is why
    // commitRetaining runs before it.
    test::TestDb check(c.file());
    QCOMPARE(check.rows(QStringLiteral("SELECT AKTIF FROM TBL_GELIR_GIDER ORDER BY ID")),
             (QList<QList<Value>>{{Value(2)}, {Value(2)}, {Value(1)}}));
}

void TestDatasetModel::lookupNamesFollowTheLookupDataset() {
    Books c;
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    db::Dataset& types = c.dm().Tbl_Tur_Tanim;
    items.open();
    types.open();
    DatasetModel model(items, {Column::lookupOn(QStringLiteral("TURU_ID"), QStringLiteral("Türü"),
                                                types, QStringLiteral("TUR"))
                                   .setEditable()});
    // TURU_ID is 1, 2 and 9. The key 9 has no type row, so the third item shows an empty name.
    QCOMPARE(shownTexts(model, 0), (QStringList{u"Satış"_s, u"Gider"_s, u""_s}));
    // EditRole gives the key itself and not the looked-up name.
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant(qlonglong(1)));

    // A type added and named in the lookup list shows at once for the item naming its key.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The new type's ID is read right after append, before post. The model emits dataChanged when
    // the lookup dataset posts, even though no item names this key yet.
    types.append();
    const int64_t id = types.asInt(QStringLiteral("ID"));
    types.setField(QStringLiteral("TUR"), QStringLiteral("Banka"));
    types.post();
    QVERIFY(!changed.isEmpty());
    QVERIFY(model.setData(model.index(2, 0), qlonglong(id)));
    QCOMPARE(model.displayText(2, 0), QStringLiteral("Banka"));
    // The rename is not posted, yet the item shows it at once, so the lookup follows the lookup
    // dataset's edit buffer.
    types.edit();
    types.setField(QStringLiteral("TUR"), QStringLiteral("Bankalar"));
    QCOMPARE(model.displayText(2, 0), QStringLiteral("Bankalar"));

    // An invalid value clears the key to NULL, and the name becomes an empty QString.
    QVERIFY(model.setData(model.index(2, 0), QVariant()));
    QVERIFY(items.isNull(QStringLiteral("TURU_ID")));
    QCOMPARE(model.displayText(2, 0), QString());
}

void TestDatasetModel::styleRulesColourCells() {
    Books c;
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    items.open();
    const QColor yellow(254, 216, 89);
    // The rule is called with the model and a row and returns that row's CellStyle. Only rows
    // whose aktif text is 1 get the yellow background and bold font. The lowercase name still
    // finds AKTIF, as the row 0 check shows.
    auto rule = [yellow](const DatasetModel& m, int row) {
        widgets::CellStyle s;
        if (m.fieldValue(row, QStringLiteral("aktif")).toText() == QLatin1String("1")) {
            s.background = yellow;
            s.bold = true;
        }
        return s;
    };
    DatasetModel model(
        items,
        {Column::text(QStringLiteral("ACIKLAMA"), QStringLiteral("Açıklama")).setStyle(rule)});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), yellow);
    QVERIFY(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().bold());
    // A row the rule leaves unstyled gives invalid background and font values, not a default brush
    // or font.
    QVERIFY(!model.data(model.index(1, 0), Qt::BackgroundRole).isValid());
    QVERIFY(!model.data(model.index(1, 0), Qt::FontRole).isValid());
}

void TestDatasetModel::currentRowLinkMovesViewAndDatasetTogether() {
    Books c;
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    items.open();
    DatasetModel model(
        items,
        {Column::hiddenKey(QStringLiteral("ID")),
         Column::text(QStringLiteral("ACIKLAMA"), QStringLiteral("Açıklama")).setEditable()});
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(widgets::SortKeyRole);
    proxy.sort(0, Qt::DescendingOrder);  // view row 0 is dataset row 2
    QTableView view;
    view.setModel(&proxy);
    // CurrentRowLink joins the view, which sees proxy rows, to the model's dataset rows. Its
    // sourceRow maps a view index back through the proxy.
    auto* link = new widgets::CurrentRowLink(&view, &model);
    QCOMPARE(link->sourceRow(view.currentIndex()), items.currentRow());

    // With IDs 3, 2, 1 in descending order, view row 0 is ID 3, which is dataset row 2.
    view.setCurrentIndex(proxy.index(0, 1));
    QCOMPARE(items.currentRow(), 2);
    // Moving the dataset to row 1 (ID 2) moves the view to proxy row 1 and keeps column 1.
    items.setCurrentRow(1);
    QCOMPARE(view.currentIndex().row(), 1);
    QCOMPARE(view.currentIndex().column(), 1);

    // Moving the view off a row under edit posts it.
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("Kira 2")));
    // Proxy row 2 is ID 1, dataset row 0. Leaving row 1, which has a pending edit, posts that edit
    // and returns the dataset to Browse.
    view.setCurrentIndex(proxy.index(2, 1));
    QCOMPARE(items.currentRow(), 0);
    QCOMPARE(items.state(), db::Dataset::State::Browse);
    QCOMPARE(countRows(items.transaction(),
                       u"select id from tbl_gelir_gider where aciklama = 'Kira 2'"_s),
             1);

    // A re-read keeps the position on the dataset's side and the view follows.
    items.setCurrentRow(2);
    items.fullRefresh();
    QCOMPARE(link->sourceRow(view.currentIndex()), 2);
    QCOMPARE(view.currentIndex().column(), 1);
}

QTEST_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
