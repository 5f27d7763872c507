// The user window on a real registry database: add, change, "Tamam", "İptal", delete, "Kapat"
// with its question, right flags stored as "True"/"False", and passwords that are stored as
// hashes and log in through the login window, and editors that take what their column holds. What
// it shares with the company window (its run from the main window, "Tamam"'s checks, a row another
// workstation holds) is tested in tst_recordwindows.cpp.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

#include "admin/userwindow.h"
#include "app/login.h"
#include "app/mainwindow.h"
#include "core/password.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/company.h"
#include "support/dbfixture.h"
#include "support/workstation.h"
#include "widgets/recordgrid.h"
#include "widgets/textlimit.h"

using namespace lumora;
using admin::TFrm_Kullanici;
using kit::dialogs::Answer;
using kit::dialogs::Icon;
using kit::dialogs::ScriptedAnswers;
using widgets::RecordGridModel;

namespace {

QModelIndex valueIndex(const TFrm_Kullanici& w, const QString& field) {
    RecordGridModel* m = w.cxDBVerticalGrid1->gridModel();
    return m->index(m->modelRowOf(field), RecordGridModel::ValueColumn);
}

// Writes a value the way the record grid's editor does, keystroke by keystroke.
void type(TFrm_Kullanici& w, const QString& field, const QString& text) {
    const QModelIndex index = valueIndex(w, field);
    QVERIFY2(index.isValid(), qPrintable(field));
    QVERIFY(w.cxDBVerticalGrid1->gridModel()->setData(index, text, Qt::EditRole));
}

void tick(TFrm_Kullanici& w, const QString& field, bool on) {
    const QModelIndex index = valueIndex(w, field);
    QVERIFY2(index.isValid(), qPrintable(field));
    QVERIFY(w.cxDBVerticalGrid1->gridModel()->setData(index, on ? Qt::Checked : Qt::Unchecked,
                                                      Qt::CheckStateRole));
}

}  // namespace

class TestUsers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listMasksPasswords();
    void addThenKapat_data();
    void addThenKapat();
    void addThenKapatWithoutTyping_data();
    void addThenKapatWithoutTyping();
    void rightFlags_data();
    void rightFlags();
    void typedPasswordIsStoredAsHash_data();
    void typedPasswordIsStoredAsHash();
    void passwordTypedInEditorLogsIn_data();
    void passwordTypedInEditorLogsIn();
    void savingKeepsOrUpgradesStoredPassword_data();
    void savingKeepsOrUpgradesStoredPassword();
    void deleteAsks_data();
    void deleteAsks();
    void emptyList();
    void iptalUndoesEverythingPending();
    void editorsTakeWhatTheirColumnHolds_data();
    void editorsTakeWhatTheirColumnHolds();

private:
    std::unique_ptr<TFrm_Kullanici> openWindow();
    // Logs in through the login window; true when the main window came up.
    bool logIn(const QString& user, const QString& password);
    // From another attachment: what is committed.
    db::Value committed(const QString& sql, const test::Params& params = {});

    db::Dataset& users() { return company_->registry().Tbl_Kullanici; }
    // Makes the list row of the user current, as a click on the list does.
    void select(TFrm_Kullanici& w, const QString& userName);
    data::TFrm_DataModule_Firma& registry() { return company_->registry(); }

    // The registry with the company ABC (open on the company module) and the users.
    std::unique_ptr<test::Company> company_;
    std::unique_ptr<test::TempProgramFolder> program_;
    int64_t aliId_ = 0;
    int64_t veliId_ = 0;
    QString aliHash_;
};

void TestUsers::initTestCase() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    data::Frm_DataModule_Firma = new data::TFrm_DataModule_Firma(qApp);
    data::Frm_DataModule = new data::TFrm_DataModule(qApp);
}

void TestUsers::init() {
    company_ = std::make_unique<test::Company>(QStringLiteral("ABC"));
    program_ = std::make_unique<test::TempProgramFolder>(company_->folder());
    kit::session() = kit::Session{};
    aliHash_ = test::seededPasswordHash(QStringLiteral("Parola1"));
    aliId_ = company_->folder().addUser(QStringLiteral("ali"), aliHash_,
                                        QStringLiteral("Ali Yılmaz"), data::rightFlagColumns());
    // A row from an older installation: the password stored as typed.
    veliId_ = company_->folder().addUser(QStringLiteral("veli"), QStringLiteral("gizli"),
                                         QStringLiteral("Veli Kaya"), {QStringLiteral("LISTE")});
}

