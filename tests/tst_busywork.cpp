// The windows' busy helper (kit/busywork.h) on a real company database: a count that would run
// for minutes, stopped by closing its window and by the same command given again; a stop that
// comes after the work's last statement; an error of the work shown once; and the three windows
// that read on a worker, each closed while its first read runs.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/clock.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "endofday/eksikgunler.h"
#include "endofday/gunsonuliste.h"
#include "kit/application.h"
#include "kit/busywork.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "report/gunsonurapor.h"
#include "tst_endofday_fixture.h"

using namespace lumora;
using kit::dialogs::ScriptedAnswers;
using test::EndOfDayCompany;

namespace {

// The rows of n x n x n for n from 1 to :UST (at most 1000), counted by the engine: a billion
// for 1000, which takes minutes; a thousand for 10, at once.
const QString kCountSql = QStringLiteral(
    "with recursive n (i) as (\n"
    "    select 1 from rdb$database\n"
    "    union all\n"
    "    select i + 1 from n where i < :UST)\n"
    "select count(*) from n a cross join n b cross join n c");

// A window of the kind the helper serves: a number the count is made with, "Listele" that
// counts on the worker, a control that must wait for the count, and a status line.
class CountWindow : public QDialog {
public:
    explicit CountWindow(data::TFrm_DataModule& dm)
        : rows(dm.Transaction, QStringLiteral("Tbl_Sayim")) {
        setObjectName(QStringLiteral("Frm_Sayim"));
        sayi = new QSpinBox(this);
        sayi->setRange(1, 1000);
        listele = new QPushButton(QStringLiteral("Listele"), this);
        yazdir = new QPushButton(QStringLiteral("Yazdır"), this);
        durum = new QLabel(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(sayi);
        layout->addWidget(listele);
        layout->addWidget(yazdir);
        layout->addWidget(durum);
        rows.setSelectSql(kCountSql);
        busy = new kit::BusyWork(this);
        busy->setControls({yazdir});
        busy->setStatus(durum, QStringLiteral("Lütfen bekleyin..."));
        connect(listele, &QPushButton::clicked, this, kit::handler([this] { listeleClick(); }));
    }
    ~CountWindow() override { busy->stop(); }

    void listeleClick() {
        const int ust = sayi->value();
        const bool counted = busy->run(
            {&rows},
            [&] {
                rows.close();
                rows.setParam(QStringLiteral("UST"), ust);
            },
            [this] {
                ++started;
                try {
                    work(rows);
                } catch (const db::DbError& e) {
                    if (e.isCancelled()) ++cancelled;
                    throw;
                }
            });
        if (!counted) return;
        shown << rows.field(0).toInt();
        durum->setText(QString::number(shown.last()));
    }

    db::Dataset rows;
    QSpinBox* sayi = nullptr;
    QPushButton* listele = nullptr;
    QPushButton* yazdir = nullptr;
    QLabel* durum = nullptr;
    kit::BusyWork* busy = nullptr;
    // What the worker does with the dataset held for it.
    std::function<void(db::Dataset&)> work = [](db::Dataset& d) { d.open(); };
    std::atomic<int> started{0};
    std::atomic<int> cancelled{0};  // runs ended by the engine's "operation was cancelled"
    QList<int64_t> shown;           // counts the window showed
};

// Runs `act` once from whichever event loop turns (a busy window's among them), as soon as
// `ready` holds.
class Once {
public:
    Once(std::function<bool()> ready, std::function<void()> act)
        : ready_(std::move(ready)), act_(std::move(act)) {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!ready_()) return;
            timer_.stop();
            act_();
            done_ = true;
        });
        timer_.start();
    }
    bool done() const { return done_; }

private:
    std::function<bool()> ready_;
    std::function<void()> act_;
    QTimer timer_;
    bool done_ = false;
};

// The number of registers as the program's own attachment reads them now, or the error that
// ends the read (a stop left over for it).
QString registersNow(EndOfDayCompany& c) {
    try {
        return c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA")).toText();
    } catch (const db::DbError& e) {
        return e.message();
    }
}

}  // namespace

class TestBusyWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { kit::dialogs::clearAnswerer(); }
    void closingStopsTheWorkAtOnce();
    void aStopAfterTheLastStatementIsDropped();
    void theSameCommandAgainStartsAnew();
    void anErrorOfTheWorkIsShownOnce_data();
    void anErrorOfTheWorkIsShownOnce();
    void closingAWindowWhileItReads_data();
    void closingAWindowWhileItReads();
    void aRunOnTheConnectionStops_data();
    void aRunOnTheConnectionStops();
};

