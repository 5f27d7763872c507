// The company window on a real database folder: a company's file made from the template
// without replacing any file, named after the year and time of day, deleted only when the
// deletion of its row is committed; "Tamam", "İptal", "Kapat" and their failures; the next
// login opening a company added here. What it shares with the user window (its run from the
// main window, "Tamam"'s checks, a row another workstation holds) is tested in
// tst_recordwindows.cpp.

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

#include "admin/companyfiles.h"
#include "admin/companywindow.h"
#include "admin/userwindow.h"
#include "app/login.h"
#include "app/mainwindow.h"
#include "core/clock.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/company.h"
#include "support/dbfixture.h"
#include "support/unwritablefolder.h"
#include "support/workstation.h"
#include "widgets/recordgrid.h"

using namespace lumora;
using admin::TFrm_Firma_Tanimlari;
using kit::dialogs::Answer;
using kit::dialogs::Icon;
using kit::dialogs::ScriptedAnswers;
using widgets::RecordGridModel;

namespace {

const QDateTime kMoment(QDate(2025, 6, 15), QTime(9, 3, 7));
const QString kStemAtMoment = QStringLiteral("2025_09_03_07");

// Reads the whole file, or returns an empty array when the file cannot be opened, so a missing
// file compares equal to an empty one rather than failing here.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// SHA-256 over fileBytes, so a missing file gets the same digest as an empty one; used to prove a
// company file is unchanged without holding its bytes.
QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

// Builds any missing parent folders, then opens with NewOnly so the open fails if the file is
// already there; setup files never overwrite what the fixture made. A failed check records the
// failure and returns from this helper only.
void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Types into the window's field for the given column name; the column name goes into the failure
// message so a missing field is identified.
void type(TFrm_Firma_Tanimlari& w, const QString& field, const QString& text) {
    QVERIFY2(test::typeInto(w, field, text), qPrintable(field));
}

using test::UnwritableFolder;

}  // namespace

// Each slot runs between init and cleanup, so every case starts from a fresh registry with XYZ and
// ABC, a fixed clock and an empty session.
class TestCompanies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void databaseName_data();
    void databaseName();
    void showsWarningAndDatabaseFolder();
    void addMakesFileFromTemplate();
    void nameClash_data();
    void nameClash();
    void addThenIptalLeavesNothing();
    void stemGoesToAddedRowOnly();
    void changeKeepsStemAndFile();
    void kapatWithAddedCompany_data();
    void kapatWithAddedCompany();
    void deleteRemovesFileWhenCommitted_data();
    void deleteRemovesFileWhenCommitted();
    void unsafeStemIsNeverAPath_data();
    void unsafeStemIsNeverAPath();
    void openCompanyCannotBeDeleted_data();
    void openCompanyCannotBeDeleted();
    void noFileCanBeMade_data();
    void noFileCanBeMade();
    void nextLoginOpensNewCompany();

private:
    // Builds a company window over the registry module and shows it, since the database folder is
    // read only when the window is shown.
    std::unique_ptr<TFrm_Firma_Tanimlari> openWindow();
    // Runs a scalar query on its own connection to the registry file, so it sees only what
    // IBTransaction has committed.
    db::Value committed(const QString& sql, const test::Params& params = {});
    // File names in the database folder, sorted by name, so two listings taken before and after an
    // action compare equal only if no file was added or removed.
    QStringList folderFiles() const;

    // The company module built by the fixture; the window and the test both act on this one
    // instance.
    data::TFrm_DataModule_Firma& registry() { return company_->registry(); }
    // The dataset the window's list and record page show; its current row is the row the buttons
    // act on.
    db::Dataset& companies() { return company_->registry().Tbl_Firma_Tanim; }
    // Moves the window's list to the row with this code and checks that the dataset's current row
    // followed.
    void select(TFrm_Firma_Tanimlari& w, const QString& code);

    // The registry with the companies XYZ (open on the company module, as after a login) and
    // ABC, and the user ali.
    std::unique_ptr<test::Company> company_;
    // Borrowed from company_, which owns the folder; cleared in cleanup before company_ is
    // released.
    test::TempDbFolder* db_ = nullptr;  // the fixture's folder
    // Built from *db_, so it must be released before company_ frees the folder; noFileCanBeMade
    // rebuilds it with another folder setting.
    std::unique_ptr<test::TempProgramFolder> program_;
    // Filled in init; the ABC and XYZ rows are checked by ID in committed queries, so a changed
    // code cannot hide them.
    int64_t abcId_ = 0;
    int64_t xyzId_ = 0;
};

