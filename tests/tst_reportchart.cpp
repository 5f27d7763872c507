// The report's chart on a real company database: the net total of every day per cash register
// summed from the report's rows under each filter (exact cents, and the same sums as the
// pivot's cells), the lines drawn after "Listele", the value axis in the money format, and
// "Grafiği Kaydet" with its picture, its refusals and its failures.

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>
#include <optional>

#include "core/clock.h"
#include "core/formats.h"
#include "db/dataset.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "pivot/pivot.h"
#include "pivot/source.h"
#include "report/gunsonurapor.h"
#include "report/reportchart.h"
#include "report/reportchartdata.h"
#include "report/reportquery.h"
#include "report/reportrows.h"
#include "support/filesizelimit.h"
#include "support/unwritablefolder.h"
#include "tst_report_data.h"
#include "widgets/checkcombo.h"
#include "widgets/pivotgrid.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

using namespace lumora;
using kit::dialogs::ScriptedAnswers;
using lumora::test::FileSizeLimit;
using pivot::Pivot;
using report::Filter;
using report::TFrm_GunsonuRapor;

namespace {

// "Merkez|04.03.2024|11350": a register's day and its total in cents, in chart order.
QStringList totalsText(const report::DayTotals& t) {
    QStringList out;
    for (const report::RegisterTotals& r : t.registers)
        for (const report::DayTotal& d : r.days)
            out << QStringLiteral("%1|%2|%3")
                       .arg(r.noName ? QStringLiteral("-") : r.name, fmt::formatDate(d.date()))
                       .arg(d.cents);
    return out;
}

// The same texts from the pivot: its record note and adder levels hidden, every data line is
// one register's day; its amount cells add up to the day's total. Lines without a date are
// left out (the chart has no place for them).
QStringList pivotText(TFrm_GunsonuRapor& w) {
    Pivot& p = w.pivot();
    p.setFieldVisible(w.pivotFields().gunsonuAciklama, false);
    p.setFieldVisible(w.pivotFields().kaydiEkleyen, false);
    QStringList out;
    for (int l = 0; l < p.lineCount(); ++l) {
        if (p.line(l).kind != Pivot::LineKind::Data) continue;
        const int kasa = p.line(l).node;
        const int day = p.nodeParent(kasa);
        if (p.nodeValue(day).isNull()) continue;
        int64_t cents = 0;
        for (int c = 0; c < p.columnCount(); ++c) {
            const Pivot::Column& col = p.column(c);
            if (col.kind != Pivot::ColumnKind::Value || col.dataField != w.pivotFields().tutar)
                continue;
            cents += p.cell(l, c).cents;
        }
        const db::Value name = p.nodeValue(kasa);
        out << QStringLiteral("%1|%2|%3")
                   .arg(name.isNull() ? QStringLiteral("-") : name.toText(),
                        fmt::formatDate(p.nodeValue(day).toDate()))
                   .arg(cents);
    }
    p.setFieldVisible(w.pivotFields().gunsonuAciklama, true);
    p.setFieldVisible(w.pivotFields().kaydiEkleyen, true);
    return out;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

using test::UnwritableFolder;

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

class TestReportChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void totals_data();
    void totals();
    void valueMarks_data();
    void valueMarks();
    void listeleDrawsLines();
    void savePicture();
    void saveFailures_data();
    void saveFailures();
    void emptyReport();

private:
    // Shows the window, waits for its first run and shows the chart.
    void showWithChart(TFrm_GunsonuRapor& w);
    void check(widgets::CheckComboBox* combo, const QList<int>& rows);

    std::unique_ptr<test::ReportCompany> company_;
};

void TestReportChart::initTestCase() {
    clock::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
}

// Registers 3 "Merkez", 5 "Şube", 7 "Depo"; items 1 "Nakit" (income, type 1, bank 1),
// 2 "Kart" (income, type 1, bank 2), 3 "Kira" and 4 "Elektrik" (expenses, type 2). Records in
// March 2024, two of Merkez on the 5th; one in February; one without a date; one whose cash
// register row does not exist.
void TestReportChart::init() {
    company_ = std::make_unique<test::ReportCompany>();
    test::ReportCompany& c = *company_;
    c.kasa(3, "Merkez");
    c.kasa(5, "Şube");
    c.kasa(7, "Depo");
    c.tur(1, "Satış");
    c.tur(2, "Gider");
    c.banka(1, "Banka A");
    c.banka(2, "Banka B");
    c.item(1, "Nakit", 1, 1, 1, 1);
    c.item(2, "Kart", 2, 1, 1, 2);
    c.item(3, "Kira", 3, 2, 2);
    c.item(4, "Elektrik", 4, 2, 2);
    c.record(1, QDate(2024, 3, 4), 3, "Sabah");
    c.line(1, 1, 10000);
    c.line(1, 2, 2550);
    c.line(1, 3, 1200, {}, 2);
    c.record(2, QDate(2024, 3, 4), 5);
    c.line(2, 1, 5000);
    c.line(2, 4, 725, {}, 2);
    c.line(2, 2, 100, {}, 0);  // a type other than 1 counts as an expense
    // Only expenses on the 5th at Merkez, in one record; income in a second record.
    c.record(3, QDate(2024, 3, 5), 3, "Akşam");
    c.line(3, 3, 30000, {}, 2);
    c.line(3, 4, 1, {}, 2);
    c.record(4, QDate(2024, 3, 5), 3, "Ek");
    c.line(4, 1, 1000);
    // A record whose lines carry no amount: a day of 0.
    c.record(5, QDate(2024, 3, 6), 5);
    c.line(5, 1, std::nullopt);
    c.record(6, QDate(2024, 3, 10), 99);
    c.line(6, 1, 4200);
    c.record(7, QDate(2024, 2, 20), 3);
    c.line(7, 1, 999);
    c.record(8, QDate(), 7);
    c.line(8, 1, 500);
}

void TestReportChart::cleanup() {
    kit::dialogs::setFileAnswerer({});
    report::filterIds().clear();
    company_.reset();
}

void TestReportChart::showWithChart(TFrm_GunsonuRapor& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(!w.isRunning() && w.cxCheckComboBox1->entryCount() > 0);
    QVERIFY(!w.pnlGrafik->isVisible());  // hidden until asked for
    w.btnGrafik->click();
    QVERIFY(w.btnGrafik->isChecked());
    QVERIFY(w.pnlGrafik->isVisible());
    QVERIFY(w.cxDBPivotGrid1->isVisible());
}

void TestReportChart::check(widgets::CheckComboBox* combo, const QList<int>& rows) {
    combo->showPopup();
    for (int r : rows) combo->setChecked(r, true);
    combo->hidePopup();
}

void TestReportChart::totals_data() {
    QTest::addColumn<bool>("everyDate");
    QTest::addColumn<QList<int>>("kasaRows");  // checked entries of each drop-down
    QTest::addColumn<QList<int>>("turRows");
    QTest::addColumn<QList<int>>("bankaRows");
    QTest::addColumn<QList<int>>("itemRows");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("undated");

    const QList<int> none;
    QTest::newRow("month, no filter")
        << false << none << none << none << none
        << QStringList{"-|10.03.2024|4200", "Merkez|04.03.2024|11350", "Merkez|05.03.2024|-29001",
                       "Şube|04.03.2024|4175", "Şube|06.03.2024|0"}
        << 0;
    QTest::newRow("every date") << true << none << none << none << none
                                << QStringList{"-|10.03.2024|4200",
                                               "Merkez|20.02.2024|999",
                                               "Merkez|04.03.2024|11350",
                                               "Merkez|05.03.2024|-29001",
                                               "Şube|04.03.2024|4175",
                                               "Şube|06.03.2024|0"}
                                << 1;
    QTest::newRow("one cash register")
        << false << QList<int>{1} << none << none << none
        << QStringList{"Şube|04.03.2024|4175", "Şube|06.03.2024|0"} << 0;
    QTest::newRow("expense type") << false << none << QList<int>{1} << none << none
                                  << QStringList{"Merkez|04.03.2024|-1200",
                                                 "Merkez|05.03.2024|-30001", "Şube|04.03.2024|-725"}
                                  << 0;
    QTest::newRow("bank") << false << none << none << QList<int>{1} << none
                          << QStringList{"Merkez|04.03.2024|2550", "Şube|04.03.2024|-100"} << 0;
    QTest::newRow("item and register")
        << false << QList<int>{0} << none << none << QList<int>{0}
        << QStringList{"Merkez|04.03.2024|10000", "Merkez|05.03.2024|1000"} << 0;
    QTest::newRow("nothing selected")
        << false << QList<int>{2} << none << none << none << QStringList{} << 0;
}

// The chart's totals from the report's rows under each filter, exact in cents, and the same
// sums as the pivot's cells of every register's day.
void TestReportChart::totals() {
    QFETCH(bool, everyDate);
    QFETCH(QList<int>, kasaRows);
    QFETCH(QList<int>, turRows);
    QFETCH(QList<int>, bankaRows);
    QFETCH(QList<int>, itemRows);
    QFETCH(QStringList, expected);
    QFETCH(int, undated);
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    w.FormShow();
    check(w.cxCheckComboBox1, kasaRows);
    check(w.cxCheckComboBox2, turRows);
    check(w.cxCheckComboBox3, bankaRows);
    check(w.cxCheckComboBox4, itemRows);
    if (everyDate) w.Tbl_Sorgu.clear();
    w.cxButton5Click();

    QVERIFY(w.reportRows());
    const report::DayTotals t = report::dayTotals(*w.reportRows());
    QCOMPARE(totalsText(t), expected);
    QCOMPARE(t.rows, int64_t(w.reportRowCount()));
    QCOMPARE(t.undatedRows, int64_t(undated));
    QCOMPARE(sorted(pivotText(w)), sorted(expected));
    if (!expected.isEmpty()) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const QString& e : expected) {
            lo = std::min<int64_t>(lo, e.section('|', 2).toLongLong());
            hi = std::max<int64_t>(hi, e.section('|', 2).toLongLong());
        }
        QCOMPARE(t.minCents, lo);
        QCOMPARE(t.maxCents, hi);
    }
}

