/*
 * Builds and runs the program's main window: a fixed tool bar with a settings menu, an about
 * button and an exit button, above a panel of four large command buttons. Three panel buttons and
 * every menu entry reach their methods through kit::handler, while the fourth panel button only
 * drops its menu. The constructor builds the tool bar and panel and then runs the creation steps
 * (locale, fit to the work area, Caps Lock); the first show fits again and disables the controls
 * the user's rights refuse. Afterwards the window refits itself whenever the window system reports
 * a frame different from the one last fitted. One instance is kept in g_mainWindow, created on
 * demand and reported to callers while it lives.
 */
#include "app/mainwindow.h"

#include <QAction>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "admin/companybackup.h"
#include "admin/companywindow.h"
#include "admin/donemkapanis.h"
#include "admin/gelirgider.h"
#include "admin/lookuplist.h"
#include "admin/userwindow.h"
#include "app/about.h"
#include "app/platform_capslock.h"
#include "data/datamodules.h"
#include "endofday/creation.h"
#include "endofday/degisiklikgecmisi.h"
#include "endofday/gunsonuliste.h"
#include "kit/artwork.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "kit/windowplace.h"
#include "report/gunsonurapor.h"

namespace lumora::app {

namespace {

// A guarded pointer that turns null when the window is destroyed; WA_DeleteOnClose makes closing
// destroy it, so mainWindow() then returns nullptr.
QPointer<TFRMANAFORM> g_mainWindow;

// The panel below the tool bar: a quiet gradient behind the command buttons.
class CommandPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the whole panel on every repaint; the gradient runs from y 0 to the current height,
    // so it stretches with the panel.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
        g.setColorAt(1, QColor(0xd9, 0xe4, 0xf0));
        p.fillRect(rect(), g);
    }
};

// Tool-bar button with its caption under a 32x32 icon, the caption also serving as tooltip and
// accessible name; StrongFocus keeps it reachable by Tab although it is auto-raised.
QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& caption,
                            kit::artwork::Picture picture) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setToolTip(caption);
    button->setIcon(kit::artwork::icon(picture));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setMinimumWidth(96);
    return button;
}

// Panel button of at least 300x110 with a fixed size policy, so the layout does not stretch it;
// the font grows by 1.4, e.g. a 9 pt default becomes 12.6 pt, and is bold.
QPushButton* makePanelButton(QWidget* parent, const char* name, const QString& caption,
                             kit::artwork::Picture picture) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    button->setIcon(kit::artwork::icon(picture));
    button->setIconSize(QSize(64, 64));
    button->setMinimumSize(300, 110);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    button->setFont(font);
    return button;
}

// The action gets an object name so it can be looked up by name like the other controls.
QAction* makeAction(QMenu* menu, const char* name, const QString& caption) {
    auto* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

}  // namespace

