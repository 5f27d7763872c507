#include "db/transaction.h"

#include "db/connection.h"
#include "db/fbapi.h"

namespace lumora::db {

using namespace Firebird;

Transaction::Transaction(Connection& connection, QObject* parent)
    : QObject(parent), connection_(connection) {
    connection_.registerTransaction(this);
}

Transaction::~Transaction() {
    if (handle_) {
        fb::Status st;
        handle_->rollback(&st);
        if (st.failed()) handle_->release();
        handle_ = nullptr;
    }
    connection_.unregisterTransaction(this);
}

void Transaction::start() {
    if (handle_) throw DbError(QStringLiteral("İşlem zaten etkin"));
    IAttachment* att = connection_.attachment();
    if (!att) throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
    fb::Xpb tpb(IXpbBuilder::TPB);
    tpb->insertTag(tpb.status(), isc_tpb_write);
    tpb->insertTag(tpb.status(), isc_tpb_nowait);
    tpb->insertTag(tpb.status(), isc_tpb_read_committed);
    tpb->insertTag(tpb.status(), isc_tpb_rec_version);
    tpb.check();
    fb::Status st;
    ITransaction* t = att->startTransaction(&st, tpb.length(), tpb.buffer());
    st.check();
    handle_ = t;
}

void Transaction::startIfNotActive() {
    if (!handle_) start();
}

ITransaction* Transaction::handle() {
    startIfNotActive();
    return handle_;
}

void Transaction::commit() {
    if (!handle_) return;
    fb::Status st;
    handle_->commit(&st);
    st.check();
    handle_ = nullptr;  // commit releases the interface
    Q_EMIT committed();
}

void Transaction::rollback() {
    if (!handle_) return;
    fb::Status st;
    handle_->rollback(&st);
    st.check();
    handle_ = nullptr;
    Q_EMIT rolledBack();
}

void Transaction::commitRetaining() {
    if (!handle_) return;
    fb::Status st;
    handle_->commitRetaining(&st);
    st.check();
    Q_EMIT committed();
}

void Transaction::rollbackRetaining() {
    if (!handle_) return;
    fb::Status st;
    handle_->rollbackRetaining(&st);
    st.check();
    Q_EMIT rolledBack();
}

}  // namespace lumora::db
