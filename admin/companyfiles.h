#pragma once

// Company database files in the database folder: the name of a new company's file, its
// creation from the empty template that never replaces a file, and the deletion of a deleted
// company's file, through the engine, once that deletion is committed.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <utility>

#include "db/services.h"

namespace lumora::db {
class Transaction;
}

namespace lumora::admin {

// A company file could not be made; the text says why, in Turkish, for the user.
class CompanyFileError : public std::runtime_error {
public:
    explicit CompanyFileError(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The database name of a company added at `moment`: the four-digit year of the date as the
// program writes it (dd.MM.yyyy), "_", and the time of day HH:mm:ss with "_" for ":".
// 09:03:07 on any day of 2025 gives "2025_09_03_07".
QString companyDatabaseName(const QDateTime& moment);

// The template every company file is copied from: folder + "Bos_Data" + "DATA.FDB".
QString companyTemplateFile(const QString& folder);

struct CreatedCompanyFile {
    QString stem;  // DATA_YOL: the name without folder and extension
    QString path;  // the new file
};

// Makes the file of a new company named after `stem` without ever replacing a file: the
// names stem, stem_2, stem_3, ... are tried in turn, a name being taken when a file of that
// name (stem + ".FDB") lies in the folder in any letter case (a local folder), when `stemTaken`
// answers true for its stem (the stems of the registry's companies; on a server, which cannot
// be listed, also the spellings the login looks for: companyFileOnServer). For the first free
// name `make(stem, path)` is called with the file's full name, the database folder joined with
// stem + ".FDB"; it makes the file exclusively and returns true, returns false when it finds
// the name taken after all (a file made meanwhile by someone else), and throws for any other
// failure. Throws CompanyFileError when every name is taken.
CreatedCompanyFile makeCompanyFile(
    const QString& folder, const QString& stem,
    const std::function<bool(const QString&)>& stemTaken,
    const std::function<bool(const QString& stem, const QString& path)>& make);

// Whether a server answers for any spelling of the company file `stem` (settings::
// companyFileNames) with something other than "file not found": a database, or a file it
// cannot open. Each is attached with its database triggers off.
bool companyFileOnServer(const QString& folder, const QString& stem, const QString& user,
                         const QString& password);

// Makes the file of a new company by a restore through the service manager, named as
// makeCompanyFile names one (on a server a name counts as free only when none of its spellings
// answers: companyFileOnServer). `restore(path)` restores into the first free name; a name some
// file took meanwhile (db::isDatabaseExists) passes to the next. The new file then gets forced
// writes (a restore keeps those of its backup) and, on a local folder, the template's file mode;
// when that fails it is removed again. db::DbError propagates.
CreatedCompanyFile restoreNewCompanyFile(const QString& folder, const QString& stem,
                                         const std::function<bool(const QString&)>& stemTaken,
                                         const QString& user, const QString& password,
                                         const std::function<void(const QString& path)>& restore);

// Makes the file of a new company from the empty template: stem + ".FDB" in the database
// folder, under the first free name as makeCompanyFile finds it; an existing file is never
// replaced, and a file made at the same moment by another program is not replaced either.
// A local folder gets a byte copy of the template, created exclusively, with the template's
// file mode; a copy that fails half-way removes what it wrote. A folder on a server cannot
// take a copy: there the server's restore service makes the file from a backup of the template
// (streamed through this program; `progress` is told the bytes), with forced writes on. `user`
// and `password` are the database login. Throws CompanyFileError (Turkish text) for an empty
// folder, a missing or unreadable template, a folder that cannot be written, or a failure of
// the server.
CreatedCompanyFile createCompanyFile(const QString& folder, const QString& stem,
                                     const std::function<bool(const QString&)>& stemTaken,
                                     const QString& user, const QString& password,
                                     const db::ServiceProgress& progress = {});

// Gives a company file made by the program on a local folder the template's file mode (the
// engine and a plain copy make files readable by every local user). Nothing on a server.
void takeTemplateMode(const QString& folder, const QString& path);

// The files of deleted companies, waiting for their deletion to be committed. Every commit of
// the transaction drops them through the engine (whichever window or the closing of the
// connection commits), which refuses a file another attachment has open; a rollback brings the
// rows back, and their files stay. What could not be dropped, and why, is kept for the window
// that made the commit to tell (takeNotes); the files stay.
class PendingCompanyFileDeletions : public QObject {
    Q_OBJECT
public:
    // The list of this transaction; made on first use, it lives as long as the transaction.
    static PendingCompanyFileDeletions& of(db::Transaction& transaction);

    // The file of the deleted company `stem` in `folder` (every spelling a server may hold
    // it under). A stem that may not name a file (settings::checkCompanyStem) is listed with
    // its refusal only: no file is touched for it.
    void add(const QString& folder, const QString& stem);
    // Forgets every file: called before a rollback, so that a rollback whose datasets cannot
    // be read again (and that therefore reports no rollback) never leaves a file listed.
    void clear() { entries_.clear(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    // The "Bilgi" texts of the last commits' files that stayed, once.
    QStringList takeNotes() { return std::exchange(notes_, {}); }

private:
    struct Entry {
        QString stem;
        QStringList names;  // empty when the stem was refused
        QString refusal;
    };
    explicit PendingCompanyFileDeletions(db::Transaction& transaction);
    void committed();
    void rolledBack();

    db::Transaction& transaction_;
    QList<Entry> entries_;
    QStringList notes_;
};

}  // namespace lumora::admin
