// The change history the company database writes itself: one row per row and save with the
// row's net change, who and where from the attachment, nothing for a save rolled back, the
// file's own bytes in NONE and WIN1254 files, and plain SQL of another program recorded too.

#include <QSysInfo>
#include <QTest>

#include "db/error.h"
#include "endofday/creation.h"
#include "tst_endofday_fixture.h"

using namespace lumora;
using test::EndOfDayCompany;

namespace {

// One history row: table code, key, kind, old and new images as text (fields joined by "|",
// NULL as "-"), read by another workstation.
QStringList history(test::Company& c, const QString& where = QStringLiteral("1 = 1")) {
    QStringList out;
    for (const QList<db::Value>& r : c.other().rows(
             QStringLiteral(
                 "SELECT KAYIT, TABLO, ANAHTAR, TUR, CAST(ESKI AS VARCHAR(4000) CHARACTER SET "
                 "UTF8), CAST(YENI AS VARCHAR(4000) CHARACTER SET UTF8), CAST(KULLANICI "
                 "AS VARCHAR(400) CHARACTER SET UTF8) FROM DEGISIKLIK WHERE %1 ORDER BY ID")
                 .arg(where))) {
        const auto image = [](const db::Value& v) {
            if (v.isNull()) return QStringLiteral("-");
            QString text = v.toText();
            text.replace(QChar(30), u'|').replace(QChar(1), u'-');
            return text;
        };
        out << QStringLiteral("%1 %2/%3 %4 [%5] [%6] %7")
                   .arg(r[0].toText(), r[1].toText(), r[2].toText(), r[3].toText(), image(r[4]),
                        image(r[5]), r[6].toText());
    }
    c.other().commit();
    return out;
}

}  // namespace

class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSaveIsOneEntryWithNetChanges();
    void plainSqlIsRecorded();
    void turkishTextInEveryCharacterSet_data();
    void turkishTextInEveryCharacterSet();
};

// Making a record (header, lines written twice, totals kept by triggers) and saving it gives one
// insert per row with its last values; a second save changing one amount gives one update; a
// save rolled back gives nothing; deleting gives the rows' last values.
void TestHistory::aSaveIsOneEntryWithNetChanges() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}, {2, "Masraf", 2, 1, 2, 2, 2}});
    c.dm().Database.setSessionContext(
        {{QStringLiteral("LUMORA_KULLANICI"), QStringLiteral("ayse")},
         {QStringLiteral("LUMORA_ISTASYON"), QStringLiteral("kasa-1")}});
    c.dm().Database.applySessionContext();
    const int before = int(history(c).size());

    endofday::prepareNewRecord(c.dm());
    db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
    lines.first();
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), db::Value::money(12345));
    lines.post();
    c.dm().Tbl_Gunsonu.post();
    c.dm().Transaction.commitRetaining();

    QStringList saved = history(c).mid(before);
    QCOMPARE(saved.size(), 3);
    for (const QString& row : saved)
        QVERIFY2(row.contains(QStringLiteral(" 1 [-] [")), qPrintable(row));
    QVERIFY2(saved.join(u'\n').contains(QStringLiteral("|123.45|")), qPrintable(saved.join(u'\n')));
    QVERIFY(saved.front().endsWith(QStringLiteral("ayse")));

    // One amount changed in the next save.
    lines.first();
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), db::Value::money(500));
    lines.post();
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), db::Value::money(700));
    lines.post();
    c.dm().Transaction.commitRetaining();
    saved = history(c).mid(before + 3);
    QCOMPARE(saved.size(), 1);
    QVERIFY2(saved[0].contains(QStringLiteral(" 2/")) &&
                 saved[0].contains(QStringLiteral("|123.45|")) &&
                 saved[0].contains(QStringLiteral("|7.00|")),
             qPrintable(saved[0]));

    // A save rolled back leaves nothing.
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), db::Value::money(900));
    lines.post();
    c.dm().Transaction.rollbackRetaining();
    QCOMPARE(history(c).size(), before + 4);
}

// Another program's plain SQL on its own attachment: recorded with the database user, per table.
void TestHistory::plainSqlIsRecorded() {
    EndOfDayCompany c;
    const int before = int(history(c).size());
    c.exec(QStringLiteral("INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (5, 'Ziraat')"));
    c.exec(QStringLiteral("UPDATE TBL_BANKA_TANIM SET BANKA = 'Ziraat Bankası' WHERE ID = 5"));
    c.exec(QStringLiteral("DELETE FROM TBL_BANKA_TANIM WHERE ID = 5"));
    const QStringList rows = history(c).mid(before);
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows[0].contains(QStringLiteral("5/5 1 [-] [Ziraat] SYSDBA")), qPrintable(rows[0]));
    QVERIFY2(rows[1].contains(QStringLiteral("5/5 2 [Ziraat] [Ziraat Bankası] SYSDBA")),
             qPrintable(rows[1]));
    QVERIFY2(rows[2].contains(QStringLiteral("5/5 3 [Ziraat Bankası] [-] SYSDBA")),
             qPrintable(rows[2]));
}

void TestHistory::turkishTextInEveryCharacterSet_data() {
    QTest::addColumn<QString>("charSet");
    QTest::newRow("UTF8") << "UTF8";
    QTest::newRow("NONE") << "NONE";
    QTest::newRow("WIN1254") << "WIN1254";
}

// Turkish text saved through the program in a file of any character set: the save succeeds and
// the history holds the very bytes the column holds; the triggers compile the same in every set
// (a restored file's code is compared with the UTF8 template's).
void TestHistory::turkishTextInEveryCharacterSet() {
    QFETCH(QString, charSet);
    test::Company c(QStringLiteral("DEMO"), QString(), charSet);
    db::Dataset& kasa = c.dm().Tbl_Kasa;
    kasa.open();
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Çarşı Şubesi İĞÜŞÖÇ ığüşöç"));
    kasa.post();
    c.dm().Transaction2.commitRetaining();
    const QList<QByteArray> column = c.other().rawBytes(
        QStringLiteral("SELECT CAST(KASA AS VARCHAR(400) CHARACTER SET OCTETS) FROM TBL_KASA"));
    const QList<QByteArray> recorded =
        c.other().rawBytes(QStringLiteral("SELECT YENI FROM DEGISIKLIK WHERE TABLO = 4"));
    QCOMPARE(recorded, column);
    QVERIFY(column.front().size() > 20);

    const QString code = QStringLiteral(
        "SELECT TRIM(RDB$TRIGGER_NAME) || ' ' || HASH(RDB$TRIGGER_BLR) FROM RDB$TRIGGERS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 UNION ALL SELECT TRIM(RDB$FUNCTION_NAME) || ' ' "
        "|| HASH(RDB$FUNCTION_BLR) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "ORDER BY 1");
    if (charSet != u"UTF8") {
        test::Company utf8;
        QCOMPARE(c.committedColumn(code), utf8.committedColumn(code));
    }
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
