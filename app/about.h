#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace lumora::app {

// The about window: product name and version and the maker's contact details.
// Borderless, white, with a grey frame; Esc or "Kapat" closes it.
class TFRMHAKKINDA : public QDialog {
    Q_OBJECT
public:
    explicit TFRMHAKKINDA(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTableWidget* grdBilgi_ = nullptr;
    QPushButton* btnKapat_ = nullptr;
};

// Creates the about window, shows it modally and destroys it when it closes.
void showAbout(QWidget* parent);

}  // namespace lumora::app
