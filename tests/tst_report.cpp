// The report window on a real company database: its layout, the month it starts with, the
// filter drop-downs and their id lists, a failing report, closing, the export to .xls (read
// back with xlrd) and its answering while a run fetches.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "core/clock.h"
#include "db/dataset.h"
#include "db/error.h"
#include "export/xls.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "report/gunsonurapor.h"
#include "report/reportexport.h"
#include "report/reportquery.h"
#include "tst_report_data.h"
#include "widgets/checkcombo.h"
#include "widgets/dateedit.h"
#include "widgets/pivotgrid.h"

using namespace lumora;
using kit::dialogs::ScriptedAnswers;
using report::Filter;
using report::TFrm_GunsonuRapor;

namespace {

// Runs `check` on the report window once it is the active modal window and its first run has
// ended (the drop-downs are filled first).
void whenReportShows(std::function<void(TFrm_GunsonuRapor*)> check) {
    QTimer::singleShot(10, [check = std::move(check)] {
        auto* w = qobject_cast<TFrm_GunsonuRapor*>(QApplication::activeModalWidget());
        if (!w || w->isRunning() || w->cxCheckComboBox1->entryCount() == 0) {
            whenReportShows(check);
            return;
        }
        check(w);
    });
}

// A cell of a sheet read back with xlrd (tests/xls_read.py).
struct ReadCell {
    QString type;
    QJsonValue value;
    bool bold = false;
    QString fill, color;
};
struct ReadSheet {
    int rows = 0, columns = 0;
    QHash<QPair<int, int>, ReadCell> cells;
    QList<QList<int>> merged;
    ReadCell at(int r, int c) const { return cells.value({r, c}); }
};

bool readBack(const QString& file, ReadSheet* out, QString* error) {
    QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    if (python.isEmpty()) python = QStandardPaths::findExecutable("python3");
    QProcess p;
    p.start(python, {QStringLiteral(QT_TESTCASE_SOURCEDIR "/xls_read.py"), file});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode()) {
        *error = "xls_read.py failed: " + p.readAllStandardError();
        return false;
    }
    const QJsonObject book =
        QJsonDocument::fromJson(p.readAllStandardOutput()).array()[0].toObject();
    if (book.contains("error") || !book.contains("sheets")) {
        *error = "xlrd: " + book["error"].toString();
        return false;
    }
    const QJsonObject sheet = book["sheets"].toArray().first().toObject();
    out->rows = sheet["nrows"].toInt();
    out->columns = sheet["ncols"].toInt();
    for (const QJsonValue& m : sheet["merged"].toArray()) {
        QList<int> range;
        for (const QJsonValue& x : m.toArray()) range << x.toInt();
        out->merged << range;
    }
    for (const QJsonValue& v : sheet["cells"].toArray()) {
        const QJsonObject c = v.toObject();
        out->cells.insert({c["r"].toInt(), c["c"].toInt()},
                          ReadCell{c["t"].toString(), c["v"], c["bold"].toBool(),
                                   c["fill"].toString(), c["color"].toString()});
    }
    return true;
}

// "Excel'e Aktar" of the window into a temporary file, read back.
bool exportAndReadBack(TFrm_GunsonuRapor& w, ReadSheet* out, QString* error) {
    QTemporaryDir dir;
    kit::dialogs::setFileAnswerer(
        [&](const QString&, const QString&) { return dir.filePath("r"); });
    w.cxButton3Click();
    kit::dialogs::setFileAnswerer({});
    return readBack(dir.filePath("r.xls"), out, error);
}

}  // namespace

class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void monthOnShow_data();
    void monthOnShow();
    void dropDowns();
    void idLists();
    void idListsHoldOnlyIds();
    void clearedDate();
    void reportError();
    void reportErrorOnOpening();
    void closeAndReopen();
    void xlsExtension_data();
    void xlsExtension();
    void exportFile_data();
    void exportFile();
    void exportContent();
    void exportNestedColumns();
    void exportTooWide();
    void answersWhileRunning();
    void listeleAgainWhileRunning();

