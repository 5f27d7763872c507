#pragma once

// A company database the program did not make itself (a restored backup) is hostile until
// checked: it is read on an attachment with its database triggers off and accepted only when
// nothing in it can run code beyond the company schema's own.

#include <QString>
#include <QStringList>

namespace lumora::admin {

struct CompanyCheck {
    QStringList missingTables;  // of the six tables of a company database
    QStringList foreignCode;    // what can run code beyond the schema's own, one item each
    int version = 0;            // the file's schema version (data::schemaVersion); 0: unread
    int templateVersion = 0;    // and the template's
    bool accepted() const { return missingTables.isEmpty() && foreignCode.isEmpty(); }
};

// Reads `file` and the company template `templateFile` (both named as a Connection names them,
// each attached with its database triggers off). Foreign code: database and DDL triggers,
// stored procedures, packages, external (UDF) functions, functions and triggers of an external
// engine, external tables, BLOB filters, and any function or table trigger whose compiled form
// (BLR) differs from every one of the template's. A file with fewer of the template's triggers,
// or with text columns in another character set (NONE, WIN1254, as earlier installations have
// them), has none. The schema versions of both are read from their definitions
// (data::schemaVersion); a candidate's SEMA_SURUMU of any other form counts as foreign code (its
// version stays 0), the template's is a database error. A database error of the reading
// propagates.
CompanyCheck checkCompanyDatabase(const QString& file, const QString& templateFile,
                                  const QString& user, const QString& password);

}  // namespace lumora::admin