void TestCompanies::initTestCase() {
    // Closing a window with "Kapat" would otherwise end the application in the middle of a test
    // run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Both global data modules are parented to qApp and live for the whole run; each test only
    // closes their connections in cleanup.
    data::Frm_DataModule_Firma = new data::TFrm_DataModule_Firma(qApp);
    data::Frm_DataModule = new data::TFrm_DataModule(qApp);
}

// Order matters: the fixture company comes first because its folder backs the program folder, and
// the clock is fixed before any window can read the time for a file name.
void TestCompanies::init() {
    company_ = std::make_unique<test::Company>(QStringLiteral("XYZ"), QStringLiteral("XYZ A.Ş."));
    db_ = &company_->folder();
    program_ = std::make_unique<test::TempProgramFolder>(*db_);
    kit::session() = kit::Session{};
    clock::setFixedNow(kMoment);
    xyzId_ = company_->id();
    // ABC gets its own company file, which the delete and change tests hash or expect to
    // disappear.
    abcId_ =
        db_->addCompany(QStringLiteral("ABC"), QStringLiteral("ABC"), QStringLiteral("ABC Ltd."));
    // The user the login in nextLoginOpensNewCompany signs in with; its password is "Parola1".
    db_->addUser(QStringLiteral("ali"), test::seededPasswordHash(QStringLiteral("Parola1")),
                 QStringLiteral("Ali Yılmaz"), data::rightFlagColumns());
}

// Releases in reverse order of init: the main window a login may have made, both database
// connections, the scripted answers and the clock, then the program folder before the company that
// owns the folder it names.
void TestCompanies::cleanup() {
    delete app::mainWindow();
    data::Frm_DataModule->Database.close();
    data::Frm_DataModule_Firma->IBDatabase.close();
    kit::dialogs::clearAnswerer();
    clock::setFixedNow(QDateTime());
    kit::session() = kit::Session{};
    program_.reset();
    db_ = nullptr;
    company_.reset();
}

// Fails with the missing code in the message if no row matches, then confirms the dataset's
// current row is that company.
void TestCompanies::select(TFrm_Firma_Tanimlari& w, const QString& code) {
    QVERIFY2(test::selectRow(w, code), qPrintable(QStringLiteral("no company ") + code));
    QCOMPARE(companies().asText(QStringLiteral("FIRMA_KODU")), code);
}

// Returned by unique_ptr so each test's window is destroyed at the end of its scope, before
// cleanup closes the connections.
std::unique_ptr<TFrm_Firma_Tanimlari> TestCompanies::openWindow() {
    auto w = std::make_unique<TFrm_Firma_Tanimlari>(registry());
    w->show();
    return w;
}

// A fresh connection per call, so each check sees the state committed at that moment and nothing
// pending in the window's transaction.
db::Value TestCompanies::committed(const QString& sql, const test::Params& params) {
    test::TestDb other(db_->registryFile());
    return other.scalar(sql, params);
}

// Files only, by name, so a new company file shows as one more entry.
QStringList TestCompanies::folderFiles() const {
    return QDir(db_->path()).entryList(QDir::Files, QDir::Name);
}

// Only year, hour, minute and second appear in the name; day, month and milliseconds are dropped.
void TestCompanies::databaseName_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("name");
    QTest::newRow("morning") << kMoment << kStemAtMoment;
    // Midnight gives all-zero time parts: 2024 followed by 00_00_00.
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << "2024_00_00_00";
    // 23:59:59.999 gives 2024_23_59_59: the milliseconds do not round the second up into the next
    // year.
    QTest::newRow("last second of a year")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)) << "2024_23_59_59";
}

// The year and the time of day, with "_" for ":"; neither day nor month.
void TestCompanies::databaseName() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, name);
    QCOMPARE(admin::companyDatabaseName(moment), name);
}

