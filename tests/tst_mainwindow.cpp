// The main window: captions, shape, right flags, commands, exit and the about window.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/about.h"
#include "app/login.h"
#include "app/mainwindow.h"
#include "app/maker.h"
#include "app/platform_capslock.h"
#include "data/datamodules.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/dbfixture.h"

using namespace lumora;
using namespace lumora::app;
using namespace lumora::kit;

Q_DECLARE_METATYPE(lumora::kit::dialogs::Answer)

namespace {

// The exact title the main window must carry; captions() compares it against the window title for
// every row, whichever button that row checks.
const QString kCaption = QStringLiteral("Velmor Yazılım - Velmor Lumora Programı Sürüm : 1.0.1");

// The main-window controls that a right flag disables, in the order they are tested.
struct RightControl {
    const char* flag;
    const char* control;
};
// Shared by rights_data, which makes seven rows for each entry, and by rights, which walks every
// entry in each row to check that only the row's own control is disabled.
constexpr RightControl kRightControls[] = {
    {"YONETICI", "dxBarLargeButton9"},
    {"EKLE", "cxButton8"},
    {"RAPOR", "cxButton4"},
    {"LISTE", "cxButton3"},
    {"TANIMLAR", "cxButton9"},
};

// Gives user 1 every right flag with the value "True", the only value the rights rows treat as
// granted. init calls it, so each test starts with everything allowed and changes only the flags
// it tests.
void grantAll() {
    // Assigning a fresh Session first drops any flag an earlier step set to another value. For
    // example, it drops the EKLE=False and YONETICI=False that rightsFixedAtShow sets before
    // calling this again.
    session() = Session{};
    session().user.id = 1;
    session().user.userName = QStringLiteral("ayse");
    session().user.fullName = QStringLiteral("Ayşe Yılmaz");
    for (const QString& flag : data::rightFlagColumns())
        session().user.flags.insert(flag, QStringLiteral("True"));
}

// Deletes the current main window, if there is one, and then flushes deferred deletes so nothing
// scheduled with deleteLater survives into the next test. createdOnce relies on this when it
// expects mainWindow() to be null at its start.
void destroyMainWindow() {
    if (TFRMANAFORM* w = mainWindow()) delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs `check` on the about window once it runs modally, then lets `check` close it.
void whenAboutShows(std::function<void(TFRMHAKKINDA*)> check) {
    // The timer fires only once the event loop runs, which happens inside the about window's modal
    // loop. If the active modal widget is not the about window yet, the callback re-arms itself
    // with the same check and tries again on the next pass.
    QTimer::singleShot(0, [check = std::move(check)] {
        auto* about = qobject_cast<TFRMHAKKINDA*>(QApplication::activeModalWidget());
        if (!about) {
            whenAboutShows(check);
            return;
        }
        check(about);
    });
}

QStringList tableTexts(const QTableWidget* table) {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            texts << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"));
    return texts;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void captions_data();
    void captions();
    void menus();
    void windowShape();
    void createdOnce();
    void rights_data();
    void rights();
    void rightsFixedAtShow();
    void rightsOfLoggedInUser();
    void checkRightRefuses_data();
    void checkRightRefuses();
    void commands_data();
    void commands();
    void exitCommand_data();
    void exitCommand();
    void closeBox();
    void aboutWindow();
    void aboutCloses_data();
    void aboutCloses();
    void capsLock();
};

// Every message box is answered Ok so none blocks. The list of shown messages is emptied, so later
// takeShown calls see only this test's boxes.
void TestMainWindow::init() {
    grantAll();
    dialogs::setAnswerer([](const dialogs::Message&) { return dialogs::Answer::Ok; });
    dialogs::takeShown();
}

// Destroys the window this test made, removes the answerer and clears the session, so no window,
// answer or flag carries over to the next test function.
void TestMainWindow::cleanup() {
    destroyMainWindow();
    dialogs::clearAnswerer();
    session() = Session{};
}

void TestMainWindow::captions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Gün Sonu Ekle") << "cxButton8"
                                   << "Gün Sonu Ekle";
    QTest::newRow("Gün Sonu Listesi") << "cxButton3"
                                      << "Gün Sonu Listesi";
    QTest::newRow("Gün Sonu Rapor") << "cxButton4"
                                    << "Gün Sonu Rapor";
    QTest::newRow("Tanımlar") << "cxButton9"
                              << "Tanımlar";
    QTest::newRow("Ayarlar") << "dxBarLargeButton9"
                             << "Ayarlar";
    QTest::newRow("Hakkında") << "dxBarLargeButton3"
                              << "Hakkında";
    QTest::newRow("Programdan Çıkış") << "dxBarLargeButton1"
                                      << "Programdan Çıkış";
}

void TestMainWindow::captions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TFRMANAFORM* w = createAndShowMainWindow();
    QCOMPARE(w->windowTitle(), kCaption);
    auto* button = w->findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->accessibleName(), caption);
    QVERIFY(!button->icon().isNull());
    // Tab focus is one bit of the focus policy, so the masked test also accepts StrongFocus.
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    QVERIFY(button->isVisible());
}