void TestReportChart::valueMarks_data() {
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::addColumn<QList<qint64>>("marks");
    QTest::newRow("all zero") << qint64(0) << qint64(0) << QList<qint64>{0, 20, 40, 60, 80, 100};
    QTest::newRow("both signs") << qint64(-30001) << qint64(11350)
                                << QList<qint64>{-40000, -30000, -20000, -10000, 0, 10000, 20000};
    QTest::newRow("positive only, from 0") << qint64(123456789) << qint64(123456789)
                                           << QList<qint64>{0, 50000000, 100000000, 150000000};
    QTest::newRow("negative only, up to 0")
        << qint64(-700) << qint64(-1) << QList<qint64>{-800, -600, -400, -200, 0};
}

// Value axis marks fall on round amounts and take in 0 and every total.
void TestReportChart::valueMarks() {
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(QList<qint64>, marks);
    const std::vector<int64_t> got = report::valueMarks(low, high);
    QCOMPARE(QList<qint64>(got.begin(), got.end()), marks);
}

// After "Listele" the chart holds a line per register with its days at their dates and totals;
// the axes show dates as dd.MM.yyyy and amounts in the money format. Hidden, it is drawn only
// when shown again.
void TestReportChart::listeleDrawsLines() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    showWithChart(w);
    report::ReportChart* chart = w.chtGrafik;

    auto linesText = [chart] {
        QStringList out;
        for (QLineSeries* s : chart->lines()) {
            QStringList points;
            for (const QPointF& p : s->points())
                points << QStringLiteral("%1=%2")
                              .arg(fmt::formatDate(QDate::fromJulianDay(report::pointDay(p.x()))))
                              .arg(p.y(), 0, 'f', 2);
            out << s->name() + ": " + points.join(' ');
        }
        return out;
    };
    QCOMPARE(linesText(), (QStringList{"(Kasa yok): 10.03.2024=42.00",
                                       "Merkez: 04.03.2024=113.50 05.03.2024=-290.01",
                                       "Şube: 04.03.2024=41.75 06.03.2024=0.00"}));
    QVERIFY(chart->chart()->legend()->isVisible());
    QVERIFY(!chart->emptyText()->isVisible());
    QCOMPARE(chart->pointText(1, 1), QString("Merkez\n05.03.2024\n-290,01"));
    // Pointing at a point shows that text as its tooltip.
    QLineSeries* merkez = chart->lines().at(1);
    QCoreApplication::processEvents();  // the chart's layout settles
    const QPoint onPoint = chart->view()->mapFromScene(
        chart->chart()->mapToScene(chart->chart()->mapToPosition(merkez->at(1), merkez)));
    QTest::mouseMove(chart->view()->viewport(), onPoint + QPoint(2, 1));
    QTRY_COMPARE(QToolTip::text(), QString("Merkez\n05.03.2024\n-290,01"));
    QCOMPARE(chart->dateAxis()->format(), QString("dd.MM.yyyy"));
    QCOMPARE(chart->valueAxis()->categoriesLabels(),
             (QStringList{"-300,00", "-200,00", "-100,00", "0,00", "100,00", "200,00"}));
    // Every point lies inside the axes' ranges.
    for (QLineSeries* s : chart->lines())
        for (const QPointF& p : s->points()) {
            QVERIFY(p.x() >= double(chart->dateAxis()->min().toMSecsSinceEpoch()));
            QVERIFY(p.x() <= double(chart->dateAxis()->max().toMSecsSinceEpoch()));
            QVERIFY(p.y() >= chart->valueAxis()->min() && p.y() <= chart->valueAxis()->max());
        }

    // The next run with a register filter: the chart follows.
    check(w.cxCheckComboBox1, {1});
    QTest::mouseClick(w.cxButton5, Qt::LeftButton);
    QTRY_VERIFY(!w.isRunning());
    QCOMPARE(linesText(), (QStringList{"Şube: 04.03.2024=41.75 06.03.2024=0.00"}));

    // Hidden, the chart keeps its lines through a run and draws the new rows when shown.
    w.btnGrafik->click();
    QVERIFY(!w.pnlGrafik->isVisible());
    QTest::keyClick(w.cxCheckComboBox1, Qt::Key_Delete);
    QTest::mouseClick(w.cxButton5, Qt::LeftButton);
    QTRY_VERIFY(!w.isRunning());
    QCOMPARE(chart->lines().size(), 1);
    w.btnGrafik->click();
    QCOMPARE(chart->lines().size(), 3);
    w.close();
}