private:
    std::unique_ptr<test::ReportCompany> company_;
    db::Dataset& rapor() { return company_->dm().Tbl_Rapor; }
    // Registers 3 "Merkez", 5 "Şube", 7 "Depo", 12 "Çarşı"; types 1, 2; banks 1, 2; items
    // 1 "Nakit" (SIRA 2), 2 "Kredi Kartı" (SIRA 1, passive), 3 "Masraf" (SIRA 3, type 2).
    // Records in March 2024 at registers 3, 7 and 12, and one in February.
    void addDefinitions();
    // 20,000 more lines of March, committed: a run that takes a moment.
    void addManyLines();
    void showFirstRun(TFrm_GunsonuRapor& w);
};

void TestReport::initTestCase() {
    clock::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
}

void TestReport::init() {
    company_ = std::make_unique<test::ReportCompany>();
    addDefinitions();
}

void TestReport::cleanup() {
    kit::dialogs::setFileAnswerer({});
    report::filterIds().clear();
    company_.reset();
    clock::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
}

void TestReport::addDefinitions() {
    test::ReportCompany& c = *company_;
    c.kasa(3, "Merkez");
    c.kasa(5, "Şube");
    c.kasa(7, "Depo");
    c.kasa(12, "Çarşı");
    c.tur(1, "Satış");
    c.tur(2, "Gider");
    c.banka(1, "Banka A");
    c.banka(2, "Banka B");
    c.item(1, "Nakit", 2, 1, 1, 1);
    c.item(2, "Kredi Kartı", 1, 1, 1, 2, 2);
    c.item(3, "Masraf", 3, 2, 2);
    c.record(1, QDate(2024, 3, 4), 3, "Sabah");
    c.record(2, QDate(2024, 3, 4), 7);
    c.record(3, QDate(2024, 3, 6), 12);
    c.record(4, QDate(2024, 2, 20), 3);
    c.line(1, 1, 10000, QString("not bir"));
    c.line(1, 2, 2500);
    c.line(1, 3, 1200, {}, 2);
    c.line(2, 1, 5000);
    c.line(3, 3, 300, QString("kira"), 2);
    c.line(4, 1, 999);
}

// The window fills the work area; only a close box; the top bar holds, from left to right, the
// two date editors, the four drop-downs and "Listele", then "Excel'e Aktar >>" and "Kapat".
void TestReport::layout() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    QCOMPARE(w.windowTitle(), QString("Gün Sonu Rapor"));
    QCOMPARE(w.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w.findChild<QWidget*>("Panel1")->height(), 35);
    QCOMPARE(report::Frm_GunsonuRapor, &w);

    const char* order[] = {"cxDBDateEdit1",    "cxDBDateEdit2",    "cxCheckComboBox1",
                           "cxCheckComboBox2", "cxCheckComboBox3", "cxCheckComboBox4",
                           "cxButton5",        "cxButton3",        "cxButton4"};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(!w.isRunning() && w.cxCheckComboBox1->entryCount() > 0);
    int x = -1;
    for (const char* name : order) {
        auto* control = w.findChild<QWidget*>(name);
        QVERIFY2(control, name);
        QVERIFY2(!control->accessibleName().isEmpty() || qobject_cast<QPushButton*>(control), name);
        const int left = control->mapTo(&w, QPoint(0, 0)).x();
        QVERIFY2(left > x, name);
        x = left;
    }
    QCOMPARE(w.cxButton5->text(), QString("Listele"));
    QCOMPARE(w.cxButton3->text(), QString("Excel'e Aktar >>"));
    QCOMPARE(w.cxButton4->text(), QString("Kapat"));
    QVERIFY(w.cxButton5->font().bold() && w.cxButton4->font().bold());
    QVERIFY(!w.cxButton5->icon().isNull());
    // "Kapat" is kept against the right edge.
    const int rightGap = w.width() - w.cxButton4->mapTo(&w, QPoint(w.cxButton4->width(), 0)).x();
    QVERIFY(rightGap < 20);
    QVERIFY(w.cxDBPivotGrid1->isVisible());
    w.close();
}

void TestReport::monthOnShow_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("rows");
    QTest::newRow("15 March 2024")
        << QDate(2024, 3, 15) << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 5;
    QTest::newRow("10 February 2024, a leap year")
        << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 1;
    QTest::newRow("30 April 2023")
        << QDate(2023, 4, 30) << QDate(2023, 4, 1) << QDate(2023, 4, 30) << 0;
}

