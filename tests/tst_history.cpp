// The change history the company database writes itself: one row per row and save with the
// row's net change, who and where from the attachment, nothing for a save rolled back, the
// file's own bytes in NONE and WIN1254 files, and plain SQL of another program recorded too.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "data/history.h"
#include "db/error.h"
#include "db/transaction.h"
#include "endofday/creation.h"
#include "endofday/degisiklikgecmisi.h"
#include "endofday/gunsonuliste.h"
#include "kit/dialogs.h"
#include "support/xlsread.h"
#include "tst_endofday_fixture.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"

using namespace lumora;
using kit::dialogs::ScriptedAnswers;
using test::EndOfDayCompany;
using test::TestDb;
using test::WhenModalShows;

namespace {

// One history row: table code, key, kind, old and new images as text (fields joined by "|",
// NULL as "-"), read by another workstation.
QStringList history(test::Company& c, const QString& where = QStringLiteral("1 = 1")) {
    QStringList out;
    for (const QList<db::Value>& r : c.other().rows(
             QStringLiteral(
                 "SELECT KAYIT, TABLO, ANAHTAR, TUR, CAST(ESKI AS VARCHAR(4000) CHARACTER SET "
                 "UTF8), CAST(YENI AS VARCHAR(4000) CHARACTER SET UTF8), CAST(KULLANICI "
                 "AS VARCHAR(400) CHARACTER SET UTF8) FROM DEGISIKLIK WHERE %1 ORDER BY KAYIT, "
                 "TABLO, ANAHTAR")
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

// The program user and the computer an attachment tells the database, as the login does.
void tellWho(db::Connection& connection, const QString& user, const QString& station = {}) {
    QList<std::pair<QString, QString>> who = {{QStringLiteral("LUMORA_KULLANICI"), user}};
    if (!station.isEmpty()) who.append({QStringLiteral("LUMORA_ISTASYON"), station});
    connection.setSessionContext(who);
    connection.applySessionContext();
}

}  // namespace

class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSaveIsOneEntryWithNetChanges();
    void plainSqlIsRecorded_data();
    void plainSqlIsRecorded();
    void turkishTextInEveryCharacterSet_data();
    void turkishTextInEveryCharacterSet();
    void imagesReadAsShown_data();
    void imagesReadAsShown();
    void registryKeepsNoPassword();
    void recordHistoryWindow();
    void wholeHistoryPagesAndMerges();
    void wholeHistoryNeedsYonetici();
};

// Making a record (header, lines written twice, totals kept by triggers) and saving it gives one
// insert per row with its last values; a second save changing one amount gives one update; a
// save rolled back gives nothing; deleting gives the rows' last values.
void TestHistory::aSaveIsOneEntryWithNetChanges() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}, {2, "Masraf", 2, 1, 2, 2, 2}});
    tellWho(c.dm().Database, QStringLiteral("ayse"), QStringLiteral("kasa-1"));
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

