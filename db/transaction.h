#pragma once

#include <QObject>
#include <vector>

namespace Firebird {
class ITransaction;
}

namespace lumora::db {

class Connection;
class Dataset;

// A transaction with the parameters write, nowait, read_committed, rec_version.
// Commit and rollback retaining keep it active; the destructor rolls back what is
// still pending unless the connection committed it on close. After a rollback every open
// dataset on the transaction drops its pending row and reads its rows again, so none shows
// a row or value the rollback undid.
//
// A reading transaction (Access::ReadSnapshot) is read-only with the parameters read,
// nowait, concurrency: every statement in it sees the committed rows as they stood when it
// started, so rows read by several statements belong together; any write in it is refused.
class Transaction : public QObject {
    Q_OBJECT
public:
    enum class Access { ReadWrite, ReadSnapshot };

    explicit Transaction(Connection& connection, QObject* parent = nullptr,
                         Access access = Access::ReadWrite);
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection& connection() const { return connection_; }
    Access access() const { return access_; }
    bool isActive() const { return handle_ != nullptr; }
    void start();
    void startIfNotActive();
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();

    // The live handle; starts the transaction when it is not active.
    Firebird::ITransaction* handle();

    // Datasets working in this transaction register themselves.
    void registerDataset(Dataset* dataset);
    void unregisterDataset(Dataset* dataset);

Q_SIGNALS:
    // Emitted after a rollback (retaining or not), once the datasets have been read again.
    void rolledBack();
    void committed();

private:
    void resyncDatasets();
    void afterRollback();

    Connection& connection_;
    Access access_ = Access::ReadWrite;
    Firebird::ITransaction* handle_ = nullptr;
    std::vector<Dataset*> datasets_;
};

}  // namespace lumora::db
