// The login window against real registry and company databases: the show steps, OK with its
// messages and outcomes, the remembered login, Cancel, the key table and the maker links.

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include "app/login.h"
#include "app/mainwindow.h"
#include "app/maker.h"
#include "core/remembered.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/dbfixture.h"

using namespace lumora;
using app::TFrm_Giris;
using kit::dialogs::Icon;

namespace {

// A message as the dialog service received it, with what was on screen at that moment.
struct Shown {
    kit::dialogs::Message message;
    // Filled from app::mainWindow() at the moment the answerer runs. This separates an error
    // raised before the main window exists (companyOpenFails expects false) from one reported
    // after it is up (rememberedSaveFailureStillLogsIn expects true).
    bool mainWindowUp = false;
};

// Receives the addresses QDesktopServices::openUrl is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Appended in the order openUrl is called, so makerLinks can expect the web address first and
    // the mail address second.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices finds this handler by the method name passed to setUrlHandler. It must
    // therefore stay a slot named exactly "handle".
    void handle(const QUrl& url) { urls.append(url); }
};

// Returns an empty array when the file cannot be opened, for example when it does not exist. A
// test comparing the file before and after an action then sees "no file" and "empty file" as
// equal.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Creates the parent folders first, so the remembered-login file can be written into a freshly
// made program folder, and truncates any earlier content. A failed open is recorded as a test
// failure and leaves the file unwritten.
void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Uses the window's own focusWidget, the child that last had focus, rather than the
// application-wide one. Gives an empty string when no child has focus.
QString focusName(const QWidget* w) {
    const QWidget* f = w->focusWidget();
    return f ? f->objectName() : QString();
}

}  // namespace

// Each _data function feeds rows to the slot of the same name without the suffix, and QtTest runs
// init and cleanup around every row. Slots run in declaration order, so creationMakesDataModules
// runs before any other test creates the data modules.
class TestLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void creationMakesDataModules();
    void windowLayout();
    void captions_data();
    void captions();
    void showListsCompaniesInQueryOrder();
    void showWithoutDbSettings();
    void login_data();
    void login();
    void companyOpenFails_data();
    void companyOpenFails();
    void rememberedLoad_data();
    void rememberedLoad();
    void rememberedSave_data();
    void rememberedSave();
    void rememberedSaveFailureStillLogsIn();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void enterOnceLogsInWithRememberedLogin();
    void typedLoginByKeyboard_data();
    void typedLoginByKeyboard();
    void keys_data();
    void keys();
    void makerLinks();

private:
    // Only warns when the window does not become active, so the test still goes on. Later checks
    // of the application's focus widget need the window to be active.
    std::unique_ptr<TFrm_Giris> showLogin();
    QString acilis() const { return settings::rememberedLoginPath(); }
    // Hands back the messages collected since the previous call and leaves the list empty. Each
    // check therefore sees only the messages raised by the step just taken.
    QList<Shown> takeShown() { return std::exchange(shown_, {}); }

    // Made once in initTestCase and shared by every test; the company and user rows added there
    // live until cleanupTestCase.
    std::unique_ptr<test::TempDbFolder> db_;
    // Rebuilt from db_ before every row in init and dropped in cleanup, so each row starts from a
    // fresh program folder.
    std::unique_ptr<test::TempProgramFolder> program_;
    // Keyed by file stem rather than company code, because the code DUP belongs to two companies
    // (DUP1 and DUP2).
    QHash<QString, int64_t> companyIds_;
    // Keyed by a test-only key rather than the user name, because two rows share the name "ayse".
    QHash<QString, int64_t> userIds_;
    // The right flags granted to each user key. login compares every right column of the session
    // against this list, so a flag absent here must read "False".
    QHash<QString, QStringList> granted_;
    QStringList companyCodes_;  // in insertion order
    // Appended to by the answerer installed in init; read and emptied through takeShown.
    QList<Shown> shown_;
};

void TestLogin::initTestCase() {
    // Hiding or closing the login window, often the last visible window in these tests, must not
    // make the application quit in the middle of the run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    db_ = std::make_unique<test::TempDbFolder>();

    // Stores each company's id under its stem and appends its code in insertion order. The combo
    // box list is later compared against that order.
    const auto company = [this](const QString& code, const QString& stem) {
        companyIds_.insert(stem, db_->addCompany(code, stem, code + QStringLiteral(" Ltd.")));
        companyCodes_.append(code);
    };
    company(QStringLiteral("ABC"), QStringLiteral("ABC"));
    company(QStringLiteral("DUP"), QStringLiteral("DUP1"));  // two companies of one code
    company(QStringLiteral("DUP"), QStringLiteral("DUP2"));
    company(QStringLiteral("KAYIP"), QStringLiteral("KAYIP"));  // its file is removed below
    company(QStringLiteral("BOS"), QStringLiteral("BOS"));      // DATA_YOL emptied below
    company(QStringLiteral("KOTU"), QStringLiteral("KOTU"));    // DATA_YOL with a path below
    company(QStringLiteral("Şirket"), QStringLiteral("SIRKET"));
    company(QStringLiteral("A10"), QStringLiteral("A10"));  // listed before the shorter code
    company(QStringLiteral("A1"), QStringLiteral("A1"));
    // The registry row stays, but opening its file fails; this is the "missing file" row of
    // companyOpenFails.
    QVERIFY(QFile::remove(db_->companyFile(QStringLiteral("KAYIP"))));
    // Gives the "empty DATA_YOL" row of companyOpenFails a company whose file name is NULL in the
    // registry.
    db_->execRegistry(
        QStringLiteral("update FIRMA_TANIM set DATA_YOL = NULL where FIRMA_KODU = 'BOS'"));
    // Gives the "DATA_YOL with a path" row a file name that points outside its own entry, at ABC's
    // folder; the login must still fail for it.
    db_->execRegistry(
        QStringLiteral("update FIRMA_TANIM set DATA_YOL = '../ABC' where FIRMA_KODU = 'KOTU'"));

    // Records each user's id and granted flags under a key, so rows that share a user name stay
    // apart.
    const auto user = [this](const QString& key, const QString& name, const QString& stored,
                             const QString& fullName, const QStringList& granted) {
        userIds_.insert(key, db_->addUser(name, stored, fullName, granted));
        granted_.insert(key, granted);
    };
    // ali holds a hashed password and two rights. The login rows check that hashing what is typed
    // matches the stored value exactly, letter case included.
    user(QStringLiteral("ali"), QStringLiteral("ali"),
         test::seededPasswordHash(QStringLiteral("Parola1")), QStringLiteral("Ali Yılmaz"),
         {QStringLiteral("EKLE"), QStringLiteral("RAPOR")});
    // A legacy row: the password stored as typed.
    user(QStringLiteral("veli"), QStringLiteral("veli"), QStringLiteral("gizli"),
         QStringLiteral("Veli Kaya"), data::rightFlagColumns());
    // Two users of one name: only the first one's password is tried.
    user(QStringLiteral("ayse1"), QStringLiteral("ayse"),
         test::seededPasswordHash(QStringLiteral("bir")), QStringLiteral("Ayşe Birinci"),
         {QStringLiteral("LISTE")});
    user(QStringLiteral("ayse2"), QStringLiteral("ayse"),
         test::seededPasswordHash(QStringLiteral("iki")), QStringLiteral("Ayşe İkinci"), {});
    // Turkish letters in the user name and password, including dotted capital İ and dotless ı,
    // whose case mappings differ from ASCII.
    user(QStringLiteral("sukru"), QStringLiteral("Şükrü"),
         test::seededPasswordHash(QStringLiteral("ğüşİı")), QStringLiteral("Şükrü Öztürk"),
         {QStringLiteral("TANIMLAR")});
}

