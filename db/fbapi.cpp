#include "db/fbapi.h"

#include <vector>

namespace lumora::db::fb {

Firebird::IMaster* master() {
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

DbError errorFrom(Firebird::IStatus* status) {
    char text[2048];
    const unsigned len = util()->formatStatus(text, sizeof text - 1, status);
    text[std::min<unsigned>(len, sizeof text - 1)] = '\0';
    std::vector<long> codes;
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds) codes.push_back(static_cast<long>(v[1]));
        v += (kind == isc_arg_cstring) ? 3 : 2;
    }
    QString message = QString::fromUtf8(text).trimmed();
    message.replace(QStringLiteral("\n-"), QStringLiteral("\n"));
    if (message.startsWith(u'-')) message.remove(0, 1);
    return DbError(message, std::move(codes));
}

Xpb::Xpb(unsigned kind) : builder_(util()->getXpbBuilder(status_.get(), kind, nullptr, 0)) {
    status_.check();
}

unsigned Xpb::length() {
    const unsigned n = builder_->getBufferLength(status_.get());
    status_.check();
    return n;
}

const unsigned char* Xpb::buffer() {
    const unsigned char* b = builder_->getBuffer(status_.get());
    status_.check();
    return b;
}

void fillConnectionDpb(Xpb& dpb, const QString& user, const QString& password, int timeout) {
    dpb->insertString(dpb.status(), isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(dpb.status(), isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(dpb.status(), isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(dpb.status(), isc_dpb_sql_dialect, int(kDialect));
    dpb->insertTag(dpb.status(), isc_dpb_utf8_filename);
    if (timeout > 0) dpb->insertInt(dpb.status(), isc_dpb_connect_timeout, timeout);
    dpb.check();
}

}  // namespace lumora::db::fb