// "Grafiği Kaydet" writes the chart as shown to the chosen name with the extension .png: a
// picture QImage reads, at the view's size, with the first register's colour in it.
void TestReportChart::savePicture() {
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    showWithChart(w);
    QTemporaryDir dir;
    QString title, filter;
    kit::dialogs::setFileAnswerer([&](const QString& t, const QString& f) {
        title = t;
        filter = f;
        return dir.filePath("grafik.txt");
    });
    ScriptedAnswers answers;
    QTest::mouseClick(w.btnGrafikKaydet, Qt::LeftButton);
    QVERIFY(answers.shown().empty());
    QCOMPARE(title, QString("Grafiği Kaydet"));
    QCOMPARE(filter, QString("PNG Resmi (*.png)"));
    QCOMPARE(entries(dir.path()), QStringList{"grafik.png"});
    QImage image;
    QVERIFY(image.load(dir.filePath("grafik.png"), "PNG"));
    QCOMPARE(image.size(), w.chtGrafik->view()->size() * w.chtGrafik->view()->devicePixelRatio());
    const QRgb first = w.chtGrafik->lines().first()->pen().color().rgb();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x) found = image.pixel(x, y) == first;
    QVERIFY(found);
    w.close();
}

void TestReportChart::saveFailures_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");  // part of the message
    QTest::newRow("folder read-only") << "read-only"
                                      << "klasöre yazılamıyor";
    QTest::newRow("folder missing") << "missing"
                                    << "klasör bulunamadı";
    QTest::newRow("disk full") << "full"
                               << "disk dolu olabilir";
}