// For each drop-down menu, checks the object names and texts of its actions in order. The kind of
// button then decides how the menu must be tied to it: a split tool button or a push button that
// owns the menu.
void TestMainWindow::menus() {
    TFRMANAFORM* w = createAndShowMainWindow();
    struct Expected {
        const char* button;
        const char* menu;
        QStringList actions;
        QStringList texts;
    };
    const Expected expected[] = {
        {"dxBarLargeButton9",
         "pm_ayarlar",
         {"actKullaniciTanimlari", "actSirketim", "actYedekle", "actGeriYukle", "actDonemKapanis",
          "actDegisiklikGecmisi"},
         {"Kullanıcı Tanımları", "Şirketim", "Yedekle", "Geri Yükle", "Dönem Kapanışı",
          "Değişiklik Geçmişi"}},
        {"cxButton9",
         "pm_tanimlar",
         {"actKasaTanimla", "actGelirGiderTanimla"},
         {"Kasa Tanımla", "Gelir/Gider Tanımla"}},
    };
    for (const Expected& e : expected) {
        auto* menu = w->findChild<QMenu*>(QLatin1String(e.menu));
        QVERIFY2(menu, e.menu);
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), e.actions.size());
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), e.actions[i]);
            QCOMPARE(actions[i]->text(), e.texts[i]);
        }
        // If no tool button has the name, the else branch requires a push button with that name
        // that owns the menu.
        if (auto* tool = w->findChild<QToolButton*>(QLatin1String(e.button))) {
            QCOMPARE(tool->menu(), menu);
            // The arrow drops the menu down; clicking the button itself opens it at the mouse.
            QCOMPARE(tool->popupMode(), QToolButton::MenuButtonPopup);
            // Puts the cursor at a point inside the button and clicks. The menu's top-left corner
            // must then sit exactly at the cursor, not under the button.
            const QPoint mouse = tool->mapToGlobal(QPoint(10, 12));
            QCursor::setPos(mouse);
            tool->click();
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(menu->pos(), QCursor::pos());
            // Hidden again so the next button's menu opens from a clean state.
            menu->hide();
        } else {
            auto* push = w->findChild<QPushButton*>(QLatin1String(e.button));
            QVERIFY(push);
            QCOMPARE(push->menu(), menu);
        }
    }
}

