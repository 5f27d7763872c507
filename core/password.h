#pragma once

// User passwords of the registry's KULLANICI table. New passwords are stored as libsodium Argon2id
// hash strings; a stored value that is not such a hash is a legacy plain password, compared
// exactly and replaced by a hash the next time that user is saved.

#include <QString>

namespace lumora::password {

// crypto_pwhash_str (Argon2id) with the interactive limits, over the password's UTF-8 bytes.
// Throws std::runtime_error when libsodium cannot start or runs out of memory.
QString hash(const QString& password);

// Whether a stored value is a hash string: it starts with "$argon2id$" or "$argon2i$".
bool isHash(const QString& stored);

// A hash: crypto_pwhash_str_verify. Anything else: a legacy plain value, equal to the typed text
// exactly (letter case counts). An empty stored value never matches.
bool verify(const QString& stored, const QString& typed);

// True for a legacy plain value (an empty one too), for an Argon2i hash, and for an Argon2id hash
// made with other limits than hash() uses now or that cannot be read.
bool needsRehash(const QString& stored);

}  // namespace lumora::password