// A picture that cannot be written: the error box says why, an earlier file stays as it was
// and nothing else is left in the folder.
void TestReportChart::saveFailures() {
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    showWithChart(w);

    QTemporaryDir dir;
    QString file = dir.filePath("grafik.png");
    {
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier file");
    }
    std::optional<UnwritableFolder> readOnly;
#ifdef Q_OS_UNIX
    std::optional<FileSizeLimit> limit;
#endif
    if (situation == u"read-only") {
        readOnly.emplace(dir.path());
        if (readOnly->writable()) QSKIP("no way to make a folder unwritable for this user");
    } else if (situation == u"missing") {
        file = dir.filePath("yok/grafik.png");
    } else {
#ifdef Q_OS_UNIX
        limit.emplace(1024);
#else
        QSKIP("the file size limit is set through POSIX");
#endif
    }
    kit::dialogs::setFileAnswerer([&](const QString&, const QString&) { return file; });
    ScriptedAnswers answers;
    QTest::mouseClick(w.btnGrafikKaydet, Qt::LeftButton);
#ifdef Q_OS_UNIX
    limit.reset();
#endif
    readOnly.reset();

    QCOMPARE(answers.shown().size(), size_t(1));
    const kit::dialogs::Message& m = answers.shown().front();
    QCOMPARE(m.title, QString("Velmor Lumora 1.0.1"));
    QCOMPARE(m.icon, kit::dialogs::Icon::Error);
    QVERIFY2(m.text.contains("kaydedilemedi") && m.text.contains(reason), qPrintable(m.text));
    QVERIFY2(m.text.contains(QDir::toNativeSeparators(file)), qPrintable(m.text));
    QCOMPARE(entries(dir.path()), QStringList{"grafik.png"});
    QFile earlier(dir.filePath("grafik.png"));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier file"));
    QVERIFY(w.isVisible());
    w.close();
}

