#pragma once

// The company of the report tests: the shared company fixture, with helpers that write
// definitions and end-of-day records straight into its file.

#include <QDate>
#include <QString>
#include <QtTest>
#include <memory>
#include <optional>

#include "data/datamodules.h"
#include "support/company.h"

namespace lumora::test {

class ReportCompany : public Company {
public:
    using Company::Company;
    ~ReportCompany() {
        for (db::Dataset* d : {&dm().Tbl_Rapor, &dm().Tbl_Gelir_Gider, &dm().Tbl_Kasa,
                               &dm().Tbl_Tur_Tanim, &dm().Tbl_Banka_Tanim})
            d->close();
    }

    // Where the definitions and records are written, uncommitted until commit().
    TestDb& db() { return other(); }
    // Commits what was written, for the company data module to read.
    void commit() { other().commit(); }

    void kasa(int id, const QString& name) {
        other().exec(QStringLiteral("insert into TBL_KASA (ID, KASA) values (:ID, :KASA)"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("KASA"), name}});
    }
    void tur(int id, const QString& name) {
        other().exec(QStringLiteral("insert into TBL_TUR_TANIM (ID, TUR) values (:ID, :TUR)"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("TUR"), name}});
    }
    void banka(int id, const QString& name) {
        other().exec(QStringLiteral("insert into TBL_BANKA_TANIM (ID, BANKA) values (:ID, :BANKA)"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("BANKA"), name}});
    }
    // An item; an empty description is NULL.
    void item(int id, const QString& description, int sira, int tipi = 1,
              std::optional<int> tur = {}, std::optional<int> banka = {}, int aktif = 1) {
        auto opt = [](std::optional<int> v) { return v ? db::Value(*v) : db::Value(); };
        other().exec(
            QStringLiteral("insert into TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, TURU_ID, "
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
        other().exec(
            QStringLiteral("insert into TBL_GUNSONU (ID, TARIH, KASA_ID, ACIKLAMA, EKLEYEN) "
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
        other().exec(
            QStringLiteral("insert into TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, "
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

    int lastLine_ = 1000;
};

}  // namespace lumora::test