// What only the company window has: the warning under the record page, and the database
// folder read from Db_Ayar.ini when the window is shown.
void TestCompanies::showsWarningAndDatabaseFolder() {
    // The window is shown before the folder is checked, since the folder is read on show.
    auto w = openWindow();
    QCOMPARE(w->cxLabel1->text(), QStringLiteral("Uyarı : Firma Kodunu boş bırakmayınız."));
    QVERIFY(w->cxLabel1->font().bold());
    // cleanPath and fromNativeSeparators let a path written with backslashes or a trailing slash
    // still match the fixture's folder.
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(w->databaseFolder())), db_->path());
}

// A company added at 09:03:07 in 2025 is named 2025_09_03_07 and gets a byte copy of the
// template; "Tamam" commits, returns to the list and cannot be pressed a second time.
void TestCompanies::addMakesFileFromTemplate() {
    // Taken before the window opens, to count the files that "Tamam" adds.
    const QStringList before = folderFiles();
    auto w = openWindow();
    // No scripted answers: any dialog shown is recorded, and an empty record proves "Tamam" asked
    // nothing.
    ScriptedAnswers answers;
    // "Firma Ekle" switches to Add mode, moves to the record page and enables the grid.
    w->cxButton1->click();
    QCOMPARE(w->mode(), TFrm_Firma_Tanimlari::Mode::Add);
    QCOMPARE(w->cxPageControl1->currentIndex(), 1);
    QVERIFY(w->cxDBVerticalGrid1->isEnabled());
    // The ID is assigned when the row is inserted, so it is known before "Tamam" and identifies
    // the row in committed queries.
    const int64_t id = companies().asInt(QStringLiteral("ID"));
    // DATA_YOL stays empty until "Tamam" picks the file name.
    QVERIFY(companies().isNull(QStringLiteral("DATA_YOL")));
    type(*w, QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"));
    type(*w, QStringLiteral("UNVANI"), QStringLiteral("Yeni Ticaret A.Ş."));
    w->cxButton5->click();

    QVERIFY(answers.shown().empty());
    QCOMPARE(committed("select DATA_YOL from FIRMA_TANIM where ID = :ID", {{"ID", id}}).toText(),
             kStemAtMoment);
    const QString file = db_->companyFile(kStemAtMoment);
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(fileBytes(file), fileBytes(db_->templateFile()));
    QVERIFY(!w->isEditing());
    QCOMPARE(w->cxPageControl1->currentIndex(), 0);
    QVERIFY(!w->cxButton5->isEnabled());
    QVERIFY(!w->cxButton6->isEnabled());
    // Three rows: XYZ, ABC and the added YENI.
    QCOMPARE(companies().rowCount(), 3);

    // One second later the name would be 2025_09_03_08, so if the disabled "Tamam" still ran, the
    // folder would gain a second file and the count would be two more than before.
    clock::setFixedNow(kMoment.addSecs(1));
    w->cxButton5->click();
    QCOMPARE(folderFiles().size(), before.size() + 1);
}

void TestCompanies::nameClash_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("stemsInRows");
    QTest::addColumn<QString>("expected");
    // An existing 2025_09_03_07.FDB pushes the new company to the _2 suffix.
    QTest::newRow("file of that name")
        << QStringList{kStemAtMoment + ".FDB"} << QStringList{} << kStemAtMoment + "_2";
    // The clash check ignores letter case: a lower-case .fdb file blocks the name as well.
    QTest::newRow("same name in other letter case")
        << QStringList{kStemAtMoment + ".fdb"} << QStringList{} << kStemAtMoment + "_2";
    // Suffixes are tried in order: with _2 taken too, the company gets _3.
    QTest::newRow("first suffix taken too")
        << QStringList{kStemAtMoment + ".FDB", kStemAtMoment + "_2.FDB"} << QStringList{}
        << kStemAtMoment + "_3";
    // A registry row naming the stem counts as taken even when no file of that name exists.
    QTest::newRow("a company names it, no file")
        << QStringList{} << QStringList{kStemAtMoment} << kStemAtMoment + "_2";
}

