// Closed periods: the database refuses every write of an end-of-day record or line dated on or
// before the closing date, whoever makes it (plain SQL on another attachment here), and keeps
// every change of the closing date, a reopening only with its reason; "Dönem Kapanışı" checks
// what is typed before it writes; creating a record and saving the entry form refuse a closed
// day before anything is written.

#include <QLineEdit>
#include <QSysInfo>
#include <QTest>

#include "admin/donemkapanis.h"
#include "core/formats.h"
#include "data/history.h"
#include "data/period.h"
#include "db/error.h"
#include "endofday/creation.h"
#include "endofday/gunsonu.h"
#include "kit/dialogs.h"
#include "tst_endofday_fixture.h"
#include "widgets/dateedit.h"

using namespace lumora;
using kit::dialogs::Answer;
using kit::dialogs::ScriptedAnswers;
using test::EndOfDayCompany;

// Registering Answer as a metatype lets periodWindow_data use it as a column type.
Q_DECLARE_METATYPE(lumora::kit::dialogs::Answer)

namespace {

// Record `id` dated `tarih` with one income line `id * 10` of 10.00.
void addRecord(EndOfDayCompany& c, int id, const QDate& tarih) {
    c.exec(QStringLiteral("INSERT INTO TBL_GUNSONU (ID, TARIH, KASA_ID) VALUES (:ID, :T, 1)"),
           {{QStringLiteral("ID"), id}, {QStringLiteral("T"), db::Value(tarih)}});
    c.exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, "
                          "TIPI) VALUES (:ID, :G, 1, 10, 1)"),
           {{QStringLiteral("ID"), id * 10}, {QStringLiteral("G"), id}});
    // The generators are moved to the ids just used, so rows the program creates later through
    // GEN_ID get ids after them rather than colliding.
    c.exec(QStringLiteral("SET GENERATOR GEN_TBL_GUNSONU_ID TO %1").arg(id));
    c.exec(QStringLiteral("SET GENERATOR GEN_TBL_GUNSONU_DETAY_ID TO %1").arg(id * 10));
}

void closeBooks(EndOfDayCompany& c, const QDate& day, const QString& reason = {}) {
    // Each call inserts a new row with the next generator id; an empty reason is sent as a default
    // db::Value, which closingDatesAreKept reads back as '-' through COALESCE.
    c.exec(QStringLiteral("INSERT INTO DONEM_KAPANIS (ID, KAPANIS_TARIHI, GEREKCE) "
                          "VALUES (GEN_ID(GEN_DONEM_KAPANIS_ID, 1), :T, :R)"),
           {{QStringLiteral("T"), db::Value(day)},
            {QStringLiteral("R"), reason.isEmpty() ? db::Value() : db::Value(reason)}});
}

// The records with their totals and lines, as another workstation sees them.
QStringList books(EndOfDayCompany& c) {
    // Builds one text line per record: id, date, total, description and the LIST of its lines as
    // id:amount. Comparing two calls shows whether anything reached committed data.
    return c.committedColumn(QStringLiteral(
        "SELECT G.ID || ' ' || COALESCE(G.TARIH, '') || ' ' || G.TOPLAM || ' ' || "
        "COALESCE(G.ACIKLAMA, '') || ' ' || (SELECT CAST(LIST(D.ID || ':' || D.TUTAR) AS "
        "VARCHAR(2000)) FROM TBL_GUNSONU_DETAY D WHERE D.GUNSONU_ID = G.ID) FROM TBL_GUNSONU G "
        "ORDER BY G.ID"));
}

}  // namespace

// Tests closed periods at three levels: database triggers, the closing window, and the record
// creation and entry form paths.
class TestPeriod : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void databaseGuardsClosedDays_data();
    void databaseGuardsClosedDays();
    void closingDatesAreKept();
    void periodWindow_data();
    void periodWindow();
    void periodWindowNeedsYonetici();
    void creationRefusesAClosedDay();
    void entryFormRefusesAClosedDate();
};

