// Creating an end-of-day record: the header and one line per active item in item order,
// written uncommitted, the entry form opened on them; a refused right writes nothing, a
// database error leaves nothing pending.

#include <QPushButton>
#include <QtTest>

#include "db/error.h"
#include "endofday/creation.h"
#include "endofday/gunsonu.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "tst_endofday_fixture.h"
#include "widgets/datagrid.h"
#include "widgets/lookupcombo.h"

using namespace lumora;
using endofday::EntryMode;
using endofday::TFrm_Gunsonu;
using test::EndOfDayCompany;

namespace {

// One line of the detail dataset as the entry form found it; the two flags stay raw db::Value so a
// NULL flag can be told from a number, and noAmount records whether TUTAR was NULL.
struct LineSeen {
    int64_t itemId;
    int tipi;
    db::Value zorunlu, notZorunlu;
    QString aciklama;
    bool noAmount;
};

// What the entry form found when it opened.
struct FormSeen {
    bool shown = false;
    db::Dataset::State headerState = db::Dataset::State::Inactive;
    int64_t headerId = 0;
    QDate tarih;
    EntryMode mode = EntryMode::Idle;
    std::vector<int64_t> lineIds;  // in the order the grid shows them
    std::vector<LineSeen> lines;
    int currentLine = -1;
    // -1 means the hook never ran; once it runs, both counts are read while the form is still
    // open.
    int pendingHeaders = -1, committedHeaders = -1;
    // Set only when a save was asked for and the form was still visible after "Kaydet" was
    // clicked.
    bool leftOpen = false;
};

// Selects the item whose stored db::Value equals id, then emits activated by hand, because
// setCurrentIndex alone does not emit it in Qt. If no item matches, nothing changes.
void chooseKasa(TFrm_Gunsonu* form, int id) {
    auto* combo = form->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa"));
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).value<db::Value>().toInt() == id) {
            combo->setCurrentIndex(i);
            Q_EMIT combo->activated(i);
        }
}

// When the entry form shows: records what it works on, then saves (with a cash register) or
// cancels.
std::unique_ptr<test::WhenModalShows<TFrm_Gunsonu>> whenFormShows(EndOfDayCompany& c,
                                                                  FormSeen& seen, bool save) {
    // c and seen are captured by reference, so both must outlive the returned hook; each test
    // keeps them in the same scope as the hook.
    return std::make_unique<test::WhenModalShows<TFrm_Gunsonu>>([&c, &seen,
                                                                 save](TFrm_Gunsonu* form) {
        db::Dataset& header = c.dm().Tbl_Gunsonu;
        db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
        seen.shown = true;
        seen.headerState = header.state();
        seen.headerId = header.asInt(QStringLiteral("ID"));
        seen.tarih = header.asDate(QStringLiteral("TARIH"));
        seen.mode = endofday::entryMode();
        seen.currentLine = lines.currentRow();
        QAbstractItemModel* shown = form->grid()->model();
        const int idColumn = form->gridColumn(QStringLiteral("ID"));
        // Grid rows are read in display order through EditRole, so the raw key is compared rather
        // than its shown text.
        for (int r = 0; r < shown->rowCount(); ++r)
            seen.lineIds.push_back(shown->index(r, idColumn).data(Qt::EditRole).toLongLong());
        // The dataset rows, not the grid, supply the copied fields, in the dataset's own row
        // order.
        for (int r = 0; r < lines.rowCount(); ++r) {
            auto f = [&](const char* name) {
                return lines.value(r, lines.fieldIndex(QLatin1String(name)));
            };
            seen.lines.push_back({f("GELIR_GIDER_ID").toInt(), int(f("TIPI").toInt()), f("ZORUNLU"),
                                  f("NOT_ZORUNLU"), f("ACIKLAMA").toText(), f("TUTAR").isNull()});
        }
        // While the form is open the header should be pending in the application's transaction and
        // absent from what is committed: 1 and 0 in the new-record case.
        seen.pendingHeaders =
            int(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt());
        seen.committedHeaders = c.committedCount(QStringLiteral("TBL_GUNSONU"));
        if (save) {
            chooseKasa(form, 1);
            // cxButton1 is the save button, and cxButton2 (below) cancels.
            form->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
        }
        // A save that was refused leaves the form open: it is cancelled and the test fails.
        seen.leftOpen = save && form->isVisible();
        // Any form still open is cancelled, so its modal loop ends and createRecord can return.
        if (form->isVisible()) form->findChild<QPushButton*>(QStringLiteral("cxButton2"))->click();
    });
}

QList<int64_t> committedItemsByLineId(EndOfDayCompany& c) {
    // The other connection commits first, ending its transaction, so the query that follows reads
    // what the form has just committed.
    c.other().commit();
    QList<int64_t> items;
    for (const auto& row :
         c.other().rows(QStringLiteral("SELECT GELIR_GIDER_ID FROM TBL_GUNSONU_DETAY ORDER BY ID")))
        items << row[0].toInt();
    return items;
}

