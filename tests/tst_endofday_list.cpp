// The end-of-day list on real records: the statement line by line, the current month from the
// program's clock, empty and reversed ranges with the server's count, the grid's order, footer
// and filter, new / change / delete with their rights and questions, a record deleted by
// another workstation, and the export read back by an independent reader.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "core/clock.h"
#include "core/formats.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "export/xls.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "support/xlsread.h"
#include "tst_endofday_fixture.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dateeditrecord.h"
#include "widgets/lookupcombo.h"

using namespace lumora;
using endofday::TFrm_Gunsonu;
using endofday::TFrm_GunsonuListe;
using kit::dialogs::Answer;
using kit::dialogs::ScriptedAnswers;
using test::EndOfDayCompany;

// Registers Answer with Qt's meta-type system, which QTest::addColumn<Answer> and QFETCH in
// deleteAfterTheQuestion need before they can store and read the value.
Q_DECLARE_METATYPE(lumora::kit::dialogs::Answer)

namespace {

// A committed record with its lines' signed amounts (in cents) on one item each.
void addRecord(EndOfDayCompany& c, int id, const QDate& tarih, QVariant kasa,
               std::initializer_list<int64_t> amounts, const QString& aciklama = {}) {
    test::TestDb& d = c.other();
    d.exec(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA) "
                          "VALUES (:ID, :T, :K, :A)"),
           {{QStringLiteral("ID"), id},
            {QStringLiteral("T"), db::Value(tarih)},
            {QStringLiteral("K"), EndOfDayCompany::toValue(kasa)},
            {QStringLiteral("A"), aciklama}});
    // Numbers the detail lines from 1, so their IDs are id*100 + 1, id*100 + 2, and so on. Record
    // 2 gets 201 and 202, which stays unique only while a record has fewer than 100 lines.
    int line = 0;
    for (int64_t cents : amounts) {
        d.exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, "
                              "TUTAR, TIPI) VALUES (:ID, :G, 1, :TU, :TI)"),
               {{QStringLiteral("ID"), id * 100 + ++line},
                {QStringLiteral("G"), id},
                {QStringLiteral("TU"), db::Value::money(cents < 0 ? -cents : cents)},
                {QStringLiteral("TI"), cents < 0 ? 2 : 1}});
    }
    // Without this commit the rows would stay invisible to the connection the window reads
    // through.
    d.commit();
}

// Wraps one open list window and reads it the way a user sees it. shownIds and shownText go
// through the grid's model, which reflects the grid's sorting and filtering. sourceRowOf goes
// through the dataset's own row order, which pressButton and currentRow expect.
struct List {
    std::unique_ptr<TFrm_GunsonuListe> window;
    explicit List(test::Company& c) {
        window = std::make_unique<TFrm_GunsonuListe>(c.dm(), c.registry());
        // Listing happens here, so every test sees the rows of the clock's current month straight
        // after construction.
        window->show();  // FormShow: the current month, listed
    }
    widgets::DataGrid* grid() const { return window->grid(); }
    // Maps a column's name or field to its index in the list model, which is the index the grid
    // and its footer take.
    int column(const char* nameOrField) const {
        return window->listModel()->columnOf(QLatin1String(nameOrField));
    }
    // The IDs in the order the grid shows them.
    QList<int64_t> shownIds() const {
        QList<int64_t> ids;
        const QAbstractItemModel* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            ids << m->index(r, column("ID")).data(Qt::EditRole).toLongLong();
        return ids;
    }
    // Returns the displayed text, not the stored value, so dates and money come back formatted. An
    // ID the grid does not show gives an empty string.
    QString shownText(int64_t id, const char* field) const {
        const QAbstractItemModel* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, column("ID")).data(Qt::EditRole).toLongLong() == id)
                return m->index(r, column(field)).data().toString();
        return {};
    }
    QString status() const { return window->status()->text(); }
    // Fills both date fields and then presses cxButton5, so the new range takes effect only
    // through that button's listing.
    void setRange(const QDate& ilk, const QDate& son) {
        window->Tbl_Sorgu()->setDate(QStringLiteral("ILK_TARIH"), ilk);
        window->Tbl_Sorgu()->setDate(QStringLiteral("SON_TARIH"), son);
        window->findChild<QPushButton*>(QStringLiteral("cxButton5"))->click();
    }
    // Presses a row button of the record as a click does; its handler runs from the event loop.
    void press(int64_t id, const char* button) {
        const int row = sourceRowOf(id);
        QVERIFY(row >= 0);
        // The row passed is a dataset row, not a visible row, so the right record is hit even
        // after the grid is sorted or filtered.
        grid()->pressButton(row, column(button));
        QCoreApplication::processEvents();
    }
    // Returns -1 when the dataset has no such ID; press relies on that to fail through QVERIFY.
    int sourceRowOf(int64_t id) const {
        db::Dataset& ds = window->listModel()->dataset();
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.value(r, ds.fieldIndex(QStringLiteral("ID"))).toInt() == id) return r;
        return -1;
    }
    void click(const char* button) {
        window->findChild<QPushButton*>(QLatin1String(button))->click();
    }
};