void TestPeriod::databaseGuardsClosedDays_data() {
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("refused");
    // Record 1 lies on the closing day (31.03.2024), record 2 on the day after.
    const QList<std::tuple<const char*, const char*, bool>> cases = {
        {"add on the closing day", "INSERT INTO TBL_GUNSONU (ID, TARIH) VALUES (9, '2024-03-31')",
         true},
        {"add on the day after", "INSERT INTO TBL_GUNSONU (ID, TARIH) VALUES (9, '2024-04-01')",
         false},
        {"change a closed record", "UPDATE TBL_GUNSONU SET ACIKLAMA = 'x' WHERE ID = 1", true},
        {"move a closed record out", "UPDATE TBL_GUNSONU SET TARIH = '2024-04-02' WHERE ID = 1",
         true},
        {"move an open record in", "UPDATE TBL_GUNSONU SET TARIH = '2024-03-30' WHERE ID = 2",
         true},
        {"change an open record", "UPDATE TBL_GUNSONU SET ACIKLAMA = 'x' WHERE ID = 2", false},
        {"delete a closed record", "DELETE FROM TBL_GUNSONU WHERE ID = 1", true},
        {"delete an open record", "DELETE FROM TBL_GUNSONU WHERE ID = 2", false},
        {"add a line to a closed record",
         "INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, TUTAR, TIPI) VALUES (99, 1, 5, 1)", true},
        {"change a closed line", "UPDATE TBL_GUNSONU_DETAY SET TUTAR = 11 WHERE ID = 10", true},
        {"delete a closed line", "DELETE FROM TBL_GUNSONU_DETAY WHERE ID = 10", true},
        {"move an open line to a closed record",
         "UPDATE TBL_GUNSONU_DETAY SET GUNSONU_ID = 1 WHERE ID = 20", true},
        {"add a line to an open record",
         "INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, TUTAR, TIPI) VALUES (99, 2, 5, 1)", false},
        {"change an open line", "UPDATE TBL_GUNSONU_DETAY SET TUTAR = 11 WHERE ID = 20", false},
    };
    // Every case runs twice, once on a UTF8 database and once on a NONE one, with row names such
    // as "add on the closing day, NONE".
    for (const char* set : {"UTF8", "NONE"})
        for (const auto& [name, sql, refused] : cases)
            QTest::addRow("%s, %s", name, set)
                << QString::fromLatin1(set) << QString::fromLatin1(sql) << refused;
}