void TestUsers::cleanup() {
    delete app::mainWindow();
    data::Frm_DataModule->Database.close();
    data::Frm_DataModule_Firma->IBDatabase.close();
    kit::dialogs::clearAnswerer();
    program_.reset();
    company_.reset();
}

void TestUsers::select(TFrm_Kullanici& w, const QString& userName) {
    QVERIFY2(test::selectRow(w, userName), qPrintable(QStringLiteral("no user ") + userName));
    QCOMPARE(users().asText(QStringLiteral("KULLANICI_ADI")), userName);
}

std::unique_ptr<TFrm_Kullanici> TestUsers::openWindow() {
    auto w = std::make_unique<TFrm_Kullanici>(registry());
    w->show();
    return w;
}

db::Value TestUsers::committed(const QString& sql, const test::Params& params) {
    test::TestDb other(company_->folder().registryFile());
    return other.scalar(sql, params);
}

bool TestUsers::logIn(const QString& user, const QString& password) {
    ScriptedAnswers answers;
    app::TFrm_Giris login;
    login.show();  // reads Db_Ayar.ini and opens the registry again
    login.cxComboBox1->setEditText(QStringLiteral("ABC"));
    login.cxTextEdit1->setText(user);
    login.cxTextEdit2->setText(password);
    login.cxButton1Click();
    const bool in = app::mainWindow() != nullptr;
    // Refused only as a wrong password.
    if (!in) {
        [&] {
            QCOMPARE(answers.shown().size(), size_t(1));
            QCOMPARE(answers.shown().front().text, QStringLiteral("Yanlış Şifre"));
        }();
    }
    delete app::mainWindow();
    data::Frm_DataModule->Database.close();
    return in;
}

// The list shows one fixed mask for every stored password, never the value or its length.
void TestUsers::listMasksPasswords() {
    company_->folder().addUser(QStringLiteral("bos"), QString(), QString(), {});
    auto w = openWindow();
    const QAbstractItemModel* m = w->cxGrid1DBTableView1->model();
    QHash<QString, QString> shown;
    for (int r = 0; r < m->rowCount(); ++r) {
        shown.insert(m->index(r, 0).data().toString(), m->index(r, 1).data().toString());
        QVERIFY(!m->index(r, 1).data(widgets::ValueRole).isValid());
    }
    QCOMPARE(shown.value(QStringLiteral("ali")), RecordGridModel::passwordMask());
    QCOMPARE(shown.value(QStringLiteral("veli")), RecordGridModel::passwordMask());
    QCOMPARE(shown.value(QStringLiteral("bos")), QString());
}

void TestUsers::addThenKapat_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("No drops the user") << Answer::No;
    QTest::newRow("Yes saves it without the checks") << Answer::Yes;
}

// A new user with a name and no password, then "Kapat": the question; No drops the user, Yes
// saves it as it is ("Tamam"'s checks are not made on this path).
void TestUsers::addThenKapat() {
    QFETCH(Answer, answer);
    auto w = openWindow();
    ScriptedAnswers answers({answer});
    w->cxButton1->click();
    const int64_t id = users().asInt(QStringLiteral("ID"));
    type(*w, QStringLiteral("KULLANICI_ADI"), QStringLiteral("zeynep"));
    w->cxPageControl1->setCurrentIndex(0);
    w->cxButton4->click();

    QCOMPARE(answers.shown().size(), size_t(1));
    const kit::dialogs::Message& m = answers.shown().front();
    QCOMPARE(m.title, QStringLiteral("Onay"));
    QCOMPARE(m.text, QStringLiteral("Yaptığınız değişiklikleri kaydetmek istiyor musunuz?"));
    QCOMPARE(m.icon, Icon::Information);
    QCOMPARE(m.buttons, kit::dialogs::Buttons::YesNo);
    QVERIFY(!w->isVisible());
    // Nothing of it is left pending: No leaves nothing a commit could keep, Yes has committed
    // what a rollback could undo.
    if (answer == Answer::No)
        registry().IBTransaction.commitRetaining();
    else
        registry().IBTransaction.rollbackRetaining();
    const QList<QList<db::Value>> rows =
        test::TestDb(company_->folder().registryFile())
            .rows("select KULLANICI_ADI, SIFRE from KULLANICI where ID = :ID", {{"ID", id}});
    if (answer == Answer::No) {
        QCOMPARE(rows.size(), 0);
    } else {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toText(), QStringLiteral("zeynep"));
        QVERIFY(rows[0][1].isNull());
    }
    QCOMPARE(committed("select count(*) from KULLANICI").toInt(), answer == Answer::No ? 2 : 3);
}

