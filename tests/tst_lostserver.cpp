// The server goes away while a window of the program is open: the next action in the window
// shows the error box within a bounded time, the program neither ends nor hangs, the window
// can still be closed, what was saved before is all there when the server is back, and the
// login window logs in again on the same data modules.
//
// The test runs a private server of its own (scripts/fbserver.sh, its own state folder and a
// free port on loopback), since it stops and starts it. Without the server package the test
// fails under CI and is skipped otherwise.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "admin/gelirgider.h"
#include "core/clock.h"
#include "db/dataset.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "report/gunsonurapor.h"
#include "support/workstation.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"

using namespace lumora;
using kit::dialogs::ScriptedAnswers;
using test::errorBoxes;
using test::Workstation;

namespace {

// Longest a step may take once the server is gone: far below a hang, far above a refused
// connection or a reset socket.
constexpr int kBoundMs = 10000;

bool portOpen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return open;
}

// A port on loopback that nothing listens on now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The private server of this test. `start` makes it with scripts/fbserver.sh (a new SYSDBA
// password, an empty data folder); `stop` ends it the same way. `restart` starts the server
// program again on the same state folder, as a machine's service would after an outage: the
// databases and the password stay.
class OwnServer {
public:
    ~OwnServer() {
        if (started_) run(QStringLiteral("stop"));
    }
    QString start() {
        if (!state_.isValid()) return QStringLiteral("no state folder");
        port_ = freePort();
        if (port_ == 0) return QStringLiteral("no free port");
        const QString out = run(QStringLiteral("start"));
        started_ = true;
        QFile password(state_.filePath(QStringLiteral("sysdba.password")));
        if (!portOpen(port_) || !password.open(QIODevice::ReadOnly))
            return QStringLiteral("fbserver.sh start: ") + out;
        info_ = {QStringLiteral("127.0.0.1"), QString::number(port_),
                 QString::fromUtf8(password.readAll()).trimmed(),
                 state_.filePath(QStringLiteral("data"))};
        return {};
    }
    void stop() { run(QStringLiteral("stop")); }
    bool restart() {
        const QString s = state_.path();
        // The command line fbserver.sh starts the server with, and the pid file it stops by.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("FIREBIRD=\"$1\" FIREBIRD_LOCK=\"$1/lock\" FIREBIRD_MSG=\"$1\" "
                                "setsid /usr/sbin/firebird -e \"$1\" -el \"$1/lock\" -em \"$1\" "
                                "</dev/null >>\"$1/server.log\" 2>&1 & echo $! >\"$1/server.pid\""),
                 QStringLiteral("restart"), s});
        if (!p.waitForFinished(10000)) return false;
        // Up to 20 s for the server to open its port.
        return QTest::qWaitFor([this] { return portOpen(port_); }, 20000);
    }
    bool running() const { return portOpen(port_); }
    const test::ServerInfo& info() const { return info_; }

private:
    QString run(const QString& command) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMORA_FB_STATE"), state_.path());
        env.insert(QStringLiteral("LUMORA_FB_PORT"), QString::number(port_));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(LUMORA_FBSERVER_SCRIPT), command});
        p.waitForFinished(120000);
        return QString::fromUtf8(p.readAll());
    }

    QTemporaryDir state_{QDir::tempPath() + QStringLiteral("/tst_lostserver-XXXXXX")};
    int port_ = 0;
    bool started_ = false;
    test::ServerInfo info_;
};

QPushButton* buttonOf(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QLatin1String(name));
}

enum class Action { FormLine, FormSave, FormCancel, ListRun, ReportRun, ItemsSave };

}  // namespace

Q_DECLARE_METATYPE(Action)

class TestLostServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void nextActionAfterServerStops_data();
    void nextActionAfterServerStops();

private:
    std::unique_ptr<OwnServer> server_;
};

void TestLostServer::initTestCase() {
    server_ = std::make_unique<OwnServer>();
    const QString error = server_->start();
    if (!error.isEmpty()) {
        if (test::runningUnderCi()) QFAIL(qPrintable(error));
        QSKIP(qPrintable(error));
    }
}

void TestLostServer::cleanup() {
    clock::setFixedNow(QDateTime());
    if (server_ && !server_->running()) QVERIFY(server_->restart());
}

void TestLostServer::nextActionAfterServerStops_data() {
    QTest::addColumn<Action>("action");
    QTest::newRow("entry form: an amount typed") << Action::FormLine;
    QTest::newRow("entry form: Kaydet") << Action::FormSave;
    QTest::newRow("entry form: İptal") << Action::FormCancel;
    QTest::newRow("list: Listele") << Action::ListRun;
    QTest::newRow("report: Listele") << Action::ReportRun;
    QTest::newRow("items: Kaydet") << Action::ItemsSave;
}

