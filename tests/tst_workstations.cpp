// Two workstations on the same books through a Firebird server on loopback, each driving the
// program's own windows on its own attachments: what one saves the other lists and reports;
// a record, an item or a lookup row changed on both meets the server's lock at once, in the
// error box, and nothing typed or saved is lost; companies added on both each get a file.
//
// The server comes from LUMORA_TEST_FB_HOST/PORT/PASSWORD/DIR (scripts/fbserver.sh env).
// Without them the test fails under CI and is skipped otherwise.

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "admin/companyfiles.h"
#include "admin/companywindow.h"
#include "admin/gelirgider.h"
#include "admin/lookuplist.h"
#include "admin/userwindow.h"
#include "core/clock.h"
#include "core/settings.h"
#include "db/dataset.h"
#include "db/error.h"
#include "endofday/creation.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "report/gunsonurapor.h"
#include "report/reportrows.h"
#include "support/dbfixture.h"
#include "support/stationwindows.h"
#include "support/workstation.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/lookupcombo.h"
#include "widgets/recordgrid.h"

using namespace lumora;
using kit::dialogs::ScriptedAnswers;
using test::click;
using test::EntryForm;
using test::errorBoxes;
using test::gridOf;
using test::shownRow;
using test::Workstation;

namespace {

const QString kSysdba = QStringLiteral("SYSDBA");
// The words a Firebird 3 server puts in its error when a no-wait transaction meets a row
// another transaction holds.
const QString kLockText = QStringLiteral("update conflicts with concurrent update");
// The refusal of a save over a row another workstation changed since it was read.
const QString kChanged = db::rowConflictMessage(db::RowConflict::Changed, db::RowWrite::Update);

}  // namespace

class TestWorkstations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void savedRecordIsListedAndReportedOnTheOther();
    void sameRecordOnBoth_data();
    void sameRecordOnBoth();
    void sameListRowOnBoth_data();
    void sameListRowOnBoth();
    void sameRegistryRowOnBoth_data();
    void sameRegistryRowOnBoth();
    void companiesAddedInTheSameSecond();
    void companiesAddedOnServerFolderInTheSameSecond();

private:
    test::ServerDb& company() { return books_->company(); }
    test::ServerDb& registry() { return books_->registry(); }

    test::ServerInfo server_;
    std::unique_ptr<test::ServerBooks> books_;
    std::unique_ptr<Workstation> a_, b_;
};

void TestWorkstations::initTestCase() {
    if (!test::testServer(server_)) return;
    QCOMPARE(server_.host, QStringLiteral("127.0.0.1"));
}

// The books on the server and two workstations logged in through the login window.
void TestWorkstations::init() {
    books_ = std::make_unique<test::ServerBooks>(server_);
    clock::setFixedNow(QDateTime(QDate(2026, 3, 5), QTime(10, 11, 12)));

    a_ = std::make_unique<Workstation>(QStringLiteral("A"));
    b_ = std::make_unique<Workstation>(QStringLiteral("B"));
    QVERIFY(a_->logIn(QStringLiteral("DEMO"), QStringLiteral("ayse"), QStringLiteral("gizli")));
    QVERIFY(b_->logIn(QStringLiteral("DEMO"), QStringLiteral("mehmet"), QStringLiteral("gizli")));
    // Two attachments of the server, not one shared one.
    QVERIFY(a_->company().Database.attachment() != b_->company().Database.attachment());
    QCOMPARE(company()
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE "
                                        "MON$REMOTE_PROTOCOL = 'TCPv4'"))
                 .toInt(),
             int64_t(3));
}

void TestWorkstations::cleanup() {
    b_.reset();
    a_.reset();
    books_.reset();
    clock::setFixedNow(QDateTime());
}

