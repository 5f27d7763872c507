// Every window's commands, each made to fail by a real database error: the window's attachment
// is ended from a second attachment of the same file (through the engine's monitoring tables,
// as a database administrator ends a workstation's connection), so that the command's next call
// on it fails with the engine's own error. The command ends at its own edge: exactly one error
// box, and the window is still open, its controls enabled, no wait cursor left, and it can be
// closed. No error may reach the application object on its way through Qt's frames.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "admin/companywindow.h"
#include "admin/gelirgider.h"
#include "admin/lookuplist.h"
#include "admin/userwindow.h"
#include "app/login.h"
#include "app/mainwindow.h"
#include "core/clock.h"
#include "data/datamodules.h"
#include "db/dataset.h"
#include "db/error.h"
#include "endofday/eksikgunler.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "report/gunsonurapor.h"
#include "support/dbfixture.h"
#include "support/stationwindows.h"
#include "support/workstation.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"

using namespace lumora;
using kit::dialogs::Answer;
using kit::dialogs::ScriptedAnswers;

namespace {

// The windows, each opened on the books as its command in the program opens it.
enum class Window {
    Main,
    List,
    MissingDays,
    EntryForm,
    Report,
    Items,
    Registers,
    ItemTypes,
    Banks,
    Users,
    Companies
};

// The attachment the row ends: the company database's or the registry's (FIRMA.FDB).
enum class Attachment { Company, Registry };

const int64_t kRecord = 500;  // the saved end-of-day record of 4 March

// A company folder as a login finds it: the registry with the users "ayse" (every right) and
// "mehmet", and the company ESKI; the company template, which each row copies into a company
// of its own, with two cash registers, a bank, an item type, three items and one saved
// record. The program folder's Db_Ayar.ini names the folder.
class Books {
public:
    Books() {
        folder_.addCompany(QStringLiteral("ESKI"), QStringLiteral("ESKI"));
        folder_.addUser(QStringLiteral("ayse"), QStringLiteral("gizli"),
                        QStringLiteral("Ayşe Yılmaz"), data::rightFlagColumns());
        folder_.addUser(QStringLiteral("mehmet"), QStringLiteral("gizli"),
                        QStringLiteral("Mehmet Kaya"), {QStringLiteral("LISTE")});
        test::TestDb books(folder_.templateFile());
        for (const char* sql : {
                 "INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez Kasa')",
                 "INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube Kasa')",
                 "INSERT INTO TBL_BANKA_TANIM(ID, BANKA) VALUES (1, 'Ziraat')",
                 "INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (1, 'Satış')",
                 "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                 "VALUES (1, 'Nakit', 1, 1, 1)",
                 "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                 "VALUES (2, 'Kredi Kartı', 1, 1, 2)",
                 "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                 "VALUES (3, 'Masraf', 2, 1, 3)",
                 "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA) "
                 "VALUES (500, '2024-03-04', 1, 'Pazartesi')",
                 "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TIPI, TUTAR) "
                 "VALUES (601, 500, 1, 1, 100.00)",
                 "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TIPI, TUTAR) "
                 "VALUES (602, 500, 2, 1, NULL)",
                 "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TIPI, TUTAR) "
                 "VALUES (603, 500, 3, 2, 20.00)",
             })
            books.exec(QString::fromUtf8(sql));
        for (const char* g :
             {"GEN_TBL_KASA_ID", "GEN_TBL_BANKA_TANIM_ID", "GEN_TBL_TUR_TANIM_ID",
              "GEN_TBL_GELIR_GIDER_ID", "GEN_TBL_GUNSONU_ID", "GEN_TBL_GUNSONU_DETAY_ID"})
            books.connection().executeImmediate(
                books.transaction(),
                QStringLiteral("SET GENERATOR %1 TO 1000").arg(QLatin1String(g)));
        books.commit();
    }