// Runs before every data row, so session, messages and program folder never carry over between
// rows.
void TestLogin::init() {
    program_ = std::make_unique<test::TempProgramFolder>(*db_);
    // A fresh session has user and company ids of 0; the failed-login branches check exactly those
    // zeros.
    kit::session() = kit::Session{};
    shown_.clear();
    // Every message goes to this answerer instead of a modal box, so no test blocks. It records
    // the message and whether the main window existed, then always answers Ok.
    kit::dialogs::setAnswerer([this](const kit::dialogs::Message& m) {
        shown_.append(Shown{m, app::mainWindow() != nullptr});
        return kit::dialogs::Answer::Ok;
    });
    // The company data module appears only once the first TFrm_Giris is created. When it exists,
    // the previous row's cleanup must have closed its connection.
    if (data::Frm_DataModule) QVERIFY(!data::Frm_DataModule->Database.isOpen());
    QVERIFY(!app::mainWindow());
}

void TestLogin::cleanup() {
    // The next init requires that no main window exists; deleting a null main window does nothing.
    delete app::mainWindow();
    // The company connection is closed after each row, while the registry connection stays open
    // until cleanupTestCase.
    if (data::Frm_DataModule) data::Frm_DataModule->Database.close();
    // Removes the recording answerer, so the per-row lambda, which captures this test object, is
    // not called between rows.
    kit::dialogs::clearAnswerer();
    program_.reset();
}

// The data modules are owned by the application and outlive every row, so the registry connection
// is closed only once, here, before the temporary databases go away.
void TestLogin::cleanupTestCase() {
    if (data::Frm_DataModule_Firma) data::Frm_DataModule_Firma->IBDatabase.close();
    db_.reset();
}

// Returned as a unique_ptr so the window is destroyed at the end of each test, while the main
// window and data modules live on until cleanup.
std::unique_ptr<TFrm_Giris> TestLogin::showLogin() {
    auto dlg = std::make_unique<TFrm_Giris>();
    dlg->show();
    if (!QTest::qWaitForWindowActive(dlg.get())) qWarning("login window not active");
    return dlg;
}

// Creation makes the registry module first, then the company module, owned by the application,
// with no connection open; a second window reuses them.
void TestLogin::creationMakesDataModules() {
    // Both module pointers are still null because this is the first test and no login window has
    // been built yet.
    QVERIFY(!data::Frm_DataModule_Firma);
    QVERIFY(!data::Frm_DataModule);
    {
        TFrm_Giris dlg;
        QVERIFY(data::Frm_DataModule_Firma);
        QVERIFY(data::Frm_DataModule);
        QCOMPARE(data::Frm_DataModule_Firma->parent(), qApp);
        QCOMPARE(data::Frm_DataModule->parent(), qApp);
        // The application's child list follows the order the children were added, so comparing
        // indexes checks that the registry module was created first.
        const QObjectList children = qApp->children();
        QVERIFY(children.indexOf(data::Frm_DataModule_Firma) <
                children.indexOf(data::Frm_DataModule));
        QVERIFY(!data::Frm_DataModule_Firma->IBDatabase.isOpen());
        QVERIFY(!data::Frm_DataModule->Database.isOpen());
    }
    // Keep the pointers made by the first window; the second window must reuse them and not create
    // new modules.
    auto* registry = data::Frm_DataModule_Firma;
    auto* company = data::Frm_DataModule;
    TFrm_Giris again;
    QCOMPARE(data::Frm_DataModule_Firma, registry);
    QCOMPARE(data::Frm_DataModule, company);
    // Construction alone raises no message.
    QVERIFY(takeShown().isEmpty());
}

void TestLogin::windowLayout() {
    auto dlg = showLogin();
    QCOMPARE(dlg->objectName(), QStringLiteral("Frm_Giris"));
    // The title is checked literally, including its version text.
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Velmor Yazılım - Velmor Lumora Programı 1.0.1"));

    // No title-bar buttons.
    const Qt::WindowFlags flags = dlg->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));

    // Fixed size, centred on the desktop.
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    QCOMPARE(dlg->size(), dlg->minimumSize());
    // Allows up to 40 pixels of Manhattan distance between the frame's centre and the desktop's
    // centre, which covers frame sizes and rounding that differ between platforms.
    const QPoint centre = dlg->screen()->availableGeometry().center();
    QVERIFY2((dlg->frameGeometry().center() - centre).manhattanLength() <= 40,
             qPrintable(QStringLiteral("window centre %1,%2, desktop centre %3,%4")
                            .arg(dlg->frameGeometry().center().x())
                            .arg(dlg->frameGeometry().center().y())
                            .arg(centre.x())
                            .arg(centre.y())));

    // The company box is editable, so a code not in the list can still be typed; rememberedLoad's
    // "code not in the list" row relies on this.
    QVERIFY(dlg->cxComboBox1->isEditable());
    QCOMPARE(dlg->cxTextEdit2->echoMode(), QLineEdit::Password);
    QVERIFY(!dlg->cb1->isChecked());
    // The first focus is on the company box, and no remembered login exists here.
    QCOMPARE(focusName(dlg.get()), QStringLiteral("cxComboBox1"));
    // The image label must have a pixmap, so the embedded picture was found at construction.
    QVERIFY(!dlg->findChild<QLabel*>(QStringLiteral("imgGiris"))->pixmap().isNull());
    QVERIFY(takeShown().isEmpty());
}