// Plain SQL on another attachment, as an older copy of the program or another program writes.
void TestPeriod::databaseGuardsClosedDays() {
    QFETCH(QString, charSet);
    QFETCH(QString, sql);
    QFETCH(bool, refused);
    // The UTF8 company is always built; for NONE a second company is made, and db is pointed at
    // that one's other attachment.
    EndOfDayCompany c;  // UTF8; a NONE file below when asked for
    std::unique_ptr<test::Company> none;
    test::TestDb* db = &c.other();
    if (charSet != u"UTF8") {
        none = std::make_unique<test::Company>(QStringLiteral("NONE"), QString(), charSet);
        db = &none->other();
    }
    // Each setup statement is committed at once, so the statement under test starts on committed
    // data and a rollback after a refusal undoes only that statement.
    const auto exec = [&](const QString& s, const test::Params& p = {}) {
        db->exec(s, p);
        db->commit();
    };
    // id 1 gets 2024-03-31, the closing day, and id 2 gets 2024-04-01; their lines are 10 and 20.
    for (int id : {1, 2}) {
        exec(QStringLiteral("INSERT INTO TBL_GUNSONU (ID, TARIH) VALUES (:ID, :T)"),
             {{QStringLiteral("ID"), id},
              {QStringLiteral("T"), db::Value(QDate(2024, 3, 30 + id))}});
        exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, TUTAR, TIPI) "
                            "VALUES (:ID, :G, 10, 1)"),
             {{QStringLiteral("ID"), id * 10}, {QStringLiteral("G"), id}});
    }
    // The closing date is inserted only after both records, since record 1 on 31.03 would
    // otherwise be refused at its own insert.
    exec(QStringLiteral("INSERT INTO DONEM_KAPANIS (ID, KAPANIS_TARIHI) VALUES (1, '2024-03-31')"));
    const QString dump = QStringLiteral(
        "SELECT CAST(LIST(G.ID || '/' || G.TARIH || '/' || G.TOPLAM || '/' || "
        "COALESCE(G.ACIKLAMA, '')) AS VARCHAR(2000)) FROM TBL_GUNSONU G");
    // The dump taken before the statement is compared with the dump taken after a refusal.
    const QString before = db->scalar(dump).toText();

    QString error;
    // A refused statement throws db::DbError; the rollback ends that transaction so the later dump
    // reads the committed state.
    try {
        db->exec(sql);
        db->commit();
    } catch (const db::DbError& e) {
        error = e.message();
        db->rollback();
    }
    // An allowed statement only has to run and commit without an exception.
    if (!refused) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        return;
    }
    // A refusal must name the closing date as 31.03.2024 and leave every record, total and
    // description exactly as before.
    QVERIFY2(error.contains(QStringLiteral("Dönem kapalı: 31.03.2024 ve öncesine ait gün sonu "
                                           "kayıtları eklenemez")),
             qPrintable(error));
    QCOMPARE(db->scalar(dump).toText(), before);
}

// Every closing date is a row of its own with the one it replaced; moving back needs a reason;
// the rows are never changed or deleted.
void TestPeriod::closingDatesAreKept() {
    // Moving forward needs no reason, while moving back to 15.02 is refused with no reason and
    // with a reason of blanks only; each refusal is rolled back before the next write.
    EndOfDayCompany c;
    closeBooks(c, QDate(2024, 1, 31));
    closeBooks(c, QDate(2024, 2, 29));
    QVERIFY_THROWS_EXCEPTION(db::DbError, closeBooks(c, QDate(2024, 2, 15)));
    c.other().rollback();
    QVERIFY_THROWS_EXCEPTION(db::DbError, closeBooks(c, QDate(2024, 2, 15), QStringLiteral("   ")));
    c.other().rollback();
    closeBooks(c, QDate(2024, 2, 15), QStringLiteral("Şube kasası düzeltmesi"));
    // ONCEKI_TARIH holds the date each row replaced, '-' for the first one; the reopening row
    // keeps its reason.
    QCOMPARE(c.committedColumn(QStringLiteral(
                 "SELECT KAPANIS_TARIHI || ' ' || COALESCE(ONCEKI_TARIH, '-') || ' ' || "
                 "COALESCE(GEREKCE, '-') FROM DONEM_KAPANIS ORDER BY ID")),
             (QStringList{"2024-01-31 - -", "2024-02-29 2024-01-31 -",
                          "2024-02-15 2024-02-29 Şube kasası düzeltmesi"}));
    // The closing date in force is that of the newest row, 15.02, even though a later date, 29.02,
    // is also stored.
    QCOMPARE(data::closingDate(c.dm().Database, c.dm().Transaction), QDate(2024, 2, 15));
    // Neither an UPDATE nor a DELETE of closing rows is accepted, so the count stays at the three
    // rows written above.
    for (const char* sql :
         {"UPDATE DONEM_KAPANIS SET KAPANIS_TARIHI = '2024-03-01'", "DELETE FROM DONEM_KAPANIS"}) {
        QVERIFY_THROWS_EXCEPTION(db::DbError, c.exec(QString::fromLatin1(sql)));
        c.other().rollback();
    }
    QCOMPARE(c.committedCount(QStringLiteral("DONEM_KAPANIS")), 3);
}