void TestMainWindow::windowShape() {
    TFRMANAFORM* w = createAndShowMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The window, frame included, covers exactly the work area; its size is fixed.
    QCOMPARE(w->frameGeometry(), area);
    QCOMPARE(w->minimumSize(), w->size());
    QCOMPARE(w->maximumSize(), w->size());
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Delete-on-close is what lets createdOnce and closeBox see mainWindow() become null after
    // deferred deletes are flushed.
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(w->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w->parentWidget());

    // The tool bar is fixed and offers no menu to hide it.
    const QList<QToolBar*> bars = w->findChildren<QToolBar*>();
    QCOMPARE(bars.size(), 1);
    QVERIFY(!bars.front()->isMovable());
    QVERIFY(!bars.front()->isFloatable());
    // The hidden toggle action, together with a null createPopupMenu, means right-clicking the bar
    // offers no menu.
    QVERIFY(!bars.front()->toggleViewAction()->isVisible());
    QVERIFY(!w->createPopupMenu());

    // "Programdan Çıkış" sits at the right end, away from the other tool-bar buttons.
    auto* settings = w->findChild<QToolButton*>(QStringLiteral("dxBarLargeButton9"));
    auto* about = w->findChild<QToolButton*>(QStringLiteral("dxBarLargeButton3"));
    auto* exit = w->findChild<QToolButton*>(QStringLiteral("dxBarLargeButton1"));
    QVERIFY(settings->geometry().right() < about->geometry().left());
    // The exit button must start more than a third of the bar's width past the about button. On a
    // 1200-pixel bar that means a gap of more than 400 pixels.
    QVERIFY(exit->geometry().left() > about->geometry().right() + bars.front()->width() / 3);
    // The exit button must also end within 20 pixels of the bar's right edge.
    QVERIFY(bars.front()->width() - exit->geometry().right() < 20);
}

void TestMainWindow::createdOnce() {
    QVERIFY(!mainWindow());
    TFRMANAFORM* w = createAndShowMainWindow();
    QVERIFY(w);
    QCOMPARE(mainWindow(), w);
    QVERIFY(w->isVisible());
    // A second call returns the existing window instead of making another one.
    QCOMPARE(createAndShowMainWindow(), w);
    w->close();
    // close() alone does not delete the window; delete-on-close only schedules the deletion, so
    // deferred deletes are flushed before checking for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!mainWindow());
}

// Each of the five flags gets six stored values plus one missing value, 35 rows in all. Only the
// exact "True" grants; other casings, "False", the empty string and a leading space all refuse.
void TestMainWindow::rights_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("stored");  // false: the flag is NULL (no value at all)
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("enabled");
    const std::pair<const char*, bool> values[] = {{"True", true},  {"true", false},
                                                   {"TRUE", false}, {"False", false},
                                                   {"", false},     {" True", false}};
    for (const RightControl& rc : kRightControls) {
        for (const auto& [value, enabled] : values)
            QTest::addRow("%s=\"%s\"", rc.flag, value)
                << rc.flag << rc.control << true << value << enabled;
        // The NULL row removes the key instead of storing an empty string, because the empty
        // string has its own row.
        QTest::addRow("%s=NULL", rc.flag) << rc.flag << rc.control << false << QString() << false;
    }
}

// Each control is disabled exactly when its own flag is refused; the others stay enabled.
void TestMainWindow::rights() {
    QFETCH(QString, flag);
    QFETCH(QString, control);
    QFETCH(bool, stored);
    QFETCH(QString, value);
    QFETCH(bool, enabled);
    // init granted every flag, so after this insert or removal exactly one flag differs from
    // "True".
    if (stored)
        session().user.flags.insert(flag, value);
    else
        session().user.flags.remove(flag);
    // rightGranted is checked on its own first, so a failure points at the flag test rather than
    // at the window.
    QCOMPARE(rightGranted(session().user, flag), enabled);

    TFRMANAFORM* w = createAndShowMainWindow();
    for (const RightControl& rc : kRightControls) {
        auto* widget = w->findChild<QWidget*>(QLatin1String(rc.control));
        QVERIFY(widget);
        // Every other control must stay enabled, since grantAll granted its flag.
        const bool expected = QLatin1String(rc.control) == control ? enabled : true;
        QVERIFY2(widget->isEnabled() == expected, rc.control);
    }
    // Disabling controls at show time must not raise any message box.
    QVERIFY(dialogs::takeShown().empty());
}

