#pragma once

// Creating an end-of-day record: a header dated today and one line per active income/expense
// item, written inside the company database's uncommitted transaction, then the entry form
// opened on it. The entry form saves (commit) or discards (rollback) what was written here.

#include <QDate>

#include "db/value.h"

class QWidget;

namespace lumora::data {
class TFrm_DataModule;
class TFrm_DataModule_Firma;
}  // namespace lumora::data

namespace lumora::endofday {

// Writes the new record on the company data module: opens Tbl_Gunsonu, begins a header (its
// key drawn now) dated clock::today(), posts it and puts it back into edit state; opens the
// lines; re-opens the active items (Tbl_GelirGiderSec) and for each, in SIRA order, begins a
// line, posts it with its key and the header's key, then edits it with the item's ID, TIPI,
// ZORUNLU and NOT_ZORUNLU and posts it again; finally re-reads the lines and makes the first
// one current. Nothing is committed. When a database error stops it, every row written so far
// is rolled back at once (the header and lines datasets are closed) and the error propagates.
//
// A record made for another day than today (a day a cash register was not closed) is given
// that date in `tarih` and the register's key in `kasaId`; an invalid date means today and a
// NULL key leaves KASA_ID empty, as for every record made from the menu.
void prepareNewRecord(data::TFrm_DataModule& dm, const QDate& tarih = QDate(),
                      const db::Value& kasaId = db::Value());

// When `day` lies in the closed period of the company of `dm`: tells the user that a record of
// that day cannot be `refused` ("eklenemez", "değiştirilemez", "silinemez") and returns true.
// Nothing is written.
bool refuseClosedDay(QWidget* parent, data::TFrm_DataModule& dm, const QDate& day,
                     const QString& refused);

// The whole procedure on the company module `dm`: the EKLE right (refused: "Yetkiniz Yok !",
// nothing written, no key drawn), a day in the closed period (refused the same way:
// refuseClosedDay), prepareNewRecord, entry mode 1, and the entry form shown
// modally on `dm` and `registry`. Returns true when the entry form was shown (and has closed
// again), false when the right was refused. `tarih` and `kasaId` as for prepareNewRecord.
bool createRecord(QWidget* parent, data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry,
                  const QDate& tarih = QDate(), const db::Value& kasaId = db::Value());

// Undoes an end-of-day record that is not to be saved, where no error can be shown (a creation
// stopped half way, an entry form that ends other than through its buttons): the header and
// lines datasets are closed and everything written since the last commit is rolled back
// (retaining; a plain rollback when that fails), so no row of the record can ride on a later
// commit. Errors are swallowed.
void discardUnsaved(data::TFrm_DataModule& dm) noexcept;

// "Gün Sonu Ekle": creates a record and opens the entry form on it; on the program's data
// modules, or on the given ones.
void showGunsonuEkle(QWidget* parent);
void showGunsonuEkle(QWidget* parent, data::TFrm_DataModule& dm,
                     data::TFrm_DataModule_Firma& registry);

}  // namespace lumora::endofday