void TestHistory::plainSqlIsRecorded_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<QStringList>("statements");  // an insert, an update, a delete (or fewer)
    // The newest entries, newest first (the fixture's own rows come before them); "…" ends a
    // text whose rest varies.
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("item") << int(data::kHistoryItem)
                          << QStringList{"INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, AKTIF) "
                                         "VALUES (50, 'Çay', 2, 1)",
                                         "UPDATE TBL_GELIR_GIDER SET AKTIF = 0 WHERE ID = 50",
                                         "DELETE FROM TBL_GELIR_GIDER WHERE ID = 50"}
                          << QStringList{"Silme Açıklama: Çay; Tipi: 2; Aktif: 0; Sıra: 2",
                                         "Değişiklik Aktif: 1 → 0",
                                         "Ekleme Açıklama: Çay; Tipi: 2; Aktif: 1; Sıra: 2"};
    QTest::newRow("cash register")
        << int(data::kHistoryCashDesk)
        << QStringList{"INSERT INTO TBL_KASA (ID, KASA) VALUES (50, 'Depo')",
                       "UPDATE TBL_KASA SET KASA = 'Depo Kasası' WHERE ID = 50",
                       "DELETE FROM TBL_KASA WHERE ID = 50"}
        << QStringList{"Silme Kasa: Depo Kasası", "Değişiklik Kasa: Depo → Depo Kasası",
                       "Ekleme Kasa: Depo"};
    QTest::newRow("bank") << int(data::kHistoryBank)
                          << QStringList{"INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (5, "
                                         "'Ziraat')",
                                         "UPDATE TBL_BANKA_TANIM SET BANKA = 'Ziraat Bankası' "
                                         "WHERE ID = 5",
                                         "DELETE FROM TBL_BANKA_TANIM WHERE ID = 5"}
                          << QStringList{"Silme Banka: Ziraat Bankası",
                                         "Değişiklik Banka: Ziraat → Ziraat Bankası",
                                         "Ekleme Banka: Ziraat"};
    QTest::newRow("item type")
        << int(data::kHistoryItemType)
        << QStringList{"INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (7, 'Gider')",
                       "UPDATE TBL_TUR_TANIM SET TUR = NULL WHERE ID = 7",
                       "DELETE FROM TBL_TUR_TANIM WHERE ID = 7"}
        << QStringList{"Silme ", "Değişiklik Tür: Gider → ", "Ekleme Tür: Gider"};
    QTest::newRow("record") << int(data::kHistoryRecord)
                            << QStringList{"INSERT INTO TBL_GUNSONU (ID, TARIH, KASA_ID) VALUES "
                                           "(60, DATE '2024-03-01', 1)",
                                           "UPDATE TBL_GUNSONU SET KASA_ID = 2 WHERE ID = 60",
                                           "DELETE FROM TBL_GUNSONU WHERE ID = 60"}
                            << QStringList{"Silme Tarih: 01.03.2024; Kasa: Şube Kasa",
                                           "Değişiklik Kasa: Merkez Kasa → Şube Kasa",
                                           "Ekleme Tarih: 01.03.2024; Kasa: Merkez Kasa"};
    QTest::newRow("line") << int(data::kHistoryLine)
                          << QStringList{"INSERT INTO TBL_GUNSONU (ID, TARIH, KASA_ID) VALUES "
                                         "(61, DATE '2024-03-01', 1)",
                                         "INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, "
                                         "GELIR_GIDER_ID, TUTAR, TIPI) VALUES (70, 61, 1, 10, 1)",
                                         "UPDATE TBL_GUNSONU_DETAY SET TUTAR = -2.5 WHERE ID = 70",
                                         "DELETE FROM TBL_GUNSONU_DETAY WHERE ID = 70"}
                          << QStringList{"Silme Kayıt: 61; Kalem: Nakit; Tutar: -2,50; Tipi: 1",
                                         "Değişiklik Tutar: 10,00 → -2,50",
                                         "Ekleme Kayıt: 61; Kalem: Nakit; Tutar: 10,00; Tipi: 1"};
    // Closing dates are only ever added.
    QTest::newRow("closing date")
        << int(data::kHistoryClosing)
        << QStringList{"INSERT INTO DONEM_KAPANIS (ID, KAPANIS_TARIHI) VALUES (1, DATE "
                       "'2024-02-29')"}
        << QStringList{"Ekleme Kapanış Tarihi: 29.02.2024; Değiştirme Zamanı: …"};
}