// Showing sets the current month, shows "Tümü" in every drop-down and runs the report at once.
void TestReport::monthOnShow() {
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, rows);
    clock::setFixedNow(QDateTime(today, QTime(23, 59, 59)));
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    QCOMPARE(w.Tbl_Sorgu.date("ILK_TARIH"), first);
    QCOMPARE(w.Tbl_Sorgu.date("SON_TARIH"), last);
    QCOMPARE(w.cxDBDateEdit1->text(), first.toString("dd.MM.yyyy"));
    QCOMPARE(w.cxDBDateEdit2->text(), last.toString("dd.MM.yyyy"));
    for (auto* combo :
         {w.cxCheckComboBox1, w.cxCheckComboBox2, w.cxCheckComboBox3, w.cxCheckComboBox4})
        QCOMPARE(combo->currentText(), QString("Tümü"));
    QVERIFY(w.reportRows());
    QCOMPARE(w.reportRowCount(), rows);
    QCOMPARE(w.pivot().sourceRowCount(), rows);
    QVERIFY(rapor().selectSql().contains("and (TARIH >=:p1 and TARIH <=:p2)"));
    QCOMPARE(rapor().param("p1"), db::Value(first));
    QCOMPARE(rapor().param("p2"), db::Value(last));
}

// Each drop-down lists every row of its dataset in row order: registers, types and banks in the
// database's order, items by SIRA with the passive one included.
void TestReport::dropDowns() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    auto entries = [](widgets::CheckComboBox* c) {
        QStringList e;
        for (int i = 0; i < c->entryCount(); ++i)
            e << QString("%1=%2").arg(c->tag(i)).arg(c->description(i));
        return e;
    };
    QCOMPARE(entries(w.cxCheckComboBox1),
             (QStringList{"3=Merkez", "5=Şube", "7=Depo", "12=Çarşı"}));
    QCOMPARE(entries(w.cxCheckComboBox2), (QStringList{"1=Satış", "2=Gider"}));
    QCOMPARE(entries(w.cxCheckComboBox3), (QStringList{"1=Banka A", "2=Banka B"}));
    QCOMPARE(entries(w.cxCheckComboBox4), (QStringList{"2=Kredi Kartı", "1=Nakit", "3=Masraf"}));
    // The shared datasets stay open for the other windows.
    QVERIFY(company_->dm().Tbl_Kasa.isOpen());
    QVERIFY(company_->dm().Tbl_Gelir_Gider.isOpen());
}

// An id list is rebuilt when its drop-down's list closes and emptied by Delete; the report
// changes only at the next run.
void TestReport::idLists() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    widgets::CheckComboBox* kasa = w.cxCheckComboBox1;
    QList<int>& list = report::filterIds()[Filter::Kasa];

    kasa->showPopup();
    for (int i : {0, 2, 3}) kasa->setChecked(i, true);  // ids 3, 7 and 12
    QVERIFY(list.isEmpty());                            // nothing until the list closes
    kasa->hidePopup();
    QCOMPARE(report::idListText(list), QString("3,7,12"));
    QCOMPARE(kasa->currentText(), QString("Merkez,Depo,Çarşı"));
    QCOMPARE(w.reportRowCount(), 5);  // the report has not run again
    w.cxButton5Click();
    QVERIFY(rapor().selectSql().split('\n').contains(" and tbl_gunsonu.kasa_id in(3,7,12)"));
    QCOMPARE(w.reportRowCount(), 5);

    kasa->showPopup();
    for (int i : {0, 2, 3}) kasa->setChecked(i, false);
    kasa->setChecked(1, true);  // id 5 only
    kasa->hidePopup();
    QCOMPARE(report::idListText(list), QString("5"));
    w.cxButton5Click();
    QCOMPARE(w.reportRowCount(), 0);

    // Delete unchecks the entries and empties the list; the next run has no register line.
    kasa->setFocus();
    QTest::keyClick(kasa, Qt::Key_Delete);
    QVERIFY(list.isEmpty());
    QCOMPARE(kasa->currentText(), QString("Tümü"));
    w.cxButton5Click();
    QVERIFY(!rapor().selectSql().contains("kasa_id in("));
    QCOMPARE(w.reportRowCount(), 5);

    // The other lists in their own lines, in their order: items, then types.
    w.cxCheckComboBox4->showPopup();
    w.cxCheckComboBox4->setChecked(2, true);  // Masraf, id 3
    w.cxCheckComboBox4->hidePopup();
    w.cxCheckComboBox2->showPopup();
    w.cxCheckComboBox2->setChecked(1, true);  // Gider, id 2
    w.cxCheckComboBox2->hidePopup();
    w.cxButton5Click();
    const QStringList lines = rapor().selectSql().split('\n');
    QCOMPARE(lines.mid(lines.size() - 3),
             (QStringList{" and tbl_gelir_gider.TURU_ID in(2)", " and tbl_gelir_gider.id in(3)",
                          "ORDER BY tbl_gunsonu.TARIH,tbl_gunsonu_detay.id "}));
    QCOMPARE(w.reportRowCount(), 2);
}