void TestUsers::addThenKapatWithoutTyping_data() {
    QTest::addColumn<bool>("commit");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("a later commit keeps it") << true << 1;
    QTest::newRow("a later rollback removes it") << false << 0;
}

// "Kullanıcı Ekle" and "Kapat" without typing: no question, the window closes and the empty row
// stays pending in IBTransaction for whatever ends it.
void TestUsers::addThenKapatWithoutTyping() {
    QFETCH(bool, commit);
    QFETCH(int, rowsAfter);
    {
        auto w = openWindow();
        ScriptedAnswers answers;
        w->cxButton1->click();
        const int64_t id = users().asInt(QStringLiteral("ID"));
        w->cxPageControl1->setCurrentIndex(0);
        w->cxButton4->click();
        QVERIFY(answers.shown().empty());
        QVERIFY(!w->isVisible());
        QCOMPARE(committed("select count(*) from KULLANICI where ID = :ID", {{"ID", id}}).toInt(),
                 0);
        if (commit)
            registry().IBTransaction.commitRetaining();
        else
            registry().IBTransaction.rollbackRetaining();
        QCOMPARE(committed("select count(*) from KULLANICI where ID = :ID", {{"ID", id}}).toInt(),
                 rowsAfter);
    }
}

void TestUsers::rightFlags_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("cleared");
    QTest::newRow("a new user has no rights") << QStringList{} << QStringList{};
    QTest::newRow("two ticked") << QStringList{"EKLE", "YONETICI"} << QStringList{};
    QTest::newRow("ticked and cleared again") << QStringList{"SIL", "RAPOR"} << QStringList{"SIL"};
}

// A ticked box stores "True", a cleared one "False"; a new user starts with every flag off.
void TestUsers::rightFlags() {
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, cleared);
    auto w = openWindow();
    w->cxButton1->click();
    const int64_t id = users().asInt(QStringLiteral("ID"));
    type(*w, QStringLiteral("KULLANICI_ADI"), QStringLiteral("zeynep"));
    type(*w, QStringLiteral("SIFRE"), QStringLiteral("Parola9"));
    for (const QString& f : ticked) tick(*w, f, true);
    for (const QString& f : cleared) tick(*w, f, false);
    w->cxButton5->click();
    QVERIFY(!w->isEditing());

    kit::CurrentUser stored;
    for (const QString& flag : data::rightFlagColumns()) {
        const QString value =
            committed(QStringLiteral("select %1 from KULLANICI where ID = :ID").arg(flag),
                      {{"ID", id}})
                .toText();
        const bool granted = ticked.contains(flag) && !cleared.contains(flag);
        QCOMPARE(value, granted ? QStringLiteral("True") : QStringLiteral("False"));
        stored.flags.insert(flag, value);
        QCOMPARE(kit::rightGranted(stored, flag), granted);
    }
}

void TestUsers::typedPasswordIsStoredAsHash_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("Tamam") << "Tamam";
    QTest::newRow("Kapat answered Yes") << "KapatYes";
    QTest::newRow("moving on the list") << "moveOnList";
    QTest::newRow("adding another user") << "addAnother";
}

// Whatever posts the row, a password typed here reaches the database as its hash.
void TestUsers::typedPasswordIsStoredAsHash() {
    QFETCH(QString, path);
    const QString typed = QStringLiteral("Yeni-Şifre1");
    auto w = openWindow();
    ScriptedAnswers answers({Answer::Yes});
    select(*w, QStringLiteral("ali"));
    w->cxButton2->click();
    type(*w, QStringLiteral("SIFRE"), typed);

    if (path == QLatin1String("Tamam")) {
        w->cxButton5->click();
    } else if (path == QLatin1String("KapatYes")) {
        w->cxPageControl1->setCurrentIndex(0);
        w->cxButton4->click();
        QVERIFY(!w->isVisible());
    } else {
        if (path == QLatin1String("moveOnList")) {
            select(*w, QStringLiteral("veli"));
        } else {
            w->cxButton1->click();
        }
        registry().IBTransaction.commitRetaining();
    }
    const QString stored =
        committed("select SIFRE from KULLANICI where ID = :ID", {{"ID", aliId_}}).toText();
    QVERIFY(stored != typed);
    QVERIFY(password::isHash(stored));
    QVERIFY(password::verify(stored, typed));
}

