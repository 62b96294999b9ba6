// Case-insensitive text for SQLite: the NOCASE_U collation and like() with Unicode case folding,
// so "Æble" = "æble" as on the server. SQLite's own NOCASE and LIKE fold ASCII only.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "platform/ado/ado.h"

#include <QString>

namespace ado {
namespace {

// A set high bit marks a byte of a multi-byte UTF-8 sequence, so one such byte is enough to rule
// out the bytewise path. Empty text counts as ASCII.
bool isAscii(const unsigned char* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] & 0x80)
            return false;
    return true;
}

int fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Returns negative, zero or positive, as SQLite expects of a collation. Indexes built with
// NOCASE_U are stored in this order, so changing the result for any pair means rebuilding them.
int collateNoCaseU(void*, int n1, const void* p1, int n2, const void* p2)
{
    auto a = static_cast<const unsigned char*>(p1);
    auto b = static_cast<const unsigned char*>(p2);
    const int n = n1 < n2 ? n1 : n2;
    int i = 0;
    for (; i < n; ++i) {
        // Everything before i is ASCII, so i is on a character boundary in both strings and the
        // tails can be decoded from there.
        if ((a[i] | b[i]) & 0x80)
            break;
        const int d = fold(a[i]) - fold(b[i]);
        if (d)
            return d;
    }
    // One side ran out within ASCII, so the shorter sorts first: "ab" against "ABC" gives 2 - 3 =
    // -1, and equal lengths give 0.
    if (i == n && (i == n1 || !(a[i] & 0x80)) && (i == n2 || !(b[i] & 0x80)))
        return n1 - n2;
    // Past an equal ASCII prefix: compare the rest by Unicode case folding.
    const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a + i), n1 - i);
    const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b + i), n2 - i);
    return QString::compare(sa, sb, Qt::CaseInsensitive);
}

// Matches with '%' (any run) and '_' (one character); esc, when not 0, quotes the next character.
template <class C>
bool likeMatch(const C* p, size_t np, const C* s, size_t ns, C esc)
{
    // Only the latest '%' is remembered, so a mismatch retries from there without recursion. With
    // "a%bc" on "abbc", '%' first takes nothing, 'c' fails against the second 'b', then '%' takes
    // one 'b' and the rest matches.
    size_t pi = 0, si = 0;
    size_t starP = SIZE_MAX, starS = 0;
    while (si < ns) {
        if (pi < np) {
            C pc = p[pi];
            // An escape that ends the pattern has nothing to quote and falls through to be
            // compared as an ordinary character.
            if (esc && pc == esc && pi + 1 < np) {
                if (p[pi + 1] == s[si]) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (pc == C('%')) {
                starP = pi++;
                starS = si;
                continue;
            } else if (pc == C('_') || pc == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (starP == SIZE_MAX)
            return false;
        // Let the last '%' swallow one more character and retry the pattern just after it.
        pi = starP + 1;
        si = ++starS;
    }
    // The text is used up, so what remains of the pattern may only be '%', which can match
    // nothing.
    while (pi < np && p[pi] == C('%'))
        ++pi;
    return pi == np;
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    // like(pattern, text[, escape])
    auto pat = sqlite3_value_text(argv[0]);
    // Read after sqlite3_value_text, which may convert the value, so the count belongs to the
    // UTF-8 text.
    const int np = sqlite3_value_bytes(argv[0]);
    auto str = sqlite3_value_text(argv[1]);
    const int ns = sqlite3_value_bytes(argv[1]);
    QString escText;
    if (argc == 3) {
        escText = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])),
                                    sqlite3_value_bytes(argv[2]));
        // Counted in code points, so a character outside the BMP passes as one, while an empty
        // string is refused.
        if (escText.toUcs4().size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    if (isAscii(pat, np) && isAscii(str, ns) && (escText.isEmpty() || escText[0].unicode() < 0x80)) {
        std::string a(reinterpret_cast<const char*>(pat), static_cast<size_t>(np));
        std::string b(reinterpret_cast<const char*>(str), static_cast<size_t>(ns));
        for (auto& c : a)
            c = static_cast<char>(fold(static_cast<unsigned char>(c)));
        for (auto& c : b)
            c = static_cast<char>(fold(static_cast<unsigned char>(c)));
        // Folded like the pattern, or an escape such as 'X' would never be found in it; 0 means no
        // escape.
        const char esc = escText.isEmpty() ? 0 : static_cast<char>(fold(static_cast<unsigned char>(escText[0].unicode())));
        sqlite3_result_int(ctx, likeMatch(a.data(), a.size(), b.data(), b.size(), esc));
        return;
    }
    // UCS-4 makes '_' match a whole code point rather than a single UTF-8 byte or half a surrogate
    // pair.
    const auto a = QString::fromUtf8(reinterpret_cast<const char*>(pat), np).toCaseFolded().toUcs4();
    const auto b = QString::fromUtf8(reinterpret_cast<const char*>(str), ns).toCaseFolded().toUcs4();
    const uint esc = escText.isEmpty() ? 0u : escText.toCaseFolded().toUcs4().value(0);
    sqlite3_result_int(ctx, likeMatch(a.data(), static_cast<size_t>(a.size()), b.data(), static_cast<size_t>(b.size()), esc));
}

} // namespace

// Registrations belong to one connection, so each handle needs this call. SQLite's LIKE operator
// calls like(), with three arguments when ESCAPE is given, hence both forms. The first failure
// stops the rest and its code is returned.
int registerSqliteUnicode(sqlite3* db)
{
    int rc = sqlite3_create_collation(db, "NOCASE_U", SQLITE_UTF8, nullptr, collateNoCaseU);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                     nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                     nullptr, nullptr);
    return rc;
}

} // namespace ado