// Closed while the engine counts: the close returns with the window hidden and the worker
// ended by the engine's cancel; the command returns without showing anything, no box comes,
// the window goes, and the attachment goes on working.
void TestBusyWork::closingStopsTheWorkAtOnce() {
    EndOfDayCompany c;
    ScriptedAnswers answers;
    QPointer<CountWindow> w = new CountWindow(c.dm());
    w->sayi->setValue(1000);
    bool hidden = false, ended = false;
    int cancelled = -1;
    Once close([&] { return w->started > 0; },
               [&] {
                   w->close();
                   hidden = !w->isVisible();
                   ended = !w->busy->isRunning();
                   cancelled = w->cancelled;
               });
    QTimer::singleShot(0, w, [&] { w->listele->click(); });
    w->exec();
    QVERIFY(close.done());
    QVERIFY(hidden);
    QVERIFY(ended);
    QCOMPARE(cancelled, 1);
    QVERIFY(w->shown.isEmpty());
    QCOMPARE(w->durum->text(), QString());
    QVERIFY(w->yazdir->isEnabled());
    delete w.data();
    QVERIFY(w.isNull());
    QVERIFY(answers.shown().empty());
    QCOMPARE(registersNow(c), QStringLiteral("2"));
}

// The work has run its last statement and holds on elsewhere when the window closes: the
// engine's stop then finds nothing to cancel and would end the attachment's next call; the
// helper drops it, so the program's next statement runs.
void TestBusyWork::aStopAfterTheLastStatementIsDropped() {
    EndOfDayCompany c;
    ScriptedAnswers answers;
    QPointer<CountWindow> w = new CountWindow(c.dm());
    w->sayi->setValue(10);
    std::atomic<bool> counted{false}, stopping{false}, released{false};
    w->work = [&](db::Dataset& d) {
        d.open();
        counted = true;
        released.wait(false);
    };
    // Lets the work end once the window is being closed: before or after the engine is asked
    // to stop, the work makes no call that the stop could end.
    std::thread releaser([&] {
        stopping.wait(false);
        released = true;
        released.notify_all();
    });
    Once close([&] { return counted.load(); },
               [&] {
                   stopping = true;
                   stopping.notify_all();
                   w->close();
               });
    QTimer::singleShot(0, w, [&] { w->listele->click(); });
    w->exec();
    releaser.join();
    QVERIFY(close.done());
    QCOMPARE(w->cancelled.load(), 0);
    QVERIFY(w->shown.isEmpty());
    delete w.data();
    QVERIFY(answers.shown().empty());
    QCOMPARE(registersNow(c), QStringLiteral("2"));
}

// "Listele" stays usable while the count runs; pressed again with another number it stops the
// running count (by the engine's cancel) and counts with the number shown now: only that
// count is ever shown.
void TestBusyWork::theSameCommandAgainStartsAnew() {
    EndOfDayCompany c;
    ScriptedAnswers answers;
    CountWindow w(c.dm());
    w.show();
    w.sayi->setValue(1000);
    bool listeleUsable = false, yazdirUsable = true;
    QString statusMeanwhile;
    Once again([&] { return w.started > 0; },
               [&] {
                   listeleUsable = w.listele->isEnabled();
                   yazdirUsable = w.yazdir->isEnabled();
                   statusMeanwhile = w.durum->text();
                   w.sayi->setValue(10);
                   w.listele->click();
               });
    w.listele->click();
    QVERIFY(again.done());
    QVERIFY(listeleUsable);
    QVERIFY(!yazdirUsable);
    QCOMPARE(statusMeanwhile, QStringLiteral("Lütfen bekleyin..."));
    QCOMPARE(w.started.load(), 2);
    QCOMPARE(w.cancelled.load(), 1);
    QCOMPARE(w.shown, (QList<int64_t>{1000}));
    QCOMPARE(w.durum->text(), QStringLiteral("1000"));
    QVERIFY(w.yazdir->isEnabled());
    QVERIFY(!w.busy->isRunning());
    QVERIFY(answers.shown().empty());
}

void TestBusyWork::anErrorOfTheWorkIsShownOnce_data() {
    QTest::addColumn<QString>("sql");  // empty: the count runs, then the work fails on its own
    QTest::addColumn<QString>("text");
    QTest::newRow("the engine's") << QStringLiteral("select count(*) from TBL_YOK")
                                  << QStringLiteral("TBL_YOK");
    QTest::newRow("the program's") << QString() << QStringLiteral("Sayım yarıda kaldı.");
}

// An error raised on the worker ends the command in the program's error box, once; the window
// is usable again and shows no count.
void TestBusyWork::anErrorOfTheWorkIsShownOnce() {
    QFETCH(QString, sql);
    QFETCH(QString, text);
    EndOfDayCompany c;
    ScriptedAnswers answers;
    CountWindow w(c.dm());
    w.show();
    w.sayi->setValue(10);
    w.work = [sql](db::Dataset& d) {
        if (!sql.isEmpty()) d.setSelectSql(sql);
        d.open();
        if (sql.isEmpty()) throw std::runtime_error("Sayım yarıda kaldı");
    };
    w.listele->click();
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].title, QString::fromUtf8(kit::kAppTitle));
    QCOMPARE(answers.shown()[0].icon, kit::dialogs::Icon::Error);
    QVERIFY2(answers.shown()[0].text.contains(text), qPrintable(answers.shown()[0].text));
    QCOMPARE(w.started.load(), 1);
    QVERIFY(w.shown.isEmpty());
    QCOMPARE(w.durum->text(), QString());
    QVERIFY(w.yazdir->isEnabled());
    QVERIFY(!w.busy->isRunning());
}