// Whatever a description holds, only the entry's integer tag reaches the statement.
void TestReport::idListsHoldOnlyIds() {
    company_->kasa(9, "3) or (1=1");
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    widgets::CheckComboBox* kasa = w.cxCheckComboBox1;
    QCOMPARE(kasa->description(4), QString("3) or (1=1"));
    kasa->showPopup();
    kasa->setChecked(4, true);
    kasa->hidePopup();
    w.cxButton5Click();
    const QString sql = rapor().selectSql();
    QVERIFY(sql.contains(" and tbl_gunsonu.kasa_id in(9)"));
    QVERIFY(!sql.contains("or (1=1"));
    QCOMPARE(w.reportRowCount(), 0);
}

// An empty first day removes the date condition: every date is listed.
void TestReport::clearedDate() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    QCOMPARE(w.reportRowCount(), 5);
    w.cxDBDateEdit1->setFocus();
    QTest::keyClick(w.cxDBDateEdit1, Qt::Key_Delete);
    QVERIFY(w.Tbl_Sorgu.isNull("ILK_TARIH"));
    w.cxButton5Click();
    QVERIFY(!rapor().selectSql().contains("TARIH >=:p1"));
    QCOMPARE(w.reportRowCount(), 6);
    QCOMPARE(w.pivot().sourceRowCount(), 6);

    // A first day after the last lists nothing.
    w.Tbl_Sorgu.setDate("ILK_TARIH", QDate(2024, 3, 31));
    w.Tbl_Sorgu.setDate("SON_TARIH", QDate(2024, 3, 1));
    w.cxButton5Click();
    QCOMPARE(w.reportRowCount(), 0);
    QCOMPARE(w.pivot().lineCount(), 0);
}

// A statement the server refuses ends the run with the error: the drop-downs are filled, the
// pivot has no rows and Tbl_Rapor stays closed; the window works on.
void TestReport::reportError() {
    // The history's trigger reads the column by name: it goes first.
    company_->db().exec("drop trigger TBL_GUNSONU_DETAY_GECMIS");
    company_->commit();
    company_->db().exec("alter table TBL_GUNSONU_DETAY alter column NOTLAR to NOTLAR_ESKI");
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    QVERIFY_THROWS_EXCEPTION(db::DbError, w.FormShow());
    QCOMPARE(w.cxCheckComboBox1->entryCount(), 4);
    QVERIFY(!w.reportRows());
    QCOMPARE(w.pivot().lineCount(), 0);
    QCOMPARE(w.pivot().columnCount(), 0);
    QVERIFY(!w.isRunning());
    QVERIFY(w.cxButton5->isEnabled());
    QVERIFY_THROWS_EXCEPTION(db::DbError, w.cxButton5Click());
}