// Another program's plain SQL on its own attachment, one commit per statement: each insert,
// update and delete of every company table is an entry with its values, by the database user.
void TestHistory::plainSqlIsRecorded() {
    QFETCH(int, table);
    QFETCH(QStringList, statements);
    QFETCH(QStringList, shown);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    c.exec(statements);
    data::HistoryFilter one;
    one.tables = {table};
    data::HistoryReader reader(c.dm().Database, false, one);
    QStringList entries;
    while (!reader.atEnd()) {
        const data::HistoryEntry e = reader.take();
        // An embedded attachment has no client host or address to give.
        QCOMPARE(e.user, QStringLiteral("SYSDBA"));
        entries << data::historyKindCaption(e.kind) + u' ' + e.changeText();
    }
    QVERIFY(entries.size() >= shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        QVERIFY2(shown[i].endsWith(u'…') ? entries[i].startsWith(shown[i].chopped(1))
                                         : entries[i] == shown[i],
                 qPrintable(entries.join(u'\n')));
}

void TestHistory::turkishTextInEveryCharacterSet_data() {
    QTest::addColumn<QString>("charSet");
    QTest::newRow("UTF8") << "UTF8";
    QTest::newRow("NONE") << "NONE";
    QTest::newRow("WIN1254") << "WIN1254";
}

// Turkish text saved through the program in a file of any character set, by a user with a
// Turkish name: the save succeeds, the history holds the very bytes the column holds and reads
// back as typed; the triggers compile the same in every set
// (a restored file's code is compared with the UTF8 template's).
void TestHistory::turkishTextInEveryCharacterSet() {
    QFETCH(QString, charSet);
    test::Company c(QStringLiteral("DEMO"), QString(), charSet);
    tellWho(c.dm().Database, QStringLiteral("ayşe"), QStringLiteral("Kasa-Ğ"));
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
    // Read back as the window reads it: who, where and the text as typed.
    data::HistoryFilter kasalar;
    kasalar.tables = {data::kHistoryCashDesk};
    data::HistoryReader reader(c.dm().Database, false, kasalar);
    QVERIFY(reader.peek());
    QCOMPARE(reader.peek()->user, QStringLiteral("ayşe"));
    QCOMPARE(reader.peek()->station, QStringLiteral("Kasa-Ğ"));
    QCOMPARE(reader.peek()->changeText(), QStringLiteral("Kasa: Çarşı Şubesi İĞÜŞÖÇ ığüşöç"));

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

void TestHistory::imagesReadAsShown_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("before");  // fields joined by "|", NULL as "~"
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line made") << 2 << 1 << ""
                               << "7|3|1234.50|1|Çay|~|2"
                               << "Kayıt: 7; Kalem: 3; Tutar: 1.234,50; Tipi: 1; Notlar: Çay; "
                                  "Not Zorunlu: 2";
    QTest::newRow("amount and note changed") << 2 << 2 << "7|3|123.45|1|~|2|2"
                                             << "7|3|-7.00|1|Fiş yok|2|2"
                                             << "Tutar: 123,45 → -7,00; Notlar:  → Fiş yok";
    QTest::newRow("record deleted") << 1 << 3 << "2024-03-05|~|1|Ayşe|2024-03-05 10:11:12.3450|~|~"
                                    << ""
                                    << "Tarih: 05.03.2024; Kasa: 1; Ekleyen: Ayşe; Ekleme "
                                       "Tarihi: 05.03.2024 10:11:12";
    QTest::newRow("user made with a password")
        << 9 << 1 << ""
        << "ali|1|Ali Kaya|True|False|False|False|False|False|False|False"
        << "Kullanıcı Adı: ali; Şifre: belirlendi; Adı Soyadı: Ali Kaya; Ekle: True; Sil: False; "
           "Değiştir: False; İncele: False; Yönetici: False; Rapor: False; Liste: False; "
           "Tanımlar: False";
    QTest::newRow("password changed")
        << 9 << 2 << "ali|0|Ali|True|False|False|False|False|False|False|False"
        << "ali|1|Ali|True|False|False|False|False|False|False|False"
        << "Şifre:  → değiştirildi";
    QTest::newRow("a right given, password kept")
        << 9 << 2 << "ali|0|Ali|True|False|False|False|False|False|False|False"
        << "ali|0|Ali|True|False|False|False|True|False|False|False"
        << "Yönetici: False → True";
}

// An entry's images as the window shows them: captions, amounts and dates in the program's
// forms, NULLs left out, a password only as set or changed.
void TestHistory::imagesReadAsShown() {
    QFETCH(int, table);
    QFETCH(int, kind);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, shown);
    const auto image = [](QString text) {
        return text.replace(u'|', QChar(30)).replace(u'~', QChar(1));
    };
    data::HistoryEntry e;
    e.table = table;
    e.kind = data::HistoryKind(kind);
    e.changes = data::historyChanges(table, e.kind, image(before), image(after));
    QCOMPARE(e.changeText(), shown);
}