// A record saved on A's entry form: B's list, open since before, shows it at its next
// "Listele", with the total the server made, and B's report lists its lines.
void TestWorkstations::savedRecordIsListedAndReportedOnTheOther() {
    ScriptedAnswers answers;
    endofday::TFrm_GunsonuListe list(b_->company(), b_->registry());
    list.show();
    QCOMPARE(list.listModel()->rowCount(), 0);
    report::TFrm_GunsonuRapor report(b_->company());
    report.show();
    QTRY_VERIFY(!report.isRunning());
    QCOMPARE(report.pivot().sourceRowCount(), 0);

    endofday::prepareNewRecord(a_->company());
    EntryForm form(*a_, endofday::EntryMode::New);
    QVERIFY(form.type(QStringLiteral("Nakit"), QStringLiteral("1234,56")));
    QVERIFY(form.type(QStringLiteral("Masraf"), QStringLiteral("45,05")));
    form.chooseKasa(2);
    form.save();
    QVERIFY2(errorBoxes(answers).isEmpty(), "A's save failed");
    QVERIFY(!form.window->isVisible());
    QCOMPARE(company().cents(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")),
             int64_t(123456 - 4505));

    QVERIFY(click(&list, "cxButton5"));
    QVERIFY(errorBoxes(answers).isEmpty());
    QCOMPARE(list.listModel()->rowCount(), 1);
    db::Dataset& rows = b_->company().Tbl_Gunsonu_Liste;
    QCOMPARE(rows.asText(QStringLiteral("KASA")), QStringLiteral("Şube Kasa"));
    QCOMPARE(rows.asCents(QStringLiteral("TOPLAM")), int64_t(123456 - 4505));
    QCOMPARE(rows.asText(QStringLiteral("EKLEYEN")), QStringLiteral("Ayşe Yılmaz"));
    QCOMPARE(list.status()->text(), QStringLiteral("1 Kayıt Listelendi..."));

    QVERIFY(click(&report, "cxButton5"));
    QTRY_VERIFY(!report.isRunning());
    QVERIFY(errorBoxes(answers).isEmpty());
    QVERIFY(report.reportRows());
    const report::ReportRows& lines = *report.reportRows();
    QVERIFY(report.pivot().sourceRowCount() > 0);
    int64_t sum = 0;
    QStringList items;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const db::Value amount = lines.value(r, lines.columnIndex(QStringLiteral("TUTAR")));
        if (amount.isNull() || amount.toCents() == 0) continue;  // expenses count minus
        sum += amount.toCents();
        items << lines.value(r, lines.columnIndex(QStringLiteral("ACIKLAMA"))).toText();
    }
    items.sort();
    QCOMPARE(items, (QStringList{QStringLiteral("Masraf"), QStringLiteral("Nakit")}));
    QCOMPARE(sum, int64_t(123456 - 4505));
    report.close();
    list.close();
}

void TestWorkstations::sameRecordOnBoth_data() {
    QTest::addColumn<QString>("itemA");
    QTest::addColumn<QString>("amountA");
    QTest::addColumn<QString>("itemB");
    QTest::addColumn<QString>("amountB");
    QTest::addColumn<qint64>("nakit");  // cents, after both saved
    QTest::addColumn<qint64>("masraf");
    QTest::newRow("different lines") << "Nakit"
                                     << "150,00"
                                     << "Masraf"
                                     << "35,25" << qint64(15000) << qint64(3525);
    QTest::newRow("same line") << "Nakit"
                               << "150,00"
                               << "Nakit"
                               << "175,10" << qint64(17510) << qint64(2000);
}