// Every caption, each label's buddy, and each input's accessible name (its caption without the
// colon and its padding).
void TestLogin::captions_data() {
    // Rows with an empty buddy skip the buddy check. For labels the accessible name is checked on
    // the buddy; for buttons it is checked on the button itself.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("buddy");
    QTest::addColumn<QString>("accessibleName");

    // The group box branch compares only the title, with its leading and trailing blanks, so this
    // row's buddy and accessible name are left empty.
    QTest::newRow("group") << "grpGiris"
                           << " Kullanıcı Girişi "
                           << ""
                           << "";
    QTest::newRow("company") << "lblFirmaKodu"
                             << "Firma Kodu :"
                             << "cxComboBox1"
                             << "Firma Kodu";
    QTest::newRow("user") << "lblKullaniciAdi"
                          << "Kullanıcı Adı:"
                          << "cxTextEdit1"
                          << "Kullanıcı Adı";
    QTest::newRow("password") << "lblSifre"
                              << "Şifre           :"
                              << "cxTextEdit2"
                              << "Şifre";
    // The check box caption ends in a blank, but its accessible name does not.
    QTest::newRow("remember") << "cb1"
                              << "Kullanıcı Bilgilerini Anımsa "
                              << ""
                              << "Kullanıcı Bilgilerini Anımsa";
    // The accessible name drops the mnemonic ampersand: "&Tamam" becomes "Tamam", and "İ&ptal"
    // becomes "İptal".
    QTest::newRow("ok") << "cxButton1"
                        << "&Tamam"
                        << ""
                        << "Tamam";
    QTest::newRow("cancel") << "cxButton2"
                            << "İ&ptal"
                            << ""
                            << "İptal";
    // Only the text of the maker label is compared; it comes from the same constant the window
    // uses.
    QTest::newRow("maker name") << "lblMakerName" << QString::fromUtf8(app::maker::kName) << ""
                                << "";
}

void TestLogin::captions() {
    QFETCH(QString, object);
    QFETCH(QString, caption);
    QFETCH(QString, buddy);
    QFETCH(QString, accessibleName);

    // The window is built but not shown, so these captions do not depend on the show steps or the
    // databases.
    TFrm_Giris dlg;
    QObject* o = dlg.findChild<QObject*>(object);
    QVERIFY2(o, qPrintable(object));
    QString text;
    if (auto* l = qobject_cast<QLabel*>(o)) {
        text = l->text();
        if (!buddy.isEmpty()) {
            QVERIFY(l->buddy());
            QCOMPARE(l->buddy()->objectName(), buddy);
            QCOMPARE(l->buddy()->accessibleName(), accessibleName);
        }
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        text = b->text();
        QCOMPARE(b->accessibleName(), accessibleName);
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        text = g->title();
    }
    // An object of none of the three kinds leaves text empty, and the comparison then fails.
    QCOMPARE(text, caption);
}

void TestLogin::showListsCompaniesInQueryOrder() {
    auto dlg = showLogin();
    QStringList items;
    for (int i = 0; i < dlg->cxComboBox1->count(); ++i) items << dlg->cxComboBox1->itemText(i);
    // The list follows the registry query, which here is insertion order. So A10 comes before A1
    // and DUP appears twice; the list is neither sorted nor made unique.
    QCOMPARE(items, companyCodes_);
    QVERIFY(data::Frm_DataModule_Firma->IBDatabase.isOpen());
    // The registry path is the database folder in native separators joined with FIRMA.FDB through
    // settings::databaseFile.
    QCOMPARE(
        data::Frm_DataModule_Firma->IBDatabase.databaseName(),
        settings::databaseFile(QDir::toNativeSeparators(db_->path()), QStringLiteral("FIRMA.FDB")));
    QCOMPARE(kit::session().databaseFolder, QDir::toNativeSeparators(db_->path()));
    // Showing opens only the registry; the company connection stays closed until OK succeeds.
    QVERIFY(!data::Frm_DataModule->Database.isOpen());
    QVERIFY(takeShown().isEmpty());
}

// Without Db_Ayar.ini the registry name is "\FIRMA.FDB", whose open fails: the error box shows
// the database error after a line naming the missing file, the window is still shown, with no
// companies and no remembered values.
void TestLogin::showWithoutDbSettings() {
    // Removes the database settings file that the fresh program folder provides.
    QVERIFY(QFile::remove(program_->dbSettingsFile()));
    // A remembered login is saved first to show that a failed registry open also skips loading
    // remembered values.
    remember::save(acilis(), true, QStringLiteral("ABC"), QStringLiteral("ali"),
                   QStringLiteral("Parola1"));

    auto dlg = showLogin();
    const QList<Shown> shown = takeShown();
    // Exactly one box is shown, the error from the failed registry open; nothing else follows it.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].message.title, QString::fromUtf8(kit::kAppTitle));
    QCOMPARE(shown[0].message.icon, Icon::Error);
    // The first line names the missing settings file and what to do.
    QVERIFY2(shown[0].message.text.startsWith(QStringLiteral("Ayar dosyası bulunamadı: ") +
                                              QDir::toNativeSeparators(program_->dbSettingsFile())),
             qPrintable(shown[0].message.text));
    // The message also names the setup tool to run.
    QVERIFY(shown[0].message.text.contains(QStringLiteral("velmor-lumora-setup")));

    // The failure does not close the window; the user still sees it, empty.
    QVERIFY(dlg->isVisible());
    QCOMPARE(kit::session().databaseFolder, QString());
    // The C++ literal holds a single backslash, so the name is the empty folder joined with
    // FIRMA.FDB.
    QCOMPARE(data::Frm_DataModule_Firma->IBDatabase.databaseName(), QStringLiteral("\\FIRMA.FDB"));
    QVERIFY(!data::Frm_DataModule_Firma->IBDatabase.isOpen());
    QCOMPARE(dlg->cxComboBox1->count(), 0);
    QCOMPARE(dlg->cxComboBox1->currentText(), QString());
    QCOMPARE(dlg->cxTextEdit1->text(), QString());
    QCOMPARE(dlg->cxTextEdit2->text(), QString());
    QVERIFY(!dlg->cb1->isChecked());
    QCOMPARE(focusName(dlg.get()), QStringLiteral("cxComboBox1"));

    // The show steps as a call: the failure is a database error.
    QVERIFY_THROWS_EXCEPTION(db::DbError, dlg->FormShow());
    // Every later OK fails with the database layer's error: the registry datasets cannot open.
    dlg->cxComboBox1->setEditText(QStringLiteral("ABC"));
    dlg->cxTextEdit1->setText(QStringLiteral("ali"));
    dlg->cxTextEdit2->setText(QStringLiteral("Parola1"));
    QVERIFY_THROWS_EXCEPTION(db::DbError, dlg->cxButton1Click());
    QVERIFY(!app::mainWindow());
    QVERIFY(dlg->isVisible());
}