// The same second again: the new company gets a suffix and the existing file is untouched.
void TestCompanies::nameClash() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, stemsInRows);
    QFETCH(QString, expected);
    // Fills each clashing file with marker bytes, so any overwrite by the template copy shows.
    for (const QString& f : files) writeFile(db_->path() + u'/' + f, "another company's data");
    // Rows are inserted straight into the registry, not through the window, with the stem as
    // DATA_YOL.
    for (const QString& stem : stemsInRows)
        db_->execRegistry(QStringLiteral("insert into FIRMA_TANIM (ID, FIRMA_KODU, DATA_YOL) "
                                         "values (gen_id(GEN_FIRMA_TANIM_ID, 1), 'ESKI', '%1')")
                              .arg(stem));
    auto w = openWindow();
    w->cxButton1->click();
    const int64_t id = companies().asInt(QStringLiteral("ID"));
    type(*w, QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"));
    w->cxButton5->click();

    QCOMPARE(committed("select DATA_YOL from FIRMA_TANIM where ID = :ID", {{"ID", id}}).toText(),
             expected);
    // The suffixed file is a byte copy of the template.
    QCOMPARE(fileBytes(db_->companyFile(expected)), fileBytes(db_->templateFile()));
    // Every pre-existing file still holds its marker bytes.
    for (const QString& f : files)
        QCOMPARE(fileBytes(db_->path() + u'/' + f), QByteArray("another company's data"));
}

// "Firma Ekle" then "İptal": no row and no file.
void TestCompanies::addThenIptalLeavesNothing() {
    const QStringList before = folderFiles();
    auto w = openWindow();
    w->cxButton1->click();
    type(*w, QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"));
    // "İptal" drops the added row before it is posted.
    w->cxButton6->click();
    QVERIFY(!w->isEditing());
    QCOMPARE(w->cxPageControl1->currentIndex(), 0);
    QCOMPARE(companies().rowCount(), 2);
    // Commits whatever IBTransaction holds, so a row that "İptal" had left behind would show up in
    // the committed count.
    registry().IBTransaction.commitRetaining();
    QCOMPARE(committed("select count(*) from FIRMA_TANIM").toInt(), 2);
    QCOMPARE(folderFiles(), before);
}

// The list stays usable while a company is added; its name and file go to the added row, never
// to the company that is current when "Tamam" is pressed.
void TestCompanies::stemGoesToAddedRowOnly() {
    auto w = openWindow();
    w->cxButton1->click();
    const int64_t id = companies().asInt(QStringLiteral("ID"));
    type(*w, QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"));
    // Moves to the list page and makes XYZ current while the added row is still being edited, then
    // comes back to the record page.
    w->cxPageControl1->setCurrentIndex(0);
    select(*w, QStringLiteral("XYZ"));
    w->cxPageControl1->setCurrentIndex(1);
    w->cxButton5->click();
    QVERIFY(!w->isEditing());
    QCOMPARE(committed("select DATA_YOL from FIRMA_TANIM where ID = :ID", {{"ID", id}}).toText(),
             kStemAtMoment);
    QCOMPARE(committed("select FIRMA_KODU from FIRMA_TANIM where ID = :ID", {{"ID", id}}).toText(),
             QStringLiteral("YENI"));
    // XYZ keeps its own DATA_YOL although it was the current row when "Tamam" was pressed.
    QCOMPARE(
        committed("select DATA_YOL from FIRMA_TANIM where ID = :ID", {{"ID", xyzId_}}).toText(),
        QStringLiteral("XYZ"));
}

// "Firma Değiştir" and "Tamam" write code and trade name only: DATA_YOL and the file stay.
void TestCompanies::changeKeepsStemAndFile() {
    const QStringList before = folderFiles();
    // Hashed before any change, so the check at the end catches any rewrite of ABC's file.
    const QByteArray abc = digest(db_->companyFile(QStringLiteral("ABC")));
    auto w = openWindow();
    select(*w, QStringLiteral("ABC"));
    // "Firma Değiştir" puts the window in Change mode on the selected company.
    w->cxButton2->click();
    QCOMPARE(w->mode(), TFrm_Firma_Tanimlari::Mode::Change);
    type(*w, QStringLiteral("FIRMA_KODU"), QStringLiteral("ABC2"));
    type(*w, QStringLiteral("UNVANI"), QStringLiteral("ABC Yeni Ünvan"));
    w->cxButton5->click();
    const auto row =
        test::TestDb(db_->registryFile())
            .rows("select FIRMA_KODU, UNVANI, DATA_YOL from FIRMA_TANIM where ID = :ID",
                  {{"ID", abcId_}});
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0][0].toText(), QStringLiteral("ABC2"));
    QCOMPARE(row[0][1].toText(), QStringLiteral("ABC Yeni Ünvan"));
    // DATA_YOL still names the file ABC though the code is now ABC2.
    QCOMPARE(row[0][2].toText(), QStringLiteral("ABC"));
    QCOMPARE(folderFiles(), before);
    QCOMPARE(digest(db_->companyFile(QStringLiteral("ABC"))), abc);
}

