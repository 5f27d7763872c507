/*
 * Sets up the server-side books and the program copies that the tests with several workstations
 * drive. ServerInfo reads the server's location from environment variables, and testServer skips
 * or fails the test when they are missing. ServerDb is a SYSDBA connection that commits each
 * statement. ServerBooks creates the registry and company files from schema scripts in a temporary
 * folder on the server, fills them, and writes the program folder's settings to point at them.
 * Workstation holds one copy's data modules, session and entry mode; the static current_ records
 * whose session and mode occupy the process-wide slots, and activate() swaps them.
 */
#include "support/workstation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <stdexcept>

#include "app/login.h"
#include "app/mainwindow.h"
#include "core/settings.h"
#include "db/dataset.h"
#include "db/script.h"
#include "widgets/recordgrid.h"

namespace lumora::test {

// current_ is null until the first activate(), and becomes null again when the active copy is
// destroyed.
Workstation* Workstation::current_ = nullptr;

bool ServerInfo::valid() const {
    // All four variables must be non-empty; if any one is missing, the tests treat the server as
    // absent.
    return !host.isEmpty() && !port.isEmpty() && !password.isEmpty() && !dir.isEmpty();
}

QString ServerInfo::path(const QString& file) const {
    // For example, host "localhost", port "3050" and file "/srv/b/A.FDB" give
    // "localhost/3050:/srv/b/A.FDB".
    return host + u'/' + port + u':' + file;
}

ServerInfo ServerInfo::fromEnvironment() {
    return {qEnvironmentVariable("LUMORA_TEST_FB_HOST"),
            qEnvironmentVariable("LUMORA_TEST_FB_PORT"),
            qEnvironmentVariable("LUMORA_TEST_FB_PASSWORD"),
            qEnvironmentVariable("LUMORA_TEST_FB_DIR")};
}

bool runningUnderCi() {
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    // After trimming and lowercasing, any non-empty value except "false" or "0" counts. So "1" and
    // "yes" count, while " FALSE " does not.
    return !ci.isEmpty() && ci != QLatin1String("false") && ci != QLatin1String("0");
}

bool testServer(ServerInfo& server) {
    server = ServerInfo::fromEnvironment();
    if (server.valid()) return true;
    const char* why =
        "LUMORA_TEST_FB_HOST/PORT/PASSWORD/DIR are not set: start the test server with "
        "scripts/fbserver.sh start and eval \"$(scripts/fbserver.sh env)\"";
    // Under CI a missing server fails the test, so server tests cannot silently not run; locally
    // the test is skipped. qFail and qSkip only record the outcome, which is why false is returned
    // for the caller to return on.
    if (runningUnderCi())
        QTest::qFail(why, __FILE__, __LINE__);
    else
        QTest::qSkip(why, __FILE__, __LINE__);
    return false;
}

// tr_ is bound to conn_ in the initializer list. conn_ is declared first, so it already exists at
// that point, and it is opened in the body.
ServerDb::ServerDb(const QString& name, const QString& password) : tr_(conn_) {
    conn_.setDatabaseName(name);
    conn_.setUserName(QStringLiteral("SYSDBA"));
    conn_.setPassword(password);
    // A short connect timeout makes an unreachable server fail the test quickly instead of hanging
    // it.
    conn_.setConnectTimeout(5);
    conn_.open();
}

void ServerDb::exec(const QString& sql, const Params& params) {
    db::Query q(tr_);
    q.setSql(sql);
    for (const auto& [n, v] : params) q.setParam(n, v);
    q.execQuery();
    // Each statement is committed at once, so the program's own attachments see the change in
    // their next transaction.
    tr_.commit();
}

db::Value ServerDb::scalar(const QString& sql) {
    // Committing first makes the select run in a new transaction, so it sees what other
    // attachments have committed since.
    if (tr_.isActive()) tr_.commit();
    db::Dataset ds(tr_, QStringLiteral("deger"));
    ds.setSelectSql(sql);
    ds.open();
    const db::Value v = ds.isEmpty() ? db::Value() : ds.field(0);
    ds.close();
    tr_.commit();
    return v;
}

const QList<ServerBooks::Item>& ServerBooks::items() {
    // The third number is the item's TIPI; it is written both to TBL_GELIR_GIDER and to each
    // detail line made by savedRecord.
    static const QList<Item> list = {{1, "Nakit", 1}, {2, "Kredi Kartı", 1}, {3, "Masraf", 2}};
    return list;
}

QString ServerBooks::make(const QString& relative, const QString& script) {
    // The file is named as a client names it on the server (host/port:path), because the database
    // is created through the server.
    const QString name = server_.path(dir_.filePath(relative));
    db::createDatabaseFromScript(name, schemaFile(script), QStringLiteral("SYSDBA"),
                                 server_.password, false);
    return name;
}

ServerBooks::ServerBooks(const ServerInfo& server)
    : server_(server), dir_(server.dir + QStringLiteral("/books-XXXXXX")) {
    // The XXXXXX template gives a fresh folder under the server's data folder, and Bos_Data is
    // made inside it for DATA.FDB. A constructor has no other way to report failure, hence the
    // throw.
    if (!dir_.isValid() || !QDir(dir_.path()).mkpath(QStringLiteral("Bos_Data")))
        throw std::runtime_error("no folder for the books under the server's data folder");
    make(QStringLiteral("FIRMA.FDB"), QStringLiteral("registry.sql"));
    make(QStringLiteral("Bos_Data/DATA.FDB"), QStringLiteral("company.sql"));
    make(QStringLiteral("DEMO.FDB"), QStringLiteral("company.sql"));
    // The inserts below need the connections to FIRMA.FDB and DEMO.FDB that attach() opens.
    attach();

    registry().exec(
        QStringLiteral("INSERT INTO FIRMA_TANIM(ID, FIRMA_KODU, UNVANI, DATA_YOL) "
                       "VALUES (1, 'DEMO', 'Demo Ticaret', 'DEMO')"));
    int id = 10;
    for (const auto& [user, fullName] :
         {std::pair{"ayse", "Ayşe Yılmaz"}, std::pair{"mehmet", "Mehmet Öztürk"}}) {
        QString flags;
        // One 'True' is added per right column, in the same order as the joined column list, so
        // each user gets every right.
        for (qsizetype i = 0; i < data::rightFlagColumns().size(); ++i)
            flags += QStringLiteral(", 'True'");
        registry().exec(QStringLiteral("INSERT INTO KULLANICI(ID, KULLANICI_ADI, SIFRE, "
                                       "ADI_SOYADI, %1) VALUES (:ID, :U, 'gizli', :F%2)")
                            .arg(data::rightFlagColumns().join(QStringLiteral(", ")), flags),
                        {{QStringLiteral("ID"), id++},
                         {QStringLiteral("U"), QString::fromUtf8(user)},
                         {QStringLiteral("F"), QString::fromUtf8(fullName)}});
    }
    // Moving the generator past the fixed company ID 1 means companies the program adds later get
    // new IDs.
    registry().exec(QStringLiteral("SET GENERATOR GEN_FIRMA_TANIM_ID TO 100"));

    company().exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez Kasa')"));
    company().exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube Kasa')"));
    company().exec(QStringLiteral("INSERT INTO TBL_BANKA_TANIM(ID, BANKA) VALUES (1, 'Ziraat')"));
    company().exec(QStringLiteral("INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (1, 'Satış')"));
    for (const Item& i : items())
        company().exec(QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, "
                                      "SIRA) VALUES (:ID, :A, :T, 1, :ID)"),
                       {{QStringLiteral("ID"), i.id},
                        {QStringLiteral("A"), QString::fromUtf8(i.name)},
                        {QStringLiteral("T"), i.tipi}});
    // Every company generator is set to 1000, above the fixed IDs written here and in savedRecord
    // (1 to 3, 500, 600 to 602), so rows the program makes get fresh IDs.
    for (const char* g :
         {"GEN_TBL_KASA_ID", "GEN_TBL_BANKA_TANIM_ID", "GEN_TBL_TUR_TANIM_ID",
          "GEN_TBL_GELIR_GIDER_ID", "GEN_TBL_GUNSONU_ID", "GEN_TBL_GUNSONU_DETAY_ID"})
        company().exec(QStringLiteral("SET GENERATOR %1 TO 1000").arg(QLatin1String(g)));