// The registry records its users and companies too, by the user the attachment names; a
// password's hash never reaches the history, only that it was set or changed.
void TestHistory::registryKeepsNoPassword() {
    test::Company c;
    db::Connection& reg = c.registry().IBDatabase;
    tellWho(reg, QStringLiteral("yönetici"), QStringLiteral("büro"));
    const QString firstHash = QStringLiteral("$argon2id$v=19$m=65536,t=3,p=1$aaaa$bbbb");
    const QString secondHash = QStringLiteral("$argon2id$v=19$m=65536,t=3,p=1$cccc$dddd");
    const auto run = [&](const QString& sql, const QString& hash) {
        db::Transaction tr(reg);
        db::Query q(tr);
        q.setSql(sql);
        if (!hash.isEmpty()) q.setParam(QStringLiteral("H"), hash);
        q.execQuery();
        tr.commit();
    };
    run(QStringLiteral("INSERT INTO KULLANICI (ID, KULLANICI_ADI, SIFRE, ADI_SOYADI) VALUES "
                       "(900, 'ali', :H, 'Ali Kaya')"),
        firstHash);
    run(QStringLiteral("UPDATE KULLANICI SET SIFRE = :H WHERE ID = 900"), secondHash);
    run(QStringLiteral("UPDATE KULLANICI SET YONETICI = 'True' WHERE ID = 900"), {});
    run(QStringLiteral("UPDATE FIRMA_TANIM SET UNVANI = 'Çınar Ltd.' WHERE ID = %1").arg(c.id()),
        {});

    data::HistoryReader reader(reg, true, {});
    QStringList shown;
    while (!reader.atEnd()) {
        const data::HistoryEntry e = reader.take();
        if (e.user != u"yönetici") continue;
        QCOMPARE(e.station, QStringLiteral("büro"));
        shown << QStringLiteral("%1 %2 %3")
                     .arg(data::historyTableCaption(e.table), data::historyKindCaption(e.kind),
                          e.changeText());
    }
    QCOMPARE(shown, (QStringList{QStringLiteral("Firma Değişiklik Ünvanı:  → Çınar Ltd."),
                                 QStringLiteral("Kullanıcı Değişiklik Yönetici: False → True"),
                                 QStringLiteral("Kullanıcı Değişiklik Şifre:  → değiştirildi"),
                                 QStringLiteral("Kullanıcı Ekleme Kullanıcı Adı: ali; Şifre: "
                                                "belirlendi; Adı Soyadı: Ali Kaya; Ekle: False; "
                                                "Sil: False; Değiştir: False; İncele: False; "
                                                "Yönetici: False; Rapor: False; Liste: False; "
                                                "Tanımlar: False")}));
    // Not a byte of either hash is kept.
    TestDb registryFile(c.folder().registryFile());
    for (const QByteArray& image : registryFile.rawBytes(
             QStringLiteral("SELECT COALESCE(ESKI, '') || COALESCE(YENI, '') FROM DEGISIKLIK")))
        QVERIFY(!image.contains("argon2") && !image.contains("bbbb") && !image.contains("dddd"));
}