void TestCompanies::kapatWithAddedCompany_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    // Yes with a code saves the company as "Tamam" would, and the window closes.
    QTest::newRow("Yes with a code") << "YENI" << Answer::Yes << true << true;
    // Yes without a code fails "Tamam"'s empty-code check: a second message is shown and the
    // window stays open with nothing saved.
    QTest::newRow("Yes without a code") << "" << Answer::Yes << false << false;
    // No drops the added row and closes, whether or not a code was typed.
    QTest::newRow("No") << "YENI" << Answer::No << true << false;
    QTest::newRow("No, nothing typed") << "" << Answer::No << true << false;
}

// "Kapat" with a company added and not saved asks; Yes saves it as "Tamam" does (its checks,
// its file), No drops it. A company row never stays without its file.
void TestCompanies::kapatWithAddedCompany() {
    QFETCH(QString, code);
    QFETCH(Answer, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    const QStringList before = folderFiles();
    auto w = openWindow();
    // Supplies one answer, used by the save question that "Kapat" asks.
    ScriptedAnswers answers({answer});
    w->cxButton1->click();
    const int64_t id = companies().asInt(QStringLiteral("ID"));
    if (!code.isEmpty()) type(*w, QStringLiteral("FIRMA_KODU"), code);
    // The question is still asked from the list page, with the added row not yet posted.
    w->cxPageControl1->setCurrentIndex(0);
    w->cxButton4->click();

    QVERIFY(!answers.shown().empty());
    QCOMPARE(answers.shown().front().title, QStringLiteral("Onay"));
    QCOMPARE(answers.shown().front().text,
             QStringLiteral("Yaptığınız değişiklikleri kaydetmek istiyor musunuz?"));
    QCOMPARE(w->isVisible(), !closes);
    if (!closes) {
        // Two messages: the save question, then the empty-code warning from "Tamam"'s checks.
        QCOMPARE(answers.shown().size(), size_t(2));
        QCOMPARE(answers.shown().back().text, QStringLiteral("Firma Kodu boş bırakılamaz"));
    }
    // Commits anything pending so the separate connection below sees whether the row was kept.
    registry().IBTransaction.commitRetaining();
    const QList<QList<db::Value>> rows =
        test::TestDb(db_->registryFile())
            .rows("select DATA_YOL from FIRMA_TANIM where ID = :ID", {{"ID", id}});
    if (saved) {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toText(), kStemAtMoment);
        QVERIFY(QFileInfo::exists(db_->companyFile(kStemAtMoment)));
    } else if (closes) {
        QCOMPARE(rows.size(), 0);
        QCOMPARE(folderFiles(), before);
    } else {
        // Still open: the row waits for a code or for "İptal", and has no file yet.
        QCOMPARE(folderFiles(), before);
        // "İptal" drops the row still being edited before the window is destroyed.
        w->cxButton6->click();
    }
}