void TestLostServer::nextActionAfterServerStops() {
    QFETCH(Action, action);
    clock::setFixedNow(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    auto books = std::make_unique<test::ServerBooks>(server_->info());
    const int64_t id = books->savedRecord({{1, 10000}, {3, 2000}});
    Workstation ws(QStringLiteral("A"));
    QVERIFY(ws.logIn(QStringLiteral("DEMO"), QStringLiteral("ayse"), QStringLiteral("gizli")));
    ScriptedAnswers answers;

    // The window, open on the books, with a change typed where the action saves it.
    std::unique_ptr<QDialog> window;
    const char* button = nullptr;
    const char* closer = nullptr;
    const bool form =
        action == Action::FormLine || action == Action::FormSave || action == Action::FormCancel;
    if (form) {
        db::Dataset& header = ws.company().Tbl_Gunsonu;
        header.open();
        QVERIFY(header.locate(QStringLiteral("ID"), db::Value(id)));
        ws.company().Tbl_Gunsonu_Satir.open();
        header.edit();
        endofday::setEntryMode(endofday::EntryMode::Existing);
        auto f = std::make_unique<endofday::TFrm_Gunsonu>(ws.company(), ws.registry());
        f->show();
        if (action != Action::FormLine) {
            QVERIFY(f->grid()->model()->setData(
                f->grid()->model()->index(0, f->gridColumn(QStringLiteral("TUTAR"))),
                QStringLiteral("999,99")));
            QCoreApplication::processEvents();
        }
        button = action == Action::FormCancel ? "cxButton2" : "cxButton1";
        closer = "cxButton2";
        window = std::move(f);
    } else if (action == Action::ListRun) {
        window = std::make_unique<endofday::TFrm_GunsonuListe>(ws.company(), ws.registry());
        window->show();
        button = "cxButton5";
        closer = "cxButton4";
    } else if (action == Action::ReportRun) {
        auto r = std::make_unique<report::TFrm_GunsonuRapor>(ws.company());
        r->show();
        // The first run, which the window starts once it is shown, has read its rows.
        QTRY_VERIFY(r->reportRows() && !r->isRunning());
        button = "cxButton5";
        closer = "cxButton4";
        window = std::move(r);
    } else {
        auto items = std::make_unique<admin::TFrm_Gelir_Gider>(ws.company());
        items->show();
        auto* grid = items->findChild<widgets::DataGrid*>(QStringLiteral("cxGrid1DBTableView1"));
        QVERIFY(grid->model()->setData(
            grid->model()->index(0, grid->datasetModel()->columnOf(QStringLiteral("ACIKLAMA"))),
            QStringLiteral("Nakit Satış")));
        button = "btnKaydet";
        closer = "btnIptal";
        window = std::move(items);
    }
    QVERIFY(errorBoxes(answers).isEmpty());

    books->detach();
    server_->stop();
    QVERIFY(!server_->running());

    QElapsedTimer t;
    t.start();
    if (action == Action::FormLine) {
        auto* f = static_cast<endofday::TFrm_Gunsonu*>(window.get());
        QVERIFY(f->grid()->model()->setData(
            f->grid()->model()->index(0, f->gridColumn(QStringLiteral("TUTAR"))),
            QStringLiteral("999,99")));
    } else {
        QTest::mouseClick(buttonOf(window.get(), button), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!answers.shown().empty(), kBoundMs);
    QVERIFY2(t.elapsed() < kBoundMs, qPrintable(QString::number(t.elapsed())));
    QTest::qWait(50);  // a box that waits for the event loop
    // One box: what happened and what to do in Turkish, then the engine's own text.
    const QStringList errors = errorBoxes(answers);
    QVERIFY2(errors.size() == 1, qPrintable(errors.join(QStringLiteral("\n---\n"))));
    const QStringList parts = errors.front().split(QStringLiteral("\n\n"));
    QVERIFY2(parts.size() == 2 && !parts[1].trimmed().isEmpty(), qPrintable(errors.front()));
    QVERIFY2(parts[0].startsWith(QStringLiteral("Veritabanı sunucusuna ulaşılamıyor ya da "
                                                "bağlantı koptu")),
             qPrintable(errors.front()));

    // The operator can still leave the window; the answer comes in bounded time too.
    t.restart();
    for (int tries = 0; tries < 2 && window->isVisible(); ++tries) {
        QTest::mouseClick(buttonOf(window.get(), closer), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QVERIFY2(!window->isVisible(), "the window cannot be closed without the server");
    QVERIFY2(t.elapsed() < kBoundMs, qPrintable(QString::number(t.elapsed())));
    answers.clear();
    window.reset();

    // Back again: everything saved before is there, nothing of the lost change is.
    QVERIFY(server_->restart());
    books->attach();
    QCOMPARE(books->company().cents(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")),
             int64_t(8000));
    for (const auto& [item, cents] : {std::pair{1, 10000}, std::pair{2, 0}, std::pair{3, 2000}})
        QCOMPARE(
            books->company().cents(QStringLiteral("SELECT COALESCE(TUTAR, 0) FROM "
                                                  "TBL_GUNSONU_DETAY WHERE GELIR_GIDER_ID = %1")
                                       .arg(item)),
            int64_t(cents));
    QCOMPARE(books->company().text(QStringLiteral("SELECT ACIKLAMA FROM TBL_GELIR_GIDER WHERE "
                                                  "ID = 1")),
             QStringLiteral("Nakit"));

    // The login window logs in again on the same data modules, and the books can be worked.
    QVERIFY(ws.logIn(QStringLiteral("DEMO"), QStringLiteral("ayse"), QStringLiteral("gizli")));
    QVERIFY2(errorBoxes(answers).isEmpty(), "logging in again failed");
    endofday::TFrm_GunsonuListe list(ws.company(), ws.registry());
    list.show();
    QVERIFY(errorBoxes(answers).isEmpty());
    QCOMPARE(list.listModel()->rowCount(), 1);
    QCOMPARE(ws.company().Tbl_Gunsonu_Liste.asCents(QStringLiteral("TOPLAM")), int64_t(8000));
    list.close();
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestLostServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lostserver.moc"
