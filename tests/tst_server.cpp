// Through a real Firebird server on loopback (scripts/fbserver.sh start): a wrong login, a
// server that never answers, and two workstations on the same files.
//
// The server's address, port, SYSDBA password and the folder it may serve come from
// LUMORA_TEST_FB_HOST, LUMORA_TEST_FB_PORT, LUMORA_TEST_FB_PASSWORD and LUMORA_TEST_FB_DIR
// (`eval "$(scripts/fbserver.sh env)"`). Without them the test fails under CI and is skipped
// otherwise.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "core/settings.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/script.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::db::Value;

namespace {

const QString kSysdba = QStringLiteral("SYSDBA");
// The Sifre line written to Db_Ayar.ini.
enum class Sifre { Right, Wrong, OtherCase, Missing };

// What a Firebird 3 server answers to an unknown user or a wrong password.
const QString kLoginRefused = QStringLiteral("user name and password are not defined");

struct Server {
    QString host, port, password, dir;
    // A file under the served folder as a client names it: "host/port:/path".
    QString path(const QString& file) const { return host + u'/' + port + u':' + file; }
};

bool runningUnderCi() {
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != QLatin1String("false") && ci != QLatin1String("0");
}

// Elapsed time of a step that must end promptly, as text for failure messages.
QString took(const QElapsedTimer& t) {
    return QStringLiteral(" (after %1 ms)").arg(t.elapsed());
}

// Two statements on one transaction of one workstation.
struct Workstation {
    Workstation(const QString& name, const QString& password) : tr(conn) {
        conn.setDatabaseName(name);
        conn.setUserName(kSysdba);
        conn.setPassword(password);
        conn.setConnectTimeout(5);
        conn.open();
    }
    int exec(const QString& sql, const test::Params& params = {}) {
        db::Query q(tr);
        q.setSql(sql);
        for (const auto& [n, v] : params) q.setParam(n, v);
        q.execQuery();
        return q.rowsAffected();
    }
    QString text(const QString& sql) {
        db::Dataset ds(tr, QStringLiteral("text"));
        ds.setSelectSql(sql);
        ds.open();
        return ds.isEmpty() ? QString() : ds.field(0).toText();
    }
    QStringList kasaNames() {
        db::Dataset ds(tr, QStringLiteral("names"));
        ds.setSelectSql(QStringLiteral("SELECT KASA FROM TBL_KASA ORDER BY ID"));
        ds.open();
        QStringList names;
        for (ds.first(); !ds.eof(); ds.next()) names << ds.asText(QStringLiteral("KASA"));
        return names;
    }
    db::Connection conn;
    db::Transaction tr;
};

// A socket on loopback that takes connections and never answers: a hung server. The kernel
// completes the handshake of a listening socket without anyone accepting.
class SilentListener {
public:
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;  // any free port
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }  // 0 when the socket could not be opened

private:
    int fd_;
    int port_ = 0;
};

}  // namespace

class TestServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void wrongLoginInSettingsIsRefusedWithServerText_data();
    void wrongLoginInSettingsIsRefusedWithServerText();
    void silentServerTimesOut();
    void twoWorkstationsSeeOnlyCommittedRowsAndConflictAtOnce();
    void dataModulesOpenWithSettingsAndShareRows();
    void aCountOnTheServerIsCancelledFromAnotherThread();

private:
    // A new database file in this test's served folder, made from a schema script.
    QString makeDatabase(const QString& fileName, const QString& script);
    // Ayarlar/Db_Ayar.ini naming this test's folder on the server with the given login.
    std::unique_ptr<test::TempProgramFolder> programFolder(const QString& user,
                                                           const std::optional<QString>& password);

    Server server_;
    std::unique_ptr<QTemporaryDir> folder_;  // fresh for each test, inside the served folder
};

