#pragma once

// Real Firebird databases for tests: a temporary database folder laid out like the one the
// program reads (FIRMA.FDB, Bos_Data/DATA.FDB, company files), made from schema/*.sql with the
// embedded engine, and a temporary program folder whose Ayarlar/Db_Ayar.ini points at it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "db/connection.h"
#include "db/transaction.h"
#include "db/value.h"

namespace lumora::test {

QString schemaFile(const QString& name);  // LUMORA_SCHEMA_DIR "/" name

// Connection user and password the fixtures use (the defaults of Db_Ayar.ini).
QString dbUser();
QString dbPassword();

// The stored password of a user a test puts in place: a real Argon2id hash string, checked at
// login as any stored hash is (its cost is read from the string), made at libsodium's lowest
// cost. Hashing at the program's own cost is tested where the program hashes (the user window,
// the setup program, tst_password); at that cost every login of a test's user would take a
// fifth of a second of the processor and 64 MiB.
QString seededPasswordHash(const QString& password);

// Named parameters of a statement: {{"ID", 1}, {"KASA", "Merkez"}}.
using Params = QList<std::pair<QString, db::Value>>;

// One open connection to a database file and one transaction on it, for setting up and
// checking rows in tests. Closing (or destroying) it commits what is pending.
class TestDb {
public:
    explicit TestDb(const QString& file);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    db::Connection& connection() { return connection_; }
    db::Transaction& transaction() { return transaction_; }

    // Runs a statement that returns no rows; returns the number of rows it touched.
    int exec(const QString& sql, const Params& params = {});
    // Every row of a select, each as its column values in select order.
    QList<QList<db::Value>> rows(const QString& sql, const Params& params = {});
    // The first column of the first row; NULL when there is no row.
    db::Value scalar(const QString& sql, const Params& params = {});
    // Column names of a select, as the server reports them.
    QStringList columns(const QString& sql);
    // The first column of every row as the bytes the server hands over, untouched by the
    // program's own decoding (a null QByteArray for NULL). Text of a NONE column comes as it
    // lies in the file; cast other text to CHARACTER SET OCTETS to see its stored bytes.
    QList<QByteArray> rawBytes(const QString& sql, const Params& params = {});
    int64_t nextId(const QString& generator);
    void commit();
    void rollback();
    void close();

private:
    db::Connection connection_;
    db::Transaction transaction_;
};

// SQL literal of raw bytes (x'C7D0'), as a Windows client's text reaches a column: bytes put
// into a NONE or WIN1254 column this way are stored unchanged.
QString bytesLiteral(const QByteArray& bytes);

// A QTemporaryDir laid out like a real database folder.
class TempDbFolder {
public:
    // FIRMA.FDB from registry.sql, Bos_Data/DATA.FDB from company.sql, both made with the given
    // default character set: "UTF8" as the program makes them, or "NONE" or "WIN1254" as
    // Windows installations of earlier years did, which gives every text column that set.
    explicit TempDbFolder(const QString& charSet = QStringLiteral("UTF8"));
    TempDbFolder(const TempDbFolder&) = delete;
    TempDbFolder& operator=(const TempDbFolder&) = delete;

    QString path() const;  // the folder (no trailing separator)
    QString registryFile() const;
    QString templateFile() const;
    QString companyFile(const QString& stem) const;  // <path>/<stem>.FDB

    // Copies the template to <path>/<stem>.FDB and inserts a FIRMA_TANIM row; returns its ID.
    int64_t addCompany(const QString& code, const QString& stem, const QString& title = {});
    // Inserts a KULLANICI row. storedPassword is written as given (a hash or a legacy plain
    // value); each flag EKLE,SIL,DEGISTIR,INCELE,YONETICI,RAPOR,LISTE,TANIMLAR is "True" when
    // listed in granted, otherwise "False". Returns its ID.
    int64_t addUser(const QString& name, const QString& storedPassword, const QString& fullName,
                    const QStringList& granted);
    void execRegistry(const QString& sql);                      // runs and commits one statement
    void execCompany(const QString& stem, const QString& sql);  // same on a company file

private:
    QTemporaryDir dir_;
};

// A temporary program folder with Ayarlar/Db_Ayar.ini whose "Veri Tabani Yol" is the given
// database folder; lumora::settings::programDir() points at it while this object lives.
class TempProgramFolder {
public:
    explicit TempProgramFolder(const TempDbFolder& databaseFolder);
    explicit TempProgramFolder(const QString& databaseFolder);
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString path() const;
    QString settingsFolder() const;  // <path>/Ayarlar
    QString dbSettingsFile() const;  // <path>/Ayarlar/Db_Ayar.ini

private:
    QTemporaryDir dir_;
};

}  // namespace lumora::test
