#pragma once

#include <QMainWindow>
#include <QMargins>

class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace lumora::app {

// The main window: the hub of the program after login. Fixed to the screen's work area,
// a tool bar across the top and a panel of large command buttons below it.
class TFRMANAFORM : public QMainWindow {
    Q_OBJECT
public:
    explicit TFRMANAFORM(QWidget* parent = nullptr);
    ~TFRMANAFORM() override;

    // Handlers, named after control and event. Each command opens its window modally.
    void cxButton8Click();
    void cxButton3Click();
    void cxButton4Click();
    void actKasaTanimlaClick();
    void actGelirGiderTanimlaClick();
    void actKullaniciTanimlariClick();
    void actSirketimClick();
    void actYedekleClick();
    void actGeriYukleClick();
    void actDonemKapanisClick();
    void actDegisiklikGecmisiClick();
    void dxBarLargeButton3Click();
    void dxBarLargeButton1Click();

    QMenu* createPopupMenu() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildToolBar();
    void buildPanel();
    void fitToWorkArea();

    QToolBar* toolBar_ = nullptr;
    QToolButton* dxBarLargeButton9_ = nullptr;
    QToolButton* dxBarLargeButton3_ = nullptr;
    QToolButton* dxBarLargeButton1_ = nullptr;
    QMenu* pm_ayarlar_ = nullptr;
    QMenu* pm_tanimlar_ = nullptr;
    QPushButton* cxButton8_ = nullptr;
    QPushButton* cxButton3_ = nullptr;
    QPushButton* cxButton4_ = nullptr;
    QPushButton* cxButton9_ = nullptr;
    bool shown_ = false;
    bool fitting_ = false;
    QMargins fittedFrame_;
};

// Sets the formats every window uses: Turkish locale (thousands ".", decimals ",",
// dates day.month.year, 24-hour times). The texts themselves go through lumora::fmt.
void applyProgramFormats();

// Creates the main window once (the window whose closing ends the program), shows it
// without waiting and returns it. Its creation and show steps run before the return.
TFRMANAFORM* createAndShowMainWindow();
// The main window, or nullptr when none was created or it has been closed.
TFRMANAFORM* mainWindow();

}  // namespace lumora::app