// The same saved record open for change on both: once A has written a line, B's change fails
// at once with the server's lock text, B's form stays open with what was typed and its
// "Kaydet" names the refused cell. Once A has saved, the record is no longer as B read it: B's
// amount typed again is refused as a change made by another user, B's typing still in sight. B
// closes the form, opens the record again and types again: both amounts are in the books.
void TestWorkstations::sameRecordOnBoth() {
    QFETCH(QString, itemA);
    QFETCH(QString, amountA);
    QFETCH(QString, itemB);
    QFETCH(QString, amountB);
    QFETCH(qint64, nakit);
    QFETCH(qint64, masraf);
    const int64_t id = books_->savedRecord({{1, 10000}, {3, 2000}});
    ScriptedAnswers answers;
    auto formA = EntryForm::forExisting(*a_, id);
    auto formB = EntryForm::forExisting(*b_, id);
    QVERIFY(formA && formB);

    QVERIFY(formA->type(itemA, amountA));
    QVERIFY(errorBoxes(answers).isEmpty());
    QElapsedTimer t;
    t.start();
    QVERIFY(formB->type(itemB, amountB));
    formB->save();
    const QStringList errors = errorBoxes(answers);
    QVERIFY2(t.elapsed() < 3000, "B waited for A");
    QVERIFY2(!errors.isEmpty(), "B's save went through while A held the record");
    for (const QString& e : errors)
        QVERIFY2(e.contains(kLockText, Qt::CaseInsensitive), qPrintable(e));
    QVERIFY(formB->window->isVisible());
    QCOMPARE(formB->shown(itemB).trimmed(), amountB);
    // Nothing of B's is in the books yet.
    QCOMPARE(company().cents(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")), int64_t(8000));

    formA->save();
    QVERIFY(errorBoxes(answers).isEmpty());
    QVERIFY(!formA->window->isVisible());

    // B's refused amount holds B's save: the cell is named, nothing is written, and what B
    // typed is still in sight.
    formB->save();
    QCOMPARE(answers.shown().size(), size_t(1));
    QVERIFY2(answers.shown().front().text.contains(QStringLiteral("\"Tutar\"")),
             qPrintable(answers.shown().front().text));
    answers.clear();
    QVERIFY(formB->window->isVisible());
    QCOMPARE(formB->shown(itemB), amountB);
    // Typed again, it meets A's saved change.
    formB->type(itemB, amountB);
    QCOMPARE(errorBoxes(answers), QStringList{kChanged});
    QVERIFY(formB->window->isVisible());
    QCOMPARE(formB->shown(itemB), amountB);
    formB->cancel();
    QVERIFY(errorBoxes(answers).isEmpty());
    formB.reset();
    formB = EntryForm::forExisting(*b_, id);
    QVERIFY(formB);
    QVERIFY(formB->type(itemB, amountB));
    formB->save();
    QVERIFY2(errorBoxes(answers).isEmpty(), "B could not save after opening the record again");
    QVERIFY(!formB->window->isVisible());

    const auto amount = [&](int item) {
        return company().cents(QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY WHERE "
                                              "GELIR_GIDER_ID = %1")
                                   .arg(item));
    };
    QCOMPARE(amount(1), int64_t(nakit));
    QCOMPARE(amount(3), int64_t(masraf));
    QCOMPARE(amount(2), int64_t(0));
    QCOMPARE(company().cents(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")),
             int64_t(nakit - masraf));
    QCOMPARE(company().text(QStringLiteral("SELECT DUZENLEYEN FROM TBL_GUNSONU")),
             QStringLiteral("Mehmet Öztürk"));
    QCOMPARE(company().text(QStringLiteral("SELECT ACIKLAMA FROM TBL_GUNSONU")),
             QStringLiteral("Salı"));
}

void TestWorkstations::sameListRowOnBoth_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("before");
    QTest::newRow("item") << "items"
                          << "ACIKLAMA"
                          << "TBL_GELIR_GIDER"
                          << "Nakit";
    QTest::newRow("cash register") << "kasa"
                                   << "KASA"
                                   << "TBL_KASA"
                                   << "Merkez Kasa";
    QTest::newRow("bank") << "banka"
                          << "BANKA"
                          << "TBL_BANKA_TANIM"
                          << "Ziraat";
    QTest::newRow("item type") << "tur"
                               << "TUR"
                               << "TBL_TUR_TANIM"
                               << "Satış";
}

// A row of the items window or of a lookup list changed on both: A's change is written when A
// leaves the row; B's "Kaydet" then fails at once with the lock text and the window keeps B's
// text. Once A has saved, B's "Kaydet" is refused as a change made by another user and the
// window still keeps B's text; opened again, B's window saves B's text.
void TestWorkstations::sameListRowOnBoth() {
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, table);
    QFETCH(QString, before);
    const auto open = [&](Workstation& ws) -> std::unique_ptr<QDialog> {
        std::unique_ptr<QDialog> w;
        if (window == QLatin1String("items"))
            w = std::make_unique<admin::TFrm_Gelir_Gider>(ws.company());
        else if (window == QLatin1String("kasa"))
            w = std::make_unique<admin::TFrm_Kasa_Kart>(ws.company());
        else if (window == QLatin1String("banka"))
            w = std::make_unique<admin::TFrm_Banka_Tanim>(ws.company());
        else
            w = std::make_unique<admin::TFrm_Tur_Tanim>(ws.company());
        w->show();
        return w;
    };
    const auto edit = [&](QDialog* w, const QString& text) {
        widgets::DataGrid* g = gridOf(w, "cxGrid1DBTableView1");
        const int row = shownRow(g, field, before);
        QVERIFY(row >= 0);
        QVERIFY(
            g->model()->setData(g->model()->index(row, g->datasetModel()->columnOf(field)), text));
    };
    ScriptedAnswers answers;
    auto wa = open(*a_);
    auto wb = open(*b_);

    edit(wa.get(), QStringLiteral("A'nın adı"));
    // Leaving the row writes it (A's transaction holds it now).
    widgets::DataGrid* ga = gridOf(wa.get(), "cxGrid1DBTableView1");
    const int other = shownRow(ga, field, QStringLiteral("A'nın adı")) == 0 ? 1 : 0;
    if (ga->model()->rowCount() > 1) {
        ga->setCurrentIndex(ga->model()->index(other, ga->datasetModel()->columnOf(field)));
    } else {
        // A list of one row: the row is written by the dataset as leaving it would.
        (window == QLatin1String("banka") ? a_->company().Tbl_Banka_Tanim
         : window == QLatin1String("tur") ? a_->company().Tbl_Tur_Tanim
                                          : a_->company().Tbl_Kasa)
            .post();
    }
    QVERIFY(errorBoxes(answers).isEmpty());

    edit(wb.get(), QStringLiteral("B'nin adı"));
    QElapsedTimer t;
    t.start();
    QVERIFY(click(wb.get(), "btnKaydet"));
    const QStringList errors = errorBoxes(answers);
    QVERIFY2(t.elapsed() < 3000, "B waited for A");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().contains(kLockText, Qt::CaseInsensitive), qPrintable(errors.front()));
    QVERIFY(wb->isVisible());
    widgets::DataGrid* gb = gridOf(wb.get(), "cxGrid1DBTableView1");
    QVERIFY(shownRow(gb, field, QStringLiteral("B'nin adı")) >= 0);

    QVERIFY(click(wa.get(), "btnKaydet"));
    QVERIFY(errorBoxes(answers).isEmpty());
    QVERIFY(!wa->isVisible());
    QCOMPARE(company().text(QStringLiteral("SELECT %1 FROM %2 WHERE ID = 1").arg(field, table)),
             QStringLiteral("A'nın adı"));

    QVERIFY(click(wb.get(), "btnKaydet"));
    QCOMPARE(errorBoxes(answers), QStringList{kChanged});
    QVERIFY(wb->isVisible());
    QVERIFY(shownRow(gb, field, QStringLiteral("B'nin adı")) >= 0);
    QCOMPARE(company().text(QStringLiteral("SELECT %1 FROM %2 WHERE ID = 1").arg(field, table)),
             QStringLiteral("A'nın adı"));

    QVERIFY(click(wb.get(), "btnIptal"));
    QVERIFY(!wb->isVisible());
    wb.reset();
    wb = open(*b_);
    before = QStringLiteral("A'nın adı");
    edit(wb.get(), QStringLiteral("B'nin adı"));
    QVERIFY(click(wb.get(), "btnKaydet"));
    QVERIFY2(errorBoxes(answers).isEmpty(), "B could not save after opening the window again");
    QVERIFY(!wb->isVisible());
    QCOMPARE(company().text(QStringLiteral("SELECT %1 FROM %2 WHERE ID = 1").arg(field, table)),
             QStringLiteral("B'nin adı"));
}