void applyProgramFormats() {
    // Changes the process-wide default, so it affects QLocale objects created after this call, not
    // ones made earlier.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

TFRMANAFORM::TFRMANAFORM(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FRMANAFORM"));
    // Closing therefore deletes the window, which nulls g_mainWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    // The windows the program opens from here take this one as their default parent.
    kit::setTopWindow(this);
    setWindowTitle(QStringLiteral("Velmor Yazılım - Velmor Lumora Programı Sürüm : 1.0.1"));
    // A minimize button and a close box, no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // FormShow later reads the button pointers set by these two builders, so they must run first.
    buildToolBar();
    buildPanel();
    FormCreate();
}

TFRMANAFORM::~TFRMANAFORM() = default;

void TFRMANAFORM::buildToolBar() {
    toolBar_ = new QToolBar(QStringLiteral("Ana Menü"), this);
    toolBar_->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Hiding and disabling the toggle action, together with createPopupMenu returning nullptr,
    // leaves no way to hide the tool bar.
    toolBar_->toggleViewAction()->setVisible(false);
    toolBar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    dxBarLargeButton9_ = makeToolButton(toolBar_, "dxBarLargeButton9", QStringLiteral("Ayarlar"),
                                        kit::artwork::Picture::Settings);
    pm_ayarlar_ = new QMenu(dxBarLargeButton9_);
    pm_ayarlar_->setObjectName(QStringLiteral("pm_ayarlar"));
    connect(makeAction(pm_ayarlar_, "actKullaniciTanimlari", QStringLiteral("Kullanıcı Tanımları")),
            &QAction::triggered, this, kit::handler([this] { actKullaniciTanimlariClick(); }));
    connect(makeAction(pm_ayarlar_, "actSirketim", QStringLiteral("Şirketim")), &QAction::triggered,
            this, kit::handler([this] { actSirketimClick(); }));
    connect(makeAction(pm_ayarlar_, "actYedekle", QStringLiteral("Yedekle")), &QAction::triggered,
            this, kit::handler([this] { actYedekleClick(); }));
    connect(makeAction(pm_ayarlar_, "actGeriYukle", QStringLiteral("Geri Yükle")),
            &QAction::triggered, this, kit::handler([this] { actGeriYukleClick(); }));
    connect(makeAction(pm_ayarlar_, "actDonemKapanis", QStringLiteral("Dönem Kapanışı")),
            &QAction::triggered, this, kit::handler([this] { actDonemKapanisClick(); }));
    connect(makeAction(pm_ayarlar_, "actDegisiklikGecmisi", QStringLiteral("Değişiklik Geçmişi")),
            &QAction::triggered, this, kit::handler([this] { actDegisiklikGecmisiClick(); }));
    dxBarLargeButton9_->setMenu(pm_ayarlar_);
    // The arrow drops the menu down under the button; clicking the button itself opens the
    // same menu at the mouse position.
    dxBarLargeButton9_->setPopupMode(QToolButton::MenuButtonPopup);
    // clicked fires only for the button's main part; the arrow part opens the menu through setMenu
    // instead.
    connect(dxBarLargeButton9_, &QToolButton::clicked, this,
            [this] { pm_ayarlar_->popup(QCursor::pos()); });
    toolBar_->addWidget(dxBarLargeButton9_);

    dxBarLargeButton3_ = makeToolButton(toolBar_, "dxBarLargeButton3", QStringLiteral("Hakkında"),
                                        kit::artwork::Picture::About);
    connect(dxBarLargeButton3_, &QToolButton::clicked, this,
            kit::handler([this] { dxBarLargeButton3Click(); }));
    toolBar_->addWidget(dxBarLargeButton3_);

    // The expanding spacer takes all free width, pushing the exit button to the right end of the
    // tool bar.
    auto* spacer = new QWidget(toolBar_);
    spacer->setObjectName(QStringLiteral("toolBarSpacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);

    dxBarLargeButton1_ =
        makeToolButton(toolBar_, "dxBarLargeButton1", QStringLiteral("Programdan Çıkış"),
                       kit::artwork::Picture::Exit);
    connect(dxBarLargeButton1_, &QToolButton::clicked, this,
            kit::handler([this] { dxBarLargeButton1Click(); }));
    toolBar_->addWidget(dxBarLargeButton1_);
}

void TFRMANAFORM::buildPanel() {
    auto* panel = new CommandPanel(this);
    panel->setObjectName(QStringLiteral("pnlKomutlar"));

    cxButton8_ = makePanelButton(panel, "cxButton8", QStringLiteral("Gün Sonu Ekle"),
                                 kit::artwork::Picture::Add);
    cxButton3_ = makePanelButton(panel, "cxButton3", QStringLiteral("Gün Sonu Listesi"),
                                 kit::artwork::Picture::List);
    cxButton4_ = makePanelButton(panel, "cxButton4", QStringLiteral("Gün Sonu Rapor"),
                                 kit::artwork::Picture::Report);
    cxButton9_ = makePanelButton(panel, "cxButton9", QStringLiteral("Tanımlar"),
                                 kit::artwork::Picture::Definitions);
    // cxButton9 gets no clicked handler: a QPushButton with a menu opens that menu when pressed.
    connect(cxButton8_, &QPushButton::clicked, this, kit::handler([this] { cxButton8Click(); }));
    connect(cxButton3_, &QPushButton::clicked, this, kit::handler([this] { cxButton3Click(); }));
    connect(cxButton4_, &QPushButton::clicked, this, kit::handler([this] { cxButton4Click(); }));

    pm_tanimlar_ = new QMenu(cxButton9_);
    pm_tanimlar_->setObjectName(QStringLiteral("pm_tanimlar"));
    connect(makeAction(pm_tanimlar_, "actKasaTanimla", QStringLiteral("Kasa Tanımla")),
            &QAction::triggered, this, kit::handler([this] { actKasaTanimlaClick(); }));
    connect(makeAction(pm_tanimlar_, "actGelirGiderTanimla", QStringLiteral("Gelir/Gider Tanımla")),
            &QAction::triggered, this, kit::handler([this] { actGelirGiderTanimlaClick(); }));
    cxButton9_->setMenu(pm_tanimlar_);

    // A 2x2 grid; the row's stretches centre it sideways, and the outer stretches split spare
    // height 1:2, e.g. 300 px spare puts 100 px above and 200 px below.
    auto* grid = new QGridLayout;
    grid->setSpacing(24);
    grid->addWidget(cxButton8_, 0, 0);
    grid->addWidget(cxButton3_, 0, 1);
    grid->addWidget(cxButton4_, 1, 0);
    grid->addWidget(cxButton9_, 1, 1);

    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(48, 48, 48, 48);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(grid);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);

    setCentralWidget(panel);
    // Tab moves through the panel buttons row by row, left to right.
    setTabOrder(cxButton8_, cxButton3_);
    setTabOrder(cxButton3_, cxButton4_);
    setTabOrder(cxButton4_, cxButton9_);
}

void TFRMANAFORM::FormCreate() {
    applyProgramFormats();
    // At creation the window is not yet visible, so the fit uses a zero frame and fills the whole
    // work area; the first show fits again.
    fitToWorkArea();
    platform::ensureCapsLockOn();
}

// Exactly the work area of the primary screen (the desktop less the task bar), window
// frame included once the window system has given the window one. A window manager reports
// the frame only after the window is mapped, so the fit is made again whenever the frame
// becomes known or changes.
void TFRMANAFORM::fitToWorkArea() {
    // Without a primary screen the geometry is left as it was.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QMargins frame;
    // Frame margins are read only once the window is visible and has a native window; until then
    // the frame stays zero.
    if (QWindow* w = windowHandle(); w && isVisible()) frame = w->frameMargins();
    fittedFrame_ = frame;
    const QRect client = area.marginsRemoved(frame);
    // The fixed size keeps the user from resizing; e.g. a work area of 1920x1040 at the origin
    // with a frame of 1, 30, 1, 1 gives a client of 1918x1009 placed at (1, 30).
    setFixedSize(client.size());
    setGeometry(client);
}

// The base class handles the event first; the refit happens only after the first show, and
// fitting_ stops the Move and Resize events raised by fitToWorkArea's own setGeometry from
// starting another fit inside it.
bool TFRMANAFORM::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowActivate:
            if (shown_ && !fitting_) {
                // Refits only when the frame differs from the one last fitted, so ordinary moves
                // with an unchanged frame cost nothing.
                if (QWindow* w = windowHandle(); w && w->frameMargins() != fittedFrame_) {
                    fitting_ = true;
                    fitToWorkArea();
                    fitting_ = false;
                }
            }
            break;
        default:
            break;
    }
    return result;
}