void TestLogin::login_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<QString>("focus");    // after a failed OK
    QTest::addColumn<QString>("userKey");  // empty: no login
    QTest::addColumn<QString>("stem");     // company file of a login

    const QString none;
    // A successful row names the user key and the company stem the session must end on; failed
    // rows leave both empty.
    QTest::newRow("hashed password") << "ABC"
                                     << "ali"
                                     << "Parola1" << none << none << "ali"
                                     << "ABC";
    QTest::newRow("legacy plain password") << "ABC"
                                           << "veli"
                                           << "gizli" << none << none << "veli"
                                           << "ABC";
    QTest::newRow("Turkish names") << "Şirket"
                                   << "Şükrü"
                                   << "ğüşİı" << none << none << "sukru"
                                   << "SIRKET";
    // Company codes must match exactly: another letter case or a trailing blank fails silently.
    // Focus stays on the clicked OK button.
    QTest::newRow("company code in other case") << "abc"
                                                << "ali"
                                                << "Parola1" << none << "cxButton1" << none << none;
    QTest::newRow("company code with a blank") << "ABC "
                                               << "ali"
                                               << "Parola1" << none << "cxButton1" << none << none;
    QTest::newRow("unknown company") << "XYZ"
                                     << "ali"
                                     << "Parola1" << none << "cxButton1" << none << none;
    QTest::newRow("empty company") << ""
                                   << "ali"
                                   << "Parola1" << none << "cxButton1" << none << none;
    // Empty inputs fail with no message at all, and focus again stays on OK.
    QTest::newRow("empty user") << "ABC"
                                << ""
                                << "Parola1" << none << "cxButton1" << none << none;
    QTest::newRow("empty password") << "ABC"
                                    << "ali"
                                    << "" << none << "cxButton1" << none << none;
    // An empty user with an unknown company still shows no message, so neither check reports
    // anything here.
    QTest::newRow("empty user, unknown company") << "XYZ"
                                                 << ""
                                                 << "" << none << "cxButton1" << none << none;
    // A user name that does not match exactly gives "Yanlış Kullanıcı Adı" and moves focus to the
    // user box.
    QTest::newRow("user name in other case") << "ABC"
                                             << "ALI"
                                             << "Parola1"
                                             << "Yanlış Kullanıcı Adı"
                                             << "cxTextEdit1" << none << none;
    QTest::newRow("user name with a blank") << "ABC"
                                            << "ali "
                                            << "Parola1"
                                            << "Yanlış Kullanıcı Adı"
                                            << "cxTextEdit1" << none << none;
    QTest::newRow("unknown user") << "ABC"
                                  << "zeynep"
                                  << "Parola1"
                                  << "Yanlış Kullanıcı Adı"
                                  << "cxTextEdit1" << none << none;
    // A password that does not match gives "Yanlış Şifre" and moves focus to the password box,
    // both for hashed and for plainly stored passwords.
    QTest::newRow("hashed password in other case") << "ABC"
                                                   << "ali"
                                                   << "parola1"
                                                   << "Yanlış Şifre"
                                                   << "cxTextEdit2" << none << none;
    QTest::newRow("legacy password in other case") << "ABC"
                                                   << "veli"
                                                   << "GIZLI"
                                                   << "Yanlış Şifre"
                                                   << "cxTextEdit2" << none << none;
    // A hash string typed as the password is refused, not taken as the stored value.
    QTest::newRow("the stored hash typed as password")
        << "ABC"
        << "ali" << test::seededPasswordHash(QStringLiteral("x")) << "Yanlış Şifre"
        << "cxTextEdit2" << none << none;
    // "bir" is the password of the first "ayse" row, so the login lands on ayse1.
    QTest::newRow("two users, first one's password") << "ABC"
                                                     << "ayse"
                                                     << "bir" << none << none << "ayse1"
                                                     << "ABC";
    // "iki" belongs to the second "ayse" row, which is never tried, so the password is refused.
    QTest::newRow("two users, second one's password") << "ABC"
                                                      << "ayse"
                                                      << "iki"
                                                      << "Yanlış Şifre"
                                                      << "cxTextEdit2" << none << none;
    // With two companies coded DUP, the login opens the first one, DUP1.
    QTest::newRow("two companies of one code") << "DUP"
                                               << "veli"
                                               << "gizli" << none << none << "veli"
                                               << "DUP1";
}