// Opened from the main window, the same error shows in the error box and the window opens.
void TestReport::reportErrorOnOpening() {
    // The history's trigger reads the column by name: it goes first.
    company_->db().exec("drop trigger TBL_GUNSONU_DETAY_GECMIS");
    company_->commit();
    company_->db().exec("alter table TBL_GUNSONU_DETAY alter column NOTLAR to NOTLAR_ESKI");
    company_->commit();
    ScriptedAnswers answers;
    bool opened = false;
    whenReportShows([&](TFrm_GunsonuRapor* w) {
        opened = w->isVisible();
        QTest::mouseClick(w->cxButton4, Qt::LeftButton);
    });
    report::showGunsonuRapor(nullptr, company_->dm());
    QVERIFY(opened);
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().title, QString("Velmor Lumora 1.0.1"));
    QCOMPARE(answers.shown().front().icon, kit::dialogs::Icon::Error);
    QVERIFY(answers.shown().front().text.contains("NOTLAR"));
    QVERIFY(!report::Frm_GunsonuRapor);
}

// Closing empties the id lists and closes Tbl_Rapor; the next window starts from nothing checked
// and the current month.
void TestReport::closeAndReopen() {
    company_->commit();
    ScriptedAnswers answers;
    whenReportShows([](TFrm_GunsonuRapor* w) {
        w->cxCheckComboBox1->showPopup();
        w->cxCheckComboBox1->setChecked(0, true);
        w->cxCheckComboBox1->hidePopup();
        w->Tbl_Sorgu.setDate("ILK_TARIH", QDate(2024, 1, 1));
        QVERIFY(!report::filterIds()[Filter::Kasa].isEmpty());
        QTest::mouseClick(w->cxButton4, Qt::LeftButton);
    });
    report::showGunsonuRapor(nullptr, company_->dm());
    QVERIFY(report::filterIds()[Filter::Kasa].isEmpty());
    QVERIFY(!rapor().isOpen());
    QVERIFY(!report::Frm_GunsonuRapor);
    QVERIFY(company_->dm().Tbl_Kasa.isOpen());

    QString closedText;
    QDate first;
    int rows = -1;
    whenReportShows([&](TFrm_GunsonuRapor* w) {
        closedText = w->cxCheckComboBox1->currentText();
        first = w->Tbl_Sorgu.date("ILK_TARIH");
        rows = w->reportRowCount();
        w->close();
    });
    report::showGunsonuRapor(nullptr, company_->dm());
    QCOMPARE(closedText, QString("Tümü"));
    QCOMPARE(first, QDate(2024, 3, 1));
    QCOMPARE(rows, 5);
    QVERIFY(answers.shown().empty());
}

void TestReport::xlsExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow(".txt replaced") << "/tmp/rapor.txt"
                                   << "/tmp/rapor.xls";
    QTest::newRow("added") << "/tmp/rapor"
                           << "/tmp/rapor.xls";
    QTest::newRow("last extension only") << "/tmp/rapor.2024.txt"
                                         << "/tmp/rapor.2024.xls";
    QTest::newRow("upper case") << "/tmp/rapor.XLS"
                                << "/tmp/rapor.xls";
    QTest::newRow("dot in a folder") << "/tmp/a.b/rapor"
                                     << "/tmp/a.b/rapor.xls";
    QTest::newRow("Windows folder") << "C:\\Belgeler.2024\\rapor"
                                    << "C:\\Belgeler.2024\\rapor.xls";
}

void TestReport::xlsExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(report::withXlsExtension(chosen), written);
}

void TestReport::exportFile_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");  // empty: nothing is written
    QTest::newRow(".txt") << "rapor.txt"
                          << "rapor.xls";
    QTest::newRow("no extension") << "rapor"
                                  << "rapor.xls";
    QTest::newRow("cancelled") << ""
                               << "";
}

// The chosen name with the extension .xls; no message follows; a cancelled dialog writes nothing.
void TestReport::exportFile() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    QTemporaryDir dir;
    QString title, filter;
    kit::dialogs::setFileAnswerer([&](const QString& t, const QString& f) {
        title = t;
        filter = f;
        return chosen.isEmpty() ? QString() : dir.filePath(chosen);
    });
    ScriptedAnswers answers;
    w.cxButton3Click();
    QCOMPARE(filter, QString("Microsoft Excel Belgesi (*.xls)"));
    QVERIFY(answers.shown().empty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             written.isEmpty() ? QStringList{} : QStringList{written});
}

