#pragma once

// Backup and restore of a database through Firebird's service manager. The backup file always
// travels between the service and this program: a backup streams to the program, which writes
// the file; a restore reads the file here and feeds it to the service. So the file lies where
// the user chose it, on this machine, whether the database is opened by the embedded engine
// (service manager "service_mgr") or lives on a server ("host/port:service_mgr").

#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace Firebird {
class IService;
}

namespace lumora::db {

class Connection;
class DbError;

// The service manager that serves a database, and the name its engine knows the file by:
// "/data/X.FDB" -> {"service_mgr", "/data/X.FDB"}; "host/3050:/data/X.FDB" ->
// {"host/3050:service_mgr", "/data/X.FDB"}; "inet://host:3050//data/X.FDB" ->
// {"inet://host:3050/service_mgr", "/data/X.FDB"}. A drive letter ("C:\Data\X.FDB") is local.
struct ServiceTarget {
    QString manager;
    QString file;
};
ServiceTarget serviceTarget(const QString& databaseName);

// The work was stopped because the caller asked it to.
class ServiceCancelled : public std::runtime_error {
public:
    ServiceCancelled() : std::runtime_error("cancelled") {}
};

// Told how many bytes of the backup have passed so far; returns false to stop the work.
using ServiceProgress = std::function<bool(qint64 bytes)>;

// One attachment to a service manager; detaching ends it (and a service it still runs).
class ServiceManager {
public:
    ServiceManager(const QString& manager, const QString& user, const QString& password);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Starts a service: `spb` is a start block (action and its parameters).
    void start(const unsigned char* spb, unsigned length);
    // One query: `send` and `receive` are raw item blocks; the answer goes into `buffer`.
    void query(const std::vector<unsigned char>& send, const std::vector<unsigned char>& receive,
               std::vector<unsigned char>& buffer);
    void detach();
    // After a failure: waits (up to half a minute) until the service reports it has ended.
    void waitUntilStopped();

private:
    Firebird::IService* service_ = nullptr;
};

// Streams a backup of `databaseName` (named as a Connection names it) into `out`, which is
// open for writing. Returns the number of bytes written. Throws DbError for a failure of the
// service, std::runtime_error (with a Turkish text) when `out` cannot take the bytes, and
// ServiceCancelled when `progress` answered false.
qint64 backupDatabase(const QString& databaseName, const QString& user, const QString& password,
                      QIODevice& out, const ServiceProgress& progress = {});

// Restores the backup read from `in` into a new database `databaseName`. The service never
// replaces a file: an existing one fails with isDatabaseExists(error). A failed or cancelled
// restore can leave a half-made database behind: removing it is the caller's part (see
// dropDatabase).
void restoreDatabase(QIODevice& in, const QString& databaseName, const QString& user,
                     const QString& password, const ServiceProgress& progress = {});

// The restore failed because the target database exists.
bool isDatabaseExists(const DbError& error);

// Deletes a database: a local file by removing it, a database on a server through the server
// (attached and dropped). Returns true when it is gone.
bool dropDatabase(const QString& databaseName, const QString& user, const QString& password);

// The size of an open database in bytes (allocated pages times the page size).
qint64 databaseSize(Connection& connection);

// Writes a backup of the database to `path` in one step: the bytes go to a temporary file
// beside it, which takes the name only when the backup is complete, so a failed, cancelled or
// interrupted backup leaves no file, and an existing file at `path` is replaced only by a
// complete backup. Errors carry a Turkish first line (a place that cannot be written, a full
// disk, a failure of the database). Returns the size of the file.
qint64 backupToFile(const QString& databaseName, const QString& user, const QString& password,
                    const QString& path, const ServiceProgress& progress = {});

// Restores the backup file `path` into the new database `databaseName`. On any failure or
// cancellation the half-made database is deleted; a database that was there before is never
// touched (isDatabaseExists). Errors carry a Turkish first line.
void restoreFromFile(const QString& path, const QString& databaseName, const QString& user,
                     const QString& password, const ServiceProgress& progress = {});

}  // namespace lumora::db
