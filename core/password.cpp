/*
 * Hashes and checks user passwords with libsodium. ensureSodium initialises the library once per
 * process, before any libsodium call. The stored value's prefix decides whether verify and
 * needsRehash hand it to libsodium or treat it as a legacy plain password.
 */
#include "core/password.h"

#include <sodium.h>

#include <QByteArray>
#include <stdexcept>

namespace lumora::password {

namespace {

const QLatin1String kArgon2id("$argon2id$");
const QLatin1String kArgon2i("$argon2i$");

void ensureSodium() {
    // sodium_init() is safe to call more than once; a function-local static runs it once.
    static const int status = sodium_init();
    // A failed start is kept in status, so every later call throws again.
    if (status < 0) {
        throw std::runtime_error("Şifreleme kitaplığı (libsodium) başlatılamadı.");
    }
}

}  // namespace

QString hash(const QString& password) {
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // out receives the NUL-terminated hash string; a nonzero return throws.
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("Şifre özeti oluşturulamadı: bellek yetersiz.");
    }
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) {
    return stored.startsWith(kArgon2id) || stored.startsWith(kArgon2i);
}

bool verify(const QString& stored, const QString& typed) {
    if (stored.isEmpty()) return false;
    // Legacy plain values are compared exactly, without libsodium.
    if (!isHash(stored)) return stored == typed;
    ensureSodium();
    const QByteArray hashText = stored.toLatin1();
    // crypto_pwhash_str_verify reads a NUL-terminated string, which together with its NUL must fit
    // crypto_pwhash_STRBYTES.
    if (hashText.size() >= crypto_pwhash_STRBYTES) return false;  // not one of ours
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hashText.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

bool needsRehash(const QString& stored) {
    // Plain, empty and Argon2i values all fail this prefix test and need a rehash, without
    // libsodium being asked.
    if (!stored.startsWith(kArgon2id)) return true;
    ensureSodium();
    const QByteArray hashText = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(hashText.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

}  // namespace lumora::password