// Four records around March 2025 and one without a date.
void marchRecords(EndOfDayCompany& c) {
    addRecord(c, 1, QDate(2025, 2, 28), 1, {1000});
    addRecord(c, 2, QDate(2025, 3, 31), 2, {2000, -500});
    addRecord(c, 3, QDate(2025, 3, 1), 1, {3000});
    addRecord(c, 4, QDate(2025, 4, 1), 1, {4000});
    addRecord(c, 5, QDate(), 1, {5000});
}

}  // namespace

class TestEndOfDayList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and resets the message and file answerers, so one test's
    // scripted replies or chosen file cannot carry into the next.
    void init() {
        kit::dialogs::clearAnswerer();
        kit::dialogs::setFileAnswerer({});
    }
    void statementLines_data();
    void statementLines();
    void currentMonthOnShow_data();
    void currentMonthOnShow();
    void anEmptyDateListsEverything_data();
    void anEmptyDateListsEverything();
    void firstAfterLastListsNothing();
    void theWindowAnswersWhileItReads();
    void footerFollowsTheGridFilter();
    void aLongListReadsAsItGoes_data();
    void aLongListReadsAsItGoes();
    void deleteAfterTheQuestion_data();
    void deleteAfterTheQuestion();
    void refusedRights_data();
    void refusedRights();
    void editARecordDeletedElsewhere();
    void closedPeriodRefusesEditAndDelete();
    void editShowsChangesAtOnce();
    void newRecordFromTheList();
    void exportWritesTheRowsShown();
    void exportToAFolderThatCannotBeWritten();
};

// The statement carries a date condition only when both ends are valid; one empty end drops the
// condition altogether.
void TestEndOfDayList::statementLines_data() {
    QTest::addColumn<QDate>("ilk");
    QTest::addColumn<QDate>("son");
    QTest::addColumn<bool>("dated");
    QTest::newRow("both dates") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << true;
    QTest::newRow("first empty") << QDate() << QDate(2024, 2, 29) << false;
    QTest::newRow("last empty") << QDate(2024, 2, 1) << QDate() << false;
    QTest::newRow("both empty") << QDate() << QDate() << false;
}

// Compares the statement line by line, so a change in spacing or letter case also fails the test.
void TestEndOfDayList::statementLines() {
    QFETCH(QDate, ilk);
    QFETCH(QDate, son);
    QFETCH(bool, dated);
    const endofday::ListStatement s = endofday::listStatement(ilk, son);
    QStringList expected = {"select ",
                            "    tbl_kasa.kasa, ",
                            "    tbl_gunsonu.* ",
                            "from tbl_gunsonu",
                            "   left join tbl_kasa on (tbl_gunsonu.kasa_id = tbl_kasa.id) ",
                            "where 1=1 "};
    // The date condition sits between "where 1=1" and the ORDER BY, and uses the parameters p1 and
    // p2.
    if (dated) expected << "and (TARIH >=:p1 and TARIH <=:p2)";
    expected << "ORDER BY TARIH,ID ";
    QCOMPARE(s.lines, expected);
    QCOMPARE(s.params.size(), dated ? 2 : 0);
    // p1 is bound to the first date and p2 to the last, in that order.
    if (dated) {
        QCOMPARE(s.params[0].first, QStringLiteral("p1"));
        QCOMPARE(s.params[0].second, db::Value(ilk));
        QCOMPARE(s.params[1].first, QStringLiteral("p2"));
        QCOMPARE(s.params[1].second, db::Value(son));
    }
}

// Each row gives the clock's day, the expected texts of the two date fields, and the IDs expected
// in the grid.
void TestEndOfDayList::currentMonthOnShow_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QList<int64_t>>("listed");
    QTest::newRow("10 February 2024") << QDate(2024, 2, 10) << "01.02.2024"
                                      << "29.02.2024" << QList<int64_t>{7, 6};
    QTest::newRow("15 March 2025") << QDate(2025, 3, 15) << "01.03.2025"
                                   << "31.03.2025" << QList<int64_t>{3, 2};
}