// GEN_ID with an increment of 0 returns the generator's current value without advancing it, so the
// check itself draws no key.
int64_t generatorNow(EndOfDayCompany& c, const char* generator) {
    return c
        .committed(
            QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(generator)))
        .toInt();
}

}  // namespace

class TestEndOfDayCreation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test slot, so no answerer left by one test answers the dialogs of the next.
    void init() { kit::dialogs::clearAnswerer(); }
    void linesFollowActiveItemsInOrder();
    void noActiveItem();
    void refusedRightWritesNothing();
    void databaseErrorLeavesNothingPending();
};

void TestEndOfDayCreation::linesFollowActiveItemsInOrder() {
    EndOfDayCompany c;
    // Fields are id, text, TIPI, AKTIF, SIRA, ZORUNLU, NOT_ZORUNLU. Items 4 (AKTIF 2) and 5 (AKTIF
    // NULL) are left out. The rest sort by SIRA as 2 (10), 3 (20), 1 (30), which gives the
    // expected order {2, 3, 1}.
    c.addItems({{1, "Nakit Satış", 1, 1, 30, 1, 2},
                {2, "Kredi Kartı", 1, 1, 10, 2, {}},
                {3, "Kira", 2, 1, 20, {}, 2},
                {4, "Pasif kalem", 1, 2, 5, 1, 1},
                {5, "Durumu boş", 1, {}, 15, 1, 1}});
    kit::dialogs::ScriptedAnswers answers;

    // Cancelled: nothing stays, and the key drawn is not used again.
    FormSeen cancelled;
    auto hook = whenFormShows(c, cancelled, false);
    QVERIFY(endofday::createRecord(nullptr, c.dm(), c.registry()));
    QVERIFY(cancelled.shown);
    QCOMPARE(cancelled.headerState, db::Dataset::State::Edit);
    // The date comes from the fixture's fixed clock.
    QCOMPARE(cancelled.tarih, QDate(2024, 3, 5));
    QCOMPARE(cancelled.mode, EntryMode::New);
    QCOMPARE(cancelled.pendingHeaders, 1);
    QCOMPARE(cancelled.committedHeaders, 0);
    QCOMPARE(cancelled.currentLine, 0);
    // One line per active item, keys ascending in SIRA order, flags copied, no amount.
    QCOMPARE(cancelled.lines.size(), size_t(3));
    const int64_t expectedItems[] = {2, 3, 1};
    const int expectedTipi[] = {1, 2, 1};
    // Item 2 has ZORUNLU 2 and no NOT_ZORUNLU, so its expected flags are 2 and NULL.
    const db::Value expectedZorunlu[] = {2, db::Value(), 1};
    const db::Value expectedNot[] = {db::Value(), 2, 2};
    const char* expectedText[] = {"Kredi Kartı", "Kira", "Nakit Satış"};
    std::vector<int64_t> sortedIds = cancelled.lineIds;
    std::sort(sortedIds.begin(), sortedIds.end());
    // Grid order already ascending by ID shows the line keys were drawn in SIRA order.
    QCOMPARE(cancelled.lineIds, sortedIds);
    for (size_t i = 0; i < 3; ++i) {
        const LineSeen& l = cancelled.lines[i];
        QCOMPARE(l.itemId, expectedItems[i]);
        QCOMPARE(l.tipi, expectedTipi[i]);
        QCOMPARE(l.zorunlu, expectedZorunlu[i]);
        QCOMPARE(l.notZorunlu, expectedNot[i]);
        QCOMPARE(l.aciklama, QString::fromUtf8(expectedText[i]));
        QVERIFY(l.noAmount);
    }
    // After the cancel nothing is committed or pending, the mode is back to Idle, and both
    // datasets are closed.
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 0);
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU_DETAY")), 0);
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), 0);
    QCOMPARE(endofday::entryMode(), EntryMode::Idle);
    QVERIFY(!c.dm().Tbl_Gunsonu.isOpen());
    QVERIFY(!c.dm().Tbl_Gunsonu_Satir.isOpen());

    // Saved: the new record has a new key, its lines are committed in item order.
    FormSeen saved;
    // Assigning the new hook destroys the first one and its timer, so only the new hook sees the
    // second form.
    hook = whenFormShows(c, saved, true);
    QVERIFY(endofday::createRecord(nullptr, c.dm(), c.registry()));
    QVERIFY(saved.shown);
    QVERIFY(!saved.leftOpen);
    // The cancelled record's key is not used again: the saved header's key is larger.
    QVERIFY(saved.headerId > cancelled.headerId);
    QCOMPARE(answers.shown().size(), size_t(0));
    QCOMPARE(committedItemsByLineId(c), (QList<int64_t>{2, 3, 1}));

    // The lines are a snapshot: changing or deactivating the item leaves them as they were.
    c.exec(
        QStringLiteral("UPDATE TBL_GELIR_GIDER SET TIPI = 2, ZORUNLU = 1, NOT_ZORUNLU = 1, "
                       "AKTIF = 2 WHERE ID = 1"));
    const QString line1 = QStringLiteral(
        "SELECT TIPI || '/' || ZORUNLU || '/' || NOT_ZORUNLU FROM TBL_GUNSONU_DETAY "
        "WHERE GELIR_GIDER_ID = 1");
    QCOMPARE(c.committed(line1).toText(), QStringLiteral("1/1/2"));
}

