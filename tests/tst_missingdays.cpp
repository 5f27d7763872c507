// The missing register-days window on real records: the rows and the counts per register for
// gaps at the start, in the middle and at the end of a range, a register whose first record
// lies inside the range, one that was never closed, ranges longer than the server's recursion
// limit, refused ranges; the record created from a row (double click or Enter) through the
// entry form, saved or cancelled; the EKLE and LISTE rights; the window opened from the list.

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "endofday/eksikgunler.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "kit/dialogs.h"
#include "tst_endofday_fixture.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/dateedit.h"
#include "widgets/dateeditrecord.h"
#include "widgets/lookupcombo.h"

using namespace lumora;
using endofday::TFrm_EksikGunler;
using endofday::TFrm_Gunsonu;
using kit::dialogs::Answer;
using kit::dialogs::ScriptedAnswers;
using test::EndOfDayCompany;

namespace {

// Records (headers only) of one register: "1:2024-03-04" for one day, "1:2024-03-01..2024-03-10"
// for every day of a range; "-:2024-03-05" is a record without a register.
void addRecords(EndOfDayCompany& c, const QStringList& entries) {
    test::TestDb& d = c.other();
    int id = int(d.scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM TBL_GUNSONU")).toInt());
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        const QStringList days = parts[1].split(QStringLiteral(".."));
        const QDate from = QDate::fromString(days[0], Qt::ISODate);
        const QDate to = QDate::fromString(days.value(1, days[0]), Qt::ISODate);
        QVERIFY2(from.isValid() && to.isValid(), qPrintable(entry));
        const db::Value kasa = parts[0] == QLatin1String("-") ? db::Value() : db::Value(parts[0]);
        for (QDate day = from; day <= to; day = day.addDays(1))
            d.exec(
                QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES (:I, :T, :K)"),
                {{QStringLiteral("I"), ++id},
                 {QStringLiteral("T"), db::Value(day)},
                 {QStringLiteral("K"), kasa}});
    }
    d.commit();
    c.exec(QStringLiteral("SET GENERATOR GEN_TBL_GUNSONU_ID TO %1").arg(id));
}

// Registers beside the fixture's 1 "Merkez Kasa" and 2 "Şube Kasa": "3:Ana Kasa".
void addRegisters(EndOfDayCompany& c, const QStringList& entries) {
    for (const QString& entry : entries) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        c.other().exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (:I, :K)"),
                       {{QStringLiteral("I"), entry.left(colon).toInt()},
                        {QStringLiteral("K"), entry.mid(colon + 1)}});
    }
    c.other().commit();
}

struct Window {
    std::unique_ptr<TFrm_EksikGunler> window;
    explicit Window(test::Company& c) {
        window = std::make_unique<TFrm_EksikGunler>(c.dm(), c.registry());
        window->show();  // FormShow: the current month up to today, listed
    }
    widgets::DataGrid* grid() const { return window->grid(); }
    int column(const char* field) const {
        return window->gridModel()->columnOf(QLatin1String(field));
    }
    // The rows as the grid shows them: "Kasa dd.MM.yyyy Gün".
    QStringList rows() const {
        QStringList out;
        const QAbstractItemModel* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << QStringList{m->index(r, column("KASA")).data().toString(),
                               m->index(r, column("TARIH")).data().toString(),
                               m->index(r, column("GUN_ADI")).data().toString()}
                       .join(QLatin1Char(' '));
        return out;
    }
    // The summary: "Kasa n".
    QStringList counts() const {
        QStringList out;
        const QAbstractItemModel* m = window->summary()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + QLatin1Char(' ') +
                       m->index(r, 1).data().toString();
        return out;
    }
    QString status() const { return window->status()->text(); }
    void setRange(const QDate& ilk, const QDate& son) {
        window->Tbl_Sorgu()->setDate(QStringLiteral("ILK_TARIH"), ilk);
        window->Tbl_Sorgu()->setDate(QStringLiteral("SON_TARIH"), son);
        window->findChild<QPushButton*>(QStringLiteral("btnListele"))->click();
    }
    // The grid's row showing this register and day ("Kasa dd.MM.yyyy Gün" prefix).
    int viewRowOf(const QString& kasaAndDay) const {
        const QStringList shown = rows();
        for (int r = 0; r < shown.size(); ++r)
            if (shown[r].startsWith(kasaAndDay)) return r;
        return -1;
    }
};

}  // namespace