void TestUsers::passwordTypedInEditorLogsIn_data() {
    QTest::addColumn<bool>("withStoredValue");
    QTest::newRow("the password typed") << false;
    QTest::newRow("what the database holds") << true;
}

// A user added with the record grid's own editor logs in with the password typed, and not
// with the text the database holds.
void TestUsers::passwordTypedInEditorLogsIn() {
    QFETCH(bool, withStoredValue);
    const QString typed = QStringLiteral("Gizli-Parola7");
    {
        auto w = openWindow();
        w->cxButton1->click();
        type(*w, QStringLiteral("KULLANICI_ADI"), QStringLiteral("zeynep"));
        w->cxDBVerticalGrid1->focusField(QStringLiteral("SIFRE"));
        auto* delegate =
            qobject_cast<widgets::RecordGridDelegate*>(w->cxDBVerticalGrid1->itemDelegate());
        QVERIFY(delegate);
        auto* editor = qobject_cast<QLineEdit*>(delegate->openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->echoMode(), QLineEdit::Password);
        QTest::keyClicks(editor, typed);
        w->cxButton5->click();
        QVERIFY(!w->isEditing());
    }
    const QString stored =
        committed("select SIFRE from KULLANICI where KULLANICI_ADI = 'zeynep'").toText();
    QVERIFY(password::isHash(stored));
    QCOMPARE(logIn(QStringLiteral("zeynep"), withStoredValue ? stored : typed), !withStoredValue);
}

void TestUsers::savingKeepsOrUpgradesStoredPassword_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("typeFullName");
    QTest::newRow("legacy plain, saved unchanged") << "veli"
                                                   << "gizli" << false;
    QTest::newRow("legacy plain, name changed") << "veli"
                                                << "gizli" << true;
    QTest::newRow("hash, name changed") << "ali"
                                        << "Parola1" << true;
}

// A user saved here with a legacy plain password gets its hash (and still logs in with it); a
// stored hash left untouched stays exactly as it was.
void TestUsers::savingKeepsOrUpgradesStoredPassword() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, typeFullName);
    const QString before =
        committed("select SIFRE from KULLANICI where KULLANICI_ADI = :N", {{"N", user}}).toText();
    QVERIFY(logIn(user, password));
    {
        auto w = openWindow();
        select(*w, user);
        w->cxButton2->click();
        if (typeFullName) type(*w, QStringLiteral("ADI_SOYADI"), QStringLiteral("Yeni Ad"));
        w->cxButton5->click();
        QVERIFY(!w->isEditing());
    }
    const QString after =
        committed("select SIFRE from KULLANICI where KULLANICI_ADI = :N", {{"N", user}}).toText();
    if (password::isHash(before)) {
        QCOMPARE(after, before);
    } else {
        QVERIFY(password::isHash(after));
        QVERIFY(password::verify(after, password));
    }
    QVERIFY(logIn(user, password));
}

void TestUsers::deleteAsks_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("No") << Answer::No;
    QTest::newRow("Yes") << Answer::Yes;
}

// "Kullanıcı Sil" asks first; Yes deletes the row inside IBTransaction, uncommitted.
void TestUsers::deleteAsks() {
    QFETCH(Answer, answer);
    auto w = openWindow();
    ScriptedAnswers answers({answer});
    select(*w, QStringLiteral("veli"));
    w->cxButton3->click();
    QCOMPARE(answers.shown().size(), size_t(1));
    const kit::dialogs::Message& m = answers.shown().front();
    QCOMPARE(m.title, QStringLiteral("Bilgi"));
    QCOMPARE(m.text, QStringLiteral("Kullanıcı kaydını silmek istiyor musunuz ?"));
    QCOMPARE(m.icon, Icon::Warning);
    const bool yes = answer == Answer::Yes;
    QCOMPARE(users().rowCount(), yes ? 1 : 2);
    QCOMPARE(committed("select count(*) from KULLANICI where ID = :ID", {{"ID", veliId_}}).toInt(),
             1);
    registry().IBTransaction.commitRetaining();
    QCOMPARE(committed("select count(*) from KULLANICI where ID = :ID", {{"ID", veliId_}}).toInt(),
             yes ? 0 : 1);
}