// The range is the month of the program's clock, both ends included; the grid shows the
// highest ID first whatever order the statement returns.
void TestEndOfDayList::currentMonthOnShow() {
    QFETCH(QDate, today);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QList<int64_t>, listed);
    EndOfDayCompany c;
    marchRecords(c);
    addRecord(c, 6, QDate(2024, 2, 1), 1, {100});
    addRecord(c, 7, QDate(2024, 2, 29), 1, {100});
    addRecord(c, 8, QDate(2024, 3, 1), 1, {100});
    // The clock has to be fixed before the window is built, because showing the window reads the
    // range from it.
    clock::setFixedNow(QDateTime(today, QTime(9, 0)));
    List l(c);
    QCOMPARE(l.window->findChild<widgets::DateEdit*>(QStringLiteral("cxDBDateEdit1"))->text(),
             first);
    QCOMPARE(l.window->findChild<widgets::DateEdit*>(QStringLiteral("cxDBDateEdit2"))->text(),
             last);
    QCOMPARE(l.shownIds(), listed);
    QCOMPARE(l.status(), QStringLiteral("2 Kayıt Listelendi..."));
}

void TestEndOfDayList::anEmptyDateListsEverything_data() {
    QTest::addColumn<QDate>("ilk");
    QTest::addColumn<QDate>("son");
    QTest::newRow("first empty") << QDate() << QDate(2025, 3, 31);
    QTest::newRow("last empty") << QDate(2025, 3, 1) << QDate();
}

// Either empty end lists every record, including those outside March and record 5, whose date is
// null.
void TestEndOfDayList::anEmptyDateListsEverything() {
    QFETCH(QDate, ilk);
    QFETCH(QDate, son);
    EndOfDayCompany c;
    marchRecords(c);
    clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    List l(c);
    QCOMPARE(l.shownIds(), (QList<int64_t>{3, 2}));  // a record without a date is not in range
    l.setRange(ilk, son);
    QCOMPARE(l.shownIds(), (QList<int64_t>{5, 4, 3, 2, 1}));
    QCOMPARE(l.status(), QStringLiteral("5 Kayıt Listelendi..."));
    // A null date displays as an empty cell, not as a placeholder date.
    QCOMPARE(l.shownText(5, "TARIH"), QString());
    QCOMPARE(l.shownText(2, "TARIH"), QStringLiteral("31.03.2025"));
    // The KASA column comes from the left join on KASA_ID; record 2 uses cash register 2.
    QCOMPARE(l.shownText(2, "KASA"), QStringLiteral("Şube Kasa"));
    // The total is 2000 - 500 = 1500 cents, shown with a trailing space after the formatted
    // amount.
    QCOMPARE(l.shownText(2, "TOPLAM"), QStringLiteral("15,00 "));
}

// A reversed range lists nothing; "Sil" on the empty list deletes nothing.
void TestEndOfDayList::firstAfterLastListsNothing() {
    // No clock is fixed here, because setRange replaces the range before anything is checked.
    EndOfDayCompany c;
    marchRecords(c);
    List l(c);
    // With the first date after the last, the server matches no row and the status reports a count
    // of 0.
    l.setRange(QDate(2025, 3, 31), QDate(2025, 3, 1));
    QVERIFY(l.shownIds().isEmpty());
    QCOMPARE(l.status(), QStringLiteral("0 Kayıt Listelendi..."));
    ScriptedAnswers answers;
    // Calls the delete handler directly, since the empty grid has no row button to press. The
    // handler has to answer with an information message and stop there.
    l.window->grd_delPropertiesButtonClick();
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Kayıt bulunumadı !"));
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Bilgi"));
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Information);
    // All five committed records are still there, so nothing was deleted.
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 5);
}

// The rows are read while the window goes on answering: it says so, and nothing in it can be
// used until the list is there.
void TestEndOfDayList::theWindowAnswersWhileItReads() {
    EndOfDayCompany c;
    marchRecords(c);
    List l(c);
    QString statusMeanwhile;
    // Starts as true, so a timer that never fired would also fail the check below.
    bool usableMeanwhile = true;
    // A zero-delay timer fires only once the event loop runs, so its values are captured during
    // the listing only if reading lets events through.
    QTimer::singleShot(0, [&] {
        statusMeanwhile = l.status();
        usableMeanwhile =
            l.window->findChild<QPushButton*>(QStringLiteral("cxButton1"))->isEnabled() ||
            l.grid()->isEnabled();
    });
    l.setRange(QDate(2025, 3, 1), QDate(2025, 3, 31));
    QCOMPARE(statusMeanwhile, QStringLiteral("Lütfen bekleyin..."));
    QVERIFY(!usableMeanwhile);
    QCOMPARE(l.shownIds(), (QList<int64_t>{3, 2}));
    QCOMPARE(l.status(), QStringLiteral("2 Kayıt Listelendi..."));
    // The grid is enabled again once the listing has finished.
    QVERIFY(l.grid()->isEnabled());
}