void TFRMANAFORM::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows, such as a restore after minimizing, skip the fit and the rights check.
    if (shown_) return;
    shown_ = true;
    fitToWorkArea();
    // FormShow runs through kit::runHandler, the same way the buttons' handlers run through
    // kit::handler.
    kit::runHandler([this] { FormShow(); });
}

void TFRMANAFORM::FormShow() {
    // Controls refused by the current user's rights; never enabled again while the window lives.
    const std::pair<const char*, QWidget*> controls[] = {
        {"YONETICI", dxBarLargeButton9_},
        {"EKLE", cxButton8_},
        {"RAPOR", cxButton4_},
        {"LISTE", cxButton3_},
        {"TANIMLAR", cxButton9_},
    };
    // Each flag is checked on its own; a user lacking "RAPOR" loses only the report button, while
    // lacking "YONETICI" disables the settings button and with it every entry of its menu.
    for (const auto& [flag, control] : controls)
        if (!kit::hasRight(QLatin1String(flag))) control->setEnabled(false);
}

QMenu* TFRMANAFORM::createPopupMenu() {
    // The tool bar is fixed: no menu to hide it.
    return nullptr;
}

void TFRMANAFORM::cxButton8Click() {
    // This is the only command that checks its right again when clicked; a false result from
    // checkRight, given this window, ends the click here.
    if (!kit::checkRight(QStringLiteral("EKLE"), this)) return;
    endofday::showGunsonuEkle(this);
}

void TFRMANAFORM::cxButton3Click() {
    endofday::showGunsonuListe(this);
}

void TFRMANAFORM::cxButton4Click() {
    report::showGunsonuRapor(this);
}

void TFRMANAFORM::actKasaTanimlaClick() {
    admin::showKasaKart(this);
}

void TFRMANAFORM::actGelirGiderTanimlaClick() {
    admin::showGelirGider(this);
}

void TFRMANAFORM::actKullaniciTanimlariClick() {
    admin::showKullanici(this);
}

void TFRMANAFORM::actSirketimClick() {
    admin::showFirmaTanimlari(this);
}

void TFRMANAFORM::actYedekleClick() {
    admin::showYedekle(this);
}

void TFRMANAFORM::actGeriYukleClick() {
    admin::showGeriYukle(this);
}

void TFRMANAFORM::actDonemKapanisClick() {
    admin::showDonemKapanis(this);
}

void TFRMANAFORM::actDegisiklikGecmisiClick() {
    endofday::showDegisiklikGecmisi(this);
}

void TFRMANAFORM::dxBarLargeButton3Click() {
    showAbout(this);
}

void TFRMANAFORM::dxBarLargeButton1Click() {
    // Answering no leaves everything untouched.
    if (!kit::dialogs::ask(QStringLiteral("Uyarı"),
                           QStringLiteral("Programdan çıkmak istiyor musunuz?"),
                           kit::dialogs::Icon::Information, this))
        return;
    // The company database is closed before the window closes, and only when the data module
    // exists.
    if (data::Frm_DataModule) data::Frm_DataModule->Database.close();
    close();
}

TFRMANAFORM* createAndShowMainWindow() {
    // A new window is made only when none exists, including after an earlier one was closed and
    // destroyed; an existing one is just shown again.
    if (!g_mainWindow) g_mainWindow = new TFRMANAFORM;
    g_mainWindow->show();
    return g_mainWindow;
}

TFRMANAFORM* mainWindow() {
    return g_mainWindow;
}

}  // namespace lumora::app
