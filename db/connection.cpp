#include "db/connection.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "db/fbapi.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace lumora::db {

using namespace Firebird;

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the handles are released all the same.
    }
}

void Connection::open() {
    if (attachment_) return;
    if (databaseName_.isEmpty())
        throw DbError(QStringLiteral("Veritabanı dosya adı belirtilmemiş"));
    fb::Xpb dpb(IXpbBuilder::DPB);
    fb::fillConnectionDpb(dpb, user_, password_, connectTimeout_);
    fb::Status st;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    const QByteArray name = databaseName_.toUtf8();
    IAttachment* att = provider->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
    st.check();
    attachment_ = att;
}

void Connection::create(int pageSize) {
    if (attachment_) throw DbError(QStringLiteral("Bağlantı zaten açık"));
    fb::Xpb dpb(IXpbBuilder::DPB);
    fb::fillConnectionDpb(dpb, user_, password_, connectTimeout_);
    dpb->insertInt(dpb.status(), isc_dpb_page_size, pageSize);
    dpb->insertString(dpb.status(), isc_dpb_set_db_charset, "UTF8");
    dpb.check();
    fb::Status st;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    const QByteArray name = databaseName_.toUtf8();
    IAttachment* att = provider->createDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
    st.check();
    attachment_ = att;
}

void Connection::close() {
    if (!attachment_) return;
    Q_EMIT aboutToClose();
    std::optional<DbError> first;
    // Every transaction still active ends with a commit.
    const std::vector<Transaction*> transactions = transactions_;
    for (Transaction* tr : transactions) {
        if (!tr->isActive()) continue;
        try {
            tr->commit();
        } catch (const DbError& e) {
            if (!first) first = e;
            try {
                tr->rollback();
            } catch (const DbError&) {
            }
        }
    }
    generatorStatements_.clear();
    const auto hooks = hooks_;
    for (const auto& h : hooks) h.second();
    fb::Status st;
    attachment_->detach(&st);
    if (st.failed()) {
        if (!first) first = fb::errorFrom(st.get());
        st.get()->init();
        // The attachment is gone from our side either way.
        attachment_->release();
    }
    attachment_ = nullptr;
    Q_EMIT closed();
    if (first) throw *first;
}

void Connection::executeImmediate(Transaction& tr, const QString& sql) {
    if (!attachment_) throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
    fb::Status st;
    const QByteArray text = sql.toUtf8();
    attachment_->execute(&st, tr.handle(), text.size(), text.constData(), fb::kDialect, nullptr,
                         nullptr, nullptr, nullptr);
    st.check();
}

int64_t Connection::generatorValue(Transaction& tr, const QString& generator, int step) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!identifier.match(generator).hasMatch())
        throw DbError(QStringLiteral("Geçersiz üreteç adı: %1").arg(generator));
    const QString key = generator.toUpper() + u'/' + QString::number(step);
    auto it = generatorStatements_.find(key);
    if (it == generatorStatements_.end()) {
        const QString sql = QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE")
                                .arg(generator.toUpper())
                                .arg(step);
        it = generatorStatements_.emplace(key, std::make_unique<Statement>(*this, sql)).first;
    }
    Statement& stmt = *it->second;
    std::shared_ptr<const RowLayout> layout = stmt.layout(tr);
    int64_t value = 0;
    stmt.fetchAll(tr, {}, [&](const unsigned char* buf) {
        value = decodeField(layout->fields.at(0), buf).toInt();
    });
    return value;
}

int Connection::addReleaseHook(ReleaseHook hook) {
    const int id = nextHook_++;
    hooks_.emplace_back(id, std::move(hook));
    return id;
}

void Connection::removeReleaseHook(int id) {
    hooks_.erase(
        std::remove_if(hooks_.begin(), hooks_.end(), [id](const auto& h) { return h.first == id; }),
        hooks_.end());
}

void Connection::registerTransaction(Transaction* tr) {
    transactions_.push_back(tr);
}

void Connection::unregisterTransaction(Transaction* tr) {
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), tr),
                        transactions_.end());
}

}  // namespace lumora::db