void TestServer::initTestCase() {
    server_.host = qEnvironmentVariable("LUMORA_TEST_FB_HOST");
    server_.port = qEnvironmentVariable("LUMORA_TEST_FB_PORT");
    server_.password = qEnvironmentVariable("LUMORA_TEST_FB_PASSWORD");
    server_.dir = qEnvironmentVariable("LUMORA_TEST_FB_DIR");
    if (server_.host.isEmpty() || server_.port.isEmpty() || server_.password.isEmpty() ||
        server_.dir.isEmpty()) {
        const char* why =
            "LUMORA_TEST_FB_HOST/PORT/PASSWORD/DIR are not set: start the test server with "
            "scripts/fbserver.sh start and eval \"$(scripts/fbserver.sh env)\"";
        if (runningUnderCi()) QFAIL(why);
        QSKIP(why);
    }
    // The server tests never leave this machine.
    QCOMPARE(server_.host, QStringLiteral("127.0.0.1"));

    // The server answers and takes the password: a missing file is its only complaint.
    db::Connection probe;
    probe.setDatabaseName(server_.path(server_.dir + QStringLiteral("/no-such-file.fdb")));
    probe.setPassword(server_.password);
    probe.setConnectTimeout(5);
    try {
        probe.open();
        QFAIL("a missing file opened");
    } catch (const db::DbError& e) {
        QVERIFY2(!e.isNetworkError() && !e.message().contains(kLoginRefused, Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("the test server at %1/%2 is not usable: %3")
                                .arg(server_.host, server_.port, e.message())));
    }
}

void TestServer::init() {
    folder_ = std::make_unique<QTemporaryDir>(server_.dir + QStringLiteral("/tst_server-XXXXXX"));
    QVERIFY2(folder_->isValid(), qPrintable(folder_->errorString()));
}

void TestServer::cleanup() {
    folder_.reset();
}

QString TestServer::makeDatabase(const QString& fileName, const QString& script) {
    const QString name = server_.path(folder_->filePath(fileName));
    db::createDatabaseFromScript(name, test::schemaFile(script), kSysdba, server_.password, false);
    return name;
}

std::unique_ptr<test::TempProgramFolder> TestServer::programFolder(
    const QString& user, const std::optional<QString>& password) {
    auto program = std::make_unique<test::TempProgramFolder>(server_.path(folder_->path()));
    settings::IniFile ini(program->dbSettingsFile());
    ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Kullanici"), user);
    if (password) ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Sifre"), *password);
    ini.save();
    return program;
}

void TestServer::wrongLoginInSettingsIsRefusedWithServerText_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("sifre");  // Sifre
    QTest::newRow("wrong password") << "SYSDBA" << int(Sifre::Wrong);
    QTest::newRow("password in other letter case") << "SYSDBA" << int(Sifre::OtherCase);
    QTest::newRow("unknown user") << "KIMSE" << int(Sifre::Right);
    QTest::newRow("no Sifre: built-in default") << "SYSDBA" << int(Sifre::Missing);
}

// The login comes from Db_Ayar.ini, as at program start; the server refuses it at once with
// its own words, and the registry connection stays closed.
void TestServer::wrongLoginInSettingsIsRefusedWithServerText() {
    QFETCH(QString, user);
    QFETCH(int, sifre);
    std::optional<QString> password;
    switch (Sifre(sifre)) {
        case Sifre::Right:
            password = server_.password;
            break;
        case Sifre::Wrong:
            password = QStringLiteral("yanlis-sifre");
            break;
        case Sifre::OtherCase:
            password = server_.password.toUpper();
            if (password == server_.password) password = server_.password.toLower();
            QVERIFY(password != server_.password);
            break;
        case Sifre::Missing:
            break;
    }
    makeDatabase(QStringLiteral("FIRMA.FDB"), QStringLiteral("registry.sql"));
    const auto program = programFolder(user, password);

    const settings::DbSettings s = settings::readDbSettings(settings::dbSettingsPath());
    QVERIFY(settings::isServerPath(s.folder));
    data::TFrm_DataModule_Firma reg;
    reg.setCredentials(s.user, s.password);
    reg.IBDatabase.setDatabaseName(settings::databaseFile(s.folder, QStringLiteral("FIRMA.FDB")));
    QElapsedTimer t;
    t.start();
    try {
        reg.IBDatabase.open();
        QFAIL("the server must refuse this login");
    } catch (const db::DbError& e) {
        QVERIFY2(e.message().contains(kLoginRefused, Qt::CaseInsensitive), qPrintable(e.message()));
        QVERIFY2(!e.isNetworkError(), qPrintable(e.message()));
        QVERIFY2(t.elapsed() < 5000, qPrintable(e.message() + took(t)));
    }
    QVERIFY(!reg.IBDatabase.isOpen());

    // The same settings with the right password open the file: the refusal was the login's.
    reg.setCredentials(kSysdba, server_.password);
    reg.IBDatabase.open();
    reg.Tbl_Firmalar.open();
    QCOMPARE(reg.Tbl_Firmalar.recordCount(), 0);
}