namespace {

// A record of two lines saved through the program (the item 2 line needs no amount), then one
// amount changed in a second save; returns the record's key.
int64_t saveRecord(EndOfDayCompany& c, int64_t cents, int64_t changedTo) {
    endofday::prepareNewRecord(c.dm(), QDate(2024, 3, 4), db::Value(1));
    db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
    lines.first();
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), db::Value::money(cents));
    lines.post();
    c.dm().Tbl_Gunsonu.post();
    c.dm().Transaction.commitRetaining();
    lines.first();
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), db::Value::money(changedTo));
    lines.post();
    c.dm().Transaction.commitRetaining();
    const int64_t id = c.dm().Tbl_Gunsonu.asInt(QStringLiteral("ID"));
    c.dm().Tbl_Gunsonu_Satir.close();
    c.dm().Tbl_Gunsonu.close();
    return id;
}

// The saves a history window shows, each as "user tables kind changes", and under each its
// rows as "- table kind changes".
QStringList shownRows(const QAbstractItemModel& m) {
    using endofday::HistoryModel;
    const auto line = [&m](const QModelIndex& parent, int r, bool save) {
        const auto cell = [&](int column) { return m.index(r, column, parent).data().toString(); };
        return QStringLiteral("%1 %2 %3 %4")
            .arg(save ? cell(HistoryModel::User) : QStringLiteral("-"), cell(HistoryModel::Table),
                 cell(HistoryModel::Kind), cell(HistoryModel::Changes));
    };
    QStringList rows;
    for (int r = 0; r < m.rowCount(); ++r) {
        rows << line({}, r, true);
        const QModelIndex save = m.index(r, 0);
        for (int child = 0; child < m.rowCount(save); ++child) rows << line(save, child, false);
    }
    return rows;
}

}  // namespace