class TestMissingDays : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { kit::dialogs::clearAnswerer(); }
    void listsTheMissingDays_data();
    void listsTheMissingDays();
    void rangesBeyondTheRecursionLimit_data();
    void rangesBeyondTheRecursionLimit();
    void refusedRanges_data();
    void refusedRanges();
    void rowCreatesItsRecord_data();
    void rowCreatesItsRecord();
    void rowRefused_data();
    void rowRefused();
    void openedFromTheList();
    void listRefusedWithoutListe();
};

void TestMissingDays::listsTheMissingDays_data() {
    QTest::addColumn<QStringList>("registers");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QDate>("ilk");
    QTest::addColumn<QDate>("son");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("counts");

    // Merkez began before the range; the record without a register and the one of a register
    // that no longer exists close none of its days.
    QTest::newRow("gaps at the start, in the middle and at the end")
        << QStringList{}
        << QStringList{"1:2024-02-28",
                       "1:2024-03-03..2024-03-04",
                       "1:2024-03-06..2024-03-08",
                       "2:2024-03-01..2024-03-10",
                       "-:2024-03-05",
                       "9:2024-03-09"}
        << QDate(2024, 3, 1) << QDate(2024, 3, 10)
        << QStringList{"Merkez Kasa 01.03.2024 Cuma", "Merkez Kasa 02.03.2024 Cumartesi",
                       "Merkez Kasa 05.03.2024 Salı", "Merkez Kasa 09.03.2024 Cumartesi",
                       "Merkez Kasa 10.03.2024 Pazar"}
        << QStringList{"Merkez Kasa 5"};
    QTest::newRow("register whose first record is inside the range")
        << QStringList{} << QStringList{"1:2024-03-01..2024-03-10", "2:2024-03-06", "2:2024-03-08"}
        << QDate(2024, 3, 1) << QDate(2024, 3, 10)
        << QStringList{"Şube Kasa 07.03.2024 Perşembe", "Şube Kasa 09.03.2024 Cumartesi",
                       "Şube Kasa 10.03.2024 Pazar"}
        << QStringList{"Şube Kasa 3"};
    // Ordered by register name in Turkish alphabetical order ("Ş" before "Y"), then day; the
    // counts in the same order.
    QTest::newRow("register never closed")
        << QStringList{"3:Yedek Kasa"}
        << QStringList{"1:2024-03-01..2024-03-03", "2:2024-02-01..2024-03-01", "2:2024-03-03"}
        << QDate(2024, 3, 1) << QDate(2024, 3, 3)
        << QStringList{"Şube Kasa 02.03.2024 Cumartesi", "Yedek Kasa 01.03.2024 Cuma",
                       "Yedek Kasa 02.03.2024 Cumartesi", "Yedek Kasa 03.03.2024 Pazar"}
        << QStringList{"Şube Kasa 1", "Yedek Kasa 3"};
    QTest::newRow("register begun after the range")
        << QStringList{} << QStringList{"1:2024-03-01..2024-03-10", "2:2024-04-01"}
        << QDate(2024, 3, 1) << QDate(2024, 3, 10) << QStringList{} << QStringList{};
    QTest::newRow("one day") << QStringList{} << QStringList{"1:2024-03-04", "2:2024-03-05"}
                             << QDate(2024, 3, 5) << QDate(2024, 3, 5)
                             << QStringList{"Merkez Kasa 05.03.2024 Salı"}
                             << QStringList{"Merkez Kasa 1"};
}

void TestMissingDays::listsTheMissingDays() {
    QFETCH(QStringList, registers);
    QFETCH(QStringList, records);
    QFETCH(QDate, ilk);
    QFETCH(QDate, son);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, counts);
    EndOfDayCompany c;
    addRegisters(c, registers);
    addRecords(c, records);
    Window w(c);
    ScriptedAnswers answers;
    w.setRange(ilk, son);
    QCOMPARE(w.rows(), rows);
    QCOMPARE(w.counts(), counts);
    QCOMPARE(w.status(), QString::number(rows.size()) + " Eksik Gün Sonu Listelendi...");
    QCOMPARE(w.grid()->footerText(w.column("TARIH")).trimmed(), QString::number(rows.size()));
    QCOMPARE(answers.shown().size(), size_t(0));
}

