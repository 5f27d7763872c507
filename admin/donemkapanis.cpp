/*
 * Shows the closing date in force with the list of its changes, and writes a new closing date. The
 * constructor only builds the widgets; the first show runs FormShow, which reads the date in force
 * and every DONEM_KAPANIS row from one read-only snapshot and refills the grid model.
 * btnKaydetClick checks the typed date, reads the date in force again inside a write transaction
 * and inserts one DONEM_KAPANIS row, rolling back on every path after the transaction opens that
 * writes nothing. After a commit the reason is cleared and FormShow runs again, so the label and
 * the list show the new row.
 */
#include "admin/donemkapanis.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "core/clock.h"
#include "core/formats.h"
#include "data/datamodules.h"
#include "data/period.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "kit/windowplace.h"
#include "widgets/dateedit.h"

namespace lumora::admin {

namespace {

// Header texts of the history grid, in the same order as the six fields FormShow selects and the
// six texts it builds for each row.
const QStringList kColumns = {QStringLiteral("Kapanış Tarihi"),    QStringLiteral("Önceki Tarih"),
                              QStringLiteral("Değiştiren"),        QStringLiteral("Bilgisayar"),
                              QStringLiteral("Değiştirme Zamanı"), QStringLiteral("Gerekçe")};

// A null date cell becomes an empty text instead of going through toDate.
QString dateText(const db::Value& v) {
    return v.isNull() ? QString() : fmt::formatDate(v.toDate());
}

}  // namespace

TFrm_DonemKapanis::TFrm_DonemKapanis(data::TFrm_DataModule& dm, QWidget* parent)
    : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("Frm_DonemKapanis"));
    setWindowTitle(QStringLiteral("Dönem Kapanışı"));
    resize(720, 420);

    lblMevcut = new QLabel(this);
    lblMevcut->setObjectName(QStringLiteral("lblMevcut"));
    lblMevcut->setAccessibleName(QStringLiteral("Kapanış tarihi"));

    edtKapanisTarihi = new widgets::DateEdit(this);
    edtKapanisTarihi->setObjectName(QStringLiteral("edtKapanisTarihi"));
    edtKapanisTarihi->setAccessibleName(QStringLiteral("Yeni Kapanış Tarihi"));
    edtKapanisTarihi->setKeepsRefusedInput(true);

    edtGerekce = new QLineEdit(this);
    edtGerekce->setObjectName(QStringLiteral("edtGerekce"));
    edtGerekce->setAccessibleName(QStringLiteral("Gerekçe"));
    edtGerekce->setMaxLength(250);
    edtGerekce->setPlaceholderText(
        QStringLiteral("Kapanış tarihi geri alınırken (dönem yeniden açılırken) zorunlu"));

    btnKaydet = kit::commandButton(this, QStringLiteral("btnKaydet"), QStringLiteral("Kaydet"));
    btnKapat = kit::commandButton(this, QStringLiteral("btnKapat"), QStringLiteral("Kapat"));
    connect(btnKaydet, &QPushButton::clicked, this, kit::handler([this] { btnKaydetClick(); }));
    connect(btnKapat, &QPushButton::clicked, this, kit::handler([this] { btnKapatClick(); }));

    // Starts with no rows and one column per header; FormShow fills the rows.
    model_ = new QStandardItemModel(0, int(kColumns.size()), this);
    model_->setHorizontalHeaderLabels(kColumns);
    grdGecmis = new QTableView(this);
    grdGecmis->setObjectName(QStringLiteral("grdGecmis"));
    grdGecmis->setAccessibleName(QStringLiteral("Kapanış tarihi değişiklikleri"));
    grdGecmis->setModel(model_);
    // The history is read-only: no cell can be edited, and a click selects the whole row.
    grdGecmis->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdGecmis->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdGecmis->verticalHeader()->hide();
    grdGecmis->horizontalHeader()->setStretchLastSection(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Yeni Kapanış Tarihi"), edtKapanisTarihi);
    form->addRow(QStringLiteral("Gerekçe"), edtGerekce);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnKaydet);
    buttons->addWidget(btnKapat);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMevcut);
    layout->addLayout(form);
    layout->addLayout(buttons);
    auto* history = new QLabel(QStringLiteral("Değişiklikler"), this);
    history->setBuddy(grdGecmis);
    layout->addWidget(history);
    layout->addWidget(grdGecmis, 1);
}

void TFrm_DonemKapanis::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange returns the old flag, so only the first show event centres the window and
    // reads the data; showing it again later does neither.
    if (std::exchange(shown_, true)) return;
    kit::centreOnTopWindow(this);
    kit::runHandler([this] { FormShow(); });
}