void TestEndOfDayList::footerFollowsTheGridFilter() {
    EndOfDayCompany c;
    // Records 1 to 3 hold 1.000,00, 2.000,00 and 3.000,00 on cash register 1; record 4 holds a
    // 25,50 expense on cash register 2.
    for (int i = 1; i <= 3; ++i) addRecord(c, i, QDate(2024, 3, i), 1, {100000 * i});
    addRecord(c, 4, QDate(2024, 3, 9), 2, {-2550});
    List l(c);
    // The date column's footer counts rows, with a leading space: " 4".
    QCOMPARE(l.window->grid()->footerText(l.column("TARIH")), QStringLiteral(" 4"));
    // The sum is 600000 - 2550 = 597450 cents, formatted as "5.974,50".
    QCOMPARE(l.window->grid()->footerText(l.column("TOPLAM")), QStringLiteral("5.974,50"));
    // Keeping only cash register 2 leaves record 4, so both footers have to follow the filter
    // rather than the dataset.
    l.grid()->setColumnFilter(l.column("KASA"), {QStringLiteral("Şube Kasa")});
    QCOMPARE(l.shownIds(), (QList<int64_t>{4}));
    QCOMPARE(l.window->grid()->footerText(l.column("TARIH")), QStringLiteral(" 1"));
    QCOMPARE(l.window->grid()->footerText(l.column("TOPLAM")), QStringLiteral("-25,50"));
}

// Runs the same list once with the descending ID index present and once after dropping it.
void TestEndOfDayList::aLongListReadsAsItGoes_data() {
    QTest::addColumn<bool>("newestFirstIndex");
    QTest::newRow("the key's descending index") << true;
    QTest::newRow("a file without it") << false;
}