    program_ = std::make_unique<TempProgramFolder>(server_.path(dir_.path()));
    settings::IniFile ini(program_->dbSettingsFile());
    ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Kullanici"), QStringLiteral("SYSDBA"));
    ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Sifre"), server_.password);
    ini.save();
}

void ServerBooks::detach() {
    // The company is closed before the registry, the reverse of the order attach() opens them in.
    company_.reset();
    registry_.reset();
}

void ServerBooks::attach() {
    registry_ = std::make_unique<ServerDb>(server_.path(dir_.filePath(QStringLiteral("FIRMA.FDB"))),
                                           server_.password);
    company_ = std::make_unique<ServerDb>(server_.path(dir_.filePath(QStringLiteral("DEMO.FDB"))),
                                          server_.password);
}

int64_t ServerBooks::savedRecord(const QList<std::pair<int, int64_t>>& cents) {
    const int64_t id = 500;
    company().exec(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA) VALUES "
                                  "(:ID, '2026-03-04', 1, 'Salı')"),
                   {{QStringLiteral("ID"), id}});
    int line = 600;
    for (const Item& i : items()) {
        db::Value amount;
        // Each item gets a detail line. An item with no pair in cents gets a NULL amount, and with
        // duplicate pairs the last one wins. For example, {{1, 123456}} gives item 1 the amount
        // 1234.56 and leaves items 2 and 3 NULL.
        for (const auto& [item, c] : cents)
            if (item == i.id) amount = db::Value::money(c);
        company().exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, "
                                      "GELIR_GIDER_ID, TIPI, TUTAR) VALUES (:ID, :G, :I, :T, :TU)"),
                       {{QStringLiteral("ID"), line++},
                        {QStringLiteral("G"), id},
                        {QStringLiteral("I"), i.id},
                        {QStringLiteral("T"), i.tipi},
                        {QStringLiteral("TU"), amount}});
    }
    return id;
}

