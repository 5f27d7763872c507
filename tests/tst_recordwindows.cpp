// What the user and the company window share (admin/recordwindow.*), each case a row per window
// on one registry: the window run from the main window's command, "Tamam"'s checks, and a row
// another workstation holds. What is their own is tested in tst_users.cpp and tst_companies.cpp.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

#include "admin/companywindow.h"
#include "admin/recordwindow.h"
#include "admin/userwindow.h"
#include "core/clock.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/company.h"
#include "support/workstation.h"
#include "widgets/recordgrid.h"

using namespace lumora;
using kit::dialogs::Icon;
using kit::dialogs::ScriptedAnswers;
using widgets::RecordGridModel;

namespace {

// A window's facts the cases need: its table, the row they work on (by the list's first
// column), a field typed there, and the file that lives and dies with a row (companies only).
struct Setup {
    QString table;
    QString keyField;
    QString row;
    QString field;
    QString typed;
    bool rowHasFile = false;
};

Setup setupOf(const QString& window) {
    if (window == QLatin1String("users"))
        return {QStringLiteral("KULLANICI"), QStringLiteral("KULLANICI_ADI"), QStringLiteral("ali"),
                QStringLiteral("ADI_SOYADI"), QStringLiteral("Ali Can")};
    return {QStringLiteral("FIRMA_TANIM"), QStringLiteral("FIRMA_KODU"), QStringLiteral("ABC"),
            QStringLiteral("UNVANI"),      QStringLiteral("ABC Yeni"),   true};
}

}  // namespace

class TestRecordWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void showRunsModally_data();
    void showRunsModally();
    void tamamChecks_data();
    void tamamChecks();
    void lockConflict_data();
    void lockConflict();

private:
    std::unique_ptr<admin::RecordWindow> openWindow(const QString& window);
    db::Dataset& datasetOf(const QString& window);
    // From another attachment: what is committed.
    db::Value committed(const QString& sql, const test::Params& params = {});
    QStringList folderFiles() const;

    // The registry holds the company XYZ (open on the company module, as after a login), the
    // company ABC and the users ali and veli.
    std::unique_ptr<test::Company> company_;
    std::unique_ptr<test::TempProgramFolder> program_;
    int64_t aliId_ = 0;
    int64_t abcId_ = 0;
};

void TestRecordWindows::initTestCase() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestRecordWindows::init() {
    company_ = std::make_unique<test::Company>(QStringLiteral("XYZ"), QStringLiteral("XYZ A.Ş."));
    program_ = std::make_unique<test::TempProgramFolder>(company_->folder());
    kit::session() = kit::Session{};
    clock::setFixedNow(QDateTime(QDate(2025, 6, 15), QTime(9, 3, 7)));
    abcId_ = company_->folder().addCompany(QStringLiteral("ABC"), QStringLiteral("ABC"),
                                           QStringLiteral("ABC Ltd."));
    aliId_ = company_->folder().addUser(QStringLiteral("ali"),
                                        test::seededPasswordHash(QStringLiteral("P1")),
                                        QStringLiteral("Ali Yılmaz"), data::rightFlagColumns());
    company_->folder().addUser(QStringLiteral("veli"), QStringLiteral("gizli"),
                               QStringLiteral("Veli Kaya"), {QStringLiteral("LISTE")});
}

void TestRecordWindows::cleanup() {
    kit::dialogs::clearAnswerer();
    clock::setFixedNow(QDateTime());
    program_.reset();
    company_.reset();
}

std::unique_ptr<admin::RecordWindow> TestRecordWindows::openWindow(const QString& window) {
    std::unique_ptr<admin::RecordWindow> w;
    if (window == QLatin1String("users"))
        w = std::make_unique<admin::TFrm_Kullanici>(company_->registry());
    else
        w = std::make_unique<admin::TFrm_Firma_Tanimlari>(company_->registry());
    w->show();
    return w;
}

db::Dataset& TestRecordWindows::datasetOf(const QString& window) {
    return window == QLatin1String("users") ? company_->registry().Tbl_Kullanici
                                            : company_->registry().Tbl_Firma_Tanim;
}

db::Value TestRecordWindows::committed(const QString& sql, const test::Params& params) {
    test::TestDb other(company_->folder().registryFile());
    return other.scalar(sql, params);
}

QStringList TestRecordWindows::folderFiles() const {
    return QDir(company_->folder().path()).entryList(QDir::Files, QDir::Name);
}