// More records than the list reads at first: the grid still shows the newest first, the status
// and the footer count and sum every listed record, a delete among the rows read changes them
// by that record, and whatever needs every row (Ctrl+End, another order) reads the rest,
// each record once. A file made before the index existed gives the same list, read whole.
void TestEndOfDayList::aLongListReadsAsItGoes() {
    QFETCH(bool, newestFirstIndex);
    EndOfDayCompany c;
    // Inserts through the second connection and commits once after the loop.
    test::TestDb& d = c.other();
    // Twice the first batch plus 50, so the list is more than one batch even after the February
    // records are left out.
    const int records = db::Dataset::kFirstRows * 2 + 50;
    QList<int64_t> listed;  // newest first
    int64_t sum = 0;
    for (int id = 1; id <= records; ++id) {
        // Every tenth record lies in February; every third is an expense; every seventh has
        // no line (a total of 0).
        const bool march = id % 10 != 0;
        // 1 + id % 31 gives days 1 to 31 and 1 + id % 28 gives days 1 to 28, so every date is
        // valid in its month.
        const QDate tarih = march ? QDate(2025, 3, 1 + id % 31) : QDate(2025, 2, 1 + id % 28);
        d.exec(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES (:ID, :T, 1)"),
               {{QStringLiteral("ID"), id}, {QStringLiteral("T"), db::Value(tarih)}});
        // Record 42, for example, holds 5754 cents. It is divisible by 7, so it gets no line, adds
        // nothing to the sum, and its total is 0.
        const int64_t cents = id * 137;
        if (id % 7 != 0)
            d.exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, "
                                  "TUTAR, TIPI) VALUES (:ID, :ID, 1, :TU, :TI)"),
                   {{QStringLiteral("ID"), id},
                    {QStringLiteral("TU"), db::Value::money(cents)},
                    {QStringLiteral("TI"), id % 3 == 0 ? 2 : 1}});
        if (!march) continue;
        // Prepending in ascending ID order leaves the expected list newest first, which is how the
        // grid shows it.
        listed.prepend(id);
        // Expenses (id divisible by 3) count negative, matching TIPI 2.
        if (id % 7 != 0) sum += id % 3 == 0 ? -cents : cents;
    }
    // Drops the descending ID index to imitate a database file made before that index existed.
    if (!newestFirstIndex) d.exec(QStringLiteral("DROP INDEX IDX_TBL_GUNSONU_ID_DESC"));
    d.commit();
    // Checks that the window's index probe sees the database exactly as prepared.
    QCOMPARE(endofday::hasNewestFirstIndex(d.transaction()), newestFirstIndex);

    clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    List l(c);
    const auto footer = [&l] {
        return std::pair(l.grid()->footerText(l.column("TARIH")),
                         l.grid()->footerText(l.column("TOPLAM")));
    };
    // Builds the footers the grid should show for n records and a sum in cents, using the
    // program's own number formats.
    const auto expected = [](qsizetype n, int64_t cents) {
        return std::pair(QStringLiteral(" ") + fmt::formatInteger(n),
                         fmt::formatMoney(cents).trimmed());
    };
    const QString status = QStringLiteral("%1 Kayıt Listelendi...").arg(listed.size());
    QCOMPARE(l.status(), status);
    QCOMPARE(footer(), expected(listed.size(), sum));
    const QList<int64_t> shown = l.shownIds();
    // With the index only the first batch is in the grid, yet the status and footers above already
    // counted every listed record. Without the index the whole list is read at once.
    QCOMPARE(shown.size(), newestFirstIndex ? db::Dataset::kFirstRows : listed.size());
    // Whatever part is read has to be the newest records, in order.
    QCOMPARE(shown, listed.first(shown.size()));
    // The current row is the newest record, the top one.
    QCOMPARE(l.window->listModel()->dataset().currentRow(), l.sourceRowOf(listed.first()));

    // The newest expense with a line, deleted.
    const int64_t gone = *std::find_if(listed.begin(), listed.end(),
                                       [](int64_t id) { return id % 3 == 0 && id % 7 != 0; });
    ScriptedAnswers answers({Answer::Yes});
    l.press(gone, "grd_del");
    listed.removeOne(gone);
    // Removing an expense of gone*137 cents raises the sum by that amount.
    sum += gone * 137;
    QCOMPARE(footer(), expected(listed.size(), sum));
    // The status still gives the count from the listing, because a delete does not list again.
    QCOMPARE(l.status(), status);  // not listed again

    // Ctrl+End goes to the oldest record listed, every row read.
    l.grid()->setFocus();
    // Ctrl+End needs the last row, so the grid reads the remaining batches; shownIds must then
    // equal listed with no ID twice.
    QTest::keyClick(l.grid(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(l.shownIds(), listed);
    QCOMPARE(l.grid()->currentSourceRow(), l.sourceRowOf(listed.last()));
    QCOMPARE(footer(), expected(listed.size(), sum));

    // Another order, after a fresh listing: every row first.
    l.click("cxButton5");
    QCOMPARE(footer(), expected(listed.size(), sum));
    // Clicks 10 pixels inside the TOPLAM header to sort by total. Sorting needs every row, so all
    // batches are read first.
    QTest::mouseClick(
        l.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(l.grid()->horizontalHeader()->sectionViewportPosition(l.column("TOPLAM")) + 10, 5));
    const QList<int64_t> byTotal = l.shownIds();
    QCOMPARE(byTotal.size(), listed.size());
    // Compared as sets, because the order of equal totals is not fixed.
    QCOMPARE(QSet<int64_t>(byTotal.begin(), byTotal.end()),
             QSet<int64_t>(listed.begin(), listed.end()));
    QCOMPARE(footer(), expected(listed.size(), sum));
}

void TestEndOfDayList::deleteAfterTheQuestion_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("No") << Answer::No;
    QTest::newRow("Yes") << Answer::Yes;
}

void TestEndOfDayList::deleteAfterTheQuestion() {
    QFETCH(Answer, answer);
    EndOfDayCompany c;
    marchRecords(c);
    clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    List l(c);
    // ScriptedAnswers gives the scripted answer to the delete question and records every message
    // shown.
    ScriptedAnswers answers({answer});
    l.press(2, "grd_del");
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Dikkat"));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Seçili kaydı silmek istiyor musunuz ?"));
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Warning);
    QCOMPARE(answers.shown()[0].buttons, kit::dialogs::Buttons::YesNo);
    const bool deleted = answer == Answer::Yes;
    // Either way the list is not read again: a refused delete keeps row 2, and an accepted one
    // takes out only that row.
    QCOMPARE(l.shownIds(), (deleted ? QList<int64_t>{3} : QList<int64_t>{3, 2}));
    QCOMPARE(l.status(), QStringLiteral("2 Kayıt Listelendi..."));  // not listed again
    QCOMPARE(c.committed(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU WHERE ID = 2")).toInt(),
             deleted ? 0 : 1);
    // Record 2 had two detail lines; deleting the record removes them too.
    QCOMPARE(c.committed(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY WHERE "
                                        "GUNSONU_ID = 2"))
                 .toInt(),
             deleted ? 0 : 2);
}

