// User password hashing, verification of hashes and of legacy plain values, rehash decisions.

#include <sodium.h>

#include <QTest>

#include "core/password.h"

using namespace lumora;

namespace {

// A hash string made by libsodium directly, with the given algorithm and work limits.
QString sodiumHash(const QByteArray& secret, int alg, unsigned long long ops, size_t mem) {
    // The buffer has crypto_pwhash_STRBYTES bytes, the size libsodium sets for an encoded hash
    // string including its terminating NUL.
    char out[crypto_pwhash_STRBYTES];
    int rc = -1;
    // Only crypto_pwhash_ALG_ARGON2I13 selects argon2i; any other alg value hashes with argon2id.
    if (alg == crypto_pwhash_ALG_ARGON2I13) {
        rc = crypto_pwhash_argon2i_str(out, secret.constData(), secret.size(), ops, mem);
    } else {
        rc = crypto_pwhash_argon2id_str(out, secret.constData(), secret.size(), ops, mem);
    }
    // A nonzero rc, for example from work limits libsodium rejects, yields an empty QString, so
    // the row using it would carry an empty stored value.
    return rc == 0 ? QString::fromLatin1(out) : QString();
}

}  // namespace

// Each *_data slot fills a QTest table, and its namesake slot runs once per row of that table.
class TestPassword : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hashIsSaltedArgon2id();
    void verify_data();
    void verify();
    void isHash_data();
    void isHash();
    void needsRehash_data();
    void needsRehash();
};

void TestPassword::initTestCase() {
    // sodium_init returns 0 on first initialisation, 1 if already initialised and -1 on failure,
    // hence >= 0; sodiumHash calls libsodium directly and needs it initialised.
    QVERIFY(sodium_init() >= 0);
}