    // A company of its own for the next row, a copy of the template; returns its code.
    QString nextCompany() {
        const QString code = QStringLiteral("F%1").arg(++companies_, 2, 10, QLatin1Char('0'));
        folder_.addCompany(code, code, QStringLiteral("Demo Ticaret"));
        return code;
    }

    const test::TempDbFolder& folder() const { return folder_; }

private:
    test::TempDbFolder folder_;
    test::TempProgramFolder program_{folder_};
    int companies_ = 0;
};

// The attachment's number in the engine's monitoring tables.
int64_t attachmentId(db::Connection& connection) {
    db::Transaction tr(connection);
    db::Dataset own(tr, QStringLiteral("Baglanti"));
    own.setSelectSql(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    own.open();
    const int64_t id = own.field(0).toInt();
    own.close();
    tr.commit();
    return id;
}

// Ends the attachment of `connection` from a second attachment of the same file: every later
// call of the program on it fails with the engine's own error. True when the engine ended it.
bool endAttachment(db::Connection& connection) {
    const int64_t id = attachmentId(connection);
    test::TestDb administrator(connection.databaseName());
    const int ended = administrator.exec(
        QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"),
        {{QStringLiteral("ID"), id}});
    administrator.commit();
    return ended == 1;
}

// What the engine answers any call on an ended attachment: its own text, and the text the error
// box shows for it.
struct EndedAnswer {
    QString engine, shown;
};
EndedAnswer answerOfEnded(db::Connection& connection) {
    try {
        attachmentId(connection);
    } catch (const db::DbError& e) {
        return {e.message(), e.displayText()};
    }
    return {};
}

// The error boxes of the application among the messages shown.
QStringList errorBoxes(const ScriptedAnswers& answers) {
    QStringList texts;
    for (const auto& m : answers.shown())
        if (m.icon == kit::dialogs::Icon::Error && m.title == QString::fromUtf8(kit::kAppTitle))
            texts << m.text;
    return texts;
}

// Lets the event loop run what the command left for it (an error box that waits for it, the
// view's deferred repaints).
void settle() {
    for (int i = 0; i < 3; ++i) QTest::qWait(20);
}

// While it lives: any modal window other than `own` that a step opens is closed again, once it
// has shown an error box (`waitForBox`; or had the time a first step takes), else as soon as
// it is up. Their object names are kept.
class ModalCloser {
public:
    ModalCloser(QWidget* own, const ScriptedAnswers& answers, bool waitForBox)
        : own_(own), answers_(answers), waitForBox_(waitForBox) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    QStringList closed;

private:
    void tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == own_) {
            waited_ = 0;
            return;
        }
        if (waitForBox_ ? answers_.shown().empty() && ++waited_ < 300 : ++waited_ < 3) return;
        waited_ = 0;
        if (closed.isEmpty() || closed.last() != modal->objectName()) closed << modal->objectName();
        modal->close();
    }

    QPointer<QWidget> own_;
    const ScriptedAnswers& answers_;
    const bool waitForBox_;
    QTimer timer_;
    int waited_ = 0;
};

// Every control of the window that takes input and is enabled now.
QList<QPointer<QWidget>> enabledControls(QWidget* window) {
    QList<QPointer<QWidget>> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isEnabled() || !w->isVisibleTo(window)) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w)) controls << w;
    }
    return controls;
}

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className())
                                     : w->objectName();
}

widgets::DataGrid* gridOf(QWidget* window) {
    return window->findChild<widgets::DataGrid*>();
}

// The view cell of `field` in the grid's current row (its first row when none is current).
QModelIndex currentCell(widgets::DataGrid* grid, const QString& field) {
    const int column = grid->datasetModel()->columnOf(field);
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    return grid->model()->index(row, column);
}

Qt::Key keyNamed(const QString& name) {
    static const QHash<QString, Qt::Key> keys = {
        {QStringLiteral("Insert"), Qt::Key_Insert}, {QStringLiteral("Delete"), Qt::Key_Delete},
        {QStringLiteral("F2"), Qt::Key_F2},         {QStringLiteral("F3"), Qt::Key_F3},
        {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("Return"), Qt::Key_Return},
    };
    return keys.value(name, Qt::Key_unknown);
}

}  // namespace

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Attachment)

class TestCommandErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void commandFails_data();
    void commandFails();
    void commandWithoutDatabaseWork_data();
    void commandWithoutDatabaseWork();

private:
    // Logs in as "ayse" on the row's company through the login window; the main window
    // comes up.
    bool logIn();
    // The window made on the books (not shown yet). A window made here is owned by `owned`;
    // the main window is the program's own.
    QWidget* open(Window window, std::unique_ptr<QWidget>& owned);
    // One step of a row, as the operator takes it (see commandFails_data).
    bool step(QWidget* window, const QString& step);
    // The window's own way out, tried up to three times; true when it is gone.
    bool close(Window kind, QWidget* window, ScriptedAnswers& answers);
    // A row of either table: the window ready, its attachment ended, the command, then exactly
    // `boxes` error boxes, the modal window `opens` opened (when named), and the window usable
    // and closable.
    void runRow(Window window, const QStringList& before, const QString& command,
                Attachment attachment, int boxes, const QString& opens);

    std::unique_ptr<Books> books_;
    QString company_;  // the row's own company
};

void TestCommandErrors::initTestCase() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    books_ = std::make_unique<Books>();
}

void TestCommandErrors::init() {
    // An error that passes through Qt's frames to the application object is a command without
    // its edge, even though the box it shows looks the same.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("uygulama nesnesine ulaştı")));
    clock::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    company_ = books_->nextCompany();
}

void TestCommandErrors::cleanupTestCase() {
    books_.reset();
}

void TestCommandErrors::cleanup() {
    delete app::mainWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The modules let their attachments go, ended or not.
    delete data::Frm_DataModule;
    data::Frm_DataModule = nullptr;
    delete data::Frm_DataModule_Firma;
    data::Frm_DataModule_Firma = nullptr;
    endofday::setEntryMode(endofday::EntryMode::Idle);
    kit::session() = kit::Session{};
    kit::dialogs::clearAnswerer();
    kit::dialogs::setFileAnswerer({});
    clock::setFixedNow(QDateTime());
}

bool TestCommandErrors::logIn() {
    ScriptedAnswers answers;
    app::TFrm_Giris login;
    login.FormShow();
    login.cxComboBox1->setEditText(company_);
    login.cxTextEdit1->setText(QStringLiteral("ayse"));
    login.cxTextEdit2->setText(QStringLiteral("gizli"));
    login.cxButton1Click();
    return app::mainWindow() && answers.shown().empty();
}

