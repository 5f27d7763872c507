// The named-parameter parser: each parameter becomes one "?", and putting the names back in
// their places gives the statement again (letter case aside); the rewritten statement names
// no parameter of its own.

#include <cstdint>

#include "db/sqlparams.h"
#include "fuzzcheck.h"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString sql = fuzzUtf8(in, 4096);
    if (sql.contains(u'?')) return 0;  // the "?" of the statement could not be told apart

    const db::ParsedSql parsed = db::parseNamedParams(sql);
    FUZZ_CHECK(parsed.sql.count(u'?') == parsed.positions.size(), sql);
    for (const QString& name : parsed.positions) {
        FUZZ_CHECK(!name.isEmpty() && parsed.uniqueNames.contains(name), sql);
    }
    FUZZ_CHECK(parsed.uniqueNames.size() <= parsed.positions.size(), sql);

    QString restored;
    qsizetype next = 0;
    for (QChar c : parsed.sql) {
        if (c == u'?') {
            restored += u':' + parsed.positions[next++];
        } else {
            restored += c;
        }
    }
    FUZZ_CHECK(restored.toUpper() == sql.toUpper(), sql);
    FUZZ_CHECK(db::parseNamedParams(parsed.sql).positions.isEmpty(), sql);
    return 0;
}