void TestMainWindow::rightsFixedAtShow() {
    session().user.flags.insert(QStringLiteral("EKLE"), QStringLiteral("False"));
    session().user.flags.insert(QStringLiteral("YONETICI"), QStringLiteral("False"));
    TFRMANAFORM* w = createAndShowMainWindow();
    auto* add = w->findChild<QPushButton*>(QStringLiteral("cxButton8"));
    auto* settings = w->findChild<QToolButton*>(QStringLiteral("dxBarLargeButton9"));
    QVERIFY(!add->isEnabled());
    QVERIFY(!settings->isEnabled());

    // Granted later (the user window changed the row): nothing is enabled again, not even
    // when the window is shown anew.
    grantAll();
    // Hiding and showing again must not re-read the now-granted rights.
    w->hide();
    w->show();
    QVERIFY(!add->isEnabled());
    QVERIFY(!settings->isEnabled());
    // Created before the change, shown after it: the show decides.
    destroyMainWindow();
    session().user.flags.insert(QStringLiteral("LISTE"), QStringLiteral("False"));
    // Built with new rather than createAndShowMainWindow so that construction and first show are
    // separate steps, with the rights change between them. The flag is refused at construction and
    // granted by the time of the show.
    auto* fresh = new TFRMANAFORM;
    grantAll();
    fresh->show();
    // Liste is enabled, so rights are read at the first show, not in the constructor.
    QVERIFY(fresh->findChild<QPushButton*>(QStringLiteral("cxButton3"))->isEnabled());
    delete fresh;
}

// The whole road: flags as stored in the registry, a real login, the main window it opens.
void TestMainWindow::rightsOfLoggedInUser() {
    test::TempDbFolder folder;
    test::TempProgramFolder program(folder);
    folder.addCompany(QStringLiteral("DEMO"), QStringLiteral("DEMO"));
    // The user gets every flag column; the UPDATE then gives EKLE a lowercase value, makes RAPOR
    // NULL and gives TANIMLAR an uppercase value. The expected states below show YONETICI and
    // LISTE arriving granted.
    const int64_t id = folder.addUser(QStringLiteral("kasiyer"), QStringLiteral("gizli"),
                                      QStringLiteral("Kasa Görevlisi"), data::rightFlagColumns());
    folder.execRegistry(QStringLiteral("UPDATE KULLANICI SET EKLE = 'true', RAPOR = NULL, "
                                       "TANIMLAR = 'TRUE' WHERE ID = %1")
                            .arg(id));
    // Cleared so the user's name and flags can only come from the login, not from init's grantAll.
    session() = Session{};

    {
        // The login window lives only inside this block, so it is destroyed after the click, while
        // the main window it opened must remain.
        TFrm_Giris login;
        login.FormShow();
        login.cxComboBox1->setEditText(QStringLiteral("DEMO"));
        login.cxTextEdit1->setText(QStringLiteral("kasiyer"));
        login.cxTextEdit2->setText(QStringLiteral("gizli"));
        login.cxButton1Click();
    }
    QVERIFY(dialogs::takeShown().empty());
    TFRMANAFORM* w = mainWindow();
    QVERIFY(w);
    QCOMPARE(session().user.fullName, QStringLiteral("Kasa Görevlisi"));

    // EKLE 'true', RAPOR NULL and TANIMLAR 'TRUE' all refuse, so exactly those three controls are
    // disabled.
    const std::pair<const char*, bool> expected[] = {
        {"dxBarLargeButton9", true}, {"cxButton8", false}, {"cxButton4", false},
        {"cxButton3", true},         {"cxButton9", false},
    };
    for (const auto& [name, enabled] : expected)
        QVERIFY2(w->findChild<QWidget*>(QLatin1String(name))->isEnabled() == enabled, name);

    // "Gün Sonu Ekle" tests EKLE again when used: no record, no window.
    w->cxButton8Click();
    QVERIFY(!QApplication::activeModalWidget());
    const auto shown = dialogs::takeShown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown.front().text, QStringLiteral("Yetkiniz Yok !"));
    {
        // Opens the company file separately to prove that the refused command wrote no TBL_GUNSONU
        // row.
        test::TestDb company(folder.companyFile(QStringLiteral("DEMO")));
        QCOMPARE(company.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(),
                 int64_t(0));
    }

    destroyMainWindow();
    // Closes the two connections the login opened on the shared data modules before the folder
    // object goes out of scope. The null checks allow for a login that never created the modules.
    if (data::Frm_DataModule) data::Frm_DataModule->Database.close();
    if (data::Frm_DataModule_Firma) data::Frm_DataModule_Firma->IBDatabase.close();
}