void TestCompanies::deleteRemovesFileWhenCommitted_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("rowLeft");
    QTest::addColumn<bool>("fileLeft");
    // No keeps row and file even after a commit.
    QTest::newRow("No") << Answer::No << "commit" << true << true;
    // Yes with no commit afterwards: the deletion is still pending, so the committed count still
    // sees the row and the file stays.
    QTest::newRow("Yes, not yet committed") << Answer::Yes << "" << true << true;
    QTest::newRow("Yes, committed") << Answer::Yes << "commit" << false << false;
    // Closing the registry database counts as committing the deletion.
    QTest::newRow("Yes, committed by closing the registry")
        << Answer::Yes << "disconnect" << false << false;
    // The user window runs on the same registry module, so its "Tamam" commits IBTransaction and
    // with it the pending deletion.
    QTest::newRow("Yes, committed by the user window")
        << Answer::Yes << "userWindow" << false << false;
    // A rollback brings the row back and keeps the file.
    QTest::newRow("Yes, rolled back") << Answer::Yes << "rollback" << true << true;
    // "İptal" in the company window also undoes the pending deletion.
    QTest::newRow("Yes, İptal") << Answer::Yes << "iptal" << true << true;
}

// "Firma Sil" asks; a Yes deletes the row inside IBTransaction, and the file goes when that
// deletion is committed, by any commit of IBTransaction; a rollback keeps both.
void TestCompanies::deleteRemovesFileWhenCommitted() {
    QFETCH(Answer, answer);
    QFETCH(QString, then);
    QFETCH(bool, rowLeft);
    QFETCH(bool, fileLeft);
    const QString file = db_->companyFile(QStringLiteral("ABC"));
    {
        auto w = openWindow();
        ScriptedAnswers answers({answer});
        select(*w, QStringLiteral("ABC"));
        w->cxButton3->click();
        QCOMPARE(answers.shown().size(), size_t(1));
        QCOMPARE(answers.shown().front().title, QStringLiteral("Bilgi"));
        QCOMPARE(answers.shown().front().text,
                 QStringLiteral("Firma kaydını silmek istiyor musunuz ?"));
        QCOMPARE(answers.shown().front().icon, Icon::Warning);
        // A Yes removes ABC from the dataset at once, leaving XYZ; a No leaves both.
        QCOMPARE(companies().rowCount(), answer == Answer::Yes ? 1 : 2);
        // Not before the deletion is committed.
        QVERIFY(QFileInfo::exists(file));
        if (then == QLatin1String("iptal")) {
            // "Firma Değiştir" then "İptal" on the remaining row; the "İptal" also brings the
            // deleted ABC back into the dataset.
            w->cxButton2->click();
            w->cxButton6->click();
            QCOMPARE(companies().rowCount(), 2);
        }
        w->cxButton4->click();
        QVERIFY(!w->isVisible());
    }
    if (then == QLatin1String("commit")) {
        registry().IBTransaction.commitRetaining();
    } else if (then == QLatin1String("rollback")) {
        registry().IBTransaction.rollbackRetaining();
    } else if (then == QLatin1String("disconnect")) {
        registry().IBDatabase.close();
    } else if (then == QLatin1String("userWindow")) {
        // A user window on the same registry module; "Firma Değiştir" then "Tamam" on it commits
        // IBTransaction.
        admin::TFrm_Kullanici users(registry());
        users.show();
        users.cxButton2->click();
        users.cxButton5->click();
        QVERIFY(!users.isEditing());
    }
    // A deletion undone stays undone: a later commit deletes nothing either.
    if (then == QLatin1String("rollback") || then == QLatin1String("iptal"))
        registry().IBTransaction.commitRetaining();
    QCOMPARE(committed("select count(*) from FIRMA_TANIM where ID = :ID", {{"ID", abcId_}}).toInt(),
             rowLeft ? 1 : 0);
    QCOMPARE(QFileInfo::exists(file), fileLeft);
    // Only the deleted company's file may go; XYZ's file is never touched.
    QVERIFY(QFileInfo::exists(db_->companyFile(QStringLiteral("XYZ"))));
}

void TestCompanies::unsafeStemIsNeverAPath_data() {
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("victim");  // relative to the database folder
    // A stem with a sub-folder must not delete alt/KURBAN.FDB inside the database folder.
    QTest::newRow("sub-folder") << "alt/KURBAN"
                                << "alt/KURBAN.FDB";
    // %1 becomes the database folder's own name, so the stem leads out of the folder and back in:
    // for a folder named db it is ../db/KURBAN, which points at KURBAN.FDB at the folder's root.
    QTest::newRow("parent folder") << "../%1/KURBAN"
                                   << "KURBAN.FDB";
    // A backslash is a separator on Windows; the victim path carries the same backslash so it
    // names the file the stem would reach there.
    QTest::newRow("backslash") << "alt\\KURBAN"
                               << "alt\\KURBAN.FDB";
    // A drive-relative name on Windows; elsewhere it is just an odd file name in the folder.
    QTest::newRow("drive") << "C:KURBAN"
                           << "C:KURBAN.FDB";
}

