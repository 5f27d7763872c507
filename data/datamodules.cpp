#include "data/datamodules.h"

#include <QStringList>

namespace lumora::data {

TFrm_DataModule_Firma* Frm_DataModule_Firma = nullptr;
TFrm_DataModule* Frm_DataModule = nullptr;

const QStringList& rightFlagColumns() {
    static const QStringList flags = {"EKLE",     "SIL",   "DEGISTIR", "INCELE",
                                      "YONETICI", "RAPOR", "LISTE",    "TANIMLAR"};
    return flags;
}

namespace {

// The condition by which an update or delete finds its row: the key, and the value as read of
// every other column in `columns` but those in `triggerOwned`. A row that another user has
// changed since it was read matches no more, so nothing is written over that change: the
// dataset reports the refusal. A column a trigger sets on every write of the row holds the
// trigger's value whatever was read or written, so it is not compared; a NULL compares equal to
// a NULL.
QString rowAsRead(const QStringList& columns, const QStringList& triggerOwned = {}) {
    QString where = QStringLiteral("ID = :OLD_ID");
    for (const QString& c : columns) {
        if (c == QLatin1String("ID") || triggerOwned.contains(c)) continue;
        where += QStringLiteral(" AND %1 IS NOT DISTINCT FROM :OLD_%1").arg(c);
    }
    return where;
}

// Writes the insert, update, delete and refresh statements of a dataset over one table
// whose key is ID; `columns` lists the table's columns with ID first, `triggerOwned` those
// the table's triggers overwrite on every insert and update.
void setWriteStatements(db::Dataset& ds, const QString& table, const QStringList& columns,
                        const QString& generator, const QStringList& triggerOwned = {}) {
    QStringList params, sets;
    for (const QString& c : columns) {
        params << u':' + c;
        if (c != QLatin1String("ID")) sets << c + QStringLiteral(" = :") + c;
    }
    const QString where = rowAsRead(columns, triggerOwned);
    ds.setInsertSql(
        QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    ds.setUpdateSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                        .arg(table, sets.join(QStringLiteral(", ")), where));
    ds.setDeleteSql(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where));
    ds.setRefreshSql(ds.selectSql() + QStringLiteral(" WHERE %1.ID = :OLD_ID").arg(table));
    ds.setUpdateTable(table);
    ds.setGenerator(generator);
}

const QStringList kFirmaColumns = {"ID",
                                   "FIRMA_KODU",
                                   "UNVANI",
                                   "ADRES_1",
                                   "ADRES_2",
                                   "POSTA_KODU",
                                   "ILCE",
                                   "IL",
                                   "TELEFON_1",
                                   "TELEFON_2",
                                   "FAKS",
                                   "GSM",
                                   "VERGI_DAIRESI",
                                   "VERGI_NO",
                                   "WEB_ADRESI",
                                   "EMAIL_ADRESI",
                                   "OZEL_ALAN_1",
                                   "OZEL_ALAN_2",
                                   "OZEL_ALAN_3",
                                   "OZEL_ALAN_4",
                                   "DATA_YOL",
                                   "NOTLAR"};
const QStringList kKullaniciColumns =
    QStringList{"ID", "KULLANICI_ADI", "SIFRE", "ADI_SOYADI"} + rightFlagColumns();
const QStringList kGunsonuColumns = {"ID",           "TARIH",      "ACIKLAMA",
                                     "TOPLAM",       "KASA_ID",    "EKLEYEN",
                                     "EKLEME_TARIH", "DUZENLEYEN", "DUZENLEME_TARIH"};
const QStringList kDetayColumns = {"ID",      "GUNSONU_ID", "GELIR_GIDER_ID", "TUTAR",
                                   "GELIR",   "GIDER",      "TIPI",           "NOTLAR",
                                   "ZORUNLU", "NOT_ZORUNLU"};
// Kept by the triggers of company.sql: the record's total on every write of the record (and
// after every write of its lines), a line's income and expense parts on every write of the line.
const QStringList kGunsonuTriggerOwned = {"TOPLAM"};
const QStringList kDetayTriggerOwned = {"GELIR", "GIDER"};
const QStringList kGelirGiderColumns = {"ID",   "ACIKLAMA", "TIPI",     "TURU_ID",    "AKTIF",
                                        "SIRA", "ZORUNLU",  "BANKA_ID", "NOT_ZORUNLU"};

}  // namespace