void TestMainWindow::checkRightRefuses_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("granted");
    // Three flags with four values each make twelve rows; only "True" grants.
    for (const char* flag : {"EKLE", "SIL", "DEGISTIR"}) {
        QTest::addRow("%s True", flag) << flag << "True" << true;
        QTest::addRow("%s true", flag) << flag << "true" << false;
        QTest::addRow("%s False", flag) << flag << "False" << false;
        QTest::addRow("%s empty", flag) << flag << "" << false;
    }
}

// A refused right shows "Yetkiniz Yok !" titled "Uyarı" with a warning icon, and nothing else
// happens; "Gün Sonu Ekle" tests EKLE itself.
void TestMainWindow::checkRightRefuses() {
    QFETCH(QString, flag);
    QFETCH(QString, value);
    QFETCH(bool, granted);
    session().user.flags.insert(flag, value);

    // checkRight both returns the answer and, on refusal, shows the warning. takeShown drains it,
    // so the count below is exact.
    QCOMPARE(checkRight(flag), granted);
    std::vector<dialogs::Message> shown = dialogs::takeShown();
    QCOMPARE(shown.size(), size_t(granted ? 0 : 1));
    if (!granted) {
        QCOMPARE(shown.front().title, QStringLiteral("Uyarı"));
        QCOMPARE(shown.front().text, QStringLiteral("Yetkiniz Yok !"));
        QCOMPARE(shown.front().icon, dialogs::Icon::Warning);
        QCOMPARE(shown.front().buttons, dialogs::Buttons::Ok);
    }

    // Refused, "Gün Sonu Ekle" stops at its own test (granted, it opens the entry form: see
    // commands()).
    if (flag == QLatin1String("EKLE") && !granted) {
        // With EKLE refused, clicking "Gün Sonu Ekle" must open no modal window and show exactly
        // one more refusal.
        TFRMANAFORM* w = createAndShowMainWindow();
        w->cxButton8Click();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(dialogs::takeShown().size(), size_t(1));
    }
}

void TestMainWindow::commands_data() {
    QTest::addColumn<QString>("control");  // a button, or an action of a menu
    QTest::addColumn<QString>("window");   // the modal window it opens
    QTest::newRow("Gün Sonu Ekle") << "cxButton8"
                                   << "Frm_Gunsonu";
    QTest::newRow("Gün Sonu Listesi") << "cxButton3"
                                      << "Frm_GunsonuListe";
    QTest::newRow("Gün Sonu Rapor") << "cxButton4"
                                    << "Frm_GunsonuRapor";
    QTest::newRow("Kasa Tanımla") << "actKasaTanimla"
                                  << "Frm_Kasa_Kart";
    QTest::newRow("Gelir/Gider Tanımla") << "actGelirGiderTanimla"
                                         << "Frm_Gelir_Gider";
    QTest::newRow("Kullanıcı Tanımları") << "actKullaniciTanimlari"
                                         << "Frm_Kullanici";
    QTest::newRow("Şirketim") << "actSirketim"
                              << "Frm_Firma_Tanimlari";
}