// More days than the server's recursion depth of 1024: three years, and the longest range the
// window takes (ten years less a day).
void TestMissingDays::rangesBeyondTheRecursionLimit_data() {
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QDate>("ilk");
    QTest::addColumn<QDate>("son");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<QString>("lastRow");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("notListed");
    QTest::newRow("three years") << QStringList{"1:2021-01-01", "1:2022-06-15", "1:2023-12-31"}
                                 << QDate(2021, 1, 1) << QDate(2023, 12, 31)
                                 << QStringList{"Merkez Kasa 1092", "Şube Kasa 1095"}
                                 << "Merkez Kasa 02.01.2021 Cumartesi"
                                 << "Şube Kasa 31.12.2023 Pazar"
                                 << "Merkez Kasa 16.06.2022 Perşembe"
                                 << "Merkez Kasa 15.06.2022 Çarşamba";
    // Şube's only record is on the last day: it begins and is closed then.
    QTest::newRow("ten years less a day")
        << QStringList{"2:2029-12-31"} << QDate(2020, 1, 1) << QDate(2029, 12, 31)
        << QStringList{"Merkez Kasa 3653"} << "Merkez Kasa 01.01.2020 Çarşamba"
        << "Merkez Kasa 31.12.2029 Pazartesi"
        << "Merkez Kasa 29.02.2028 Salı"
        << "Şube Kasa 31.12.2029 Pazartesi";
}

void TestMissingDays::rangesBeyondTheRecursionLimit() {
    QFETCH(QStringList, records);
    QFETCH(QDate, ilk);
    QFETCH(QDate, son);
    QFETCH(QStringList, counts);
    QFETCH(QString, firstRow);
    QFETCH(QString, lastRow);
    QFETCH(QString, listed);
    QFETCH(QString, notListed);
    EndOfDayCompany c;
    addRecords(c, records);
    Window w(c);
    ScriptedAnswers answers;
    w.setRange(ilk, son);
    QCOMPARE(w.counts(), counts);
    const QStringList rows = w.rows();
    QCOMPARE(rows.first(), firstRow);
    QCOMPARE(rows.last(), lastRow);
    // Every day once per register, none of the recorded ones.
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), rows.size());
    QVERIFY(rows.contains(listed));
    QVERIFY(!rows.contains(notListed));
    QCOMPARE(answers.shown().size(), size_t(0));
}

void TestMissingDays::refusedRanges_data() {
    QTest::addColumn<QDate>("ilk");
    QTest::addColumn<QDate>("son");
    QTest::addColumn<QString>("message");
    QTest::newRow("first day empty")
        << QDate() << QDate(2024, 3, 5) << "İlk Tarih ve Son Tarih girilmelidir !";
    QTest::newRow("last day empty")
        << QDate(2024, 3, 1) << QDate() << "İlk Tarih ve Son Tarih girilmelidir !";
    QTest::newRow("reversed") << QDate(2024, 3, 6) << QDate(2024, 3, 5)
                              << "İlk Tarih, Son Tarih'ten sonra olamaz !";
    QTest::newRow("ten years") << QDate(2020, 1, 1) << QDate(2030, 1, 1)
                               << "Tarih aralığı en fazla 10 yıl olabilir !";
}

// A refused range is said in a warning; the rows of the previous range go and nothing runs.
void TestMissingDays::refusedRanges() {
    QFETCH(QDate, ilk);
    QFETCH(QDate, son);
    QFETCH(QString, message);
    EndOfDayCompany c;
    addRecords(c, {"1:2024-03-02"});
    Window w(c);  // 1 to 5 March 2024
    QCOMPARE(w.rows().size(), 8);
    ScriptedAnswers answers;
    w.setRange(ilk, son);
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Uyarı"));
    QCOMPARE(answers.shown()[0].text, message);
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Warning);
    QVERIFY(!w.window->Tbl_EksikGunler().isOpen());
    QCOMPARE(w.rows(), QStringList{});
    QCOMPARE(w.counts(), QStringList{});
    QCOMPARE(w.status(), QString());
}

void TestMissingDays::rowCreatesItsRecord_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<bool>("save");
    QTest::newRow("double click, saved") << false << true;
    QTest::newRow("double click, cancelled") << false << false;
    QTest::newRow("Enter, saved") << true << true;
    QTest::newRow("Enter, cancelled") << true << false;
}