void TestEndOfDayList::refusedRights_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("command");
    // Each row pairs the right taken away with the command it guards: cxButton1 is a plain button,
    // and grd_edit and grd_del are row buttons.
    QTest::newRow("Yeni Kayıt without EKLE") << "EKLE"
                                             << "cxButton1";
    QTest::newRow("Düzenle without DEGISTIR") << "DEGISTIR"
                                              << "grd_edit";
    QTest::newRow("Sil without SIL") << "SIL"
                                     << "grd_del";
}

// A refused command shows "Yetkiniz Yok !" and nothing else: no question, no form, no row.
void TestEndOfDayList::refusedRights() {
    QFETCH(QString, flag);
    QFETCH(QString, command);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    marchRecords(c);
    clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    QStringList rights = test::allRights();
    // Takes away only the one right, so any other refusal would show up as a different message.
    rights.removeAll(flag);
    test::logIn(QStringLiteral("Ali Veli"), rights);
    List l(c);
    // Cancels any entry form that opens, and counts how often that happens.
    test::WhenModalShows<TFrm_Gunsonu> form([](TFrm_Gunsonu* f) { f->cxButton2Click(); });
    ScriptedAnswers answers;
    // Row buttons need a record and go through press; the toolbar button is clicked directly.
    if (command.startsWith(QLatin1String("grd_")))
        l.press(2, command.toLatin1().constData());
    else
        l.click(command.toLatin1().constData());
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Yetkiniz Yok !"));
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Uyarı"));
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Warning);
    QCOMPARE(form.runs(), 0);
    // The entry form's dataset stays closed, so the refusal happened before any record was loaded.
    QVERIFY(!c.dm().Tbl_Gunsonu.isOpen());
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 5);
    QCOMPARE(l.shownIds(), (QList<int64_t>{3, 2}));
}

// A record of the closed period: "Düzenle" and "Sil" say so before anything opens or is asked,
// and nothing changes; a record of the day after is still edited.
void TestEndOfDayList::closedPeriodRefusesEditAndDelete() {
    EndOfDayCompany c;
    marchRecords(c);
    // The closing date is 1 March 2025, and a record dated on that day counts as in the closed
    // period.
    c.exec(
        QStringLiteral("INSERT INTO DONEM_KAPANIS (ID, KAPANIS_TARIHI) VALUES (1, '2025-03-01')"));
    clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    List l(c);
    QCOMPARE(l.shownIds(), (QList<int64_t>{3, 2}));
    // Edit and delete are each tried on record 3, with the word each message should contain.
    for (const auto& [button, refused] :
         {std::pair{"grd_edit", "değiştirilemez"}, std::pair{"grd_del", "silinemez"}}) {
        test::WhenModalShows<TFrm_Gunsonu> form([](TFrm_Gunsonu* f) { f->cxButton2Click(); });
        ScriptedAnswers answers;
        l.press(3, button);
        QCOMPARE(answers.shown().size(), size_t(1));
        QCOMPARE(answers.shown()[0].title, QStringLiteral("Dönem Kapalı"));
        // Only the start of the text is compared, and the full text is printed if it fails.
        QVERIFY2(answers.shown()[0].text.startsWith(
                     QStringLiteral("01.03.2025 tarihli gün sonu kaydı %1: dönem kapalı "
                                    "(kapanış tarihi 01.03.2025)")
                         .arg(QString::fromUtf8(refused))),
                 qPrintable(answers.shown()[0].text));
        QCOMPARE(form.runs(), 0);
        // Checks that no entry mode was left set by the refused command.
        QCOMPARE(endofday::entryMode(), endofday::EntryMode::Idle);
    }
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 5);
    QCOMPARE(l.shownIds(), (QList<int64_t>{3, 2}));

    test::WhenModalShows<TFrm_Gunsonu> form([](TFrm_Gunsonu* f) { f->cxButton2Click(); });
    ScriptedAnswers answers;
    // Record 2, dated 31 March, is after the closing date, so its form opens once.
    l.press(2, "grd_edit");
    QCOMPARE(form.runs(), 1);
}

// Another workstation deletes the record after the list was read: "Düzenle" says so, opens no
// form on any other record, and lists again.
void TestEndOfDayList::editARecordDeletedElsewhere() {
    EndOfDayCompany c;
    marchRecords(c);
    clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    List l(c);
    QCOMPARE(l.shownIds(), (QList<int64_t>{3, 2}));
    // The delete is committed on the second connection, so the window's rows still include record
    // 2.
    c.other().exec(QStringLiteral("DELETE FROM TBL_GUNSONU WHERE ID = 2"));
    c.other().commit();
    test::WhenModalShows<TFrm_Gunsonu> form([](TFrm_Gunsonu* f) { f->cxButton2Click(); });
    ScriptedAnswers answers;
    // Pressing the stale row's button must find the record gone instead of opening the form on
    // whatever row comes next.
    l.press(2, "grd_edit");
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Kayıt bulunumadı !"));
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Bilgi"));
    QCOMPARE(form.runs(), 0);
    // The refusal lists again, so the status shows the new count of 1.
    QCOMPARE(l.shownIds(), (QList<int64_t>{3}));
    QCOMPARE(l.status(), QStringLiteral("1 Kayıt Listelendi..."));
    QCOMPARE(endofday::entryMode(), endofday::EntryMode::Idle);
}