// The file holds the pivot as shown, every group expanded: the item values over "Tutar" and
// "Notlar", the row fields' captions, group values as text, amounts as numbers, notes as text,
// and the report's colours.
void TestReport::exportContent() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    pivot::Pivot& p = w.pivot();
    // A collapsed group is written expanded.
    int top = p.line(0).node;
    while (p.nodeParent(top) > 0) top = p.nodeParent(top);
    w.cxDBPivotGrid1->setExpanded(top, false);
    QCOMPARE(p.line(0).kind, pivot::Pivot::LineKind::Group);
    ReadSheet s;
    QString error;
    QVERIFY2(exportAndReadBack(w, &s, &error), qPrintable(error));

    // Columns: 4 row levels, then Kredi Kartı, Nakit, Masraf (SIRA order) and the grand total,
    // two data fields each.
    QCOMPARE(s.columns, 4 + 8);
    QCOMPARE(s.at(0, 0).value.toString(), QString("Açıklama"));
    QCOMPARE(s.at(1, 0).value.toString(), QString("İşlem Tarihi"));
    QCOMPARE(s.at(1, 3).value.toString(), QString("Kaydı Ekleyen"));
    const QStringList items = {"Kredi Kartı", "Nakit", "Masraf", "Genel Toplam"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(s.at(0, 4 + 2 * i).value.toString(), items[i]);
        QVERIFY(s.merged.contains(QList<int>{0, 1, 4 + 2 * i, 6 + 2 * i}));
        QCOMPARE(s.at(1, 4 + 2 * i).value.toString(), QString("Tutar"));
        QCOMPARE(s.at(1, 5 + 2 * i).value.toString(), QString("Notlar"));
    }
    // Expanded, as the pivot lays it out: 04.03 Depo, 04.03 Merkez "Sabah", 04.03 Total,
    // 06.03 Çarşı, Genel Toplam.
    QCOMPARE(s.rows, 2 + 5);
    QCOMPARE(s.at(2, 0).type, QString("text"));
    QCOMPARE(s.at(2, 0).value.toString(), QString("04.03.2024"));
    QVERIFY(s.merged.contains(QList<int>{2, 4, 0, 1}));  // the date over its two registers
    QCOMPARE(s.at(2, 1).value.toString(), QString("Depo"));
    QCOMPARE(s.at(3, 1).value.toString(), QString("Merkez"));
    QCOMPARE(s.at(3, 2).value.toString(), QString("Sabah"));
    QCOMPARE(s.at(3, 3).value.toString(), QString("Kasa Görevlisi"));
    QCOMPARE(s.at(4, 0).value.toString(), QString("04.03.2024 Total"));
    QVERIFY(s.merged.contains(QList<int>{4, 5, 0, 4}));
    QCOMPARE(s.at(5, 1).value.toString(), QString("Çarşı"));
    QCOMPARE(s.at(6, 0).value.toString(), QString("Genel Toplam"));

    QCOMPARE(s.at(2, 6).value.toDouble(), 50.0);
    const ReadCell nakit = s.at(3, 6);
    QCOMPARE(nakit.type, QString("number"));
    QCOMPARE(nakit.value.toDouble(), 100.0);
    QCOMPARE(nakit.color, QString("#d40511"));
    const ReadCell note = s.at(3, 7);
    QCOMPARE(note.type, QString("text"));
    QCOMPARE(note.value.toString(), QString("not bir"));
    QCOMPARE(note.fill, QString("#fef4c5"));
    QCOMPARE(s.at(3, 8).value.toDouble(), -12.0);  // Masraf, type 2
    QCOMPARE(s.at(5, 9).value.toString(), QString("kira"));
    QCOMPARE(s.at(4, 7).value.toString(), QString("not bir"));  // the total's first note
    QVERIFY(s.at(4, 7).fill.isEmpty());
    QCOMPARE(s.at(4, 6).value.toDouble(), 150.0);
    const ReadCell grand = s.at(6, 6);
    QCOMPARE(grand.value.toDouble(), 150.0);
    QVERIFY(grand.bold);
    QCOMPARE(grand.fill, QString("#dcf8c6"));
    QCOMPARE(s.at(3, 10).value.toDouble(), 25.0 + 100.0 - 12.0);
    QCOMPARE(s.at(6, 10).value.toDouble(), 25.0 + 150.0 - 15.0);
    QVERIFY(s.at(6, 7).type != "text");  // no notes in the grand totals
    QVERIFY(s.at(3, 11).type != "text");
}