void TestBusyWork::closingAWindowWhileItReads_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Gün Sonu Listesi") << QStringLiteral("Frm_GunsonuListe");
    QTest::newRow("Eksik Gün Sonları") << QStringLiteral("Frm_EksikGunler");
    QTest::newRow("Gün Sonu Rapor") << QStringLiteral("Frm_GunsonuRapor");
}

// Each window that reads on a worker, opened as the program opens it and closed while its first
// read (the current month) runs: the close hides it at once with the read ended, no box comes,
// the window is gone once its opener returns, and the company's attachment goes on working.
void TestBusyWork::closingAWindowWhileItReads() {
    QFETCH(QString, window);
    EndOfDayCompany c;
    clock::setFixedNow(QDateTime(QDate(2024, 3, 31), QTime(18, 0)));
    // Something to read for a while in every window: 20,000 records of March with a line
    // each, and 5,000 registers never closed (missing every day of the month).
    c.exec(QStringLiteral(
        "execute block as declare i integer = 0; begin "
        "  while (i < 20000) do begin "
        "    insert into TBL_GUNSONU (ID, TARIH, KASA_ID) "
        "    values (:i + 1, dateadd(mod(:i, 31) day to date '2024-03-01'), 1 + mod(:i, 2)); "
        "    insert into TBL_GUNSONU_DETAY (ID, GUNSONU_ID, TUTAR, TIPI) "
        "    values (:i + 1, :i + 1, 1, 1); "
        "    if (i < 5000) then "
        "      insert into TBL_KASA (ID, KASA) values (:i + 3, 'Kasa ' || :i); "
        "    i = i + 1; end end"));
    ScriptedAnswers answers;
    QPointer<QWidget> shown;
    bool hidden = false, ended = false;
    Once close(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* busy = w->findChild<kit::BusyWork*>();
                if (w->objectName() == window && w->isVisible() && busy && busy->isRunning()) {
                    shown = w;
                    return true;
                }
            }
            return false;
        },
        [&] {
            shown->close();
            hidden = !shown->isVisible();
            ended = !shown->findChild<kit::BusyWork*>()->isRunning();
        });
    if (window == QLatin1String("Frm_GunsonuListe"))
        endofday::showGunsonuListe(nullptr, c.dm(), c.registry());
    else if (window == QLatin1String("Frm_EksikGunler"))
        endofday::showEksikGunler(nullptr, c.dm(), c.registry());
    else
        report::showGunsonuRapor(nullptr, c.dm());
    QVERIFY(close.done());
    QVERIFY(hidden);
    QVERIFY(ended);
    QVERIFY(shown.isNull());
    QVERIFY(answers.shown().empty());
    QCOMPARE(registersNow(c), QStringLiteral("5002"));
}

void TestBusyWork::aRunOnTheConnectionStops_data() {
    QTest::addColumn<bool>("inEngine");
    QTest::newRow("the engine counting") << true;
    QTest::newRow("work in memory") << false;
}

// A run that reads through the connection itself (a statement and a snapshot of its own, no
// dataset held) stops like one that holds a dataset: the engine cancels its statement; work in
// memory finds the stop asked and ends. Nothing is shown and the attachment goes on working.
void TestBusyWork::aRunOnTheConnectionStops() {
    QFETCH(bool, inEngine);
    EndOfDayCompany c;
    ScriptedAnswers answers;
    QWidget window;
    auto* busy = new kit::BusyWork(&window);
    db::Transaction snapshot(c.dm().Database, nullptr, db::Transaction::Access::ReadSnapshot);
    std::atomic<bool> started{false};
    std::atomic<int> cancelled{0};
    Once stop([&] { return started.load(); }, [&] { busy->stop(); });
    const bool ended = busy->run(c.dm().Database, {}, [&] {
        started = true;
        if (!inEngine) {
            while (!kit::BusyWork::stopRequested()) std::this_thread::yield();
            return;
        }
        db::Statement count(c.dm().Database, kCountSql);
        try {
            count.fetchAll(snapshot, [](const QString&) { return db::Value(1000); }, {});
        } catch (const db::DbError& e) {
            if (e.isCancelled()) ++cancelled;
            throw;
        }
    });
    QVERIFY(stop.done());
    QVERIFY(!ended);
    QVERIFY(!busy->isRunning());
    QCOMPARE(cancelled.load(), inEngine ? 1 : 0);
    QVERIFY(answers.shown().empty());
    QCOMPARE(registersNow(c), QStringLiteral("2"));
}

int main(int argc, char** argv) {
    kit::LumoraApplication a(argc, argv);
    TestBusyWork test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_busywork.moc"