// A run without rows: the chart is empty with "Gösterilecek veri yok", and saving is refused
// with a message before any file is asked for.
void TestReportChart::emptyReport() {
    clock::setFixedNow(QDateTime(QDate(2023, 4, 30), QTime(9, 0)));
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    showWithChart(w);
    clock::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    QCOMPARE(w.reportRowCount(), 0);
    QVERIFY(w.chtGrafik->lines().isEmpty());
    QVERIFY(w.chtGrafik->emptyText()->isVisible());
    QCOMPARE(w.chtGrafik->emptyText()->text(), QString("Gösterilecek veri yok"));

    bool asked = false;
    kit::dialogs::setFileAnswerer([&](const QString&, const QString&) {
        asked = true;
        return QString();
    });
    ScriptedAnswers answers;
    QTest::mouseClick(w.btnGrafikKaydet, Qt::LeftButton);
    QVERIFY(!asked);
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().title, QString("Uyarı"));
    QCOMPARE(answers.shown().front().text, QString("Gösterilecek veri yok: grafik kaydedilmedi."));

    // The rows of the next run are drawn, and the text goes.
    w.Tbl_Sorgu.setDate("ILK_TARIH", QDate(2024, 3, 1));
    w.Tbl_Sorgu.setDate("SON_TARIH", QDate(2024, 3, 31));
    QTest::mouseClick(w.cxButton5, Qt::LeftButton);
    QTRY_VERIFY(!w.isRunning());
    QCOMPARE(w.chtGrafik->lines().size(), 3);
    QVERIFY(!w.chtGrafik->emptyText()->isVisible());
    w.close();
}

int main(int argc, char** argv) {
    kit::LumoraApplication a(argc, argv);
    TestReportChart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportchart.moc"
