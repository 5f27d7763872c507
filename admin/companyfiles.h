#pragma once

// Company database files in the database folder: the name of a new company's file, its
// creation as a copy of the empty template that never replaces a file, and the deletion of a
// deleted company's file once that deletion is committed.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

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
// name (stem + ".FDB") lies in the folder in any letter case (a local folder only: a server's
// folder cannot be listed here) or when `stemTaken` answers true for its stem. For the first
// free name `make(stem, path)` is called with the file's full name (database folder joined
// with stem + ".FDB"; in a server's folder stem + ".Fdb", the name the login opens there, as
// a server may tell letter case apart); it makes the file exclusively and returns true, returns
// false when it finds the name taken after all (a file made meanwhile by someone else), and throws
// for any other failure. Throws CompanyFileError when every name is taken.
CreatedCompanyFile makeCompanyFile(
    const QString& folder, const QString& stem,
    const std::function<bool(const QString&)>& stemTaken,
    const std::function<bool(const QString& stem, const QString& path)>& make);

// Copies the template into a new file `stem` + ".FDB" in the database folder. An existing file
// is never replaced: when the name is taken (a file of that name in any letter case, or a stem
// for which `stemTaken` answers true) the next of stem_2, stem_3, ... is tried, and the file is
// created exclusively, so a file made at the same moment by another program is not replaced
// either. A copy that fails half-way removes what it wrote. Throws CompanyFileError for an empty
// or server folder, a missing template, or a folder that cannot be written.
CreatedCompanyFile createCompanyFile(const QString& folder, const QString& stem,
                                     const std::function<bool(const QString&)>& stemTaken = {});

// The files of deleted companies, waiting for their deletion to be committed. Every commit of
// the transaction deletes them (whichever window or the closing of the connection commits);
// a rollback brings the rows back, and their files stay.
class PendingCompanyFileDeletions : public QObject {
    Q_OBJECT
public:
    // The list of this transaction; made on first use, it lives as long as the transaction.
    static PendingCompanyFileDeletions& of(db::Transaction& transaction);

    void add(const QString& path);
    // Forgets every file: called before a rollback, so that a rollback whose datasets cannot
    // be read again (and that therefore reports no rollback) never leaves a file listed.
    void clear() { paths_.clear(); }
    const QStringList& paths() const { return paths_; }

private:
    explicit PendingCompanyFileDeletions(db::Transaction& transaction);
    void committed();
    void rolledBack();

    QStringList paths_;
};

}  // namespace lumora::admin
