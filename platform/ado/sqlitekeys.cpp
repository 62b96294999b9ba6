#define SQLITE_HAS_CODEC 1
#include "platform/ado/sqlitekeys.h"

#include <sqlcipher/sqlite3.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace ado::sqlitekeys {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

struct Entry {
    QByteArray rawKey; // empty: raw keys do not open this file
};

struct Cache {
    std::mutex lock;
    QHash<QByteArray, Entry> entries;
    int derivations = 0;
};

Cache& cache()
{
    static Cache c;
    return c;
}

// How this SQLCipher derives keys from passphrases, as a new keyed connection reports it.
struct KdfSettings {
    int iterations = 0;
    const EVP_MD* digest = nullptr;
};

KdfSettings kdfSettings()
{
    static const KdfSettings settings = [] {
        KdfSettings s;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_key(db, "k", 1) == SQLITE_OK) {
            auto text = [db](const char* sql) {
                QByteArray out;
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                sqlite3_finalize(st);
                return out;
            };
            s.iterations = text("PRAGMA kdf_iter").toInt();
            // Release 4 moved from SHA-1 to SHA-512 and names its algorithm; release 3 does not.
            const QByteArray algorithm = text("PRAGMA cipher_kdf_algorithm");
            if (algorithm.contains("SHA512"))
                s.digest = EVP_sha512();
            else if (algorithm.contains("SHA256"))
                s.digest = EVP_sha256();
            else if (algorithm.isEmpty() || algorithm.contains("SHA1"))
                s.digest = text("PRAGMA cipher_version").startsWith('3') || algorithm.contains("SHA1") ? EVP_sha1() : nullptr;
        }
        if (db)
            sqlite3_close_v2(db);
        return s;
    }();
    return settings;
}

QByteArray readSalt(const QString& file)
{
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = f.read(kSaltBytes);
    return salt.size() == kSaltBytes ? salt : QByteArray();
}

QByteArray cacheKey(const QString& file, const QString& passphrase, const QByteArray& salt)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(passphrase.toUtf8());
    return QFileInfo(file).absoluteFilePath().toUtf8() + '\0' + h.result() + salt;
}

} // namespace

std::optional<QByteArray> rawKeyFor(const QString& file, const QString& passphrase)
{
    const QByteArray salt = readSalt(file);
    if (salt.isEmpty())
        return std::nullopt;
    const QByteArray id = cacheKey(file, passphrase, salt);
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.entries.constFind(id);
        if (it != c.entries.constEnd()) {
            if (it->rawKey.isEmpty())
                return std::nullopt;
            return it->rawKey;
        }
    }
    const KdfSettings kdf = kdfSettings();
    if (kdf.iterations < 1 || !kdf.digest)
        return std::nullopt;
    const QByteArray pass = passphrase.toUtf8();
    unsigned char key[kKeyBytes];
    if (PKCS5_PBKDF2_HMAC(pass.constData(), static_cast<int>(pass.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), kSaltBytes, kdf.iterations,
                          kdf.digest, kKeyBytes, key) != 1)
        return std::nullopt;
    QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char*>(key), kKeyBytes).toHex() + salt.toHex() + "'";
    OPENSSL_cleanse(key, sizeof key);
    std::lock_guard<std::mutex> guard(c.lock);
    ++c.derivations;
    c.entries.insert(id, Entry{raw});
    return raw;
}

void rawKeyRefused(const QString& file, const QString& passphrase)
{
    const QByteArray salt = readSalt(file);
    if (salt.isEmpty())
        return;
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.entries.insert(cacheKey(file, passphrase, salt), Entry{});
}

int derivations()
{
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.derivations;
}

} // namespace ado::sqlitekeys