// The rows: the window, the steps taken before its attachment is ended (each must succeed
// without a message), the command that then fails, and the attachment ended. A step is
//   click:NAME     a click on the button NAME          action:NAME   the menu command NAME
//   key:KEY        a key pressed on the window         gridKey:KEY   a key pressed on its grid
//   grid:COLUMN    a click on the button cell COLUMN of the grid's current row
//   cell:FIELD=V   V written into FIELD of the grid's current row, as an editor's commit does
//   type:FIELD=V   V typed into the editor of FIELD in the current row, then Enter
//   row:TEXT       the list row showing TEXT made current  page:N  the record window's page N
//   record:FIELD=V V typed into the record page's FIELD    dblclick  a double click on the
//   grid's current row                                     show      the window shown
void TestCommandErrors::commandFails_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("command");
    QTest::addColumn<Attachment>("attachment");

    const auto row = [](const char* name, Window w, QStringList before, const char* command,
                        Attachment a = Attachment::Company) {
        QTest::newRow(name) << w << before << QString::fromUtf8(command) << a;
    };
    using W = Window;
    const Attachment registry = Attachment::Registry;

    row("main: Gün Sonu Ekle", W::Main, {}, "click:cxButton8");
    row("main: Gün Sonu Listesi", W::Main, {}, "click:cxButton3");
    row("main: Gün Sonu Rapor", W::Main, {}, "click:cxButton4");
    row("main: Kasa Tanımla", W::Main, {}, "action:actKasaTanimla");
    row("main: Gelir/Gider Tanımla", W::Main, {}, "action:actGelirGiderTanimla");
    row("main: Kullanıcı Tanımları", W::Main, {}, "action:actKullaniciTanimlari", registry);
    row("main: Şirketim", W::Main, {}, "action:actSirketim", registry);
    row("main: Yedekle", W::Main, {}, "action:actYedekle");
    row("main: Geri Yükle", W::Main, {}, "action:actGeriYukle", registry);
    // The exit commits the work the company's transactions hold (a list window used before).
    row("main: Programdan Çıkış", W::Main, {"action:actKasaTanimla"}, "click:dxBarLargeButton1");

    row("creation: Yeni Kayıt in the list", W::List, {}, "click:cxButton1");
    row("creation: a missing day's row", W::MissingDays, {}, "dblclick");
    row("creation: Enter on a missing day's row", W::MissingDays, {}, "gridKey:Return");

    row("list: first run", W::List, {}, "show");
    row("list: Listele", W::List, {}, "click:cxButton5");
    row("list: Düzenle", W::List, {}, "grid:grd_edit");
    row("list: Sil", W::List, {}, "grid:grd_del");
    row("list: Yazdır PDF", W::List, {}, "action:actYazdirPdf");
    row("list: Eksik Gün Sonları", W::List, {}, "click:btnEksikGunler");

    row("missing days: first run", W::MissingDays, {}, "show");
    row("missing days: Listele", W::MissingDays, {}, "click:btnListele");

    row("entry form: first run", W::EntryForm, {}, "show");
    row("entry form: an amount written", W::EntryForm, {}, "cell:TUTAR=12,50");
    row("entry form: an amount typed, Enter", W::EntryForm, {}, "type:TUTAR=12,50");
    row("entry form: next line", W::EntryForm, {"cell:TUTAR=12,50"}, "gridKey:Down");
    row("entry form: Kaydet", W::EntryForm, {"cell:TUTAR=12,50"}, "click:cxButton1");
    row("entry form: İptal", W::EntryForm, {"cell:TUTAR=12,50"}, "click:cxButton2");
    row("entry form: Yazdır PDF", W::EntryForm, {}, "action:actYazdirPdf");

    row("report: first run", W::Report, {}, "show");
    row("report: Listele", W::Report, {}, "click:cxButton5");

    row("items: first run", W::Items, {}, "show");
    row("items: Kayıt Ekle", W::Items, {}, "click:btnKayitEkle");
    row("items: Sil", W::Items, {}, "click:btnSil");
    row("items: Kaydet", W::Items, {"cell:ACIKLAMA=Nakit Satış"}, "click:btnKaydet");
    row("items: İptal", W::Items, {"cell:ACIKLAMA=Nakit Satış"}, "click:btnIptal");
    row("items: Satır Aşağı", W::Items, {}, "click:btnSatirAsagi");
    row("items: next row", W::Items, {"cell:ACIKLAMA=Nakit Satış"}, "gridKey:Down");

    row("registers: Kayıt Ekle", W::Registers, {}, "click:btnKayitEkle");
    row("registers: Kayıt Sil", W::Registers, {}, "click:btnKayitSil");
    row("registers: Kaydet", W::Registers, {"cell:KASA=Ana Kasa"}, "click:btnKaydet");
    row("registers: İptal", W::Registers, {"cell:KASA=Ana Kasa"}, "click:btnIptal");
    row("registers: Insert", W::Registers, {}, "key:Insert");
    row("registers: F2", W::Registers, {"cell:KASA=Ana Kasa"}, "key:F2");
    row("registers: F3", W::Registers, {"cell:KASA=Ana Kasa"}, "key:F3");
    row("registers: Shift+Delete", W::Registers, {}, "key:Shift+Delete");
    row("registers: next row", W::Registers, {"cell:KASA=Ana Kasa"}, "gridKey:Down");
    row("item types: Kaydet", W::ItemTypes, {"cell:TUR=Toptan"}, "click:btnKaydet");
    row("item types: Insert", W::ItemTypes, {}, "key:Insert");
    row("banks: Kayıt Sil", W::Banks, {}, "click:btnKayitSil");
    row("banks: F2", W::Banks, {"cell:BANKA=Vakıf"}, "key:F2");

    row("users: Kullanıcı Ekle", W::Users, {}, "click:cxButton1", registry);
    row("users: Kullanıcı Sil", W::Users, {"row:mehmet"}, "click:cxButton3", registry);
    row("users: Tamam", W::Users, {"click:cxButton2", "record:ADI_SOYADI=Mehmet Kara"},
        "click:cxButton5", registry);
    row("users: İptal", W::Users, {"click:cxButton2", "record:ADI_SOYADI=Mehmet Kara"},
        "click:cxButton6", registry);
    row("users: Kapat", W::Users, {"click:cxButton2", "record:ADI_SOYADI=Mehmet Kara", "page:0"},
        "click:cxButton4", registry);
    row("companies: Firma Ekle", W::Companies, {}, "click:cxButton1", registry);
    row("companies: Firma Sil", W::Companies, {"row:ESKI"}, "click:cxButton3", registry);
    row("companies: Tamam", W::Companies, {"click:cxButton2", "record:UNVANI=Demo A.Ş."},
        "click:cxButton5", registry);
    row("companies: İptal", W::Companies, {"click:cxButton2", "record:UNVANI=Demo A.Ş."},
        "click:cxButton6", registry);
}