// Each command opens its own window modally, on a logged-in company; the main window waits
// until it is closed. Closing the entry form of a new record leaves no record behind.
void TestMainWindow::commands() {
    QFETCH(QString, control);
    QFETCH(QString, window);
    test::TempDbFolder folder;
    test::TempProgramFolder program(folder);
    folder.addCompany(QStringLiteral("DEMO"), QStringLiteral("DEMO"));
    folder.addUser(QStringLiteral("ayse"), QStringLiteral("gizli"), QStringLiteral("Ayşe Yılmaz"),
                   data::rightFlagColumns());
    // Gives the company one income/expense row with ID 1 before the login opens its data.
    folder.execCompany(QStringLiteral("DEMO"),
                       QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, "
                                      "SIRA) VALUES (1, 'Nakit', 1, 1, 1)"));
    {
        TFrm_Giris login;
        login.FormShow();
        login.cxComboBox1->setEditText(QStringLiteral("DEMO"));
        login.cxTextEdit1->setText(QStringLiteral("ayse"));
        login.cxTextEdit2->setText(QStringLiteral("gizli"));
        login.cxButton1Click();
    }
    TFRMANAFORM* w = mainWindow();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Drops messages shown during the login, so the final check sees only the command's own boxes.
    dialogs::takeShown();

    QString opened;
    bool mainWaited = false;
    int attempts = 0;
    // The trigger or click below blocks inside the modal window's own loop, so only timer
    // callbacks can run meanwhile. This one polls every 5 ms until a modal widget other than the
    // main window is active, records it and closes it, which lets the trigger or click return.
    std::function<void()> whenShown = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // There are at most 2000 attempts at 5 ms each, about ten seconds, before it gives up.
        if ((!modal || modal == w) && ++attempts < 2000) {
            QTimer::singleShot(5, whenShown);
            return;
        }
        // If the attempts run out with no modal window, opened stays empty and the comparison
        // below fails instead of hanging.
        if (!modal) return;
        opened = modal->objectName();
        mainWaited = !w->isActiveWindow() || modal != w;
        modal->close();
    };
    QTimer::singleShot(0, whenShown);
    // Menu commands are actions found by name. Triggering one runs the command without opening its
    // menu.
    if (auto* action = w->findChild<QAction*>(control))
        action->trigger();
    else
        QTest::mouseClick(w->findChild<QPushButton*>(control), Qt::LeftButton);
    // By the time trigger or click returns, the callback has already closed the modal window.
    QCOMPARE(opened, window);
    QVERIFY(mainWaited);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(dialogs::takeShown().empty());
    {
        // Opening the entry form for a new record and closing it must leave TBL_GUNSONU with no
        // rows.
        test::TestDb company(folder.companyFile(QStringLiteral("DEMO")));
        QCOMPARE(company.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(),
                 int64_t(0));
    }
    destroyMainWindow();
    // No null checks here: the login in this test succeeded, so both data modules exist.
    data::Frm_DataModule->Database.close();
    data::Frm_DataModule_Firma->IBDatabase.close();
}

namespace {

// Opens a fresh DEMO company of the folder on the program's company data module, as a
// login would.
db::Connection& openDemoCompany(test::TempDbFolder& folder) {
    // Opens the DEMO company directly on the data module, without the login window. The returned
    // connection lets the exit tests see whether the program closed it.
    folder.addCompany(QStringLiteral("DEMO"), QStringLiteral("DEMO"));
    // Parented to the application object, so the module lives until the program ends and later
    // tests reuse it.
    if (!data::Frm_DataModule) data::Frm_DataModule = new data::TFrm_DataModule(qApp);
    db::Connection& database = data::Frm_DataModule->Database;
    data::Frm_DataModule->setCredentials(test::dbUser(), test::dbPassword());
    database.setDatabaseName(folder.companyFile(QStringLiteral("DEMO")));
    database.open();
    return database;
}

}  // namespace

void TestMainWindow::exitCommand_data() {
    QTest::addColumn<dialogs::Answer>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Yes") << dialogs::Answer::Yes << true;
    QTest::newRow("No") << dialogs::Answer::No << false;
}

void TestMainWindow::exitCommand() {
    QFETCH(dialogs::Answer, answer);
    QFETCH(bool, ends);
    test::TempDbFolder folder;
    db::Connection& database = openDemoCompany(folder);

    TFRMANAFORM* w = createAndShowMainWindow();
    // The single scripted answer goes to the next box, and each box shown is recorded for the
    // checks below.
    dialogs::ScriptedAnswers answers({answer});
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("dxBarLargeButton1")),
                      Qt::LeftButton);
    QCOMPARE(answers.shown().size(), size_t(1));
    const dialogs::Message& question = answers.shown().front();
    QCOMPARE(question.title, QStringLiteral("Uyarı"));
    QCOMPARE(question.text, QStringLiteral("Programdan çıkmak istiyor musunuz?"));
    QCOMPARE(question.icon, dialogs::Icon::Information);
    QCOMPARE(question.buttons, dialogs::Buttons::YesNo);

    // Flushes deferred deletes so that, after a Yes, the window is destroyed before the checks
    // run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Yes closes the company connection and destroys the window; No leaves both as they were.
    QCOMPARE(database.isOpen(), !ends);
    QCOMPARE(mainWindow() == nullptr, ends);
    if (!ends) QVERIFY(w->isVisible());
    // Closed either way, so the next row starts with the connection closed.
    database.close();
}

