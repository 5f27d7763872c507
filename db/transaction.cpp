#include "db/transaction.h"

#include <algorithm>
#include <exception>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/fbapi.h"

namespace lumora::db {

using namespace Firebird;

Transaction::Transaction(Connection& connection, QObject* parent, Access access)
    : QObject(parent), connection_(connection), access_(access) {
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

namespace {

// A rollback that failed because the connection to the server is lost has happened all the
// same: the server undoes whatever a lost attachment left. The dead handle is let go, so the
// transaction starts afresh on its next use (once the connection is opened again) instead of
// failing on it for ever; the datasets then drop what the rollback undid (`undone`), and the
// error of the loss is raised. Any other failure is raised as it is, the handle kept.
template <class Undone>
[[noreturn]] void lostRollback(ITransaction*& handle, fb::Status& st, Undone undone) {
    const DbError error = fb::errorFrom(st.get());
    if (!error.isNetworkError()) throw error;
    handle->release();
    handle = nullptr;
    try {
        undone();
    } catch (...) {
    }
    throw error;
}

}  // namespace

void Transaction::start() {
    if (handle_) throw DbError(QStringLiteral("İşlem zaten etkin"));
    IAttachment* att = connection_.attachment();
    if (!att) throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
    fb::Xpb tpb(IXpbBuilder::TPB);
    if (access_ == Access::ReadSnapshot) {
        tpb->insertTag(tpb.status(), isc_tpb_read);
        tpb->insertTag(tpb.status(), isc_tpb_nowait);
        tpb->insertTag(tpb.status(), isc_tpb_concurrency);
    } else {
        tpb->insertTag(tpb.status(), isc_tpb_write);
        tpb->insertTag(tpb.status(), isc_tpb_nowait);
        tpb->insertTag(tpb.status(), isc_tpb_read_committed);
        tpb->insertTag(tpb.status(), isc_tpb_rec_version);
    }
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
    // The commit closes the cursors: what the open datasets have still to read is read first.
    const std::vector<Dataset*> datasets = datasets_;
    for (Dataset* ds : datasets) ds->fetchAll();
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
    if (st.failed()) lostRollback(handle_, st, [this] { afterRollback(); });
    handle_ = nullptr;
    afterRollback();
}

void Transaction::commitRetaining() {
    if (!handle_) return;
    fb::Status st;
    handle_->commitRetaining(&st);
    st.check();
    // A reading transaction writes nothing, so it never starts a save.
    if (access_ != Access::ReadSnapshot) connection_.forgetSave(*this);
    Q_EMIT committed();
}

void Transaction::rollbackRetaining() {
    if (!handle_) return;
    fb::Status st;
    handle_->rollbackRetaining(&st);
    if (st.failed())
        lostRollback(handle_, st, [this] { afterRollback(); });
    else if (access_ != Access::ReadSnapshot)
        connection_.forgetSave(*this);
    afterRollback();
}

// The rollback has happened whatever the datasets do next: it is announced even when one of
// them could not read its rows again (that error is raised afterwards).
void Transaction::afterRollback() {
    try {
        resyncDatasets();
    } catch (...) {
        Q_EMIT rolledBack();
        throw;
    }
    Q_EMIT rolledBack();
}

void Transaction::registerDataset(Dataset* dataset) {
    datasets_.push_back(dataset);
}

void Transaction::unregisterDataset(Dataset* dataset) {
    datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

// First every pending row is dropped (it is gone from the database), then every open dataset
// reads its rows again, masters before their details. A dataset that cannot read its rows
// is closed rather than left showing undone rows; the first such error is raised at the end.
void Transaction::resyncDatasets() {
    const std::vector<Dataset*> datasets = datasets_;
    for (Dataset* ds : datasets) ds->dropPendingAfterRollback();
    std::exception_ptr first;
    for (int pass = 0; pass < 2; ++pass) {
        for (Dataset* ds : datasets) {
            if ((ds->master() == nullptr) != (pass == 0)) continue;
            try {
                ds->rereadAfterRollback();
            } catch (...) {
                if (!first) first = std::current_exception();
                ds->close();
            }
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace lumora::db