void TestPeriod::periodWindow_data() {
    // The columns are: closing, the date in force before; typed and reason, what is entered;
    // answer, the reply to the reopening question; message, text expected in the single message
    // shown; after, the date in force afterwards.
    QTest::addColumn<QDate>("closing");  // in force before; invalid: none
    QTest::addColumn<QDate>("typed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<Answer>("answer");    // to the question before a reopening
    QTest::addColumn<QString>("message");  // part of the one message shown; empty: none
    QTest::addColumn<QDate>("after");      // in force after
    // An invalid QDate means no closing date, or no date typed.
    const QDate none;
    const QDate feb29(2024, 2, 29);
    // Today, 05.03.2024, may be closed but 06.03.2024 may not; moving back from 29.02 to 15.02
    // asks about the days 16.02 to 29.02, the day after the new date through the old date, and
    // "No" keeps 29.02.
    QTest::newRow("first closing") << none << feb29 << "" << Answer::Yes << "" << feb29;
    QTest::newRow("today") << none << QDate(2024, 3, 5) << "" << Answer::Yes << ""
                           << QDate(2024, 3, 5);
    QTest::newRow("in the future") << none << QDate(2024, 3, 6) << "" << Answer::Yes
                                   << "bugünden (05.03.2024) sonra olamaz" << none;
    QTest::newRow("no date") << feb29 << none << "" << Answer::Yes << "Kapanış tarihini yazın"
                             << feb29;
    QTest::newRow("the same date")
        << feb29 << feb29 << "" << Answer::Yes << "Kapanış tarihi zaten 29.02.2024" << feb29;
    QTest::newRow("forward") << feb29 << QDate(2024, 3, 4) << "" << Answer::Yes << ""
                             << QDate(2024, 3, 4);
    QTest::newRow("back without a reason")
        << feb29 << QDate(2024, 2, 15) << "  " << Answer::Yes << "bir gerekçe yazın" << feb29;
    QTest::newRow("back with a reason")
        << feb29 << QDate(2024, 2, 15) << "Yanlış kasa" << Answer::Yes
        << "16.02.2024 ile 29.02.2024 arasındaki günler" << QDate(2024, 2, 15);
    QTest::newRow("back, not confirmed")
        << feb29 << QDate(2024, 2, 15) << "Yanlış kasa" << Answer::No
        << "16.02.2024 ile 29.02.2024 arasındaki günler" << feb29;
}

// "Dönem Kapanışı" writes a row only for a date it accepts, with the user, the computer and the
// reason; the message tells why anything else was refused.
void TestPeriod::periodWindow() {
    QFETCH(QDate, closing);
    QFETCH(QDate, typed);
    QFETCH(QString, reason);
    QFETCH(Answer, answer);
    QFETCH(QString, message);
    QFETCH(QDate, after);
    // The fixture fixes today at 05.03.2024.
    EndOfDayCompany c;  // today is 05.03.2024
    if (closing.isValid()) closeBooks(c, closing);
    const int rowsBefore = c.committedCount(QStringLiteral("DONEM_KAPANIS"));

    admin::TFrm_DonemKapanis window(c.dm());
    window.show();
    QCOMPARE(window.current(), closing);
    // The date field opens on the closing date in force, or on today when there is none.
    QCOMPARE(window.edtKapanisTarihi->date(), closing.isValid() ? closing : QDate(2024, 3, 5));
    window.edtKapanisTarihi->setDate(typed);
    window.edtGerekce->setText(reason);
    // ScriptedAnswers supplies the given answer to the question asked and records every message
    // shown, which is counted below.
    ScriptedAnswers answers({answer});
    window.btnKaydet->click();

    if (message.isEmpty()) {
        QCOMPARE(answers.shown().size(), size_t(0));
    } else {
        QCOMPARE(answers.shown().size(), size_t(1));
        QVERIFY2(answers.shown()[0].text.contains(message), qPrintable(answers.shown()[0].text));
    }
    QCOMPARE(data::closingDate(c.dm().Database, c.dm().Transaction), after);
    // A row was written exactly when the date in force changed; for "first closing", invalid to
    // 29.02 counts as written, while refused or unconfirmed rows keep after equal to closing.
    const bool written = after != closing;
    QCOMPARE(c.committedCount(QStringLiteral("DONEM_KAPANIS")), rowsBefore + (written ? 1 : 0));
    if (written) {
        // The newest row by ID carries the logged-in program user, the host name, the time the
        // fixture fixes, and the reason trimmed of blanks.
        QCOMPARE(c.committedColumn(QStringLiteral(
                     "SELECT FIRST 1 DEGISTIREN || '|' || ISTASYON || '|' || DEGISTIRME_TARIH || "
                     "'|' || COALESCE(GEREKCE, '') FROM DONEM_KAPANIS ORDER BY ID DESC")),
                 QStringList{QStringLiteral("Ayşe Yılmaz|%1|2024-03-05 10:11:12.3450|%2")
                                 .arg(QSysInfo::machineHostName(), reason.trimmed())});
        QCOMPARE(window.current(), after);
        // The history grid gains one row, and its first row shows the new date in dd.MM.yyyy form.
        QCOMPARE(window.grdGecmis->model()->rowCount(), rowsBefore + 1);
        QCOMPARE(window.grdGecmis->model()->index(0, 0).data().toString(),
                 after.toString(QStringLiteral("dd.MM.yyyy")));
        // After a save the reason field is cleared; after a refusal it keeps what was typed.
        QVERIFY(window.edtGerekce->text().isEmpty());
        // The change history holds the new closing date with its reason.
        data::HistoryFilter closings;
        closings.tables = {data::kHistoryClosing};
        // The history entry is made by the database user SYSDBA, unlike the program user written
        // into DEGISTIREN.
        data::HistoryReader history(c.dm().Database, false, closings);
        const data::HistoryEntry* entry = history.peek();
        QVERIFY(entry);
        QCOMPARE(entry->kind, data::HistoryKind::Insert);
        QCOMPARE(entry->user, QStringLiteral("SYSDBA"));
        const QString text = entry->changeText();
        QVERIFY2(text.contains(QStringLiteral("Kapanış Tarihi: ") + fmt::formatDate(after)),
                 qPrintable(text));
        // The reason line is checked only when a reason other than blanks was given.
        QVERIFY2(reason.trimmed().isEmpty() ||
                     text.contains(QStringLiteral("Gerekçe: ") + reason.trimmed()),
                 qPrintable(text));
    } else {
        QCOMPARE(window.edtGerekce->text(), reason);
    }
}

// Without the YONETICI right the window must not open: one "Yetkiniz Yok !" message is shown and
// the modal hook never runs.
void TestPeriod::periodWindowNeedsYonetici() {
    EndOfDayCompany c;
    QStringList rights = test::allRights();
    rights.removeAll(QStringLiteral("YONETICI"));
    test::logIn(QStringLiteral("Ali Veli"), rights);
    // If the window did open, the hook closes it so the test cannot hang.
    test::WhenModalShows<admin::TFrm_DonemKapanis> window(
        [](admin::TFrm_DonemKapanis* w) { w->close(); });
    ScriptedAnswers answers;
    admin::showDonemKapanis(nullptr, c.dm());
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Yetkiniz Yok !"));
    QCOMPARE(window.runs(), 0);
}

// Creating a record for a closed day (from the menu for today, from the missing days for that
// day) says so before the entry form opens and writes nothing; the day after opens the form.
void TestPeriod::creationRefusesAClosedDay() {
    EndOfDayCompany c;  // today is 05.03.2024
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    // The closing date equals today, so both today and any earlier missing day are closed.
    closeBooks(c, QDate(2024, 3, 5));
    // Should the form open anyway, cxButton2Click closes it; form.runs() must stay at 0.
    test::WhenModalShows<endofday::TFrm_Gunsonu> form(
        [](endofday::TFrm_Gunsonu* f) { f->cxButton2Click(); });
    ScriptedAnswers answers;
    // An invalid date is the menu path, which means today; 01.03.2024 is a missing day. The
    // message names whichever day it is.
    for (const QDate& day : {QDate(), QDate(2024, 3, 1)}) {
        answers.clear();
        QVERIFY(!endofday::createRecord(nullptr, c.dm(), c.registry(), day));
        QCOMPARE(answers.shown().size(), size_t(1));
        QCOMPARE(answers.shown()[0].title, QStringLiteral("Dönem Kapalı"));
        QVERIFY2(answers.shown()[0].text.startsWith(
                     QStringLiteral("%1 tarihli gün sonu kaydı eklenemez: dönem kapalı (kapanış "
                                    "tarihi 05.03.2024)")
                         .arg((day.isValid() ? day : QDate(2024, 3, 5))
                                  .toString(QStringLiteral("dd.MM.yyyy")))),
                 qPrintable(answers.shown()[0].text));
    }
    QCOMPARE(form.runs(), 0);
    // pending reads through the program's own transaction, so even an uncommitted record would be
    // counted; it must be zero.
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), int64_t(0));

    // The newer row moves the closing date back to 04.03, and the newest row is the one in force,
    // so today is open again and the form opens once with no message.
    c.exec(
        QStringLiteral("INSERT INTO DONEM_KAPANIS (ID, KAPANIS_TARIHI, GEREKCE) "
                       "VALUES (99, '2024-03-04', 'Açılış')"));
    answers.clear();
    QVERIFY(endofday::createRecord(nullptr, c.dm(), c.registry()));
    QCOMPARE(form.runs(), 1);
    QCOMPARE(answers.shown().size(), size_t(0));
}

