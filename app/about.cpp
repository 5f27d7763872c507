/*
 * Builds the borderless about dialog: a logo, a two-column table of product and contact details,
 * and a close button, all laid out at a fixed size. The constructor fills the table and sizes it
 * to exactly its rows. paintEvent draws the grey frame that the layout margins leave uncovered.
 * showEvent centres the dialog and focuses the button, and showAbout runs it modally and then
 * deletes it.
 */
#include "app/about.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "app/maker.h"
#include "kit/artwork.h"
#include "kit/windowplace.h"

namespace lumora::app {

namespace {

// Width of the grey border drawn in paintEvent and also the layout's outer margin, so the widgets
// never cover the frame.
constexpr int kFrameWidth = 5;
constexpr int kLogoWidth = 420;
constexpr int kLogoHeight = 110;

}  // namespace

TFRMHAKKINDA::TFRMHAKKINDA(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FRMHAKKINDA"));
    setWindowTitle(QStringLiteral("Hakkında"));
    setAutoFillBackground(false);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(kit::artwork::productLogo(QSize(kLogoWidth, kLogoHeight)));
    logo->setFixedSize(kLogoWidth, kLogoHeight);
    logo->setAccessibleName(QStringLiteral("Velmor Lumora"));

    // Caption and value pairs; each value starts with ": " so the values line up after the
    // captions. rowCount comes from the array size, so adding a pair grows the table by one row.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Ürün Adı"), QStringLiteral(": Velmor Lumora Programı")},
        {QStringLiteral("Ürün Sürümü"), QStringLiteral(": 1.0.1")},
        {QStringLiteral("E-Mail"), QStringLiteral(": ") + QString::fromUtf8(maker::kEmail)},
        {QStringLiteral("Web Adresi"), QStringLiteral(": ") + QString::fromUtf8(maker::kWeb)},
        {QStringLiteral("Gsm No"), QStringLiteral(": ") + QString::fromUtf8(maker::kGsm)},
        {QStringLiteral("Telefon"), QStringLiteral(": ") + QString::fromUtf8(maker::kPhone)},
    };
    const int rowCount = int(std::size(rows));

    grdBilgi_ = new QTableWidget(rowCount, 2, this);
    grdBilgi_->setObjectName(QStringLiteral("grdBilgi"));
    grdBilgi_->setAccessibleName(QStringLiteral("Ürün Bilgileri"));
    grdBilgi_->setShowGrid(false);
    grdBilgi_->horizontalHeader()->hide();
    grdBilgi_->verticalHeader()->hide();
    grdBilgi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdBilgi_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdBilgi_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdBilgi_->setSelectionMode(QAbstractItemView::NoSelection);
    grdBilgi_->setFocusPolicy(Qt::NoFocus);
    grdBilgi_->setFrameShape(QFrame::NoFrame);
    for (int r = 0; r < rowCount; ++r) {
        auto* caption = new QTableWidgetItem(rows[r].first);
        auto* value = new QTableWidgetItem(rows[r].second);
        caption->setFlags(Qt::ItemIsEnabled);
        value->setFlags(Qt::ItemIsEnabled);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        grdBilgi_->setItem(r, 0, caption);
        grdBilgi_->setItem(r, 1, value);
    }
    grdBilgi_->setEnabled(false);
    // Read-only and disabled, but legible: the disabled text keeps the normal colour.
    QPalette palette = grdBilgi_->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     palette.color(QPalette::Active, QPalette::Text));
    // White base in all three colour groups, so the table blends with the white interior painted
    // in paintEvent whether or not the dialog is active.
    palette.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    palette.setColor(QPalette::Active, QPalette::Base, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
    grdBilgi_->setPalette(palette);
    grdBilgi_->resizeColumnsToContents();
    grdBilgi_->resizeRowsToContents();
    // Adds 24 pixels past the widest caption to leave a gap before the values.
    grdBilgi_->setColumnWidth(0, grdBilgi_->columnWidth(0) + 24);
    grdBilgi_->horizontalHeader()->setStretchLastSection(true);
    // The fixed height is the sum of the row heights plus 2. For example, six rows of 20 pixels
    // give 122, so the table shows every row with no empty band below it.
    int tableHeight = 0;
    for (int r = 0; r < rowCount; ++r) tableHeight += grdBilgi_->rowHeight(r);
    grdBilgi_->setFixedHeight(tableHeight + 2);

    btnKapat_ = new QPushButton(QStringLiteral("&Kapat"), this);
    btnKapat_->setObjectName(QStringLiteral("btnKapat"));
    btnKapat_->setAccessibleName(QStringLiteral("Kapat"));
    btnKapat_->setDefault(true);
    btnKapat_->setAutoDefault(true);
    connect(btnKapat_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth + 10);
    layout->setSpacing(10);
    layout->addWidget(logo);
    auto* tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(16, 0, 16, 0);
    tableRow->addWidget(grdBilgi_);
    layout->addLayout(tableRow);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 16, 0);
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnKapat_);
    layout->addLayout(buttonRow);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFRMHAKKINDA::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Grey over the whole area, then white inset by kFrameWidth on each side, leaving a grey
    // frame. Background auto-fill is off, so this is the only background drawn.
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    p.fillRect(rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth), Qt::white);
}

void TFRMHAKKINDA::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs after the base showEvent so the geometry is final; focusing the button lets Enter close
    // the dialog.
    kit::centreOnTopWindow(this);
    btnKapat_->setFocus(Qt::OtherFocusReason);
}

void showAbout(QWidget* parent) {
    // Falls back to the main window when no parent is given. The QPointer becomes null if the
    // dialog is destroyed during exec, and deleting null does nothing.
    QPointer<TFRMHAKKINDA> about = new TFRMHAKKINDA(parent ? parent : mainWindow());
    about->exec();
    delete about.data();
}

}  // namespace lumora::app