void TestLogin::login() {
    QFETCH(QString, company);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, userKey);
    QFETCH(QString, stem);

    auto dlg = showLogin();
    QVERIFY(takeShown().isEmpty());
    dlg->cxComboBox1->setEditText(company);
    dlg->cxTextEdit1->setText(user);
    dlg->cxTextEdit2->setText(password);
    // Focus is put on OK first, so a failed row that leaves focus alone reads back as "cxButton1".
    dlg->cxButton1->setFocus();
    // A real mouse click, so OK runs through the button's signal as it would for a user.
    QTest::mouseClick(dlg->cxButton1, Qt::LeftButton);

    const QList<Shown> shown = takeShown();
    if (message.isEmpty()) {
        QCOMPARE(shown.size(), 0);
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].message.title, QStringLiteral("Uyarı"));
        QCOMPARE(shown[0].message.text, message);
        QCOMPARE(shown[0].message.icon, Icon::Error);
    }

    const kit::Session& s = kit::session();
    db::Connection& companyDb = data::Frm_DataModule->Database;
    if (userKey.isEmpty()) {
        QVERIFY(!app::mainWindow());
        QVERIFY(dlg->isVisible());
        // A dialog that has not been accepted keeps its initial result, 0, which equals
        // QDialog::Rejected.
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(focusName(dlg.get()), focus);
        QVERIFY(!companyDb.isOpen());
        QCOMPARE(s.user.id, int64_t(0));
        QCOMPARE(s.companyId, int64_t(0));
        // Checked only on failure, after a fresh program folder. Success writes the file even with
        // the remember box unticked, which is its default.
        QVERIFY(!QFile::exists(acilis()));  // a failed login writes nothing
        return;
    }

    QVERIFY(app::mainWindow());
    QVERIFY(app::mainWindow()->isVisible());
    // After a login the dialog is accepted and hidden, and the main window is shown.
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));

    QCOMPARE(s.user.id, userIds_.value(userKey));
    QCOMPARE(s.user.userName, user);
    QVERIFY(!s.user.fullName.isEmpty());
    // The session holds one entry for each right column, stored as the text "True" or "False".
    // kit::hasRight must agree with that text.
    QCOMPARE(s.user.flags.size(), data::rightFlagColumns().size());
    for (const QString& flag : data::rightFlagColumns()) {
        const bool granted = granted_.value(userKey).contains(flag);
        QCOMPARE(s.user.flags.value(flag),
                 granted ? QStringLiteral("True") : QStringLiteral("False"));
        QCOMPARE(kit::hasRight(flag), granted);
    }
    QCOMPARE(s.companyId, companyIds_.value(stem));
    // The session keeps the code as typed, which on success always equals the stored code because
    // the match is exact.
    QCOMPARE(s.companyCode, company);
    QCOMPARE(s.companyFile, stem);

    QVERIFY(companyDb.isOpen());
    // Both paths are made canonical, because the connection may name the file with other
    // separators or through a relative part.
    QCOMPARE(QFileInfo(companyDb.databaseName()).canonicalFilePath(),
             QFileInfo(db_->companyFile(stem)).canonicalFilePath());

    // The current user is the located row of Tbl_Kullanicilar.
    const db::Dataset& users = data::Frm_DataModule_Firma->Tbl_Kullanicilar;
    QCOMPARE(users.asInt(QStringLiteral("ID")), userIds_.value(userKey));
    // Written even though the remember box was left unticked.
    QVERIFY(QFile::exists(acilis()));
}

// A company file that cannot be opened: the error box (through the application's handler), no
// main window, the company connection closed, the login window open, nothing written.
void TestLogin::companyOpenFails_data() {
    QTest::addColumn<QString>("company");
    QTest::newRow("missing file") << "KAYIP";
    QTest::newRow("empty DATA_YOL") << "BOS";
    QTest::newRow("DATA_YOL with a path") << "KOTU";
}

void TestLogin::companyOpenFails() {
    QFETCH(QString, company);

    auto dlg = showLogin();
    // The company connection is closed before the chosen file is opened.
    db::Connection& companyDb = data::Frm_DataModule->Database;
    // Opening ABC first shows that the failed attempt closes the current company connection rather
    // than leaving it on the old file.
    companyDb.setDatabaseName(db_->companyFile(QStringLiteral("ABC")));
    companyDb.open();

    dlg->cxComboBox1->setEditText(company);
    dlg->cxTextEdit1->setText(QStringLiteral("ali"));
    dlg->cxTextEdit2->setText(QStringLiteral("Parola1"));
    dlg->cxTextEdit2->setFocus();
    // Return in the password box runs OK, as the keys test shows.
    QTest::keyClick(dlg->cxTextEdit2, Qt::Key_Return);

    const QList<Shown> shown = takeShown();
    // Exactly one box, from the application's error handler with the application title, not a
    // "Uyarı" warning.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].message.title, QString::fromUtf8(kit::kAppTitle));
    QCOMPARE(shown[0].message.icon, Icon::Error);
    QVERIFY(!shown[0].message.text.isEmpty());
    // The error is shown before any main window exists.
    QVERIFY(!shown[0].mainWindowUp);

    QVERIFY(!app::mainWindow());
    QVERIFY(!companyDb.isOpen());
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(kit::session().user.id, int64_t(0));
    QVERIFY(!QFile::exists(acilis()));

    // The same call raises the error to its caller.
    QVERIFY_THROWS_EXCEPTION(std::exception, dlg->cxButton1Click());
    QVERIFY(!companyDb.isOpen());

    // Another attempt with a good company logs in.
    dlg->cxComboBox1->setEditText(QStringLiteral("ABC"));
    // User and password are still in their boxes from the failed attempt, so only the company
    // changes.
    dlg->cxButton1Click();
    QVERIFY(app::mainWindow());
    QVERIFY(companyDb.isOpen());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
}