void TestPassword::hashIsSaltedArgon2id() {
    const QString a = password::hash(QStringLiteral("gizli"));
    const QString b = password::hash(QStringLiteral("gizli"));
    QVERIFY(a.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(password::isHash(a));
    QVERIFY(a != b);  // a fresh salt every time
    QVERIFY(!a.contains(QLatin1String("gizli")));
    QVERIFY(password::verify(a, QStringLiteral("gizli")));
    QVERIFY(password::verify(b, QStringLiteral("gizli")));
    // A hash just made by password::hash must count as current; the needsRehash rows test the
    // other direction against these limits.
    QVERIFY(!password::needsRehash(a));
}

void TestPassword::verify_data() {
    QTest::addColumn<bool>("hashed");  // stored as hash(secret) rather than the plain secret
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");

    // Plain values compare exactly, with no case folding or trimming, so "Gizli", "gizli " and
    // dotless ı against i all fail.
    QTest::newRow("plain, equal") << false << "gizli"
                                  << "gizli" << true;
    QTest::newRow("plain, other letter case") << false << "gizli"
                                              << "Gizli" << false;
    QTest::newRow("plain, trailing blank") << false << "gizli"
                                           << "gizli " << false;
    QTest::newRow("plain, Turkish")
        << false << QStringLiteral("şİfre") << QStringLiteral("şİfre") << true;
    QTest::newRow("plain, dotted and dotless i")
        << false << QStringLiteral("ışık") << QStringLiteral("işik") << false;
    // An empty stored plain value never matches, not even an empty typed value.
    QTest::newRow("plain, empty stored") << false << ""
                                         << "" << false;
    QTest::newRow("plain, empty stored, typed") << false << ""
                                                << "x" << false;
    QTest::newRow("hash, equal") << true << "gizli"
                                 << "gizli" << true;
    QTest::newRow("hash, other letter case") << true << "gizli"
                                             << "GIZLI" << false;
    QTest::newRow("hash, Turkish")
        << true << QStringLiteral("Çağrı-ŞİFRE") << QStringLiteral("Çağrı-ŞİFRE") << true;
    QTest::newRow("hash, Turkish i differs")
        << true << QStringLiteral("ışık") << QStringLiteral("işik") << false;
    // "<stored>" is a marker that verify() replaces with the stored hash, showing the hash text
    // itself is not accepted as a password.
    QTest::newRow("hash, typed the hash text") << true << "gizli"
                                               << "<stored>" << false;
}

void TestPassword::verify() {
    QFETCH(bool, hashed);
    QFETCH(QString, secret);
    QFETCH(QString, typed);
    QFETCH(bool, matches);

    // The hash is made inside each row's run, so every run gets a fresh salt.
    const QString stored = hashed ? password::hash(secret) : secret;
    if (typed == QLatin1String("<stored>")) typed = stored;
    // isHash must agree with how the value was stored, so no plain secret, including the Turkish
    // ones, is taken for a hash.
    QCOMPARE(password::isHash(stored), hashed);
    QCOMPARE(password::verify(stored, typed), matches);
}

void TestPassword::isHash_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("expected");
    // Only lowercase "$argon2id$" or "$argon2i$" at position 0 counts; argon2d, upper case, a
    // missing leading $ or the prefix further in are all rejected.
    QTest::newRow("argon2id") << "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA" << true;
    QTest::newRow("argon2i") << "$argon2i$v=19$m=32768,t=4,p=1$c2FsdA$aGFzaA" << true;
    QTest::newRow("argon2d") << "$argon2d$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA" << false;
    QTest::newRow("upper case") << "$ARGON2ID$v=19" << false;
    QTest::newRow("without leading $") << "argon2id$v=19" << false;
    QTest::newRow("prefix inside") << "x$argon2id$" << false;
    QTest::newRow("plain") << "gizli" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPassword::isHash() {
    QFETCH(QString, stored);
    QFETCH(bool, expected);
    QCOMPARE(password::isHash(stored), expected);
}

void TestPassword::needsRehash_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("secret");  // verifies against stored; empty: nothing verifies
    QTest::addColumn<bool>("rehash");

    const QByteArray secret("gizli");
    // Interactive limits with argon2id need no rehash, while one extra pass or half the memory
    // both do: any difference from the current limits triggers a rehash, even a stronger one.
    QTest::newRow("current limits")
        << sodiumHash(secret, crypto_pwhash_ALG_ARGON2ID13, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE)
        << "gizli" << false;
    QTest::newRow("more passes") << sodiumHash(secret, crypto_pwhash_ALG_ARGON2ID13,
                                               crypto_pwhash_OPSLIMIT_INTERACTIVE + 1,
                                               crypto_pwhash_MEMLIMIT_INTERACTIVE)
                                 << "gizli" << true;
    QTest::newRow("less memory") << sodiumHash(secret, crypto_pwhash_ALG_ARGON2ID13,
                                               crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                               crypto_pwhash_MEMLIMIT_INTERACTIVE / 2)
                                 << "gizli" << true;
    // An argon2i hash with argon2i's own interactive limits still needs a rehash because its
    // algorithm differs.
    QTest::newRow("argon2i") << sodiumHash(secret, crypto_pwhash_ALG_ARGON2I13,
                                           crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                           crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE)
                             << "gizli" << true;
    // The prefix looks like argon2id, but the rest cannot be read; it needs a rehash, and its
    // secret is empty because nothing verifies against it.
    QTest::newRow("unreadable hash") << "$argon2id$v=19$bozuk"
                                     << "" << true;
    QTest::newRow("legacy plain") << "gizli"
                                  << "gizli" << true;
    QTest::newRow("legacy empty") << ""
                                  << "" << true;
}

void TestPassword::needsRehash() {
    QFETCH(QString, stored);
    QFETCH(QString, secret);
    QFETCH(bool, rehash);
    // Guards the table itself: an empty stored value must come with an empty secret, since an
    // empty stored value never verifies.
    QVERIFY(!stored.isEmpty() || secret.isEmpty());
    QCOMPARE(password::needsRehash(stored), rehash);
    // Whatever its age, a stored value still lets its own password in, and only that one.
    if (!secret.isEmpty()) QVERIFY(password::verify(stored, secret));
    // A wrong password is refused for every row, including legacy plain values and the unreadable
    // hash.
    QVERIFY(!password::verify(stored, QStringLiteral("yanlış")));
}

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