// A pivot wider than a sheet's 256 columns is refused with a clear message and no file.
// The cash register moved into the column area under the items: the file has one header band
// per column field, each value (or total caption) once over the columns it spans as the pivot
// shows them, then the captions; the cells are those the pivot shows.
void TestReport::exportNestedColumns() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    pivot::Pivot& p = w.pivot();
    w.cxDBPivotGrid1->moveField(p.fieldIndex(QStringLiteral("cxDBPivotGrid1Field5")),
                                pivot::Area::Column, 1);
    QCOMPARE(p.columnLevelCount(), 2);
    const int levels = p.rowLevelCount();
    QCOMPARE(levels, 3);
    ReadSheet s;
    QString error;
    QVERIFY2(exportAndReadBack(w, &s, &error), qPrintable(error));

    QCOMPARE(s.columns, levels + p.columnCount());
    QCOMPARE(s.rows, 3 + p.lineCount());
    QCOMPARE(s.at(0, 0).value.toString(), QString("Açıklama"));
    QCOMPARE(s.at(1, 0).value.toString(), QString("Kasa"));
    QCOMPARE(s.at(2, 0).value.toString(), QString("İşlem Tarihi"));
    QStringList outer, inner;
    for (int c = 0; c < p.columnCount(); ++c) {
        const QString band0 = s.at(0, levels + c).value.toString();
        const QString band1 = s.at(1, levels + c).value.toString();
        // A value stands in the first column of its span.
        const bool starts0 = c == 0 ||
                             p.columnHeader(c - 1, 0).group != p.columnHeader(c, 0).group ||
                             p.columnHeader(c - 1, 0).kind != p.columnHeader(c, 0).kind;
        const bool starts1 = c == 0 ||
                             p.columnHeader(c - 1, 1).group != p.columnHeader(c, 1).group ||
                             p.columnHeader(c - 1, 1).kind != p.columnHeader(c, 1).kind;
        QCOMPARE(band0, starts0 ? p.columnHeaderText(c, 0) : QString());
        QCOMPARE(band1, starts1 ? p.columnHeaderText(c, 1) : QString());
        QCOMPARE(s.at(2, levels + c).value.toString(), p.field(p.column(c).dataField).caption);
        if (!band0.isEmpty()) outer << band0;
        if (!band1.isEmpty()) inner << band1;
        for (int line = 0; line < p.lineCount(); ++line) {
            const pivot::CellValue v = p.cell(line, c);
            const ReadCell r = s.at(3 + line, levels + c);
            if (v.type == pivot::CellValue::Type::Cents)
                QCOMPARE(qRound64(r.value.toDouble() * 100), v.cents);
            else if (v.type == pivot::CellValue::Type::Text)
                QCOMPARE(r.value.toString(), v.text);
        }
    }
    // The items over their registers, each written once over the columns it spans.
    QCOMPARE(outer.first(), QString("Kredi Kartı"));
    QCOMPARE(outer.last(), QString("Genel Toplam"));
    QCOMPARE(outer.removeDuplicates(), 0);
    int first = 1;
    while (first < p.columnCount() && p.columnHeader(first, 0).group == p.columnHeader(0, 0).group)
        ++first;
    QVERIFY(first >= 2);  // at least its register's Tutar and Notlar
    QVERIFY(s.merged.contains(QList<int>{0, 1, levels, levels + first}));
    QVERIFY(!inner.isEmpty());
}