void TestLogin::rememberedLoad_data() {
    QTest::addColumn<QByteArray>("ini");  // null: no file
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focus");

    // Builds the file as CRLF INI text under the ACILIS section. ANIMSA is left out when given a
    // null array, and the password is written through remember::encodePassword, empty when
    // encoding gives nothing.
    const auto ini = [](const QByteArray& animsa, const QString& company, const QString& user,
                        const QString& password) {
        QByteArray text = "[ACILIS]\r\n";
        if (!animsa.isNull()) text += "ANIMSA=" + animsa + "\r\n";
        text += "FIRMA=" + company.toUtf8() + "\r\n";
        text += "KULLANICI=" + user.toUtf8() + "\r\n";
        text += "SIFRE=" + remember::encodePassword(password).value_or(QString()).toUtf8() + "\r\n";
        return text;
    };
    const QString combo = QStringLiteral("cxComboBox1");
    const QString ok = QStringLiteral("cxButton1");

    // Only the exact text "True" ticks the box, and a ticked box puts focus on OK.
    QTest::newRow("True") << ini("True", "ABC", "ali", "Parola1") << true << "ABC"
                          << "ali"
                          << "Parola1" << ok;
    // The values are loaded even when the box stays unticked; only the box state and the focus
    // change.
    QTest::newRow("False") << ini("False", "ABC", "ali", "Parola1") << false << "ABC"
                           << "ali"
                           << "Parola1" << combo;
    // The lower-case "true" is not accepted, so the box stays off.
    QTest::newRow("true") << ini("true", "ABC", "ali", "Parola1") << false << "ABC"
                          << "ali"
                          << "Parola1" << combo;
    // With no ANIMSA key the box is off, yet the company, user and password still load.
    QTest::newRow("ANIMSA missing") << ini(QByteArray(), "DUP", "veli", "gizli") << false << "DUP"
                                    << "veli"
                                    << "gizli" << combo;
    QTest::newRow("no file") << QByteArray() << false << ""
                             << ""
                             << "" << combo;
    QTest::newRow("empty values") << ini("False", "", "", "") << false << ""
                                  << ""
                                  << "" << combo;
    // A remembered code that is not in the list is still put into the editable box as it stands.
    QTest::newRow("code not in the list") << ini("True", "YOK", "ali", "x") << true << "YOK"
                                          << "ali"
                                          << "x" << ok;
    QTest::newRow("Turkish password") << ini("True", "Şirket", "Şükrü", "ğüşİı") << true << "Şirket"
                                      << "Şükrü"
                                      << "ğüşİı" << ok;
}

void TestLogin::rememberedLoad() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, checked);
    QFETCH(QString, company);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, focus);

    // The "no file" row writes nothing, so the window starts from a program folder with no
    // remembered login.
    if (!ini.isNull()) writeText(acilis(), ini);
    auto dlg = showLogin();
    QVERIFY(takeShown().isEmpty());
    QCOMPARE(dlg->cb1->isChecked(), checked);
    QCOMPARE(dlg->cxComboBox1->currentText(), company);
    QCOMPARE(dlg->cxTextEdit1->text(), user);
    QCOMPARE(dlg->cxTextEdit2->text(), password);
    QCOMPARE(focusName(dlg.get()), focus);
    // Loading never changes the company list.
    QCOMPARE(dlg->cxComboBox1->count(), companyCodes_.size());
    // Showing writes nothing.
    QCOMPARE(readAll(acilis()), ini.isNull() ? QByteArray() : ini);
}

// After a successful login the file holds the box state; with the box off it keeps no values.
void TestLogin::rememberedSave_data() {
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("fileBefore");  // a complete remembered login already in the file
    QTest::newRow("on") << true << false;
    QTest::newRow("off") << false << false;
    QTest::newRow("on over a remembered login") << true << true;
    QTest::newRow("off over a remembered login") << false << true;
}

void TestLogin::rememberedSave() {
    QFETCH(bool, remember);
    QFETCH(bool, fileBefore);

    // An earlier remembered login lets the rows check that saving replaces it, whatever the box
    // state.
    if (fileBefore)
        remember::save(acilis(), true, QStringLiteral("DUP"), QStringLiteral("veli"),
                       QStringLiteral("gizli"));
    auto dlg = showLogin();
    dlg->cxComboBox1->setEditText(QStringLiteral("Şirket"));
    dlg->cxTextEdit1->setText(QStringLiteral("Şükrü"));
    dlg->cxTextEdit2->setText(QStringLiteral("ğüşİı"));
    dlg->cb1->setChecked(remember);
    // Called directly, so the result does not depend on focus or on window activation.
    dlg->cxButton1Click();
    QVERIFY(app::mainWindow());
    QVERIFY(takeShown().isEmpty());

    const settings::IniFile ini(acilis());
    const QString section = QStringLiteral("ACILIS");
    QCOMPARE(ini.value(section, QStringLiteral("ANIMSA")),
             remember ? QStringLiteral("True") : QStringLiteral("False"));
    // All three value keys are written in both box states.
    for (const char* key : {"FIRMA", "KULLANICI", "SIFRE"})
        QVERIFY2(ini.contains(section, QString::fromLatin1(key)), key);
    // The raw file holds neither the earlier password "gizli" nor the new one in plain text, so
    // the earlier values are replaced and the password is stored only encoded.
    const QByteArray raw = readAll(acilis());
    QVERIFY(!raw.contains("gizli"));
    QVERIFY(!raw.contains(QStringLiteral("ğüşİı").toUtf8()));
    if (remember) {
        QCOMPARE(ini.value(section, QStringLiteral("FIRMA")), QStringLiteral("Şirket"));
        QCOMPARE(ini.value(section, QStringLiteral("KULLANICI")), QStringLiteral("Şükrü"));
        const QString encoded = ini.value(section, QStringLiteral("SIFRE"));
        QVERIFY(!encoded.isEmpty());
        // Decoding the stored text gives the typed password back, Turkish letters included.
        QCOMPARE(remember::decodePassword(encoded), QStringLiteral("ğüşİı"));
    } else {
        // With the box off the keys stay but hold empty values. The "-" default tells an empty
        // value apart from a missing key.
        for (const char* key : {"FIRMA", "KULLANICI", "SIFRE"})
            QCOMPARE(ini.value(section, QString::fromLatin1(key), QStringLiteral("-")), QString());
    }

    // The next start shows what was saved.
    delete app::mainWindow();
    data::Frm_DataModule->Database.close();
    auto next = showLogin();
    // The box state carries over in both directions: ticked stays ticked, unticked stays unticked.
    QCOMPARE(next->cb1->isChecked(), remember);
    QCOMPARE(next->cxComboBox1->currentText(), remember ? QStringLiteral("Şirket") : QString());
    QCOMPARE(next->cxTextEdit1->text(), remember ? QStringLiteral("Şükrü") : QString());
    QCOMPARE(next->cxTextEdit2->text(), remember ? QStringLiteral("ğüşİı") : QString());
}