// The close box ends the program at once: no question, no explicit disconnect.
void TestMainWindow::closeBox() {
    test::TempDbFolder folder;
    db::Connection& database = openDemoCompany(folder);

    // QPointer becomes null when the window is deleted, so the check below proves the deletion.
    QPointer<TFRMANAFORM> w = createAndShowMainWindow();
    QVERIFY(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    QVERIFY(!mainWindow());
    QVERIFY(dialogs::takeShown().empty());
    // The close box, unlike the exit command, leaves the company connection open.
    QVERIFY(database.isOpen());
    database.close();
}

void TestMainWindow::aboutWindow() {
    TFRMANAFORM* w = createAndShowMainWindow();
    // Twelve strings, a label and then its value for each row, in the same order tableTexts reads
    // a two-column table.
    const QStringList expected = {
        QStringLiteral("Ürün Adı"),    QStringLiteral(": Velmor Lumora Programı"),
        QStringLiteral("Ürün Sürümü"), QStringLiteral(": 1.0.1"),
        QStringLiteral("E-Mail"),      QStringLiteral(": ") + QString::fromUtf8(maker::kEmail),
        QStringLiteral("Web Adresi"),  QStringLiteral(": ") + QString::fromUtf8(maker::kWeb),
        QStringLiteral("Gsm No"),      QStringLiteral(": ") + QString::fromUtf8(maker::kGsm),
        QStringLiteral("Telefon"),     QStringLiteral(": ") + QString::fromUtf8(maker::kPhone),
    };

    // What the window showed, gathered while it runs modally and checked once it has closed.
    struct Seen {
        QPointer<TFRMHAKKINDA> window;
        QStringList texts;
        int columns = 0;
        // The defaults are the opposite of the expected values, so a missing table or button fails
        // the checks below.
        bool tableEnabled = true, grid = true, headers = true, editable = true;
        Qt::ScrollBarPolicy hScroll = Qt::ScrollBarAsNeeded, vScroll = Qt::ScrollBarAsNeeded;
        QString closeText;
        bool focusOnClose = false, frameless = false, modal = false;
        int centreOffset = -1;
        // Minus one marks a size never read; it cannot pass the width comparison.
        int logoWidth = -1, windowWidth = -1;
    };
    QList<Seen> seen;
    // Two rounds show that the about window is made anew each time and deleted on every close.
    for (int round = 0; round < 2; ++round) {
        whenAboutShows([&](TFRMHAKKINDA* about) {
            Seen s;
            s.window = about;
            auto* table = about->findChild<QTableWidget*>(QStringLiteral("grdBilgi"));
            auto* close = about->findChild<QPushButton*>(QStringLiteral("btnKapat"));
            auto* logo = about->findChild<QLabel*>(QStringLiteral("imgLogo"));
            if (table) {
                s.texts = tableTexts(table);
                s.columns = table->columnCount();
                s.tableEnabled = table->isEnabled();
                s.grid = table->showGrid();
                s.headers =
                    !table->horizontalHeader()->isHidden() || !table->verticalHeader()->isHidden();
                s.hScroll = table->horizontalScrollBarPolicy();
                s.vScroll = table->verticalScrollBarPolicy();
                s.editable = table->editTriggers() != QAbstractItemView::NoEditTriggers;
            }
            if (close) {
                s.closeText = close->text();
                s.focusOnClose = about->focusWidget() == close;
            }
            s.frameless = about->windowFlags().testFlag(Qt::FramelessWindowHint);
            s.modal = about->isModal();
            // The Manhattan distance between the two window centres; up to 2 pixels allows for
            // rounding when centring.
            s.centreOffset =
                (about->frameGeometry().center() - w->frameGeometry().center()).manhattanLength();
            if (logo) s.logoWidth = logo->width();
            s.windowWidth = about->width();
            seen << s;
            // Closed through the button if it exists, otherwise rejected, so the modal loop always
            // ends and the click below returns.
            if (close)
                close->click();
            else
                about->reject();
        });
        // The click returns only after the callback has closed the about window.
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("dxBarLargeButton3")),
                          Qt::LeftButton);
    }
    QCOMPARE(seen.size(), 2);
    for (const Seen& s : seen) {
        // The QPointer is null, so the window was deleted when it closed.
        QVERIFY(!s.window);  // destroyed when closed
        QCOMPARE(s.texts, expected);
        QCOMPARE(s.columns, 2);
        QVERIFY(!s.tableEnabled);
        QVERIFY(!s.grid);
        QVERIFY(!s.headers);
        QVERIFY(!s.editable);
        QCOMPARE(s.hScroll, Qt::ScrollBarAlwaysOff);
        QCOMPARE(s.vScroll, Qt::ScrollBarAlwaysOff);
        QCOMPARE(s.closeText, QStringLiteral("&Kapat"));
        QVERIFY(s.focusOnClose);
        QVERIFY(s.frameless);
        QVERIFY(s.modal);
        QVERIFY(s.centreOffset >= 0 && s.centreOffset <= 2);
        // The logo spans the window inside the five-pixel frame.
        QCOMPARE(s.logoWidth, s.windowWidth - 10);
    }
}