// "Düzenle" opens the record in the entry form; after "Kaydet" the list row shows the change
// at once, after "İptal" it is as it was.
void TestEndOfDayList::editShowsChangesAtOnce() {
    EndOfDayCompany c;
    // A single item is added, which the entry form's line grid can refer to.
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    marchRecords(c);
    clock::setFixedNow(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    List l(c);
    ScriptedAnswers answers;
    // Cancels first, then saves, so the saved round also shows that the cancelled changes did not
    // stick.
    for (bool save : {false, true}) {
        endofday::EntryMode mode = endofday::EntryMode::Idle;
        int64_t opened = 0;
        test::WhenModalShows<TFrm_Gunsonu> form([&](TFrm_Gunsonu* f) {
            mode = endofday::entryMode();
            // Reads which record the entry form loaded, while the form is still open.
            opened = c.dm().Tbl_Gunsonu.asInt(QStringLiteral("ID"));
            QAbstractItemModel* m = f->grid()->model();
            // Sets the first line's amount to 99, which replaces record 3's single 30,00 line.
            m->setData(m->index(0, f->gridColumn(QStringLiteral("TUTAR"))), QStringLiteral("99"));
            // The header dataset is put into edit before its field is set.
            c.dm().Tbl_Gunsonu.edit();
            c.dm().Tbl_Gunsonu.setField(QStringLiteral("ACIKLAMA"), QStringLiteral("Düzeltme"));
            if (save)
                f->cxButton1Click();
            else
                f->cxButton2Click();
        });
        l.press(3, "grd_edit");
        QCOMPARE(form.runs(), 1);
        QCOMPARE(mode, endofday::EntryMode::Existing);
        QCOMPARE(opened, int64_t(3));
        // After a save the row shows the new total and description without a fresh listing; after
        // a cancel it keeps the old values.
        QCOMPARE(l.shownText(3, "TOPLAM"),
                 save ? QStringLiteral("99,00 ") : QStringLiteral("30,00 "));
        QCOMPARE(l.shownText(3, "ACIKLAMA"), save ? QStringLiteral("Düzeltme") : QString());
        QCOMPARE(l.shownIds(), (QList<int64_t>{3, 2}));
    }
    // Neither editing nor cancelling shows any message.
    QCOMPARE(answers.shown().size(), size_t(0));
}

// "Yeni Kayıt" lists the record the entry form saved, and not one it discarded.
void TestEndOfDayList::newRecordFromTheList() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    addRecord(c, 1, QDate(2024, 3, 1), 1, {100});
    // Sets the ID generator to 10. After one discarded and one saved form, the saved record is
    // expected as 12.
    c.exec(QStringLiteral("SET GENERATOR GEN_TBL_GUNSONU_ID TO 10"));
    List l(c);  // 5 March 2024
    ScriptedAnswers answers;
    for (bool save : {false, true}) {
        test::WhenModalShows<TFrm_Gunsonu> form([save](TFrm_Gunsonu* f) {
            auto* combo = f->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa"));
            // Picks the first cash register and emits activated, as a user's choice would, so the
            // form has a cash register before it is saved or cancelled.
            combo->setCurrentIndex(0);
            Q_EMIT combo->activated(0);
            if (save)
                f->cxButton1Click();
            else
                f->cxButton2Click();
        });
        l.click("cxButton1");
        QCOMPARE(form.runs(), 1);
        // A discarded form adds no row, and a saved one appears at the top.
        QCOMPARE(l.shownIds(), (save ? QList<int64_t>{12, 1} : QList<int64_t>{1}));
        QCOMPARE(l.status(), save ? QStringLiteral("2 Kayıt Listelendi...")
                                  : QStringLiteral("1 Kayıt Listelendi..."));
    }
    QCOMPARE(answers.shown().size(), size_t(0));
}

