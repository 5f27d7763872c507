#pragma once

// One company as a login leaves the program, for the tests that build windows and views on it:
// a temporary database folder with the registry and the company's file made from the schema,
// and data modules of the fixture's own, the registry module open on FIRMA.FDB and the company
// module open on the company's file. The program's process-wide modules are left alone: a window
// is handed these. Rows written through another attachment (another workstation) are committed
// at once; that attachment sees only what was committed.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "data/datamodules.h"
#include "db/value.h"
#include "support/dbfixture.h"

namespace lumora::test {

class Company {
public:
    // The company `code` (its file named the same), with `title` as its trade name, in a folder
    // whose files have the default character set `charSet` (see TempDbFolder).
    explicit Company(const QString& code = QStringLiteral("DEMO"), const QString& title = {},
                     const QString& charSet = QStringLiteral("UTF8"));
    ~Company();
    Company(const Company&) = delete;
    Company& operator=(const Company&) = delete;

    // The modules the windows are handed.
    data::TFrm_DataModule_Firma& registry() { return registry_; }
    data::TFrm_DataModule& dm() { return dm_; }

    TempDbFolder& folder() { return folder_; }
    QString code() const { return code_; }
    QString file() const;
    int64_t id() const { return id_; }  // the company's registry row

    // Runs one statement on the company file through the other attachment and commits it.
    void exec(const QString& sql, const Params& params = {});
    // Runs each statement so, in order.
    void exec(const QStringList& statements);

    // Another attachment to the company file: it sees committed rows only.
    TestDb& other();
    // A value as another workstation reads it now (a fresh transaction each time).
    db::Value committed(const QString& sql, const Params& params = {});
    int committedCount(const QString& table);
    // The first column of every row as text, as another workstation sees it.
    QStringList committedColumn(const QString& sql);
    // The same as the company module's first transaction sees them (its uncommitted rows too).
    db::Value pending(const QString& sql);
    QStringList pendingColumn(const QString& sql);

private:
    TempDbFolder folder_;
    QString code_;
    int64_t id_ = 0;
    std::unique_ptr<TestDb> other_;
    // Declared after the folder: they close before its files go, the company first, as the
    // program closes them.
    data::TFrm_DataModule_Firma registry_;
    data::TFrm_DataModule dm_;
};

}  // namespace lumora::test