void TestEndOfDayCreation::noActiveItem() {
    EndOfDayCompany c;
    // The only item is inactive, so the header is saved with KASA_ID 1, chosen by the hook, and
    // has no lines.
    c.addItems({{1, "Pasif", 1, 2, 1, 1, 1}});
    kit::dialogs::ScriptedAnswers answers;
    FormSeen saved;
    auto hook = whenFormShows(c, saved, true);
    QVERIFY(endofday::createRecord(nullptr, c.dm(), c.registry()));
    QVERIFY(saved.shown);
    QVERIFY(!saved.leftOpen);
    QVERIFY(saved.lines.empty());
    QCOMPARE(answers.shown().size(), size_t(0));
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 1);
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU_DETAY")), 0);
    QCOMPARE(c.committed(QStringLiteral("SELECT KASA_ID FROM TBL_GUNSONU")).toInt(), 1);
}

void TestEndOfDayCreation::refusedRightWritesNothing() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 1, 1}});
    QStringList rights = test::allRights();
    // logIn writes "False" for EKLE once it is removed from the granted list.
    rights.removeAll(QStringLiteral("EKLE"));
    test::logIn(QStringLiteral("Ali Veli"), rights);
    // The session flag is then set to lower-case "true". The test still expects creation to be
    // refused with one warning.
    kit::session().user.flags[QStringLiteral("EKLE")] = QStringLiteral("true");
    // The generator value before the attempt; an unchanged value afterwards shows no header key
    // was drawn.
    const int64_t before = generatorNow(c, "GEN_TBL_GUNSONU_ID");

    kit::dialogs::ScriptedAnswers answers;
    QVERIFY(!endofday::createRecord(nullptr, c.dm(), c.registry()));
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].text, QStringLiteral("Yetkiniz Yok !"));
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Uyarı"));
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Warning);
    QVERIFY(!c.dm().Tbl_Gunsonu.isOpen());
    QCOMPARE(generatorNow(c, "GEN_TBL_GUNSONU_ID"), before);
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), 0);
}

// A line the database refuses stops the creation: no form, and the header and the lines
// written before it are rolled back at once, so a later commit cannot make them permanent.
void TestEndOfDayCreation::databaseErrorLeavesNothingPending() {
    EndOfDayCompany c;
    c.addItems(
        {{1, "Nakit", 1, 1, 10, 1, 1}, {2, "Kart", 1, 1, 30, 1, 1}, {3, "Kira", 2, 1, 20, 1, 1}});
    // The data module's connection is closed while the exception and trigger are created, and
    // reopened afterwards.
    c.dm().Database.close();
    c.exec(QStringLiteral("CREATE EXCEPTION E_SATIR_RED 'Satır reddedildi'"));
    // Only an update of item 3's line is refused. By SIRA (items 1, 3, 2 at 10, 20, 30) it is the
    // second line, so the header and item 1's line are written before it.
    c.exec(
        QStringLiteral("CREATE TRIGGER T_SATIR_RED FOR TBL_GUNSONU_DETAY BEFORE UPDATE AS "
                       "BEGIN IF (NEW.GELIR_GIDER_ID = 3) THEN EXCEPTION E_SATIR_RED; END"));
    c.dm().Database.open();

    // Cancels any form that does open; runs() of 0 below shows none did.
    test::WhenModalShows<TFrm_Gunsonu> form(
        [](TFrm_Gunsonu* f) { f->findChild<QPushButton*>(QStringLiteral("cxButton2"))->click(); });
    QString message;
    try {
        // If nothing is thrown, message stays empty and QVERIFY2 fails, printing that empty text.
        endofday::createRecord(nullptr, c.dm(), c.registry());
    } catch (const db::DbError& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("Satır reddedildi")), qPrintable(message));
    // Lets the hook's zero-interval timer fire, so a form opened late would still be counted.
    QCoreApplication::processEvents();
    QCOMPARE(form.runs(), 0);
    QCOMPARE(endofday::entryMode(), EntryMode::Idle);
    QVERIFY(!c.dm().Tbl_Gunsonu.isOpen());
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), 0);
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY")).toInt(), 0);
    // Committing the application's transaction still leaves both tables empty, which shows the
    // rollback happened during creation.
    c.dm().Transaction.commitRetaining();
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 0);
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU_DETAY")), 0);
}

int main(int argc, char** argv) {
    // The application object must exist before the test object and before qExec runs the slots.
    kit::LumoraApplication application(argc, argv);
    TestEndOfDayCreation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endofday_creation.moc"