void TestMainWindow::aboutCloses_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onButton");  // pressed on "Kapat" (else on the window)
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    QTest::newRow("Esc on Kapat") << int(Qt::Key_Escape) << true;
    QTest::newRow("Enter on Kapat") << int(Qt::Key_Return) << true;
    QTest::newRow("Space on Kapat") << int(Qt::Key_Space) << true;
}

void TestMainWindow::aboutCloses() {
    QFETCH(int, key);
    QFETCH(bool, onButton);
    TFRMANAFORM* w = createAndShowMainWindow();
    bool pressed = false;
    QPointer<TFRMHAKKINDA> opened;
    whenAboutShows([&](TFRMHAKKINDA* about) {
        opened = about;
        QWidget* target = about;
        if (onButton) target = about->findChild<QPushButton*>(QStringLiteral("btnKapat"));
        // The key goes either to the window itself or to the "Kapat" button, depending on the row.
        QTest::keyClick(target, Qt::Key(key));
        pressed = true;
        // Should the key not close it, close it anyway so the test goes on.
        if (opened && opened->isVisible()) {
            QTimer::singleShot(0, about, &QDialog::reject);
            pressed = false;
        }
    });
    // showAbout returns once the about window has closed.
    showAbout(w);
    QVERIFY(pressed);
    QVERIFY(!opened);
}

// With Caps Lock off, creating the main window switches it on; on, it stays on. Only where
// the keyboard state can be read (X11); offscreen and Wayland skip the step.
void TestMainWindow::capsLock() {
    // Returns no value where the keyboard state cannot be read, and the test is then skipped.
    const std::optional<bool> before = platform::capsLockOn();
    if (!before.has_value()) QSKIP("Caps Lock cannot be read on this platform");
    QVERIFY(platform::setCapsLock(false));
    QCOMPARE(platform::capsLockOn(), std::optional<bool>(false));
    // Constructing the window alone, without showing it, must switch Caps Lock on; the window is
    // deleted at once.
    delete new TFRMANAFORM;
    QCOMPARE(platform::capsLockOn(), std::optional<bool>(true));
    delete new TFRMANAFORM;
    QCOMPARE(platform::capsLockOn(), std::optional<bool>(true));
    // Puts Caps Lock back to the state it had before the test.
    platform::setCapsLock(*before);
}

int main(int argc, char** argv) {
    // The application object is built, and the program's translations are installed on it, before
    // any test runs.
    LumoraApplication app(argc, argv);
    installTranslations(app);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
