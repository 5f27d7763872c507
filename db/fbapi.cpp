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

}  // namespace lumora::db::fb