// Acilis.ini cannot be written (a folder stands in its place): the login completes, and the
// error box reports the failure once the main window is up.
void TestLogin::rememberedSaveFailureStillLogsIn() {
    // A folder at the file's path makes writing the remembered login fail.
    QVERIFY(QDir().mkpath(acilis()));
    auto dlg = showLogin();
    QVERIFY(takeShown().isEmpty());
    dlg->cxComboBox1->setEditText(QStringLiteral("ABC"));
    dlg->cxTextEdit1->setText(QStringLiteral("ali"));
    dlg->cxTextEdit2->setText(QStringLiteral("Parola1"));
    dlg->cb1->setChecked(true);
    dlg->cxButton1Click();

    const QList<Shown> shown = takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].message.title, QString::fromUtf8(kit::kAppTitle));
    QCOMPARE(shown[0].message.icon, Icon::Error);
    // The save runs after the main window is up, so its failure is reported then and does not undo
    // the login.
    QVERIFY(shown[0].mainWindowUp);
    QVERIFY(!shown[0].message.text.isEmpty());
    // The text must be unchanged when passed through kit::errorText again.
    QCOMPARE(shown[0].message.text, kit::errorText(shown[0].message.text));

    QVERIFY(app::mainWindow());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    QCOMPARE(kit::session().user.id, userIds_.value(QStringLiteral("ali")));
    // The folder is left where it was; the failed write neither removes nor replaces it.
    QVERIFY(QFileInfo(acilis()).isDir());
}

// Cancel in every form closes the window and touches no file; ticking or clearing the box first
// changes nothing either.
void TestLogin::cancelWritesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fileBefore");
    // Four ways to cancel, each with and without a saved login, give eight rows.
    for (const char* how : {"button", "Escape", "close", "Enter on Cancel"}) {
        QTest::addRow("%s, no file", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, remembered login", how) << QString::fromLatin1(how) << true;
    }
}

void TestLogin::cancelWritesNothing() {
    QFETCH(QString, how);
    QFETCH(bool, fileBefore);

    if (fileBefore)
        remember::save(acilis(), true, QStringLiteral("ABC"), QStringLiteral("ali"),
                       QStringLiteral("Parola1"));
    // Empty when there is no file, which readAll also gives for a missing file.
    const QByteArray before = readAll(acilis());

    auto dlg = showLogin();
    // Toggling the box before cancelling shows that the box alone writes nothing.
    dlg->cb1->setChecked(!dlg->cb1->isChecked());
    QSignalSpy rejected(dlg.get(), &QDialog::rejected);
    if (how == QLatin1String("button")) {
        QTest::mouseClick(dlg->cxButton2, Qt::LeftButton);
    } else if (how == QLatin1String("Escape")) {
        // Escape in any child closes a QDialog through reject.
        QTest::keyClick(dlg->cxTextEdit1, Qt::Key_Escape);
    } else if (how == QLatin1String("close")) {
        // Closing a QDialog rejects it, so rejected is emitted just as for the button.
        dlg->close();
    } else {
        dlg->cxButton2->setFocus();
        // Return on the focused Cancel button presses Cancel and does not run OK.
        QTest::keyClick(dlg->cxButton2, Qt::Key_Return);
    }

    // Exactly one rejected signal for each way of cancelling.
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(!dlg->isVisible());
    QVERIFY(!app::mainWindow());
    QVERIFY(!data::Frm_DataModule->Database.isOpen());
    // The file exists afterwards only if it existed before, with the same bytes.
    QCOMPARE(QFile::exists(acilis()), fileBefore);
    QCOMPARE(readAll(acilis()), before);
    QVERIFY(takeShown().isEmpty());
}

// A complete remembered login puts the focus on OK: one Enter logs in.
void TestLogin::enterOnceLogsInWithRememberedLogin() {
    // Remembers DUP with the first "ayse" and her password, so the login lands on DUP1 and ayse1.
    remember::save(acilis(), true, QStringLiteral("DUP"), QStringLiteral("ayse"),
                   QStringLiteral("bir"));
    auto dlg = showLogin();
    // The application's focus widget is used, so this also checks that the window is active and OK
    // really holds the keyboard focus.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("cxButton1"));

    QTest::keyClick(focused, Qt::Key_Return);

    QVERIFY(takeShown().isEmpty());
    QVERIFY(app::mainWindow());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(kit::session().user.id, userIds_.value(QStringLiteral("ayse1")));
    QCOMPARE(kit::session().companyId, companyIds_.value(QStringLiteral("DUP1")));
    QVERIFY(data::Frm_DataModule->Database.isOpen());
}

// A login typed key by key and finished with Enter in each box. The company box keeps exactly
// what was typed: it never completes a listed code in place, never across letter case, and
// never corrects the case of what was typed; the login uses the typed code only.
void TestLogin::typedLoginByKeyboard_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("stem");  // the company logged in to; empty: no login
    // Only the exact stored code logs in; the other rows type a code of another case or a start of
    // a code.
    QTest::newRow("code as stored") << "ABC"
                                    << "ABC";
    QTest::newRow("code in lower case") << "abc"
                                        << "";
    QTest::newRow("start of a code") << "AB"
                                     << "";
    QTest::newRow("start in lower case") << "ab"
                                         << "";
    // A1 is typed while A10 is listed earlier. Completing in place would turn "A1" into "A10", so
    // this row checks that the typed "A1" is kept.
    QTest::newRow("a code with a longer one listed before") << "A1"
                                                            << "A1";
}

void TestLogin::typedLoginByKeyboard() {
    QFETCH(QString, company);
    QFETCH(QString, stem);
    const bool loggedIn = !stem.isEmpty();
    // The text the company box must show is exactly the text typed.
    const QString shown = company;

    auto dlg = showLogin();
    QCOMPARE(QApplication::focusWidget(), dlg->cxComboBox1);
    // Typed key by key, so the combo box's own key handling, including any completion, takes part.
    QTest::keyClicks(dlg->cxComboBox1, company);
    QTest::keyClick(dlg->cxComboBox1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dlg->cxTextEdit1);
    QTest::keyClicks(dlg->cxTextEdit1, QStringLiteral("ali"));
    QTest::keyClick(dlg->cxTextEdit1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dlg->cxTextEdit2);
    QTest::keyClicks(dlg->cxTextEdit2, QStringLiteral("Parola1"));
    // Checked before the last Enter, while the typed company is still in place.
    QCOMPARE(dlg->cxComboBox1->currentText(), shown);
    QTest::keyClick(dlg->cxTextEdit2, Qt::Key_Return);

    QVERIFY(takeShown().isEmpty());
    QCOMPARE(app::mainWindow() != nullptr, loggedIn);
    QCOMPARE(dlg->result(), int(loggedIn ? QDialog::Accepted : QDialog::Rejected));
    // Enter in the company box does not add the typed text to the list.
    QCOMPARE(dlg->cxComboBox1->count(), companyCodes_.size());
    if (loggedIn) QCOMPARE(kit::session().companyId, companyIds_.value(stem));
}