// A DATA_YOL that is not a plain file name is never made into a path: deleting its company
// deletes the row and no file.
void TestCompanies::unsafeStemIsNeverAPath() {
    QFETCH(QString, stem);
    QFETCH(QString, victim);
    // Fills %1 for the parent-folder row; the other stems have no %1 and arg leaves them as they
    // are.
    stem = stem.arg(QFileInfo(db_->path()).fileName());
    const QString victimPath = db_->path() + u'/' + victim;
    writeFile(victimPath, "another company's data");
    // Puts the stem into ABC's DATA_YOL directly, since the window never makes such a name itself.
    db_->execRegistry(QStringLiteral("update FIRMA_TANIM set DATA_YOL = '%1' where ID = %2")
                          .arg(stem)
                          .arg(abcId_));
    {
        auto w = openWindow();
        ScriptedAnswers answers({Answer::Yes});
        select(*w, QStringLiteral("ABC"));
        w->cxButton3->click();
        // The deletion itself still goes ahead: only XYZ remains in the dataset.
        QCOMPARE(companies().rowCount(), 1);
        w->cxButton4->click();
    }
    registry().IBTransaction.commitRetaining();
    QCOMPARE(committed("select count(*) from FIRMA_TANIM where ID = :ID", {{"ID", abcId_}}).toInt(),
             0);
    // The marker bytes are intact, so no file was derived from the stem.
    QCOMPARE(fileBytes(victimPath), QByteArray("another company's data"));
}

void TestCompanies::openCompanyCannotBeDeleted_data() {
    QTest::addColumn<bool>("sameRow");
    // The session names ABC's file and ABC's row is the one deleted.
    QTest::newRow("the open company's row") << true;
    // XYZ's row is changed to name the same file in lower case, so it is refused because of the
    // file it names, not its ID, and letter case does not matter.
    QTest::newRow("another row naming its file") << false;
}

// The company open in this run is refused before the question, with a clear message.
void TestCompanies::openCompanyCannotBeDeleted() {
    QFETCH(bool, sameRow);
    // Acts as if ABC had been opened at login in this run.
    kit::session().companyId = abcId_;
    kit::session().companyFile = QStringLiteral("ABC");
    if (!sameRow)
        db_->execRegistry(
            QStringLiteral("update FIRMA_TANIM set DATA_YOL = 'abc' where ID = %1").arg(xyzId_));
    auto w = openWindow();
    ScriptedAnswers answers({Answer::Yes});
    select(*w, sameRow ? QStringLiteral("ABC") : QStringLiteral("XYZ"));
    w->cxButton3->click();
    // Only the warning is shown: the Yes answer is never used, because the delete question is not
    // reached.
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().title, QStringLiteral("Uyarı"));
    QCOMPARE(answers.shown().front().icon, Icon::Warning);
    QVERIFY(answers.shown().front().text.contains(QStringLiteral("açık")));
    // Neither row left the dataset, and after the commit both are still in the registry.
    QCOMPARE(companies().rowCount(), 2);
    registry().IBTransaction.commitRetaining();
    QCOMPARE(committed("select count(*) from FIRMA_TANIM").toInt(), 2);
    QVERIFY(QFileInfo::exists(db_->companyFile(QStringLiteral("ABC"))));
}

void TestCompanies::noFileCanBeMade_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("says");
    // Each row pairs a setup with a phrase the warning must contain.
    QTest::newRow("template missing") << "noTemplate"
                                      << "şablonu bulunamadı";
    QTest::newRow("folder cannot be written") << "readOnly"
                                              << "oluşturulamadı";
    QTest::newRow("folder on a server that does not answer") << "server"
                                                             << "sunucudan okunamadı";
    QTest::newRow("no folder set") << "empty"
                                   << "belirtilmemiş";
}