void TestRecordWindows::showRunsModally_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("listHeaders");
    QTest::addColumn<QStringList>("recordCaptions");
    QTest::addColumn<QStringList>("hiddenRows");       // fields with no row on the record page
    QTest::addColumn<QStringList>("unfocusableRows");  // rows the cursor passes over

    QTest::newRow("users") << "users"
                           << "Kullanıcı Bilgisi"
                           << QStringList{"Kullanıcı Listesi", "Kullanıcı Tanımları"}
                           << QStringList{"Kullanıcı Ekle", "Kullanıcı Değiştir",
                                          "Kullanıcı Sil",  "Kapat",
                                          "Tamam",          "İptal"}
                           << QStringList{"Kullanıcı Adı", "Şifre"}
                           << QStringList{"KULLANICI TANIMLARI ",
                                          "Kullanıcı Adı",
                                          "Şifre",
                                          "Adı Soyadı",
                                          "Ekle",
                                          "Değiştir",
                                          "Sil",
                                          "Liste",
                                          "Rapor",
                                          "Tanımlar",
                                          "Yönetici"}
                           << QStringList{"INCELE"} << QStringList{};
    QTest::newRow("companies") << "companies"
                               << "Firma Bilgisi" << QStringList{"Firma Listesi", "Firma Tanımları"}
                               << QStringList{"Firma Ekle", "Firma Değiştir", "Firma Sil",
                                              "Kapat",      "Tamam",          "İptal"}
                               << QStringList{"Firma Kodu", "Firma Ünvanı", "Veri Tabanı Adı"}
                               << QStringList{"FİRMA BİLGİLERİ ", "Firma Kodu", "Firma Ünvanı",
                                              "Veri Tabanı Adı"}
                               << QStringList{} << QStringList{"DATA_YOL"};
}

// The main window's command opens the window modally on the list page, the record page and
// "Tamam"/"İptal" disabled and the list focused; "Kapat" ends it and its dataset closes.
void TestRecordWindows::showRunsModally() {
    QFETCH(QString, window);
    QFETCH(QString, title);
    QFETCH(QStringList, tabs);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, listHeaders);
    QFETCH(QStringList, recordCaptions);
    QFETCH(QStringList, hiddenRows);
    QFETCH(QStringList, unfocusableRows);
    ScriptedAnswers answers;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<admin::RecordWindow*>(QApplication::activeModalWidget());
        QVERIFY(w);
        seen = true;
        const auto close = qScopeGuard([w] { w->cxButton4->click(); });
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE((QStringList{w->cxPageControl1->tabText(0), w->cxPageControl1->tabText(1)}), tabs);
        QCOMPARE(w->cxPageControl1->currentIndex(), 0);
        QStringList shown;
        for (QPushButton* b :
             {w->cxButton1, w->cxButton2, w->cxButton3, w->cxButton4, w->cxButton5, w->cxButton6})
            shown << b->text();
        QCOMPARE(shown, buttons);
        QVERIFY(!w->cxDBVerticalGrid1->isEnabled());
        QVERIFY(!w->cxButton5->isEnabled());
        QVERIFY(!w->cxButton6->isEnabled());
        QCOMPARE(w->focusWidget(), w->cxGrid1DBTableView1);

        const QAbstractItemModel* list = w->cxGrid1DBTableView1->model();
        QStringList headers;
        for (int c = 0; c < list->columnCount(); ++c)
            headers << list->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, listHeaders);

        RecordGridModel* m = w->cxDBVerticalGrid1->gridModel();
        QStringList captions;
        for (int r = 0; r < m->rowCount(); ++r) captions << m->index(r, 0).data().toString();
        QCOMPARE(captions, recordCaptions);
        for (const QString& field : hiddenRows) QCOMPARE(m->modelRowOf(field), -1);
        for (const QString& field : unfocusableRows)
            QVERIFY2(!m->isFocusableRow(m->modelRowOf(field)), qPrintable(field));
    });
    if (window == QLatin1String("users"))
        admin::showKullanici(nullptr, company_->registry());
    else
        admin::showFirmaTanimlari(nullptr, company_->registry());
    QVERIFY(seen);
    QVERIFY(answers.shown().empty());
    QVERIFY(!datasetOf(window).isOpen());
}

void TestRecordWindows::tamamChecks_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("typed");  // "FIELD=value"
    QTest::addColumn<QString>("message");
    QTest::newRow("user: no name")
        << "users" << QStringList{"SIFRE=Parola9"} << "Kullanıcı Adı boş bırakılamaz";
    QTest::newRow("user: no password")
        << "users" << QStringList{"KULLANICI_ADI=zeynep"} << "Şifre boş bırakılamaz";
    QTest::newRow("user: neither") << "users" << QStringList{} << "Kullanıcı Adı boş bırakılamaz";
    QTest::newRow("company: no code")
        << "companies" << QStringList{"UNVANI=Kodsuz Ltd."} << "Firma Kodu boş bırakılamaz";
}