// The entry form opens on a new record of that day and register with a line per active item;
// saved, it is the day's record and the row is gone; cancelled, nothing is left and the row
// stays.
void TestMissingDays::rowCreatesItsRecord() {
    QFETCH(bool, byEnter);
    QFETCH(bool, save);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}, {2, "Kredi Kartı", 1, 1, 2, 2, 2}});
    addRecords(c, {"1:2024-03-01..2024-03-05", "2:2024-03-01", "2:2024-03-04"});
    Window w(c);  // 1 to 5 March 2024
    QCOMPARE(w.rows(), (QStringList{"Şube Kasa 02.03.2024 Cumartesi", "Şube Kasa 03.03.2024 Pazar",
                                    "Şube Kasa 05.03.2024 Salı"}));
    const int before = c.committedCount(QStringLiteral("TBL_GUNSONU"));

    ScriptedAnswers answers;
    QDate formDate;
    QString formKasa;
    int formLines = -1;
    test::WhenModalShows<TFrm_Gunsonu> form([&](TFrm_Gunsonu* f) {
        formDate = f->findChild<widgets::DateEdit*>(QStringLiteral("edtTarih"))->date();
        formKasa = f->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa"))->currentText();
        formLines = c.dm().Tbl_Gunsonu_Satir.rowCount();
        if (save)
            f->cxButton1Click();
        else
            f->cxButton2Click();
    });
    const int row = w.viewRowOf(QStringLiteral("Şube Kasa 03.03.2024"));
    QVERIFY(row >= 0);
    const QModelIndex cell = w.grid()->model()->index(row, w.column("TARIH"));
    if (byEnter) {
        w.grid()->setFocus();
        w.grid()->setCurrentIndex(cell);
        QTest::keyClick(w.grid(), Qt::Key_Return);
    } else {
        const QPoint at = w.grid()->visualRect(cell).center();
        // As the window system delivers a double click: press, release, double click, release.
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(w.grid()->viewport(), Qt::LeftButton, {}, at);
    }
    QTRY_COMPARE(form.runs(), 1);
    QCOMPARE(formDate, QDate(2024, 3, 3));
    QCOMPARE(formKasa, QStringLiteral("Şube Kasa"));
    QCOMPARE(formLines, 2);
    QCOMPARE(answers.shown().size(), size_t(0));
    QTRY_VERIFY(w.window->isEnabled() && !QApplication::activeModalWidget());
    // The cursor keeps its place in the grid: on the next day left, or on the same day.
    QCOMPARE(w.grid()->currentIndex().row(), row);
    QCOMPARE(w.window->Tbl_EksikGunler().asDate(QStringLiteral("TARIH")),
             save ? QDate(2024, 3, 5) : QDate(2024, 3, 3));

    if (save) {
        QCOMPARE(w.rows(),
                 (QStringList{"Şube Kasa 02.03.2024 Cumartesi", "Şube Kasa 05.03.2024 Salı"}));
        QCOMPARE(w.counts(), QStringList{"Şube Kasa 2"});
        QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), before + 1);
        QCOMPARE(c.committed(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU WHERE KASA_ID = 2 "
                                            "AND TARIH = DATE '2024-03-03' AND EKLEYEN = "
                                            "'Ayşe Yılmaz'"))
                     .toInt(),
                 1);
    } else {
        QCOMPARE(w.rows().size(), 3);
        QCOMPARE(w.counts(), QStringList{"Şube Kasa 3"});
        QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), before);
        QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), before);
    }
    QVERIFY(w.window->createdAny());
}

// Without EKLE the row is refused as every creation is: nothing written, no key drawn, no form.
void TestMissingDays::rowRefused_data() {
    QTest::addColumn<bool>("ekle");    // the right to add
    QTest::addColumn<bool>("closed");  // the books closed up to the row's day
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");  // the message's beginning
    QTest::newRow("without EKLE") << false << false << "Uyarı"
                                  << "Yetkiniz Yok !";
    QTest::newRow("a closed day") << true << true << "Dönem Kapalı"
                                  << "05.03.2024 tarihli gün sonu kaydı eklenemez: dönem kapalı "
                                     "(kapanış tarihi 05.03.2024)";
}