void TestReport::exportTooWide() {
    for (int i = 10; i < 140; ++i) {
        company_->item(i, QString("Kalem %1").arg(i), i);
        company_->line(1, i, 100);
    }
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    QTemporaryDir dir;
    kit::dialogs::setFileAnswerer(
        [&](const QString&, const QString&) { return dir.filePath("r.xls"); });
    try {
        w.cxButton3Click();
        QFAIL("the export was not refused");
    } catch (const xls::XlsError& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("256"));
    }
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// While a run fetches, the window keeps handling events: it shows the waiting text and a
// progress bar in place of the pivot, and what works on the pivot cannot be used, while the
// filters and "Listele" (a run anew) can. A close stops the run: the window goes at once, with
// no rows kept and no message.
void TestReport::addManyLines() {
    test::TestDb& d = company_->db();
    d.connection().executeImmediate(
        d.transaction(),
        "execute block as declare i integer = 0; begin "
        "  while (i < 20000) do begin "
        "    if (mod(:i, 10) = 0) then "
        "      insert into TBL_GUNSONU (ID, TARIH, KASA_ID) values (100000 + :i, '2024-03-10', 3); "
        "    insert into TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI) "
        "    values (100000 + :i, 100000 + :i - mod(:i, 10), 1 + mod(:i, 3), 1, 1); "
        "    i = i + 1; end end");
    company_->commit();
}

// The window shown over addManyLines(), its first run ended.
void TestReport::showFirstRun(TFrm_GunsonuRapor& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.reportRows() && !w.isRunning());
    QCOMPARE(w.reportRowCount(), 20005);
}

void TestReport::answersWhileRunning() {
    addManyLines();
    ScriptedAnswers answers;
    TFrm_GunsonuRapor w(company_->dm());
    showFirstRun(w);
    if (QTest::currentTestFailed()) return;

    bool sawRunning = false, busyShown = false, barDisabled = false, filtersUsable = false;
    bool closedAtOnce = false;
    QString waitText;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, [&] {
        if (!w.isRunning() || sawRunning) return;
        sawRunning = true;
        auto* text = w.findChild<QLabel*>("lblBekleyin");
        waitText = text ? text->text() : QString();
        busyShown =
            text && text->isVisible() && w.findChild<QProgressBar*>("prgBekleyin")->isVisible();
        barDisabled = !w.cxButton3->isEnabled() && !w.btnGrafik->isEnabled();
        filtersUsable = w.cxButton5->isEnabled() && w.cxDBDateEdit1->isEnabled() &&
                        w.cxCheckComboBox1->isEnabled() && w.cxButton4->isEnabled();
        w.close();  // stops the run
        closedAtOnce = !w.isVisible() && !w.isRunning();
    });
    probe.start();
    w.cxButton5Click();
    probe.stop();
    QVERIFY(sawRunning);
    QCOMPARE(waitText, QString("Lütfen bekleyin..."));
    QVERIFY(busyShown);
    QVERIFY(barDisabled);
    QVERIFY(filtersUsable);
    QVERIFY(closedAtOnce);
    QVERIFY(!w.reportRows());
    QVERIFY(answers.shown().empty());
}

// "Listele" pressed again while a run reads stops that run and starts anew with the filters
// shown by then: the rows and the pivot are the second run's, and no message shows.
void TestReport::listeleAgainWhileRunning() {
    addManyLines();
    ScriptedAnswers answers;
    TFrm_GunsonuRapor w(company_->dm());
    showFirstRun(w);
    if (QTest::currentTestFailed()) return;

    bool pressedAgain = false;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, [&] {
        if (!w.isRunning() || pressedAgain) return;
        pressedAgain = true;
        // Only Depo (id 7): one record of March with one line.
        w.cxCheckComboBox1->showPopup();
        w.cxCheckComboBox1->setChecked(2, true);
        w.cxCheckComboBox1->hidePopup();
        QTest::mouseClick(w.cxButton5, Qt::LeftButton);
    });
    probe.start();
    QTest::mouseClick(w.cxButton5, Qt::LeftButton);
    probe.stop();
    QVERIFY(pressedAgain);
    QVERIFY(!w.isRunning());
    QCOMPARE(w.reportRowCount(), 1);
    QCOMPARE(w.pivot().sourceRowCount(), 1);
    QCOMPARE(w.pivot().columnValueText(0), QString("Nakit"));
    QVERIFY(w.cxButton3->isEnabled());
    QVERIFY(answers.shown().empty());
}

int main(int argc, char** argv) {
    kit::LumoraApplication a(argc, argv);
    TestReport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_report.moc"