void TFrm_DonemKapanis::FormShow() {
    // Read-only snapshot, so the date in force and the list below come from the same state of the
    // database.
    db::Transaction tr(dm_.Database, nullptr, db::Transaction::Access::ReadSnapshot);
    current_ = data::closingDate(dm_.Database, tr);
    lblMevcut->setText(
        current_.isValid()
            ? QStringLiteral("Kapanış tarihi: %1 (bu tarih ve öncesine ait gün sonu kayıtları "
                             "eklenemez, değiştirilemez, silinemez)")
                  .arg(fmt::formatDate(current_))
            : QStringLiteral("Kapanış tarihi: yok (bütün günler açık)"));
    // Only an empty editor gets a date. A date the user has typed therefore survives the FormShow
    // reruns after a save or an unchanged date. The first time it takes the date in force, or
    // today when none is set.
    if (!edtKapanisTarihi->date().isValid())
        edtKapanisTarihi->setDate(current_.isValid() ? current_ : clock::today());

    // Clears the old rows first, so each rerun does not append the list a second time.
    model_->removeRows(0, model_->rowCount());
    db::Statement rows(dm_.Database,
                       QStringLiteral("SELECT KAPANIS_TARIHI, ONCEKI_TARIH, DEGISTIREN, ISTASYON, "
                                      "DEGISTIRME_TARIH, GEREKCE FROM DONEM_KAPANIS "
                                      "ORDER BY ID DESC"));
    // The layout gives each field's place in the raw row buffer that fetchAll hands to the
    // callback below.
    const std::shared_ptr<const db::RowLayout> layout = rows.layout(tr);
    rows.fetchAll(tr, {}, [&](const unsigned char* buffer) {
        QList<QStandardItem*> items;
        // Field i in SELECT order: 0 KAPANIS_TARIHI, 1 ONCEKI_TARIH, 2 DEGISTIREN, 3 ISTASYON, 4
        // DEGISTIRME_TARIH, 5 GEREKCE.
        const auto cell = [&](int i) {
            return db::decodeField(layout->fields.at(size_t(i)), buffer);
        };
        // DEGISTIRME_TARIH is shown as a timestamp, not as a date, and an empty text when null.
        const db::Value at = cell(4);
        for (const QString& text :
             {dateText(cell(0)), dateText(cell(1)), cell(2).toText(), cell(3).toText(),
              at.isNull() ? QString() : fmt::formatTimestamp(at.toDateTime()), cell(5).toText()}) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            items << item;
        }
        model_->appendRow(items);
    });
    // Nothing was written, so the snapshot is rolled back instead of committed.
    tr.rollback();
    grdGecmis->resizeColumnsToContents();
}