QWidget* TestCommandErrors::open(Window window, std::unique_ptr<QWidget>& owned) {
    // The modules the login opened, as the main window hands them to its windows.
    data::TFrm_DataModule& dm = *data::Frm_DataModule;
    data::TFrm_DataModule_Firma& registry = *data::Frm_DataModule_Firma;
    switch (window) {
        case Window::Main:
            return app::mainWindow();
        case Window::List:
            owned = std::make_unique<endofday::TFrm_GunsonuListe>(dm, registry);
            break;
        case Window::MissingDays:
            owned = std::make_unique<endofday::TFrm_EksikGunler>(dm, registry);
            break;
        case Window::EntryForm: {
            // As "Düzenle" on the list prepares it.
            dm.Tbl_Gunsonu.open();
            if (!dm.Tbl_Gunsonu.locate(QStringLiteral("ID"), db::Value(kRecord))) return nullptr;
            dm.Tbl_Gunsonu_Satir.open();
            dm.Tbl_Gunsonu.edit();
            endofday::setEntryMode(endofday::EntryMode::Existing);
            owned = std::make_unique<endofday::TFrm_Gunsonu>(dm, registry);
            break;
        }
        case Window::Report:
            owned = std::make_unique<report::TFrm_GunsonuRapor>(dm);
            break;
        case Window::Items:
            owned = std::make_unique<admin::TFrm_Gelir_Gider>(dm);
            break;
        case Window::Registers:
            owned = std::make_unique<admin::TFrm_Kasa_Kart>(dm);
            break;
        case Window::ItemTypes:
            owned = std::make_unique<admin::TFrm_Tur_Tanim>(dm);
            break;
        case Window::Banks:
            owned = std::make_unique<admin::TFrm_Banka_Tanim>(dm);
            break;
        case Window::Users:
            owned = std::make_unique<admin::TFrm_Kullanici>(registry);
            break;
        case Window::Companies:
            owned = std::make_unique<admin::TFrm_Firma_Tanimlari>(registry);
            break;
    }
    return owned.get();
}