// The list's "Değişiklik Geçmişi" for one record: its saves newest first, its lines included,
// another workstation's plain SQL too, no other record; the table filter; a reversed date range
// refused with the rows kept; the export read back by another program.
void TestHistory::recordHistoryWindow() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}, {2, "Masraf", 2, 1, 2, 2, 2}});
    tellWho(c.dm().Database, QStringLiteral("ayse"), QStringLiteral("kasa-1"));
    const int64_t id = saveRecord(c, 12345, 700);
    saveRecord(c, 100, 200);  // another record
    c.exec(QStringLiteral("UPDATE TBL_GUNSONU SET ACIKLAMA = 'Düzeltildi' WHERE ID = %1").arg(id));

    ScriptedAnswers answers;
    endofday::TFrm_GunsonuListe list(c.dm(), c.registry());
    list.show();
    QVERIFY(list.grid()->model()->rowCount() >= 2);
    bool opened = false;
    WhenModalShows<endofday::TFrm_DegisiklikGecmisi> check(
        [&](endofday::TFrm_DegisiklikGecmisi* w) {
            opened = true;
            // Closed however the checks end.
            const auto closeAtEnd = qScopeGuard([w] { w->done(0); });
            QCOMPARE(w->windowTitle(), QStringLiteral("Değişiklik Geçmişi - Kayıt %1").arg(id));
            const auto& model = *w->model();
            const QStringList all = shownRows(model);
            QCOMPARE(model.saveCount(), 3);
            QCOMPARE(
                all.mid(0, 4),
                (QStringList{
                    QStringLiteral("SYSDBA Gün sonu kaydı Değişiklik Açıklama:  → Düzeltildi"),
                    QStringLiteral("- Gün sonu kaydı Değişiklik Açıklama:  → Düzeltildi"),
                    QStringLiteral("ayse Gün sonu satırı Değişiklik Tutar: 123,45 → 7,00"),
                    QStringLiteral("- Gün sonu satırı (Nakit) Değişiklik Tutar: 123,45 → 7,00")}));
            // The record's creation: one save, each row once with its last values.
            QCOMPARE(all[4], QStringLiteral("ayse Gün sonu satırı, Gün sonu kaydı 3 satır "));
            QCOMPARE(all.size(), 8);
            QCOMPARE(
                all.mid(5),
                (QStringList{
                    QStringLiteral("- Gün sonu satırı (Masraf) Ekleme Kayıt: %1; Kalem: Masraf; "
                                   "Tipi: 2; Zorunlu: 2; Not Zorunlu: 2")
                        .arg(id),
                    QStringLiteral("- Gün sonu satırı (Nakit) Ekleme Kayıt: %1; Kalem: Nakit; "
                                   "Tutar: 123,45; Tipi: 1; Zorunlu: 2; Not "
                                   "Zorunlu: 2")
                        .arg(id),
                    QStringLiteral("- Gün sonu kaydı Ekleme Tarih: 04.03.2024; "
                                   "Kasa: Merkez Kasa")}));
            QCOMPARE(model.index(1, endofday::HistoryModel::Station).data(),
                     QVariant(QStringLiteral("kasa-1")));

            // One table.
            w->cmbTablo->setCurrentIndex(w->cmbTablo->findText(QStringLiteral("Gün sonu satırı")));
            w->btnListele->click();
            QCOMPARE(model.saveCount(), 2);
            QCOMPARE(model.entryCount(), 3);

            // A reversed range: refused, the rows stay.
            w->edtBaslangic->setDate(QDate(2024, 3, 5));
            w->edtBitis->setDate(QDate(2024, 3, 1));
            w->btnListele->click();
            QCOMPARE(answers.shown().size(), size_t(1));
            QVERIFY2(
                answers.shown()[0].text.contains(QStringLiteral("Bitiş tarihi (01.03.2024) "
                                                                "başlangıç tarihinden (05.03.2024) "
                                                                "önce olamaz")),
                qPrintable(answers.shown()[0].text));
            QCOMPARE(model.entryCount(), 3);

            // A range of today (the entries carry the engine's clock) and every table: all again.
            w->edtBaslangic->setDate(QDate::currentDate());
            w->edtBitis->setDate(QDate::currentDate());
            w->cmbTablo->setCurrentIndex(0);
            w->btnListele->click();
            QCOMPARE(shownRows(model), all);
            w->edtBitis->setDate(QDate::currentDate().addDays(-1));
            w->edtBaslangic->setDate(QDate::currentDate().addDays(-9));
            w->btnListele->click();
            QCOMPARE(w->grdGecmis->model()->rowCount(), 0);
            w->edtBitis->setDate(QDate());
            w->edtBaslangic->setDate(QDate());
            w->btnListele->click();

            // The export, as another program reads it.
            if (!test::python().isEmpty()) {
                QTemporaryDir dir;
                const QString file = dir.filePath(QStringLiteral("gecmis.xls"));
                kit::dialogs::setFileAnswerer([&](const QString&, const QString&) { return file; });
                w->btnAktar->click();
                kit::dialogs::setFileAnswerer({});
                QString error;
                const auto cells = test::readXlsCells(file, &error);
                QVERIFY2(error.isEmpty(), qPrintable(error));
                // The captions, then each save followed by its rows.
                QCOMPARE(cells.size(), 1 + 8);
                QCOMPARE(cells[0][0]["v"].toString(), QStringLiteral("Kayıt No"));
                QCOMPARE(cells[0][7]["v"].toString(), QStringLiteral("Değişiklikler"));
                QCOMPARE(cells[1][2]["v"].toString(), QStringLiteral("SYSDBA"));
                QCOMPARE(cells[2][7]["v"].toString(), QStringLiteral("Açıklama:  → Düzeltildi"));
                QCOMPARE(cells[3][7]["v"].toString(), QStringLiteral("Tutar: 123,45 → 7,00"));
                QCOMPARE(cells[5][6]["v"].toString(), QStringLiteral("3 satır"));
            }
        });
    db::Dataset& rows = c.dm().Tbl_Gunsonu_Liste;
    QVERIFY(rows.locate(QStringLiteral("ID"), db::Value(id)));
    list.grid()->setCurrentIndex(list.grid()->viewIndex(rows.currentRow(), 1));
    QCOMPARE(
        rows.value(list.grid()->currentSourceRow(), rows.fieldIndex(QStringLiteral("ID"))).toInt(),
        id);
    list.findChild<QPushButton*>(QStringLiteral("btnGecmis"))->click();
    QVERIFY(opened);
}