void TestLogin::keys_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("okPerformed");  // the wrong password below gives "Yanlış Şifre"

    // Both the main Return key and the keypad Enter move from the company box to the user box.
    QTest::newRow("company Enter")
        << "cxComboBox1" << int(Qt::Key_Return) << "cxTextEdit1" << false;
    QTest::newRow("company keypad Enter")
        << "cxComboBox1" << int(Qt::Key_Enter) << "cxTextEdit1" << false;
    QTest::newRow("user Enter") << "cxTextEdit1" << int(Qt::Key_Return) << "cxTextEdit2" << false;
    QTest::newRow("user Down") << "cxTextEdit1" << int(Qt::Key_Down) << "cxTextEdit2" << false;
    QTest::newRow("user Up") << "cxTextEdit1" << int(Qt::Key_Up) << "cxComboBox1" << false;
    QTest::newRow("password Up") << "cxTextEdit2" << int(Qt::Key_Up) << "cxTextEdit1" << false;
    // Down in the last box keeps the focus there.
    QTest::newRow("password Down stays")
        << "cxTextEdit2" << int(Qt::Key_Down) << "cxTextEdit2" << false;
    // Enter in the password box runs OK, and focus stays in the password box after "Yanlış Şifre".
    QTest::newRow("password Enter")
        << "cxTextEdit2" << int(Qt::Key_Return) << "cxTextEdit2" << true;
    // After the failed OK, focus goes to the password box, as in login's wrong-password rows.
    QTest::newRow("OK Enter") << "cxButton1" << int(Qt::Key_Return) << "cxTextEdit2" << true;
    // Return on the check box neither toggles it, runs OK nor moves focus.
    QTest::newRow("remember box Enter does nothing")
        << "cb1" << int(Qt::Key_Return) << "cb1" << false;
}

void TestLogin::keys() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    QFETCH(bool, okPerformed);

    auto dlg = showLogin();
    dlg->cxComboBox1->setEditText(QStringLiteral("ABC"));
    dlg->cxTextEdit1->setText(QStringLiteral("ali"));
    // A wrong password makes every row that runs OK fail with one known message instead of logging
    // in.
    dlg->cxTextEdit2->setText(QStringLiteral("yanlış"));
    auto* start = dlg->findChild<QWidget*>(from);
    QVERIFY(start);
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);

    // The data column holds the key as an int, so it is cast back to Qt::Key.
    QTest::keyClick(start, Qt::Key(key));

    QCOMPARE(focusName(dlg.get()), to);
    const QList<Shown> shown = takeShown();
    if (okPerformed) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].message.text, QStringLiteral("Yanlış Şifre"));
    } else {
        QCOMPARE(shown.size(), 0);
    }
    QVERIFY(dlg->isVisible());
    QVERIFY(!app::mainWindow());
    // Enter in the company box does not add the typed text to the list.
    QCOMPARE(dlg->cxComboBox1->count(), companyCodes_.size());
    // The company text stays as set; no key here changes it.
    QCOMPARE(dlg->cxComboBox1->currentText(), QStringLiteral("ABC"));
}

void TestLogin::makerLinks() {
    UrlRecorder recorder;
    // openUrl requests for these two schemes go to the recorder's slot instead of starting a
    // browser or mail program.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "handle");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "handle");

    auto dlg = showLogin();
    auto* phones = dlg->findChild<QLabel*>(QStringLiteral("lblMakerPhones"));
    QVERIFY(phones);
    // The phone and mobile numbers share one label.
    QVERIFY(phones->text().contains(QString::fromUtf8(app::maker::kPhone)));
    QVERIFY(phones->text().contains(QString::fromUtf8(app::maker::kGsm)));
    QVERIFY(dlg->lblWeb->text().contains(QString::fromUtf8(app::maker::kWeb)));
    QVERIFY(dlg->lblEmail->text().contains(QString::fromUtf8(app::maker::kEmail)));

    // The link text passed is "#", yet the recorded addresses must be the maker constants. The
    // labels therefore open their own addresses whatever text the signal carries.
    Q_EMIT dlg->lblWeb->linkActivated(QStringLiteral("#"));
    Q_EMIT dlg->lblEmail->linkActivated(QStringLiteral("#"));

    // The handlers are removed before any check, so a failed comparison does not leave them
    // pointing at the recorder, which is destroyed when this function returns.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

    QCOMPARE(recorder.urls.size(), 2);
    QCOMPARE(recorder.urls[0], QUrl(QString::fromUtf8(app::maker::kWebUrl)));
    const QUrl mail = recorder.urls[1];
    QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
    // A mailto address keeps the e-mail address as the path and the subject and body in the query.
    QCOMPARE(mail.path(), QString::fromUtf8(app::maker::kEmail));
    const QUrlQuery query(mail);
    // The subject is compared fully decoded, so any characters that had to be escaped in the
    // address read back as the constant.
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QString::fromUtf8(app::maker::kEmailSubject));
    // The body item is present but has an empty value.
    QVERIFY(query.hasQueryItem(QStringLiteral("body")));
    QCOMPARE(query.queryItemValue(QStringLiteral("body")), QString());
    QVERIFY(takeShown().isEmpty());
}

// The program's own application object, so that an error escaping a handler reaches the error
// box as it does in the program.
int main(int argc, char** argv) {
    // Built before the test object, so an exception escaping an event handler goes through this
    // application's handler and reaches the dialog service, where init's answerer records it.
    kit::LumoraApplication application(argc, argv);
    TestLogin tc;
    // Tells QtTest where this source file is, so paths to test data resolve from the source
    // folder.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_login.moc"
