#pragma once

#include <QObject>

namespace Firebird {
class ITransaction;
}

namespace lumora::db {

class Connection;

// A transaction with the parameters write, nowait, read_committed, rec_version.
// Commit and rollback retaining keep it active; the destructor rolls back what is
// still pending unless the connection committed it on close.
class Transaction : public QObject {
    Q_OBJECT
public:
    explicit Transaction(Connection& connection, QObject* parent = nullptr);
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection& connection() const { return connection_; }
    bool isActive() const { return handle_ != nullptr; }
    void start();
    void startIfNotActive();
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();

    // The live handle; starts the transaction when it is not active.
    Firebird::ITransaction* handle();

Q_SIGNALS:
    // Emitted after a rollback (retaining or not): datasets drop rows that are gone.
    void rolledBack();
    void committed();

private:
    Connection& connection_;
    Firebird::ITransaction* handle_ = nullptr;
};

}  // namespace lumora::db