void TestWorkstations::sameRegistryRowOnBoth_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("key");  // the list row, by its first column
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("sql");  // reads the field back
    QTest::newRow("user") << "users"
                          << "mehmet"
                          << "ADI_SOYADI"
                          << "SELECT ADI_SOYADI FROM KULLANICI WHERE KULLANICI_ADI = 'mehmet'";
    QTest::newRow("company") << "companies"
                             << "DEMO"
                             << "UNVANI"
                             << "SELECT UNVANI FROM FIRMA_TANIM WHERE FIRMA_KODU = 'DEMO'";
}

// A user or a company changed on both: A's change is written when A goes to another row of
// the list; B's "Tamam" then fails at once with the lock text and keeps B's text on the
// record page. Once A has saved, B's "Tamam" is refused as a change made by another user, B's
// text still on the record page; after "İptal", B's change made again saves B's text.
void TestWorkstations::sameRegistryRowOnBoth() {
    QFETCH(QString, window);
    QFETCH(QString, key);
    QFETCH(QString, field);
    QFETCH(QString, sql);
    // One more row in each list, to go to.
    registry().exec(
        QStringLiteral("INSERT INTO KULLANICI(ID, KULLANICI_ADI, SIFRE) VALUES "
                       "(30, 'zeynep', 'gizli')"));
    registry().exec(
        QStringLiteral("INSERT INTO FIRMA_TANIM(ID, FIRMA_KODU, DATA_YOL) VALUES "
                       "(31, 'IKINCI', 'IKINCI')"));
    const auto open = [&](Workstation& ws) -> std::unique_ptr<admin::RecordWindow> {
        std::unique_ptr<admin::RecordWindow> w;
        if (window == QLatin1String("users"))
            w = std::make_unique<admin::TFrm_Kullanici>(ws.registry());
        else
            w = std::make_unique<admin::TFrm_Firma_Tanimlari>(ws.registry());
        w->show();
        return w;
    };
    const auto select = [](admin::RecordWindow* w, const QString& first, bool same) {
        QAbstractItemModel* m = w->cxGrid1DBTableView1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if ((m->index(r, 0).data().toString() == first) == same) {
                w->cxGrid1DBTableView1->setCurrentIndex(m->index(r, 0));
                return;
            }
        QFAIL("no such row");
    };
    const auto type = [&](admin::RecordWindow* w, const QString& text) {
        QVERIFY(test::typeInto(*w, field, text));
    };
    ScriptedAnswers answers;
    auto wa = open(*a_);
    auto wb = open(*b_);

    select(wa.get(), key, true);
    wa->cxButton2Click();
    type(wa.get(), QStringLiteral("A'nın metni"));
    select(wa.get(), key, false);  // leaving the row writes it
    QVERIFY(errorBoxes(answers).isEmpty());

    select(wb.get(), key, true);
    wb->cxButton2Click();
    type(wb.get(), QStringLiteral("B'nin metni"));
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(wb->cxButton5, Qt::LeftButton);
    const QStringList errors = errorBoxes(answers);
    QVERIFY2(t.elapsed() < 3000, "B waited for A");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().contains(kLockText, Qt::CaseInsensitive), qPrintable(errors.front()));
    QVERIFY(wb->isVisible());
    QVERIFY(wb->cxButton5->isEnabled());
    auto* mb = wb->cxDBVerticalGrid1->gridModel();
    QCOMPARE(
        mb->index(mb->modelRowOf(field), widgets::RecordGridModel::ValueColumn).data().toString(),
        QStringLiteral("B'nin metni"));

    QTest::mouseClick(wa->cxButton5, Qt::LeftButton);
    QVERIFY(errorBoxes(answers).isEmpty());
    QCOMPARE(registry().text(sql), QStringLiteral("A'nın metni"));

    QTest::mouseClick(wb->cxButton5, Qt::LeftButton);
    QCOMPARE(errorBoxes(answers), QStringList{kChanged});
    QVERIFY(wb->cxButton5->isEnabled());
    QCOMPARE(
        mb->index(mb->modelRowOf(field), widgets::RecordGridModel::ValueColumn).data().toString(),
        QStringLiteral("B'nin metni"));
    QCOMPARE(registry().text(sql), QStringLiteral("A'nın metni"));

    QTest::mouseClick(wb->cxButton6, Qt::LeftButton);
    QVERIFY(!wb->cxButton5->isEnabled());
    select(wb.get(), key, true);
    wb->cxButton2Click();
    type(wb.get(), QStringLiteral("B'nin metni"));
    QTest::mouseClick(wb->cxButton5, Qt::LeftButton);
    QVERIFY2(errorBoxes(answers).isEmpty(), "B could not save after reading the row again");
    QCOMPARE(registry().text(sql), QStringLiteral("B'nin metni"));
    QVERIFY(!wb->cxButton5->isEnabled());
    wa.reset();
    wb.reset();
}