bool TestCommandErrors::step(QWidget* window, const QString& step) {
    const QString kind = step.section(u':', 0, 0);
    const QString what = step.section(u':', 1);
    const QString field = what.section(u'=', 0, 0);
    const QString value = what.section(u'=', 1);
    widgets::DataGrid* grid = gridOf(window);
    if (kind == QLatin1String("show")) {
        window->show();
        return QTest::qWaitForWindowExposed(window);
    }
    if (kind == QLatin1String("click")) {
        auto* button = window->findChild<QAbstractButton*>(what);
        if (!button || !button->isEnabled()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    if (kind == QLatin1String("action")) {
        auto* action = window->findChild<QAction*>(what);
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    if (kind == QLatin1String("key") || kind == QLatin1String("gridKey")) {
        QWidget* target = kind == QLatin1String("key") ? window : grid;
        if (!target) return false;
        const bool shift = what.startsWith(QLatin1String("Shift+"));
        const Qt::Key key = keyNamed(shift ? what.mid(6) : what);
        if (key == Qt::Key_unknown) return false;
        QTest::keyClick(target, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        return true;
    }
    if (kind == QLatin1String("grid")) {
        if (!grid) return false;
        const QModelIndex cell = currentCell(grid, what);
        if (!cell.isValid()) return false;
        const QPoint at = grid->visualRect(cell).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    if (kind == QLatin1String("cell")) {
        if (!grid) return false;
        const QModelIndex cell = currentCell(grid, field);
        return cell.isValid() && grid->model()->setData(cell, value);
    }
    if (kind == QLatin1String("type")) {
        if (!grid) return false;
        const QModelIndex cell = currentCell(grid, field);
        if (!cell.isValid()) return false;
        grid->setFocus(Qt::OtherFocusReason);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QWidget* editor = grid->openEditor();
        if (!editor) return false;
        test::typeKeys(editor, value);
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }
    if (kind == QLatin1String("dblclick")) {
        auto* view = window->findChild<QAbstractItemView*>(QStringLiteral("grdEksik"));
        if (!view || !view->currentIndex().isValid()) return false;
        const QPoint at = view->visualRect(view->currentIndex()).center();
        // As the window system delivers it: press, release, double click, release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    if (kind == QLatin1String("page")) {
        auto* record = qobject_cast<admin::RecordWindow*>(window);
        if (!record) return false;
        record->cxPageControl1->setCurrentIndex(what.toInt());
        return true;
    }
    if (kind == QLatin1String("row"))
        return test::selectRow(*static_cast<admin::RecordWindow*>(window), what);
    if (kind == QLatin1String("record"))
        return test::typeInto(*static_cast<admin::RecordWindow*>(window), field, value);
    return false;
}

bool TestCommandErrors::close(Window kind, QWidget* window, ScriptedAnswers& answers) {
    const char* closer = nullptr;
    switch (kind) {
        case Window::Main:
            break;
        case Window::List:
        case Window::Report:
            closer = "cxButton4";
            break;
        case Window::MissingDays:
            closer = "btnKapat";
            break;
        case Window::EntryForm:
            closer = "cxButton2";
            break;
        case Window::Items:
        case Window::Registers:
        case Window::ItemTypes:
        case Window::Banks:
            closer = "btnIptal";
            break;
        case Window::Users:
        case Window::Companies:
            closer = "cxButton4";
            break;
    }
    // The main window goes with its close (it deletes itself).
    const QPointer<QWidget> open(window);
    // Asked whether to save what is pending, the operator says no: nothing can be saved.
    for (int tries = 0; tries < 3 && open && open->isVisible(); ++tries) {
        answers.push(Answer::No);
        if (closer) {
            // The record windows' "Kapat" lies on the list page.
            if (auto* record = qobject_cast<admin::RecordWindow*>(window))
                record->cxPageControl1->setCurrentIndex(0);
            QTest::mouseClick(window->findChild<QAbstractButton*>(QLatin1String(closer)),
                              Qt::LeftButton);
        } else {
            window->close();
        }
        settle();
    }
    return !open || !open->isVisible();
}

void TestCommandErrors::commandFails() {
    QFETCH(Window, window);
    QFETCH(QStringList, before);
    QFETCH(QString, command);
    QFETCH(Attachment, attachment);
    runRow(window, before, command, attachment, 1, {});
}

// Commands that read nothing from the database go on working without a box when the
// attachment is gone: they use what the window already holds.
void TestCommandErrors::commandWithoutDatabaseWork_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("opens");  // the modal window the command opens, if any
    QTest::newRow("entry form: Kayıt Bilgisi") << Window::EntryForm << "click:cxButton3"
                                               << "Frm_Kayit_Bilgisi";
    QTest::newRow("main: Hakkında") << Window::Main << "click:dxBarLargeButton3"
                                    << "FRMHAKKINDA";
    QTest::newRow("list: Excel'e Aktar") << Window::List << "click:cxButton3"
                                         << "";
    QTest::newRow("report: Grafik") << Window::Report << "click:btnGrafik"
                                    << "";
    // Esc reverts the cell being typed and closes nothing: it asks nothing of the database.
    QTest::newRow("registers: Escape") << Window::Registers << "key:Escape"
                                       << "";
}

void TestCommandErrors::commandWithoutDatabaseWork() {
    QFETCH(Window, window);
    QFETCH(QString, command);
    QFETCH(QString, opens);
    runRow(window, {}, command, Attachment::Company, 0, opens);
}

void TestCommandErrors::runRow(Window window, const QStringList& before, const QString& command,
                               Attachment attachment, int boxes, const QString& opens) {
    QVERIFY(logIn());
    ScriptedAnswers answers;
    // A file dialog is answered with a file outside the database folder.
    QTemporaryDir elsewhere;
    test::FileAnswer files(elsewhere.filePath(company_ + QStringLiteral("_20240305.fbk")));

    std::unique_ptr<QWidget> owned;
    QWidget* w = open(window, owned);
    QVERIFY(w);
    if (command != QLatin1String("show")) {
        QVERIFY(step(w, QStringLiteral("show")));
        settle();
    }
    for (const QString& s : before) {
        ModalCloser closer(w, answers, false);
        QVERIFY2(step(w, s), qPrintable(s));
        settle();
    }
    QVERIFY2(answers.shown().empty(), qPrintable(test::messageTexts(answers)));
    const QList<QPointer<QWidget>> enabled = enabledControls(w);

    db::Connection& connection = attachment == Attachment::Company
                                     ? data::Frm_DataModule->Database
                                     : data::Frm_DataModule_Firma->IBDatabase;
    QVERIFY(endAttachment(connection));
    const auto [engineText, shownText] = answerOfEnded(connection);
    QVERIFY(!engineText.isEmpty());
    // The box opens with what happened and what to do, the engine's own text after it.
    QVERIFY2(shownText.startsWith(QStringLiteral("Veritabanı bağlantısı kapatıldı")) &&
                 shownText.endsWith(QStringLiteral("\n\n") + engineText),
             qPrintable(shownText));

    QStringList opened;
    {
        ModalCloser closer(w, answers, boxes > 0);
        QVERIFY2(step(w, command), qPrintable(command));
        settle();
        opened = closer.closed;
    }
    if (!opens.isEmpty()) QCOMPARE(opened, QStringList{opens});

    // The box: the Turkish line, then the engine's own text.
    const QStringList errors = errorBoxes(answers);
    QVERIFY2(errors.size() == boxes, qPrintable(test::messageTexts(answers)));
    for (const QString& e : errors) QCOMPARE(e, kit::errorText(shownText));

    // Still open and usable: enabled as before the command, nothing busy, nothing modal left.
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());
    for (const QPointer<QWidget>& c : enabled)
        if (c && c->isVisibleTo(w)) QVERIFY2(c->isEnabled(), qPrintable(nameOf(c)));
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    if (auto* r = qobject_cast<report::TFrm_GunsonuRapor*>(w)) QVERIFY(!r->isRunning());

    // And it can be closed.
    answers.clear();
    QVERIFY2(close(window, w, answers), qPrintable(test::messageTexts(answers)));
    owned.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int main(int argc, char** argv) {
    kit::LumoraApplication app(argc, argv);
    TestCommandErrors test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commanderrors.moc"
