#pragma once

// A company database for the report tests, open on the program's company data module, with
// helpers that write definitions and end-of-day records straight into it.

#include <QDate>
#include <QString>
#include <QtTest>
#include <memory>
#include <optional>

#include "data/datamodules.h"
#include "support/dbfixture.h"

namespace lumora::test {

class ReportCompany {
public:
    ReportCompany() {
        folder_.addCompany(QStringLiteral("DEMO"), QStringLiteral("DEMO"));
        db_ = std::make_unique<TestDb>(folder_.companyFile(QStringLiteral("DEMO")));
        if (!data::Frm_DataModule) data::Frm_DataModule = new data::TFrm_DataModule(qApp);
        data::Frm_DataModule->setCredentials(dbUser(), dbPassword());
        data::Frm_DataModule->Database.setDatabaseName(folder_.companyFile(QStringLiteral("DEMO")));
    }
    ~ReportCompany() {
        data::TFrm_DataModule& dm = *data::Frm_DataModule;
        for (db::Dataset* d : {&dm.Tbl_Rapor, &dm.Tbl_Gelir_Gider, &dm.Tbl_Kasa, &dm.Tbl_Tur_Tanim,
                               &dm.Tbl_Banka_Tanim})
            d->close();
        dm.Database.close();
        db_.reset();
    }
    ReportCompany(const ReportCompany&) = delete;
    ReportCompany& operator=(const ReportCompany&) = delete;

    TestDb& db() { return *db_; }
    TempDbFolder& folder() { return folder_; }

    // Opens the data module's connection: after the rows are written and committed.
    void open() {
        db_->commit();
        data::Frm_DataModule->Database.open();
    }

    void kasa(int id, const QString& name) {
        db_->exec(QStringLiteral("insert into TBL_KASA (ID, KASA) values (:ID, :KASA)"),
                  {{QStringLiteral("ID"), id}, {QStringLiteral("KASA"), name}});
    }
    void tur(int id, const QString& name) {
        db_->exec(QStringLiteral("insert into TBL_TUR_TANIM (ID, TUR) values (:ID, :TUR)"),
                  {{QStringLiteral("ID"), id}, {QStringLiteral("TUR"), name}});
    }
    void banka(int id, const QString& name) {
        db_->exec(QStringLiteral("insert into TBL_BANKA_TANIM (ID, BANKA) values (:ID, :BANKA)"),
                  {{QStringLiteral("ID"), id}, {QStringLiteral("BANKA"), name}});
    }
    // An item; an empty description is NULL.
    void item(int id, const QString& description, int sira, int tipi = 1,
              std::optional<int> tur = {}, std::optional<int> banka = {}, int aktif = 1) {
        auto opt = [](std::optional<int> v) { return v ? db::Value(*v) : db::Value(); };
        db_->exec(QStringLiteral("insert into TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, TURU_ID, "
                                 "BANKA_ID, AKTIF, SIRA) values (:ID, :ACIKLAMA, :TIPI, :TURU_ID, "
                                 ":BANKA_ID, :AKTIF, :SIRA)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("ACIKLAMA"), text(description)},
                   {QStringLiteral("TIPI"), tipi},
                   {QStringLiteral("TURU_ID"), opt(tur)},
                   {QStringLiteral("BANKA_ID"), opt(banka)},
                   {QStringLiteral("AKTIF"), aktif},
                   {QStringLiteral("SIRA"), sira}});
    }
    // An end-of-day record; an empty note or adder is NULL.
    void record(int id, const QDate& date, int kasa, const QString& note = {},
                const QString& adder = QStringLiteral("Kasa Görevlisi")) {
        db_->exec(QStringLiteral("insert into TBL_GUNSONU (ID, TARIH, KASA_ID, ACIKLAMA, EKLEYEN) "
                                 "values (:ID, :TARIH, :KASA_ID, :ACIKLAMA, :EKLEYEN)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("TARIH"), date},
                   {QStringLiteral("KASA_ID"), kasa},
                   {QStringLiteral("ACIKLAMA"), text(note)},
                   {QStringLiteral("EKLEYEN"), text(adder)}});
    }
    // A line of a record with its own TIPI; the note is written as given (NULL when absent,
    // so an empty text stays an empty text).
    int line(int record, int item, std::optional<int64_t> cents, std::optional<QString> note = {},
             int tipi = 1) {
        const int id = ++lastLine_;
        db_->exec(QStringLiteral("insert into TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, "
                                 "TUTAR, TIPI, NOTLAR) values (:ID, :GUNSONU_ID, :GELIR_GIDER_ID, "
                                 ":TUTAR, :TIPI, :NOTLAR)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("GUNSONU_ID"), record},
                   {QStringLiteral("GELIR_GIDER_ID"), item},
                   {QStringLiteral("TUTAR"), cents ? db::Value::money(*cents) : db::Value()},
                   {QStringLiteral("TIPI"), tipi},
                   {QStringLiteral("NOTLAR"), note ? db::Value(*note) : db::Value()}});
        return id;
    }

private:
    static db::Value text(const QString& s) { return s.isEmpty() ? db::Value() : db::Value(s); }

    TempDbFolder folder_;
    std::unique_ptr<TestDb> db_;
    int lastLine_ = 1000;
};

}  // namespace lumora::test