// Two workstations add a company in the same second: the name the clock gives is the same,
// yet each gets a file of its own, made from the template, and each row names its own.
// The company file is a copy made by the program in the database folder, which only works
// for a folder the workstation reaches as files: here a local folder opened by both through
// the embedded engine, each with its own registry attachment.
void TestWorkstations::companiesAddedInTheSameSecond() {
    test::TempDbFolder local;
    test::TempProgramFolder program(local);
    const QString registryFile = local.registryFile();
    const QString stem = admin::companyDatabaseName(clock::now());

    Workstation c(QStringLiteral("C")), d(QStringLiteral("D"));
    ScriptedAnswers answers;
    std::unique_ptr<admin::TFrm_Firma_Tanimlari> windows[2];
    Workstation* stations[2] = {&c, &d};
    for (int i = 0; i < 2; ++i) {
        Workstation& ws = *stations[i];
        ws.registry().setCredentials(test::dbUser(), test::dbPassword());
        ws.registry().IBDatabase.setDatabaseName(registryFile);
        ws.registry().IBDatabase.open();
        windows[i] = std::make_unique<admin::TFrm_Firma_Tanimlari>(ws.registry());
        windows[i]->show();
        windows[i]->cxButton1Click();  // Firma Ekle
        QVERIFY(test::typeInto(*windows[i], QStringLiteral("FIRMA_KODU"),
                               QStringLiteral("FIRMA%1").arg(i + 1)));
    }
    for (int i = 0; i < 2; ++i) windows[i]->cxButton5Click();  // Tamam
    QVERIFY(errorBoxes(answers).isEmpty());
    for (const auto& m : answers.shown()) QFAIL(qPrintable(m.text));

    test::TestDb check(registryFile);
    const auto rows = check.rows(
        QStringLiteral("SELECT FIRMA_KODU, DATA_YOL FROM FIRMA_TANIM ORDER BY FIRMA_KODU"));
    QCOMPARE(rows.size(), 2);
    const QString first = rows[0][1].toText(), second = rows[1][1].toText();
    QVERIFY(first != second);
    QCOMPARE(QSet<QString>({first, second}), QSet<QString>({stem, stem + QStringLiteral("_2")}));
    // Each file is a whole company database, and a file of its own.
    for (const QString& s : {first, second}) {
        const QString file = local.companyFile(s);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(QFile(file).size(), QFile(local.templateFile()).size());
        test::TestDb db(file);
        db.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, :K)"), {{"K", s}});
    }
    for (const QString& s : {first, second}) {
        test::TestDb db(local.companyFile(s));
        QCOMPARE(db.rows(QStringLiteral("SELECT KASA FROM TBL_KASA")),
                 (QList<QList<db::Value>>{{s}}));
    }
    windows[0].reset();
    windows[1].reset();
}

