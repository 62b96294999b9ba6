#pragma once
// Keys of SQLCipher files, derived once per process. Keying a file with its passphrase runs the
// key derivation (tens of milliseconds by design), and the connection layer closes an idle
// connection and opens it again at the next unit of work; so the first open of a file with a
// passphrase derives the key here, and later opens of the same file with the same passphrase
// key it with SQLCipher's raw-key form. The derived keys stay in this process's memory: never
// logged, written or handed to another process. The cache is keyed by the file, a digest of the
// passphrase and the file's salt, so a replaced file or another passphrase derives again.
#include <QByteArray>
#include <QString>

#include <optional>

namespace ado::sqlitekeys {

// The raw-key text ("x'<key><salt>'") for an existing keyed file, derived now when this process
// has not derived it yet; none when the file cannot be read, is too short to hold a salt, or
// raw keys were found not to open it.
std::optional<QByteArray> rawKeyFor(const QString& file, const QString& passphrase);

// The raw key did not open the file (other cipher settings): open it with its passphrase from
// now on.
void rawKeyRefused(const QString& file, const QString& passphrase);

// Number of derivations this process has run (for tests).
int derivations();

} // namespace ado::sqlitekeys