// Something accepts the connection on loopback but never speaks the protocol: opening gives
// up within the connect timeout instead of hanging.
void TestServer::silentServerTimesOut() {
    SilentListener silent;
    QVERIFY(silent.port() > 0);
    db::Connection conn;
    conn.setDatabaseName(QStringLiteral("127.0.0.1/%1:%2")
                             .arg(silent.port())
                             .arg(folder_->filePath(QStringLiteral("FIRMA.FDB"))));
    conn.setPassword(server_.password);
    conn.setConnectTimeout(2);
    QElapsedTimer t;
    t.start();
    try {
        conn.open();
        QFAIL("open must fail");
    } catch (const db::DbError& e) {
        QVERIFY2(t.elapsed() < 15000, qPrintable(e.message() + took(t)));
        QVERIFY2(!e.message().isEmpty(), "an empty error text");
    }
    QVERIFY(!conn.isOpen());
}

// Two copies of the program on the same company file through the server, each with its own
// attachment and read-committed, no-wait transaction.
void TestServer::twoWorkstationsSeeOnlyCommittedRowsAndConflictAtOnce() {
    const QString file = makeDatabase(QStringLiteral("ORTAK.FDB"), QStringLiteral("company.sql"));
    Workstation a(file, server_.password);
    Workstation b(file, server_.password);
    const QString protocol = QStringLiteral(
        "SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
        "CURRENT_CONNECTION");
    QCOMPARE(a.text(protocol), QStringLiteral("TCPv4"));  // through the server, not in-process
    const QString insert = QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (:ID, :KASA)");
    const QString update = QStringLiteral("UPDATE TBL_KASA SET KASA = :KASA WHERE ID = :ID");

    // A's new row is invisible to B until A commits.
    a.exec(insert, {{"ID", 1}, {"KASA", "Merkez"}});
    QCOMPARE(b.kasaNames(), QStringList{});
    a.tr.commitRetaining();
    QCOMPARE(b.kasaNames(), QStringList{QStringLiteral("Merkez")});

    // A holds the row changed but uncommitted: B still reads the committed version, and B's
    // write to that row fails at once with a lock conflict instead of waiting.
    QCOMPARE(a.exec(update, {{"ID", 1}, {"KASA", "Şube Kasası"}}), 1);
    QCOMPARE(b.kasaNames(), QStringList{QStringLiteral("Merkez")});
    QElapsedTimer t;
    t.start();
    try {
        b.exec(update, {{"ID", 1}, {"KASA", "Çakışma"}});
        QFAIL("a write to a row another workstation holds must fail");
    } catch (const db::DbError& e) {
        QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
        QVERIFY2(t.elapsed() < 2000, qPrintable(e.message() + took(t)));
    }
    // B's failed statement left its transaction usable: B's own row goes in and commits.
    b.exec(insert, {{"ID", 2}, {"KASA", "Depo"}});
    b.tr.commitRetaining();

    // After A's commit each sees the other's committed rows, and the row is free again.
    QCOMPARE(a.kasaNames(), (QStringList{QStringLiteral("Şube Kasası"), QStringLiteral("Depo")}));
    a.tr.commitRetaining();
    QCOMPARE(b.kasaNames(), (QStringList{QStringLiteral("Şube Kasası"), QStringLiteral("Depo")}));
    QCOMPARE(b.exec(update, {{"ID", 1}, {"KASA", "Merkez"}}), 1);
    b.tr.commit();
    QCOMPARE(a.kasaNames(), (QStringList{QStringLiteral("Merkez"), QStringLiteral("Depo")}));
}