// A date typed into the entry form that lies in the closed period is refused at "Kaydet"
// before anything is written; the form stays open with what was typed.
void TestPeriod::entryFormRefusesAClosedDate() {
    EndOfDayCompany c;  // today is 05.03.2024
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    // The books are closed through 03.03, and record 1 on 04.03 lies in the open period.
    closeBooks(c, QDate(2024, 3, 3));
    addRecord(c, 1, QDate(2024, 3, 4));
    const QStringList before = books(c);
    ScriptedAnswers answers;
    bool stayed = false;
    // The hook types 02.03, clicks Kaydet through cxButton1Click, notes whether the form is still
    // visible, then leaves through cxButton2Click.
    test::WhenModalShows<endofday::TFrm_Gunsonu> form([&](endofday::TFrm_Gunsonu* f) {
        auto* tarih = f->findChild<widgets::DateEdit*>(QStringLiteral("edtTarih"));
        tarih->setDate(QDate(2024, 3, 2));
        f->cxButton1Click();
        stayed = f->isVisible();
        f->cxButton2Click();
    });
    QVERIFY(endofday::createRecord(nullptr, c.dm(), c.registry()));
    QCOMPARE(form.runs(), 1);
    QVERIFY(stayed);
    QVERIFY(!answers.shown().empty());
    QVERIFY2(answers.shown()[0].text.startsWith(
                 QStringLiteral("02.03.2024 tarihli gün sonu kaydı eklenemez: dönem kapalı "
                                "(kapanış tarihi 03.03.2024)")),
             qPrintable(answers.shown()[0].text));
    // The records and their lines as other workstations see them must be unchanged, showing the
    // refused save wrote nothing.
    QCOMPARE(books(c), before);
}

// QTEST_MAIN creates a full application, which the windows and forms in these tests need.
QTEST_MAIN(TestPeriod)
#include "tst_period.moc"