// From "Ayarlar": the company's and the registry's entries newest first, a page at a time as the
// grid scrolls; a user filter; a registry table alone.
void TestHistory::wholeHistoryPagesAndMerges() {
    test::Company c;
    QStringList banks;
    for (int i = 1; i <= 250; ++i)
        banks << QStringLiteral("INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (%1, 'Banka %1')")
                     .arg(i);
    c.exec(banks);  // 250 saves of another program
    db::Connection& reg = c.registry().IBDatabase;
    tellWho(reg, QStringLiteral("yonetici"));
    {
        db::Transaction tr(reg);
        reg.executeImmediate(tr, QStringLiteral("UPDATE FIRMA_TANIM SET IL = 'İzmir'"));
        tr.commit();
    }

    endofday::TFrm_DegisiklikGecmisi w(c.dm(), &c.registry(), std::nullopt);
    w.show();
    endofday::HistoryModel& m = *w.model();
    // One entry per save here: the first page is as many saves.
    QCOMPARE(m.rowCount(), endofday::HistoryModel::kPage);
    QCOMPARE(shownRows(m).mid(0, 4),
             (QStringList{QStringLiteral("yonetici Firma Değişiklik İl:  → İzmir"),
                          QStringLiteral("- Firma Değişiklik İl:  → İzmir"),
                          QStringLiteral("SYSDBA Banka Ekleme Banka: Banka 250"),
                          QStringLiteral("- Banka Ekleme Banka: Banka 250")}));
    QVERIFY(w.lblDurum->text().contains(QStringLiteral("devamı")));
    w.grdGecmis->scrollToBottom();
    QTRY_VERIFY(m.rowCount() > endofday::HistoryModel::kPage);
    while (m.canFetchMore({})) m.fetchMore({});
    // Every entry of both files, each once.
    const QString entries = QStringLiteral("SELECT COUNT(*) FROM DEGISIKLIK");
    QCOMPARE(
        int64_t(m.entryCount()),
        c.committed(entries).toInt() + TestDb(c.folder().registryFile()).scalar(entries).toInt());
    QVERIFY(!w.lblDurum->text().contains(QStringLiteral("devamı")));

    w.cmbKullanici->setEditText(QStringLiteral("yonetici"));
    w.btnListele->click();
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.save(0).user, QStringLiteral("yonetici"));
    w.cmbKullanici->setEditText(QString());
    w.cmbTablo->setCurrentIndex(w.cmbTablo->findText(QStringLiteral("Banka")));
    w.btnListele->click();
    while (m.canFetchMore({})) m.fetchMore({});
    QCOMPARE(m.rowCount(), 250);
}

// From "Ayarlar" without YONETICI: refused before any window or database is touched.
void TestHistory::wholeHistoryNeedsYonetici() {
    QStringList rights = test::allRights();
    rights.removeAll(QStringLiteral("YONETICI"));
    test::logIn(QStringLiteral("Ali Veli"), rights);
    WhenModalShows<endofday::TFrm_DegisiklikGecmisi> window(
        [](endofday::TFrm_DegisiklikGecmisi* w) { w->close(); });
    ScriptedAnswers answers;
    endofday::showDegisiklikGecmisi(nullptr);
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Yetkiniz Yok !"));
    QCOMPARE(window.runs(), 0);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