// The registry and company data modules of two workstations, opened from Db_Ayar.ini the way
// the login does: what one commits, the other reads, money and triggers included.
void TestServer::dataModulesOpenWithSettingsAndShareRows() {
    makeDatabase(QStringLiteral("FIRMA.FDB"), QStringLiteral("registry.sql"));
    makeDatabase(QStringLiteral("ORNEK.FDB"), QStringLiteral("company.sql"));
    const auto program = programFolder(kSysdba, server_.password);
    const settings::DbSettings s = settings::readDbSettings(settings::dbSettingsPath());
    QCOMPARE(s.password, server_.password);

    auto openRegistry = [&](data::TFrm_DataModule_Firma& reg) {
        reg.setCredentials(s.user, s.password);
        reg.IBDatabase.setDatabaseName(
            settings::databaseFile(s.folder, QStringLiteral("FIRMA.FDB")));
        reg.IBDatabase.open();
    };
    auto openCompany = [&](data::TFrm_DataModule& dm, const QString& stem) {
        dm.setCredentials(s.user, s.password);
        dm.Database.openFirstFound(settings::companyFileNames(s.folder, stem));
    };

    // Workstation 1 adds the company; workstation 2 finds it in its login list.
    data::TFrm_DataModule_Firma reg1, reg2;
    openRegistry(reg1);
    openRegistry(reg2);
    reg1.Tbl_Firma_Tanim.open();
    reg1.Tbl_Firma_Tanim.append();
    reg1.Tbl_Firma_Tanim.setField(QStringLiteral("FIRMA_KODU"), QStringLiteral("ÖRNEK"));
    reg1.Tbl_Firma_Tanim.setField(QStringLiteral("UNVANI"), QStringLiteral("Örnek Ticaret"));
    reg1.Tbl_Firma_Tanim.setField(QStringLiteral("DATA_YOL"), QStringLiteral("ORNEK"));
    reg1.Tbl_Firma_Tanim.post();
    reg2.Tbl_Firmalar.open();
    QCOMPARE(reg2.Tbl_Firmalar.recordCount(), 0);  // not committed yet
    reg1.IBTransaction.commitRetaining();
    reg2.Tbl_Firmalar.fullRefresh();
    QVERIFY(reg2.Tbl_Firmalar.locate(QStringLiteral("FIRMA_KODU"), Value("ÖRNEK")));
    const QString stem = reg2.Tbl_Firmalar.asText(QStringLiteral("DATA_YOL"));

    // Workstation 1 records a day on a register; workstation 2 lists it with the total the
    // server's triggers computed.
    data::TFrm_DataModule dm1, dm2;
    openCompany(dm1, stem);
    openCompany(dm2, stem);
    dm1.Tbl_Kasa.open();
    dm1.Tbl_Kasa.append();
    dm1.Tbl_Kasa.setField(QStringLiteral("KASA"), QStringLiteral("Merkez"));
    dm1.Tbl_Kasa.post();
    const int64_t kasa = dm1.Tbl_Kasa.asInt(QStringLiteral("ID"));
    dm1.Tbl_Gelir_Gider.open();
    for (const auto& [name, tipi] : {std::pair{"Satış", 1}, std::pair{"Masraf", 2}}) {
        dm1.Tbl_Gelir_Gider.append();
        dm1.Tbl_Gelir_Gider.setField(QStringLiteral("ACIKLAMA"), QString::fromUtf8(name));
        dm1.Tbl_Gelir_Gider.setField(QStringLiteral("TIPI"), tipi);
        dm1.Tbl_Gelir_Gider.setField(QStringLiteral("AKTIF"), 1);
        dm1.Tbl_Gelir_Gider.post();
    }
    dm1.Transaction2.commitRetaining();

    dm1.Tbl_Gunsonu.open();
    dm1.Tbl_Gunsonu_Satir.open();
    dm1.Tbl_Gunsonu.append();
    dm1.Tbl_Gunsonu.setField(QStringLiteral("TARIH"), QDate(2026, 3, 2));
    dm1.Tbl_Gunsonu.setField(QStringLiteral("KASA_ID"), kasa);
    dm1.Tbl_Gunsonu.post();
    const int64_t header = dm1.Tbl_Gunsonu.asInt(QStringLiteral("ID"));
    dm1.Tbl_Gelir_Gider.first();
    for (const int64_t cents : {int64_t(1234567), int64_t(-4505)}) {
        dm1.Tbl_Gunsonu_Satir.append();
        dm1.Tbl_Gunsonu_Satir.setField(QStringLiteral("GUNSONU_ID"), header);
        dm1.Tbl_Gunsonu_Satir.setField(QStringLiteral("GELIR_GIDER_ID"),
                                       dm1.Tbl_Gelir_Gider.asInt(QStringLiteral("ID")));
        dm1.Tbl_Gunsonu_Satir.setField(QStringLiteral("TIPI"), cents > 0 ? 1 : 2);
        dm1.Tbl_Gunsonu_Satir.setField(QStringLiteral("TUTAR"), Value::money(std::abs(cents)));
        dm1.Tbl_Gunsonu_Satir.post();
        dm1.Tbl_Gelir_Gider.next();
    }
    dm2.Tbl_Gunsonu_Liste.open();
    QCOMPARE(dm2.Tbl_Gunsonu_Liste.recordCount(), 0);  // not committed yet
    dm1.Transaction.commitRetaining();
    dm2.Tbl_Gunsonu_Liste.fullRefresh();
    QCOMPARE(dm2.Tbl_Gunsonu_Liste.recordCount(), 1);
    QCOMPARE(dm2.Tbl_Gunsonu_Liste.asText(QStringLiteral("KASA")), QStringLiteral("Merkez"));
    QCOMPARE(dm2.Tbl_Gunsonu_Liste.asCents(QStringLiteral("TOPLAM")), int64_t(1234567 - 4505));

    // Workstation 2 deletes it; workstation 1 sees the lines gone with it.
    dm2.Tbl_Gunsonu_Liste.remove();
    dm2.Transaction.commitRetaining();
    dm1.Tbl_Tmp.setSql(QStringLiteral("select id from tbl_gunsonu_detay where gunsonu_id = :g"));
    dm1.Tbl_Tmp.setParamByIndex(0, header);
    dm1.Tbl_Tmp.execQuery();
    QCOMPARE(dm1.Tbl_Tmp.recordCount(), 0);
}

// A count that would run for minutes on the server, ended from another thread as a window's stop
// ends its read: the request is sent again until the counting thread has ended, the count ends
// with the engine's "operation was cancelled", and the attachment goes on working.
void TestServer::aCountOnTheServerIsCancelledFromAnotherThread() {
    Workstation a(makeDatabase(QStringLiteral("IPTAL.FDB"), QStringLiteral("company.sql")),
                  server_.password);
    db::Statement minutes(a.conn, QStringLiteral("with recursive n (i) as (select 1 from "
                                                 "rdb$database union all select i + 1 from n "
                                                 "where i < 1000) select count(*) from n a "
                                                 "cross join n b cross join n c"));
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    std::optional<db::DbError> error;
    std::thread worker([&] {
        try {
            minutes.fetchAll(a.tr, {}, {});
        } catch (const db::DbError& e) {
            error = e;
        }
        ended.set_value();
    });
    // Sent again every 10 ms until the count has ended; its end is seen at once.
    do {
        a.conn.cancelOperation();
    } while (end.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready);
    worker.join();
    QVERIFY(error.has_value());
    QVERIFY2(error->isCancelled(), qPrintable(error->message()));
    a.conn.clearCancel();
    QCOMPARE(a.text(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE")), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
