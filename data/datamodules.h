#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/transaction.h"

namespace lumora::data {

// Connection user and password when Db_Ayar.ini names none.
inline constexpr const char* kDefaultDbUser = "SYSDBA";
inline constexpr const char* kDefaultDbPassword = "plumtrove";

// The right-flag columns of KULLANICI, in column order.
const QStringList& rightFlagColumns();

// The company registry: FIRMA.FDB with the companies and the users.
class TFrm_DataModule_Firma : public QObject {
    Q_OBJECT
public:
    explicit TFrm_DataModule_Firma(QObject* parent = nullptr);
    ~TFrm_DataModule_Firma() override;

    void setCredentials(const QString& user, const QString& password);

    db::Connection IBDatabase;
    db::Transaction IBTransaction;
    db::Dataset Tbl_Firma_Tanim;   // company window
    db::Dataset Tbl_Kullanici;     // user window
    db::Dataset Tbl_Firmalar;      // login: company list and lookup
    db::Dataset Tbl_Kullanicilar;  // login: user lookup; then the current user's row
};

// The company database open in this run.
class TFrm_DataModule : public QObject {
    Q_OBJECT
public:
    explicit TFrm_DataModule(QObject* parent = nullptr);
    ~TFrm_DataModule() override;

    void setCredentials(const QString& user, const QString& password);

    db::Connection Database;
    db::Transaction Transaction;   // end-of-day header, lines, list, Tbl_Tmp
    db::Transaction Transaction2;  // items, lookup lists, report
    db::Dataset Tbl_Gunsonu;
    db::Dataset Tbl_Gunsonu_Satir;  // detail of Tbl_Gunsonu
    db::Dataset Tbl_Gunsonu_Liste;
    db::Dataset Tbl_Gelir_Gider;
    db::Dataset Tbl_GelirGiderSec;
    db::Dataset Tbl_Kasa;
    db::Dataset Tbl_Tur_Tanim;
    db::Dataset Tbl_Banka_Tanim;
    db::Dataset Tbl_Rapor;
    db::Query Tbl_Tmp;
};

// The program-wide instances; created by the login window, live for the whole run.
extern TFrm_DataModule_Firma* Frm_DataModule_Firma;
extern TFrm_DataModule* Frm_DataModule;

// The end of the run's database work when the program is stopped (a signal, the session's
// end) rather than closed: everything not saved in either data module is rolled back (a window
// holding a record being made rolls it back as it is told of the close), then the company
// connection and the registry connection close. Never throws: each connection is let go
// whatever fails.
void rollBackAndCloseAll() noexcept;

}  // namespace lumora::data