Workstation::Workstation(const QString& name)
    : name_(name),
      registry_(std::make_unique<data::TFrm_DataModule_Firma>()),
      company_(std::make_unique<data::TFrm_DataModule>()) {}

Workstation::~Workstation() {
    // Only the active copy clears the process-wide session and entry mode; destroying an inactive
    // copy leaves the active copy's state in place.
    if (current_ == this) {
        current_ = nullptr;
        kit::session() = kit::Session{};
        endofday::setEntryMode(endofday::EntryMode::Idle);
    }
    // Company first, as the program closes them.
    company_.reset();
    registry_.reset();
}

void Workstation::keep() {
    // Copies the process-wide values back into this copy, so changes made while it was active,
    // such as a login's session, survive the next switch.
    session_ = kit::session();
    entryMode_ = endofday::entryMode();
}

void Workstation::activate() {
    if (current_ == this) return;
    // The outgoing copy saves its state before this copy's state replaces it.
    if (current_) current_->keep();
    current_ = this;
    kit::session() = session_;
    endofday::setEntryMode(entryMode_);
}

bool Workstation::logIn(const QString& companyCode, const QString& user, const QString& password) {
    activate();
    // The login window and the main window reach the data modules through the process-wide
    // pointers: this copy's while they run, none afterwards.
    data::Frm_DataModule_Firma = registry_.get();
    data::Frm_DataModule = company_.get();
    // The guard clears both pointers on every exit, including when a database error propagates out
    // of the login.
    const auto release = qScopeGuard([] {
        data::Frm_DataModule_Firma = nullptr;
        data::Frm_DataModule = nullptr;
    });
    app::TFrm_Giris login;
    login.FormShow();
    login.cxComboBox1->setEditText(companyCode);
    login.cxTextEdit1->setText(user);
    login.cxTextEdit2->setText(password);
    login.cb1->setChecked(false);
    // The OK handler is called directly, and the dialog's result shows whether it accepted.
    login.cxButton1Click();
    const bool done = login.result() == QDialog::Accepted;
    // The main window is deleted before the guard runs, so its teardown still sees this copy's
    // modules.
    delete app::mainWindow();
    return done;
}

QStringList errorBoxes(kit::dialogs::ScriptedAnswers& answers) {
    QStringList texts;
    for (const auto& m : answers.shown())
        if (m.icon == kit::dialogs::Icon::Error) texts << m.text;
    // Clearing the record means the next call reports only the boxes shown after this one.
    answers.clear();
    return texts;
}

QString messageTexts(const kit::dialogs::ScriptedAnswers& answers) {
    QStringList texts;
    for (const auto& m : answers.shown()) texts << m.title + QStringLiteral(": ") + m.text;
    return texts.join(QStringLiteral(" | "));
}

FileAnswer::FileAnswer(const QString& path) {
    // The answerer captures this, so the FileAnswer must outlive every file dialog it answers. The
    // destructor unsets it, and each dialog's title is recorded.
    kit::dialogs::setFileAnswerer([path, this](const QString& title, const QString&) {
        titles << title;
        return path;
    });
}

FileAnswer::~FileAnswer() {
    kit::dialogs::setFileAnswerer({});
}

bool typeInto(admin::RecordWindow& window, const QString& field, const QString& text) {
    widgets::RecordGridModel* m = window.cxDBVerticalGrid1->gridModel();
    // An invalid index (no row for the field) makes the result false without writing anything.
    const QModelIndex index = m->index(m->modelRowOf(field), widgets::RecordGridModel::ValueColumn);
    return index.isValid() && m->setData(index, text, Qt::EditRole);
}

bool selectRow(admin::RecordWindow& window, const QString& text) {
    QAbstractItemModel* m = window.cxGrid1DBTableView1->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        // Only column 0 is compared, and the first matching row is made current.
        if (m->index(r, 0).data().toString() == text) {
            window.cxGrid1DBTableView1->setCurrentIndex(m->index(r, 0));
            return true;
        }
    }
    return false;
}

}  // namespace lumora::test