TFrm_DataModule_Firma::TFrm_DataModule_Firma(QObject* parent)
    : QObject(parent),
      IBDatabase(this),
      IBTransaction(IBDatabase, this),
      Tbl_Firma_Tanim(IBTransaction, QStringLiteral("Tbl_Firma_Tanim"), this),
      Tbl_Kullanici(IBTransaction, QStringLiteral("Tbl_Kullanici"), this),
      Tbl_Firmalar(IBTransaction, QStringLiteral("Tbl_Firmalar"), this),
      Tbl_Kullanicilar(IBTransaction, QStringLiteral("Tbl_Kullanicilar"), this) {
    setObjectName(QStringLiteral("Frm_DataModule_Firma"));
    IBDatabase.setObjectName(QStringLiteral("IBDatabase"));
    IBTransaction.setObjectName(QStringLiteral("IBTransaction"));
    setCredentials(QString::fromLatin1(kDefaultDbUser), QString::fromLatin1(kDefaultDbPassword));

    Tbl_Firma_Tanim.setSelectSql(QStringLiteral("SELECT * FROM FIRMA_TANIM"));
    setWriteStatements(Tbl_Firma_Tanim, QStringLiteral("FIRMA_TANIM"), kFirmaColumns,
                       QStringLiteral("GEN_FIRMA_TANIM_ID"));
    Tbl_Kullanici.setSelectSql(QStringLiteral("select * from kullanici"));
    // Users draw their keys from the companies' generator.
    setWriteStatements(Tbl_Kullanici, QStringLiteral("KULLANICI"), kKullaniciColumns,
                       QStringLiteral("GEN_FIRMA_TANIM_ID"));
    Tbl_Firmalar.setSelectSql(QStringLiteral("SELECT * FROM FIRMA_TANIM"));
    Tbl_Kullanicilar.setSelectSql(QStringLiteral("select * from kullanici"));
}

TFrm_DataModule_Firma::~TFrm_DataModule_Firma() {
    try {
        IBDatabase.close();  // commits what is still pending
    } catch (...) {
    }
}

void TFrm_DataModule_Firma::setCredentials(const QString& user, const QString& password) {
    IBDatabase.setUserName(user);
    IBDatabase.setPassword(password);
}