// "Tamam" on an added row refuses an empty required field in the plain message dialog: the row
// stays under edit, nothing is committed and no file is made.
void TestRecordWindows::tamamChecks() {
    QFETCH(QString, window);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    const Setup setup = setupOf(window);
    const QStringList before = folderFiles();
    const QString count = QStringLiteral("select count(*) from %1").arg(setup.table);
    const int64_t rows = committed(count).toInt();
    auto w = openWindow(window);
    ScriptedAnswers answers;
    w->cxButton1->click();
    const int64_t id = datasetOf(window).asInt(QStringLiteral("ID"));
    QVERIFY(w->isEditing());
    QCOMPARE(w->cxPageControl1->currentIndex(), 1);
    for (const QString& t : typed)
        QVERIFY(test::typeInto(*w, t.section(u'=', 0, 0), t.section(u'=', 1)));

    w->cxButton5->click();
    QCOMPARE(answers.shown().size(), size_t(1));
    const kit::dialogs::Message& m = answers.shown().front();
    QCOMPARE(m.text, message);
    QCOMPARE(m.title, QString::fromUtf8(kit::kAppTitle));
    QCOMPARE(m.icon, Icon::None);
    QVERIFY(w->isEditing());
    QVERIFY(w->cxButton5->isEnabled());
    QCOMPARE(datasetOf(window).asInt(QStringLiteral("ID")), id);
    QCOMPARE(committed(count + QStringLiteral(" where ID = :ID"), {{"ID", id}}).toInt(), 0);
    QCOMPARE(committed(count).toInt(), rows);
    QCOMPARE(folderFiles(), before);
}

void TestRecordWindows::lockConflict_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("deleting");
    QTest::newRow("user: change") << "users" << false;
    QTest::newRow("user: delete") << "users" << true;
    QTest::newRow("company: change") << "companies" << false;
    QTest::newRow("company: delete") << "companies" << true;
}

// A row with another attachment's pending change: "Tamam" of a change, or "Sil", meets the
// server's lock conflict at once in the error box, and the handler itself raises it as one;
// the row stays (a company's file too). Once the other side is done, the window goes on: the
// change is saved, or the row deleted (a company's file with the deletion's commit).
void TestRecordWindows::lockConflict() {
    QFETCH(QString, window);
    QFETCH(bool, deleting);
    const Setup setup = setupOf(window);
    const int64_t id = window == QLatin1String("users") ? aliId_ : abcId_;
    const QString file = company_->folder().companyFile(setup.row);
    db::Dataset& ds = datasetOf(window);
    auto w = openWindow(window);
    ScriptedAnswers answers;
    test::TestDb other(company_->folder().registryFile());
    QCOMPARE(other.exec(QStringLiteral("update %1 set %2 = 'Başkası' where ID = :ID")
                            .arg(setup.table, setup.field),
                        {{"ID", id}}),
             1);
    QVERIFY(test::selectRow(*w, setup.row));
    QCOMPARE(ds.asText(setup.keyField), setup.row);
    if (!deleting) {
        w->cxButton2->click();
        QVERIFY(test::typeInto(*w, setup.field, setup.typed));
    }
    const int rows = ds.rowCount();
    const auto attempt = [&] { (deleting ? w->cxButton3 : w->cxButton5)->click(); };
    // Clicked, the server's error reaches the error box; the handler itself raises it as a lock
    // conflict.
    attempt();
    QList<kit::dialogs::Message> errors;
    for (const auto& m : answers.shown())
        if (m.icon == Icon::Error) errors.append(m);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.front().title, QString::fromUtf8(kit::kAppTitle));
    bool conflict = false;
    try {
        deleting ? w->cxButton3Click() : w->cxButton5Click();
    } catch (const db::DbError& e) {
        conflict = e.isLockConflict();
        // What happened and what to do, then the engine's own text.
        QCOMPARE(errors.front().text,
                 kit::errorText(QStringLiteral("Bu kayıt şu anda başka bir kullanıcı tarafından "
                                               "değiştiriliyor; değişikliğiniz kaydedilmedi. Diğer "
                                               "kullanıcının işini bitirmesini bekleyip yeniden "
                                               "deneyin; sorun sürerse pencereyi kapatıp yeniden "
                                               "açın.\n\n") +
                                e.message()));
    }
    QVERIFY(conflict);
    QCOMPARE(ds.rowCount(), rows);
    QCOMPARE(w->isEditing(), !deleting);
    if (setup.rowHasFile) {
        company_->registry().IBTransaction.commitRetaining();
        QVERIFY(QFileInfo::exists(file));
    }

    other.rollback();
    attempt();
    company_->registry().IBTransaction.commitRetaining();
    if (deleting) {
        QCOMPARE(ds.rowCount(), rows - 1);
        QCOMPARE(
            committed(QStringLiteral("select count(*) from %1 where ID = :ID").arg(setup.table),
                      {{"ID", id}})
                .toInt(),
            0);
    } else {
        QVERIFY(!w->isEditing());
        QCOMPARE(
            committed(
                QStringLiteral("select %1 from %2 where ID = :ID").arg(setup.field, setup.table),
                {{"ID", id}})
                .toText(),
            setup.typed);
    }
    if (setup.rowHasFile) QCOMPARE(QFileInfo::exists(file), !deleting);
}

QTEST_MAIN(TestRecordWindows)
#include "tst_recordwindows.moc"
