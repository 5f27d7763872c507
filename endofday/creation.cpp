/*
 * Creates an end-of-day record inside the company module's uncommitted transaction and opens the
 * entry form on it. createRecord first checks the EKLE right and whether the day falls in the
 * closed period. Only then does prepareNewRecord write a header and one line per row of
 * Tbl_GelirGiderSec. If prepareNewRecord fails, discardUnsaved closes the datasets and rolls back,
 * and the error reaches the caller before any entry mode is set or form shown. On success the
 * entry mode is set to New before showGunsonu, so the form opens already in new-record mode.
 */
#include "endofday/creation.h"

#include "core/clock.h"
#include "data/datamodules.h"
#include "data/period.h"
#include "endofday/gunsonu.h"
#include "kit/dialogs.h"
#include "kit/session.h"

namespace lumora::endofday {

void discardUnsaved(data::TFrm_DataModule& dm) noexcept {
    // The datasets are closed first, so the rollback does not read them again only to have
    // them closed; errors of this clean-up give way to whatever stopped the work.
    try {
        dm.Tbl_Gunsonu_Satir.close();
        dm.Tbl_Gunsonu.close();
    } catch (...) {
    }
    // The retaining rollback is tried first; only when it throws does the plain rollback below
    // run.
    try {
        dm.Transaction.rollbackRetaining();
        // Returning here keeps the plain rollback for the case where the retaining one failed.
        return;
    } catch (...) {
    }
    try {
        dm.Transaction.rollback();
    } catch (...) {
    }
}

void prepareNewRecord(data::TFrm_DataModule& dm, const QDate& tarih, const db::Value& kasaId) {
    db::Dataset& header = dm.Tbl_Gunsonu;
    db::Dataset& lines = dm.Tbl_Gunsonu_Satir;
    db::Dataset& items = dm.Tbl_GelirGiderSec;
    try {
        header.open();
        header.append();
        // An invalid date falls back to today, which is the same day createRecord checked against
        // the closed period.
        header.setField(QStringLiteral("TARIH"), tarih.isValid() ? tarih : clock::today());
        if (!kasaId.isNull()) header.setField(QStringLiteral("KASA_ID"), kasaId);
        // The header is posted so the row exists before its ID is read for the lines, and is then
        // left in edit state for the entry form.
        header.post();
        header.edit();

        lines.open();
        // The items are closed and reopened so they are read afresh from their first row, not from
        // an earlier cursor position.
        items.close();
        items.open();
        items.first();
        // The header's ID is read once, and every line written below carries it in GUNSONU_ID.
        const db::Value headerId = header.field(QStringLiteral("ID"));
        while (!items.eof()) {
            // Inserted with its key and the link, then updated with the item's values.
            lines.append();
            lines.setField(QStringLiteral("GUNSONU_ID"), headerId);
            lines.post();
            lines.edit();
            lines.setField(QStringLiteral("GELIR_GIDER_ID"), items.field(QStringLiteral("ID")));
            // Each of these three fields has the same name in the item dataset and the line
            // dataset.
            for (const char* copied : {"TIPI", "ZORUNLU", "NOT_ZORUNLU"})
                lines.setField(QLatin1String(copied), items.field(QLatin1String(copied)));
            lines.post();
            items.next();
        }
        // The lines are re-read after all the inserts, and the first one becomes current for the
        // form.
        lines.fullRefresh();
        lines.first();
    } catch (...) {
        // A creation that stopped half way: every opening starts from rows prepared afresh.
        discardUnsaved(dm);
        // Rethrowing keeps createRecord from going on to set the entry mode or show the form.
        throw;
    }
}

bool refuseClosedDay(QWidget* parent, data::TFrm_DataModule& dm, const QDate& day,
                     const QString& refused) {
    // The closing date is read through the company module's own database and transaction.
    const QDate closing = data::closingDate(dm.Database, dm.Transaction);
    if (!data::isClosedDay(day, closing)) return false;
    kit::dialogs::warn(QStringLiteral("Dönem Kapalı"),
                       data::closedPeriodMessage(day, closing, refused), parent);
    return true;
}

bool createRecord(QWidget* parent, data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry,
                  const QDate& tarih, const db::Value& kasaId) {
    if (!kit::checkRight(QStringLiteral("EKLE"), parent)) return false;
    // This uses the same today fallback as prepareNewRecord, so the day checked is the day that
    // gets written.
    if (refuseClosedDay(parent, dm, tarih.isValid() ? tarih : clock::today(),
                        QStringLiteral("eklenemez")))
        return false;
    prepareNewRecord(dm, tarih, kasaId);
    // The entry mode must be set before the form is shown, because showGunsonu opens the form on
    // the prepared rows.
    setEntryMode(EntryMode::New);
    showGunsonu(parent, dm, registry);
    return true;
}

void showGunsonuEkle(QWidget* parent) {
    // Dereferences the program-wide data module pointers.
    showGunsonuEkle(parent, *data::Frm_DataModule, *data::Frm_DataModule_Firma);
}

void showGunsonuEkle(QWidget* parent, data::TFrm_DataModule& dm,
                     data::TFrm_DataModule_Firma& registry) {
    // The boolean result is dropped; refusals have already been shown to the user by the checks
    // inside.
    createRecord(parent, dm, registry);
}

}  // namespace lumora::endofday