// With every user deleted, change and delete say there is nothing to act on and "Kapat" asks
// for a user and keeps the window open until one is added.
void TestUsers::emptyList() {
    auto w = openWindow();
    ScriptedAnswers answers({Answer::Yes, Answer::Yes});
    w->cxButton3->click();
    w->cxButton3->click();
    QVERIFY(users().isEmpty());
    answers.clear();

    w->cxButton2->click();
    w->cxButton3->click();
    w->cxButton4->click();
    QVERIFY(w->isVisible());
    const std::vector<kit::dialogs::Message>& shown = answers.shown();
    QCOMPARE(shown.size(), size_t(3));
    QCOMPARE(shown[0].title, QStringLiteral("Bilgi"));
    QCOMPARE(shown[0].text, QStringLiteral("Değiştirilecek kullanici kaydı bulunamadı !"));
    QCOMPARE(shown[0].icon, Icon::Information);
    QCOMPARE(shown[1].title, QStringLiteral("Bilgi"));
    QCOMPARE(shown[1].text, QStringLiteral("Silinecek kullanıcı kaydı bulunamadı !"));
    QCOMPARE(shown[1].icon, Icon::Information);
    QCOMPARE(shown[2].title, QString::fromUtf8(kit::kAppTitle));
    QCOMPARE(shown[2].text, QStringLiteral("Kullanıcı ekleyiniz"));
    QVERIFY(!w->isEditing());

    answers.clear();
    w->cxButton1->click();
    w->cxPageControl1->setCurrentIndex(0);
    w->cxButton4->click();
    QVERIFY(answers.shown().empty());
    QVERIFY(!w->isVisible());
}

// "İptal" undoes everything pending on IBTransaction: the user added now and a deletion made
// before, and returns to the list with the edit page disabled.
void TestUsers::iptalUndoesEverythingPending() {
    auto w = openWindow();
    ScriptedAnswers answers({Answer::Yes});
    select(*w, QStringLiteral("veli"));
    w->cxButton3->click();
    QCOMPARE(users().rowCount(), 1);
    w->cxButton1->click();
    type(*w, QStringLiteral("KULLANICI_ADI"), QStringLiteral("zeynep"));
    w->cxButton6->click();
    QVERIFY(!w->isEditing());
    QCOMPARE(w->cxPageControl1->currentIndex(), 0);
    QVERIFY(!w->cxDBVerticalGrid1->isEnabled());
    QCOMPARE(users().rowCount(), 2);
    registry().IBTransaction.commitRetaining();
    QCOMPARE(committed("select count(*) from KULLANICI").toInt(), 2);
    QCOMPARE(committed("select count(*) from KULLANICI where KULLANICI_ADI = 'zeynep'").toInt(), 0);
}

void TestUsers::editorsTakeWhatTheirColumnHolds_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("kept");      // characters of a 300-character paste the editor keeps
    QTest::addColumn<int>("messages");  // messages at the cell
    QTest::newRow("Kullanıcı Adı") << "KULLANICI_ADI" << 100 << 1;
    QTest::newRow("Adı Soyadı") << "ADI_SOYADI" << 100 << 1;
    // The column holds the password's hash, not what is typed.
    QTest::newRow("Şifre: not limited by its column") << "SIFRE" << 300 << 0;
}

// The record page's editors take what their registry column holds: a longer paste is cut with
// one message at the cell; the password's editor takes the whole paste.
void TestUsers::editorsTakeWhatTheirColumnHolds() {
    QFETCH(QString, field);
    QFETCH(int, kept);
    QFETCH(int, messages);
    ScriptedAnswers answers;
    auto w = openWindow();
    w->cxButton1->click();
    w->cxDBVerticalGrid1->focusField(field);
    auto* editor = qobject_cast<QLineEdit*>(w->cxDBVerticalGrid1->editor());
    QVERIFY(editor);
    QString text;
    for (int i = 0; i < 300; ++i) text += i % 10 == 9 ? QChar(u'0' + (i / 10) % 10) : u'ğ';
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->text(), text.left(kept));
    auto* note = w->cxDBVerticalGrid1->findChild<QLabel*>(QStringLiteral("cellMessage"));
    QCOMPARE(note && note->isVisible() ? 1 : 0, messages);
    if (messages) QCOMPARE(note->text(), widgets::textLimitMessage(100));
    // What the editor shows is what the row holds.
    if (field != QLatin1String("SIFRE")) QCOMPARE(users().asText(field), text.left(kept));
    QVERIFY(answers.shown().empty());
}

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