// A row the user may not make a record for: the message, no form, no key drawn, no row written.
void TestMissingDays::rowRefused() {
    QFETCH(bool, ekle);
    QFETCH(bool, closed);
    QFETCH(QString, title);
    QFETCH(QString, text);
    EndOfDayCompany c;
    addRecords(c, {"1:2024-03-01..2024-03-05", "2:2024-03-01..2024-03-04"});
    if (closed)
        c.exec(QStringLiteral(
            "INSERT INTO DONEM_KAPANIS (ID, KAPANIS_TARIHI) VALUES (1, '2024-03-05')"));
    QStringList rights{QStringLiteral("LISTE")};
    if (ekle) rights << QStringLiteral("EKLE");
    test::logIn(QStringLiteral("Ayşe Yılmaz"), rights);
    Window w(c);
    QCOMPARE(w.rows(), QStringList{"Şube Kasa 05.03.2024 Salı"});
    const auto generator = [&c] {
        return c.pending(QStringLiteral("SELECT GEN_ID(GEN_TBL_GUNSONU_ID, 0) FROM RDB$DATABASE"))
            .toInt();
    };
    const int64_t key = generator();
    ScriptedAnswers answers;
    test::WhenModalShows<TFrm_Gunsonu> form([](TFrm_Gunsonu* f) { f->cxButton2Click(); });
    w.grid()->setFocus();
    w.grid()->setCurrentIndex(w.grid()->model()->index(0, w.column("KASA")));
    QTest::keyClick(w.grid(), Qt::Key_Enter);
    QTRY_COMPARE(answers.shown().size(), size_t(1));
    QVERIFY2(answers.shown()[0].text.startsWith(text), qPrintable(answers.shown()[0].text));
    QCOMPARE(answers.shown()[0].title, title);
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Warning);
    QCOMPARE(form.runs(), 0);
    QCOMPARE(generator(), key);
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), 9);
    QCOMPARE(w.rows(), QStringList{"Şube Kasa 05.03.2024 Salı"});
    QVERIFY(!w.window->createdAny());
}

// From the list window: opened on the current month up to today; a record saved there is
// listed by the list window once the missing days are closed.
void TestMissingDays::openedFromTheList() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    addRecords(c, {"1:2024-03-01..2024-03-05", "2:2024-03-01..2024-03-03"});
    auto list = std::make_unique<endofday::TFrm_GunsonuListe>(c.dm(), c.registry());
    list->show();
    QCOMPARE(list->status()->text(), QStringLiteral("8 Kayıt Listelendi..."));
    ScriptedAnswers answers;

    QStringList dates, rows;
    test::WhenModalShows<TFrm_Gunsonu> form([](TFrm_Gunsonu* f) { f->cxButton1Click(); });
    test::WhenModalShows<TFrm_EksikGunler> missing([&](TFrm_EksikGunler* m) {
        dates << m->findChild<widgets::DateEdit*>(QStringLiteral("edtIlkTarih"))->text()
              << m->findChild<widgets::DateEdit*>(QStringLiteral("edtSonTarih"))->text();
        m->Tbl_EksikGunler().setCurrentRow(0);  // Şube Kasa 04.03.2024
        m->grdEksikDblClick();
        const db::Dataset& left = m->Tbl_EksikGunler();
        for (int r = 0; r < left.rowCount(); ++r)
            rows << left.value(r, left.fieldIndex(QStringLiteral("TARIH")))
                        .toDate()
                        .toString(Qt::ISODate);
        m->findChild<QPushButton*>(QStringLiteral("btnKapat"))->click();
    });
    list->findChild<QPushButton*>(QStringLiteral("btnEksikGunler"))->click();
    QCOMPARE(missing.runs(), 1);
    QCOMPARE(form.runs(), 1);
    QCOMPARE(dates, (QStringList{"01.03.2024", "05.03.2024"}));
    QCOMPARE(rows, QStringList{"2024-03-05"});
    QCOMPARE(list->status()->text(), QStringLiteral("9 Kayıt Listelendi..."));
    QCOMPARE(answers.shown().size(), size_t(0));
}

void TestMissingDays::listRefusedWithoutListe() {
    EndOfDayCompany c;
    auto list = std::make_unique<endofday::TFrm_GunsonuListe>(c.dm(), c.registry());
    list->show();
    test::logIn(QStringLiteral("Ayşe Yılmaz"), {QStringLiteral("EKLE")});
    ScriptedAnswers answers;
    test::WhenModalShows<TFrm_EksikGunler> missing([](TFrm_EksikGunler* m) { m->close(); });
    list->findChild<QPushButton*>(QStringLiteral("btnEksikGunler"))->click();
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Yetkiniz Yok !"));
    QCOMPARE(missing.runs(), 0);
}

QTEST_MAIN(TestMissingDays)
#include "tst_missingdays.moc"