// On a folder on a server, two workstations add a company in the same second: the server's
// restore service makes each file from a backup of the template, under a name free in every
// spelling, so each row names a file of its own and the next login opens it through the server.
void TestWorkstations::companiesAddedOnServerFolderInTheSameSecond() {
    clock::setFixedNow(QDateTime(QDate(2026, 4, 5), QTime(6, 7, 8)));
    ScriptedAnswers answers;
    std::unique_ptr<admin::TFrm_Firma_Tanimlari> windows[2];
    Workstation* stations[2] = {a_.get(), b_.get()};
    for (int i = 0; i < 2; ++i) {
        windows[i] = std::make_unique<admin::TFrm_Firma_Tanimlari>(stations[i]->registry());
        windows[i]->show();
        windows[i]->cxButton1Click();
        QVERIFY(test::typeInto(*windows[i], QStringLiteral("FIRMA_KODU"),
                               QStringLiteral("YENI%1").arg(i + 1)));
    }
    for (int i = 0; i < 2; ++i) {
        windows[i]->cxButton5Click();  // Tamam
        QVERIFY2(!windows[i]->isEditing(), qPrintable(QStringLiteral("%1").arg(i)));
    }
    QVERIFY(errorBoxes(answers).isEmpty());
    for (const auto& m : answers.shown()) QFAIL(qPrintable(m.text));
    windows[0].reset();
    windows[1].reset();
    clock::setFixedNow(QDateTime());

    const QString stem = QStringLiteral("2026_06_07_08");
    QCOMPARE(registry().text(
                 QStringLiteral("SELECT DATA_YOL FROM FIRMA_TANIM WHERE FIRMA_KODU = 'YENI1'")),
             stem);
    QCOMPARE(registry().text(
                 QStringLiteral("SELECT DATA_YOL FROM FIRMA_TANIM WHERE FIRMA_KODU = 'YENI2'")),
             stem + QStringLiteral("_2"));
    const QStringList files = QDir(books_->folder()).entryList(QDir::Files);
    QVERIFY2(files.contains(stem + QStringLiteral(".FDB")) &&
                 files.contains(stem + QStringLiteral("_2.FDB")),
             qPrintable(files.join(u' ')));
    // Each a whole company database of its own, opened by the login through the server.
    for (int i = 0; i < 2; ++i) {
        Workstation c(QStringLiteral("C%1").arg(i));
        QVERIFY(c.logIn(QStringLiteral("YENI%1").arg(i + 1), QStringLiteral("ayse"),
                        QStringLiteral("gizli")));
        db::Dataset& kasa = c.company().Tbl_Kasa;
        kasa.open();
        kasa.append();
        kasa.setField(QStringLiteral("KASA"), QStringLiteral("Kasa %1").arg(i + 1));
        kasa.post();
        c.company().Transaction2.commitRetaining();
        kasa.close();
    }
    for (int i = 0; i < 2; ++i) {
        const QString file = books_->folder() + u'/' + stem +
                             (i ? QStringLiteral("_2") : QString()) + QStringLiteral(".FDB");
        test::ServerDb db(server_.path(file), server_.password);
        QCOMPARE(db.text(QStringLiteral("SELECT KASA FROM TBL_KASA")),
                 QStringLiteral("Kasa %1").arg(i + 1));
    }
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestWorkstations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workstations.moc"