TFrm_DataModule::TFrm_DataModule(QObject* parent)
    : QObject(parent),
      Database(this),
      Transaction(Database, this),
      Transaction2(Database, this),
      Tbl_Gunsonu(Transaction, QStringLiteral("Tbl_Gunsonu"), this),
      Tbl_Gunsonu_Satir(Transaction, QStringLiteral("Tbl_Gunsonu_Satir"), this),
      Tbl_Gunsonu_Liste(Transaction, QStringLiteral("Tbl_Gunsonu_Liste"), this),
      Tbl_Gelir_Gider(Transaction2, QStringLiteral("Tbl_Gelir_Gider"), this),
      Tbl_GelirGiderSec(Transaction2, QStringLiteral("Tbl_GelirGiderSec"), this),
      Tbl_Kasa(Transaction2, QStringLiteral("Tbl_Kasa"), this),
      Tbl_Tur_Tanim(Transaction2, QStringLiteral("Tbl_Tur_Tanim"), this),
      Tbl_Banka_Tanim(Transaction2, QStringLiteral("Tbl_Banka_Tanim"), this),
      Tbl_Rapor(Transaction2, QStringLiteral("Tbl_Rapor"), this),
      Tbl_Tmp(Transaction, this) {
    setObjectName(QStringLiteral("Frm_DataModule"));
    Database.setObjectName(QStringLiteral("Database"));
    Transaction.setObjectName(QStringLiteral("Transaction"));
    Transaction2.setObjectName(QStringLiteral("Transaction2"));
    Tbl_Tmp.setObjectName(QStringLiteral("Tbl_Tmp"));
    setCredentials(QString::fromLatin1(kDefaultDbUser), QString::fromLatin1(kDefaultDbPassword));

    Tbl_Gunsonu.setSelectSql(QStringLiteral("SELECT * FROM TBL_GUNSONU"));
    // The entry form works on one record of a table that grows every evening: its rows are
    // read as they are needed, the record itself by its key.
    Tbl_Gunsonu.setFetchOnDemand(true);
    setWriteStatements(Tbl_Gunsonu, QStringLiteral("TBL_GUNSONU"), kGunsonuColumns,
                       QStringLiteral("GEN_TBL_GUNSONU_ID"), kGunsonuTriggerOwned);

    Tbl_Gunsonu_Satir.setSelectSql(QStringLiteral(
        "SELECT TBL_GUNSONU_DETAY.*,tbl_gelir_gider.aciklama FROM TBL_GUNSONU_DETAY left join "
        "tbl_gelir_gider on (tbl_gunsonu_detay.gelir_gider_id = tbl_gelir_gider.id) where "
        "gunsonu_id=:id"));
    setWriteStatements(Tbl_Gunsonu_Satir, QStringLiteral("TBL_GUNSONU_DETAY"), kDetayColumns,
                       QStringLiteral("GEN_TBL_GUNSONU_DETAY_ID"), kDetayTriggerOwned);
    Tbl_Gunsonu_Satir.setRefreshSql(QStringLiteral(
        "SELECT TBL_GUNSONU_DETAY.*,tbl_gelir_gider.aciklama FROM TBL_GUNSONU_DETAY left join "
        "tbl_gelir_gider on (tbl_gunsonu_detay.gelir_gider_id = tbl_gelir_gider.id) where( "
        "gunsonu_id=:id ) and ( TBL_GUNSONU_DETAY.ID = :OLD_ID )"));
    Tbl_Gunsonu_Satir.setMaster(&Tbl_Gunsonu, QStringLiteral("ID"), QStringLiteral("id"));

    // The list is read whole (its grid shows the rows by descending key): the program, not
    // the server, puts the rows in the statement's order, which spares a sort of every row
    // at the width of every column.
    Tbl_Gunsonu_Liste.setOrderInProgram(true);
    Tbl_Gunsonu_Liste.setTotalFields({QStringLiteral("TOPLAM")});
    Tbl_Gunsonu_Liste.setSelectSql(
        QStringLiteral("select tbl_kasa.kasa, tbl_gunsonu.* from tbl_gunsonu left join tbl_kasa on "
                       "(tbl_gunsonu.kasa_id = tbl_kasa.id)"));
    // The list holds the record's columns as read: a record changed since it was listed is
    // not deleted.
    Tbl_Gunsonu_Liste.setDeleteSql(QStringLiteral("DELETE FROM TBL_GUNSONU WHERE %1")
                                       .arg(rowAsRead(kGunsonuColumns, kGunsonuTriggerOwned)));
    Tbl_Gunsonu_Liste.setRefreshSql(
        QStringLiteral("select tbl_kasa.kasa, tbl_gunsonu.* from tbl_gunsonu left join tbl_kasa on "
                       "(tbl_gunsonu.kasa_id = tbl_kasa.id) WHERE TBL_GUNSONU.ID = :OLD_ID"));

    Tbl_Gelir_Gider.setSelectSql(QStringLiteral("SELECT * FROM TBL_GELIR_GIDER order by sira"));
    setWriteStatements(Tbl_Gelir_Gider, QStringLiteral("TBL_GELIR_GIDER"), kGelirGiderColumns,
                       QStringLiteral("GEN_TBL_GELIR_GIDER_ID"));
    // The refresh adds its condition before the ordering.
    Tbl_Gelir_Gider.setRefreshSql(
        QStringLiteral("SELECT * FROM TBL_GELIR_GIDER WHERE TBL_GELIR_GIDER.ID = :OLD_ID"));

    Tbl_GelirGiderSec.setSelectSql(
        QStringLiteral("SELECT * FROM TBL_GELIR_GIDER where AKTIF=1 order by sira"));

    Tbl_Kasa.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA"));
    setWriteStatements(Tbl_Kasa, QStringLiteral("TBL_KASA"), {"ID", "KASA"},
                       QStringLiteral("GEN_TBL_KASA_ID"));
    Tbl_Tur_Tanim.setSelectSql(QStringLiteral("SELECT ID, TUR FROM TBL_TUR_TANIM"));
    setWriteStatements(Tbl_Tur_Tanim, QStringLiteral("TBL_TUR_TANIM"), {"ID", "TUR"},
                       QStringLiteral("GEN_TBL_TUR_TANIM_ID"));
    Tbl_Banka_Tanim.setSelectSql(QStringLiteral("SELECT ID, BANKA FROM TBL_BANKA_TANIM"));
    setWriteStatements(Tbl_Banka_Tanim, QStringLiteral("TBL_BANKA_TANIM"), {"ID", "BANKA"},
                       QStringLiteral("GEN_TBL_BANKA_TANIM_ID"));
}

TFrm_DataModule::~TFrm_DataModule() {
    try {
        Database.close();  // commits what is still pending
    } catch (...) {
    }
}

void TFrm_DataModule::setCredentials(const QString& user, const QString& password) {
    Database.setUserName(user);
    Database.setPassword(password);
}

void rollBackAndCloseAll() noexcept {
    for (db::Connection* c : {Frm_DataModule ? &Frm_DataModule->Database : nullptr,
                              Frm_DataModule_Firma ? &Frm_DataModule_Firma->IBDatabase : nullptr}) {
        if (!c) continue;
        try {
            c->close(db::Connection::Pending::RollBack);
        } catch (...) {
            // Closed all the same; nothing was committed.
        }
    }
}

}  // namespace lumora::data