// When no company file can be made, the user is told why and the company is not saved: no row
// is left naming a file that does not exist. "İptal" then drops it.
void TestCompanies::noFileCanBeMade() {
    QFETCH(QString, setting);
    QFETCH(QString, says);
    // Kept until the test ends, so the folder stays unwritable while "Tamam" runs.
    std::unique_ptr<UnwritableFolder> readOnly;
    if (setting == QLatin1String("noTemplate")) {
        QVERIFY(QFile::remove(db_->templateFile()));
    } else if (setting == QLatin1String("readOnly")) {
        readOnly = std::make_unique<UnwritableFolder>(db_->path());
        // On some systems a folder's permissions cannot be taken away, and then the case cannot be
        // tested.
        if (readOnly->writable()) QSKIP("no way to make a folder read-only here");
    } else {
        // The old program folder is released first, then a new one is built whose folder setting
        // is a server-style path for the "server" row, or an empty string for the "empty" row.
        program_.reset();
        program_ = std::make_unique<test::TempProgramFolder>(
            setting == QLatin1String("server") ? QStringLiteral("localhost:/srv/lumora")
                                               : QString());
    }
    // Taken after the setup, so only files made by "Tamam" would change the listing.
    const QStringList before = folderFiles();
    auto w = openWindow();
    ScriptedAnswers answers;
    w->cxButton1->click();
    type(*w, QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"));
    w->cxButton5->click();

    // Exactly one message: the warning, with no question before it.
    QCOMPARE(answers.shown().size(), size_t(1));
    const kit::dialogs::Message& m = answers.shown().front();
    QCOMPARE(m.title, QStringLiteral("Uyarı"));
    QCOMPARE(m.icon, Icon::Warning);
    QVERIFY2(m.text.contains(says), qPrintable(m.text));
    // The window stays in edit mode, so the typed code is not lost and "İptal" is still possible.
    QVERIFY(w->isEditing());
    QCOMPARE(folderFiles(), before);
    // The row was not committed, so no registry row names a file that was never made.
    QCOMPARE(committed("select count(*) from FIRMA_TANIM where FIRMA_KODU = 'YENI'").toInt(), 0);

    w->cxButton6->click();
    registry().IBTransaction.commitRetaining();
    QCOMPARE(committed("select count(*) from FIRMA_TANIM").toInt(), 2);
    // No row without a file name was committed along the way.
    QCOMPARE(committed("select count(*) from FIRMA_TANIM where DATA_YOL is null").toInt(), 0);
}

// The next login offers a company added here and opens its new file.
void TestCompanies::nextLoginOpensNewCompany() {
    {
        // Adds and saves YENI, then closes the window; the block's end destroys it before the
        // login starts.
        auto w = openWindow();
        w->cxButton1->click();
        type(*w, QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"));
        w->cxButton5->click();
        w->cxButton4->click();
    }
    // Records any dialog the login shows; none is expected.
    ScriptedAnswers answers;
    app::TFrm_Giris login;
    login.show();
    // The login's company list already offers the company added in this run.
    QVERIFY(login.cxComboBox1->findText(QStringLiteral("YENI")) >= 0);
    login.cxComboBox1->setEditText(QStringLiteral("YENI"));
    login.cxTextEdit1->setText(QStringLiteral("ali"));
    login.cxTextEdit2->setText(QStringLiteral("Parola1"));
    // Calls the login button's handler directly instead of clicking it.
    login.cxButton1Click();
    QVERIFY(answers.shown().empty());
    QVERIFY(app::mainWindow());
    QVERIFY(data::Frm_DataModule->Database.isOpen());
    // Canonical paths hide differences in separators or links between the two ways of naming the
    // file.
    QCOMPARE(QFileInfo(data::Frm_DataModule->Database.databaseName()).canonicalFilePath(),
             QFileInfo(db_->companyFile(kStemAtMoment)).canonicalFilePath());
    // The session records the opened company by its file name, the stem picked at the fixed
    // moment.
    QCOMPARE(kit::session().companyFile, kStemAtMoment);
}

// Creates the application object and runs every private slot as a test case, with init and cleanup
// around each.
QTEST_MAIN(TestCompanies)
#include "tst_companies.moc"