void TFrm_DonemKapanis::btnKaydetClick() {
    // The right is tested again at save time, not only when the window was opened.
    if (!kit::checkRight(QStringLiteral("YONETICI"), this)) return;
    // commitTyped fails when the typed text cannot be taken as a date; the editor's own hint is
    // shown, followed by the note that nothing was saved.
    if (!edtKapanisTarihi->commitTyped()) {
        kit::dialogs::warn(
            QStringLiteral("Uyarı"),
            edtKapanisTarihi->refusalHint() + QStringLiteral("\nKapanış tarihi kaydedilmedi."),
            this);
        edtKapanisTarihi->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QDate date = edtKapanisTarihi->date();
    const QDate today = clock::today();
    const QString reason = edtGerekce->text().trimmed();
    const auto refuse = [this](const QString& text, QWidget* focus) {
        kit::dialogs::warn(QStringLiteral("Uyarı"), text, this);
        focus->setFocus(Qt::OtherFocusReason);
    };
    // An empty editor gives an invalid date.
    if (!date.isValid())
        return refuse(QStringLiteral("Kapanış tarihini yazın. Kapanış tarihi kaydedilmedi."),
                      edtKapanisTarihi);
    // Today itself may be closed: with today on the 10th, a date of the 10th passes and the 11th
    // is refused.
    if (date > today)
        return refuse(QStringLiteral("Kapanış tarihi bugünden (%1) sonra olamaz: yalnızca "
                                     "geçmiş günler ve bugün kapatılabilir. Kapanış tarihi "
                                     "kaydedilmedi.")
                          .arg(fmt::formatDate(today)),
                      edtKapanisTarihi);

    // A read-write transaction, so the date checked below and the row written are in the same
    // transaction.
    db::Transaction tr(dm_.Database);
    try {
        // The date in force now, whatever this window read when it opened.
        const QDate current = data::closingDate(dm_.Database, tr);
        // Writing the same date again inserts nothing. FormShow still runs, so the label shows
        // what is in force now, which may differ from what the window showed.
        if (current.isValid() && date == current) {
            tr.rollback();
            kit::dialogs::inform(QStringLiteral("Bilgi"),
                                 QStringLiteral("Kapanış tarihi zaten %1; değişiklik yapılmadı.")
                                     .arg(fmt::formatDate(current)),
                                 this);
            FormShow();
            return;
        }
        // This counts as a move back only when a date is in force and the new one is earlier. With
        // no date in force, any date up to today moves forward and needs no reason.
        const bool reopening = current.isValid() && date < current;
        if (reopening && reason.isEmpty()) {
            tr.rollback();
            return refuse(QStringLiteral("Kapanış tarihini %1 tarihinden %2 tarihine geri almak "
                                         "dönemi yeniden açar; bunun için bir gerekçe yazın. "
                                         "Kapanış tarihi kaydedilmedi.")
                              .arg(fmt::formatDate(current), fmt::formatDate(date)),
                          edtGerekce);
        }
        // The days that reopen run from the day after the new date up to the old date, inclusive:
        // moving from 31.03 back to 15.03 reopens 16.03 through 31.03, and 15.03 stays closed.
        if (reopening &&
            !kit::dialogs::ask(QStringLiteral("Dikkat"),
                               QStringLiteral("%1 ile %2 arasındaki günler (%2 dahil) yeniden "
                                              "açılacak; bu günlerin kayıtları yeniden "
                                              "değiştirilebilecek. Değişiklik gerekçesiyle "
                                              "birlikte kaydedilir. Devam edilsin mi?")
                                   .arg(fmt::formatDate(date.addDays(1)), fmt::formatDate(current)),
                               kit::dialogs::Icon::Warning, this)) {
            tr.rollback();
            return;
        }
        db::Query insert(tr);
        insert.setSql(QStringLiteral(
            "INSERT INTO DONEM_KAPANIS (ID, KAPANIS_TARIHI, DEGISTIREN, ISTASYON, "
            "DEGISTIRME_TARIH, GEREKCE) VALUES (:ID, :KAPANIS_TARIHI, :DEGISTIREN, :ISTASYON, "
            ":DEGISTIRME_TARIH, :GEREKCE)"));
        // The ID comes from the generator inside the same transaction.
        insert.setParam(QStringLiteral("ID"),
                        dm_.Database.generatorValue(tr, QStringLiteral("GEN_DONEM_KAPANIS_ID")));
        insert.setParam(QStringLiteral("KAPANIS_TARIHI"), db::Value(date));
        insert.setParam(QStringLiteral("DEGISTIREN"), kit::session().user.fullName);
        // The host name is cut to its first 100 characters.
        insert.setParam(QStringLiteral("ISTASYON"), QSysInfo::machineHostName().left(100));
        insert.setParam(QStringLiteral("DEGISTIRME_TARIH"), db::Value(clock::now()));
        // An empty reason is stored as NULL, so forward moves made without a reason have no
        // GEREKCE.
        insert.setParam(QStringLiteral("GEREKCE"),
                        reason.isEmpty() ? db::Value() : db::Value(reason));
        insert.execQuery();
        tr.commit();
    } catch (...) {
        // On any error the transaction is rolled back if still active, and the original exception
        // is rethrown to the caller.
        if (tr.isActive()) {
            try {
                tr.rollback();
            } catch (const db::DbError&) {
                // The first error is the one to report.
            }
        }
        throw;
    }
    // Reached only after a commit. The reason is cleared so it is not carried into the next
    // change; the date editor keeps the saved date.
    edtGerekce->clear();
    FormShow();
}

void TFrm_DonemKapanis::btnKapatClick() {
    close();
}

void showDonemKapanis(QWidget* parent) {
    showDonemKapanis(parent, *data::Frm_DataModule);
}

void showDonemKapanis(QWidget* parent, data::TFrm_DataModule& dm) {
    // The right and the open database are both checked before any window exists; a closed database
    // throws instead of showing the window.
    if (!kit::checkRight(QStringLiteral("YONETICI"), parent)) return;
    if (!dm.Database.isOpen()) throw db::DbError(QStringLiteral("Firma veri tabanı açık değil"));
    // The dialog lives on the stack and is destroyed when exec returns; without a parent it goes
    // on the top window.
    TFrm_DonemKapanis window(dm, parent ? parent : kit::topWindow());
    window.exec();
}

}  // namespace lumora::admin