// Every row the grid shows, in its order, each cell in its own type; the filtered-out row and
// the button columns stay out.
void TestEndOfDayList::exportWritesTheRowsShown() {
    // Reading the file back needs python3, so without it the test is skipped, not failed.
    if (test::python().isEmpty()) QSKIP("python3 is not installed");
    EndOfDayCompany c;
    addRecord(c, 1, QDate(2024, 3, 1), 1, {123456}, QStringLiteral("Şükrü'nün günü"));
    // Record 2 has a null KASA_ID, so its KASA is empty after the left join.
    addRecord(c, 2, QDate(2024, 3, 2), QVariant(), {-2550});
    addRecord(c, 3, QDate(2024, 3, 3), 2, {100});
    List l(c);
    // Keeping "Merkez Kasa" and the empty value shows records 1 and 2 and hides record 3, whose
    // cash register is 2.
    l.grid()->setColumnFilter(l.column("KASA"), {QStringLiteral("Merkez Kasa"), QString()});
    QCOMPARE(l.shownIds(), (QList<int64_t>{2, 1}));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("liste.xls"));
    QString filterAsked;
    // Records the filter the save dialog was given and answers with a path in the temporary
    // folder.
    kit::dialogs::setFileAnswerer([&](const QString&, const QString& filter) {
        filterAsked = filter;
        return file;
    });
    l.click("cxButton3");
    QCOMPARE(filterAsked, QStringLiteral("Microsoft Excel Belgesi (*.xls)"));
    QString error;
    // Each row of the result maps a column number to a JSON cell with its type "t", its value "v"
    // and, for dates, "iso".
    const auto cells = test::readXlsCells(file, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A header row plus the two shown rows; record 3 and the row-button columns are left out.
    QCOMPARE(cells.size(), 3);
    QStringList header;
    for (const QJsonObject& h : cells[0]) header << h["v"].toString();
    QCOMPARE(header, (QStringList{"Tarih", "Kasa", "Toplam", "Açıklama"}));
    // Record 2: no cash register, a negative total, no description.
    QCOMPARE(cells[1][0]["t"].toString(), QStringLiteral("date"));
    QCOMPARE(cells[1][0]["iso"].toString(), QStringLiteral("2024-03-02T00:00:00"));
    // Empty cells are not written at all, so columns 1 and 3 are missing, not blank.
    QVERIFY(!cells[1].contains(1));
    QCOMPARE(cells[1][2]["t"].toString(), QStringLiteral("number"));
    QCOMPARE(cells[1][2]["v"].toDouble(), -25.5);
    QVERIFY(!cells[1].contains(3));
    // Record 1.
    QCOMPARE(cells[2][0]["iso"].toString(), QStringLiteral("2024-03-01T00:00:00"));
    QCOMPARE(cells[2][1]["v"].toString(), QStringLiteral("Merkez Kasa"));
    // 123456 cents is written as the number 1234.56.
    QCOMPARE(cells[2][2]["v"].toDouble(), 1234.56);
    QCOMPARE(cells[2][3]["v"].toString(), QStringLiteral("Şükrü'nün günü"));

    // A cancelled dialog writes nothing.
    QVERIFY(QFile::remove(file));
    // An empty path stands for a cancelled save dialog.
    kit::dialogs::setFileAnswerer([](const QString&, const QString&) { return QString(); });
    l.click("cxButton3");
    QVERIFY(!QFile::exists(file));
}

void TestEndOfDayList::exportToAFolderThatCannotBeWritten() {
    EndOfDayCompany c;
    addRecord(c, 1, QDate(2024, 3, 1), 1, {100});
    List l(c);
    QTemporaryDir dir;
    // The file's parent folder does not exist, so the file cannot be created there.
    const QString file = dir.filePath(QStringLiteral("yok/liste.xls"));  // no such folder
    kit::dialogs::setFileAnswerer([&](const QString&, const QString&) { return file; });
    // Called directly, the handler lets XlsError escape to the caller.
    QVERIFY_THROWS_EXCEPTION(xls::XlsError, l.window->cxButton3Click());
    QVERIFY(!QFile::exists(file));
    // The temporary folder is still empty, so the failed export created neither the folder nor a
    // partial file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Clicked, the error reaches the error box and the window stays open.
    ScriptedAnswers answers;
    // A real mouse click goes through the application's event handling, where the exception ends
    // up in an error message box instead of escaping.
    QTest::mouseClick(l.window->findChild<QPushButton*>(QStringLiteral("cxButton3")),
                      Qt::LeftButton);
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Error);
    QVERIFY(l.window->isVisible());
}

int main(int argc, char** argv) {
    // The program's own application object is built instead of using QTEST_MAIN, so the windows
    // under test run inside it.
    kit::LumoraApplication application(argc, argv);
    TestEndOfDayList test;
    // Records this file's folder so that QFINDTESTDATA can find test data relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endofday_list.moc"
