// Connection strings in OLE DB syntax, SQL text scanning, and the sanitiser for logs.
#include "platform/ado/adointernal.h"

#include <QRegularExpression>

#include <algorithm>

namespace ado::detail {

bool parseConnectionString(const QString& text, std::vector<CsEntry>& out)
{
    out.clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == u';'))
            ++i;
        if (i >= n)
            break;
        qsizetype eq = i;
        QString key;
        // "==" inside a key stands for a literal '='.
        while (eq < n && text[eq] != u';') {
            if (text[eq] == u'=') {
                if (eq + 1 < n && text[eq + 1] == u'=') {
                    key += u'=';
                    eq += 2;
                    continue;
                }
                break;
            }
            key += text[eq++];
        }
        if (eq >= n || text[eq] != u'=')
            return false;
        key = key.trimmed();
        if (key.isEmpty())
            return false;
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar q = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                return false;
            while (i < n && text[i].isSpace())
                ++i;
            if (i < n && text[i] != u';')
                return false;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != u';')
                ++i;
            value = text.mid(start, i - start).trimmed();
        }
        out.push_back({key, value});
    }
    return true;
}

QString formatEntry(const QString& key, const QString& value)
{
    QString k = key;
    k.replace(u'=', QStringLiteral("=="));
    // A value starting with '=' is quoted too: unquoted, "Key==value" reads back as a key "Key=value".
    const bool needsQuotes = value.contains(u';') || value.contains(u'"') || value.contains(u'\'') ||
                             (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace() ||
                                                   value.front() == u'='));
    if (!needsQuotes)
        return k + u'=' + value;
    if (!value.contains(u'"'))
        return k + QStringLiteral("=\"") + value + u'"';
    if (!value.contains(u'\''))
        return k + QStringLiteral("='") + value + u'\'';
    QString v = value;
    v.replace(u'"', QStringLiteral("\"\""));
    return k + QStringLiteral("=\"") + v + u'"';
}

namespace {
// Calls f(position) for every character of sql that is outside literals, identifiers and comments.
template <class F>
void scanCode(const QString& sql, F f)
{
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            i += 2;
            while (i + 1 < n && !(sql[i] == u'*' && sql[i + 1] == u'/'))
                ++i;
            ++i;
        } else {
            f(i);
        }
    }
}
} // namespace

QString numberPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype copied = 0;
    int number = 0;
    scanCode(sql, [&](qsizetype i) {
        if (sql[i] == u'?') {
            out += QStringView(sql).mid(copied, i - copied);
            out += u'$' + QString::number(++number);
            copied = i + 1;
        }
    });
    out += QStringView(sql).mid(copied);
    return out;
}

QString sourceTable(const QString& sql)
{
    static const QRegularExpression from(
        QStringLiteral(R"(\bFROM\s+("[^"]+"|\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_$]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(sql);
    if (!m.hasMatch())
        return QString();
    QString t = m.captured(1);
    if (t.startsWith(u'['))
        t = u'"' + t.mid(1, t.size() - 2) + u'"';
    return t;
}

} // namespace ado::detail

namespace ado {

namespace {

// The text with every surrogate outside a pair replaced by U+FFFD: the checks below must see
// whatever the text holds (a pattern never matches invalid UTF-16 at all).
QString wellFormed(const QString& text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < n && out[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool namesPassword(const QString& key)
{
    const QString k = key.trimmed();
    return k.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           k.contains(QStringLiteral("pwd"), Qt::CaseInsensitive);
}

// The libpq keyword form ("host=h user=u password=p") and the URI form, which the OLE DB grammar
// does not describe: a text without ';' whose one entry's value holds another '=' or which has
// no entry at all.
bool isOleDbForm(const QString& text, const std::vector<detail::CsEntry>& entries)
{
    if (text.contains(u';'))
        return true;
    return entries.size() == 1 && !entries.front().value.contains(u'=') && !text.contains(QStringLiteral("://"));
}

// A text the grammars cannot read (a quote left open, a password holding quotes): whatever
// follows a password word, up to the next ';' that begins a well-formed pair, goes; so does the
// rest of the text when no such ';' follows. What stands before the word's entry stays.
QString dropPasswordTails(const QString& s)
{
    static const QRegularExpression word(QStringLiteral("password|pwd"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pairStart(QStringLiteral(R"(;\s*[^;="'\s][^;="']*=)"));
    QString out;
    qsizetype pos = 0;
    while (pos < s.size()) {
        const QRegularExpressionMatch m = word.match(s, pos);
        if (!m.hasMatch()) {
            out += s.mid(pos);
            break;
        }
        const qsizetype entry = s.lastIndexOf(u';', m.capturedStart());
        out += s.mid(pos, (entry >= pos ? entry : m.capturedStart()) - pos);
        const QRegularExpressionMatch next = pairStart.match(s, m.capturedEnd());
        if (!next.hasMatch())
            break;
        pos = next.capturedStart();
    }
    return out;
}

QString sanitizeOtherForms(QString s)
{
    // URI form: scheme://user:password@host, and a password among its parameters.
    static const QRegularExpression uri(QStringLiteral(R"((://[^:/@\s;]*):[^@/\s;]*@)"));
    s.replace(uri, QStringLiteral("\\1@"));
    static const QRegularExpression password(QStringLiteral(R"([?&]password=[^&;\s]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    s.replace(password, QString());
    // The libpq keyword form, only where every word is a pair whose value is plain or quoted
    // as libpq quotes: only then is it known where a password ends.
    static const QRegularExpression libpqForm(QStringLiteral(
        R"(^\s*(?:(?:[A-Za-z_]\w*\s*=\s*(?:'(?:\\.|[^'\\])*'|[^\s'"\\=]+))(?:\s+[A-Za-z_]\w*\s*=\s*(?:'(?:\\.|[^'\\])*'|[^\s'"\\=]+))*)?\s*$)"));
    if (libpqForm.match(s).hasMatch()) {
        static const QRegularExpression libpq(
            QStringLiteral(R"((^|\s)(password|pwd)\s*=\s*('(?:\\.|[^'\\])*'|\S*)\s*)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        s.replace(libpq, QStringLiteral("\\1"));
    }
    return dropPasswordTails(s).trimmed();
}

} // namespace

// Parsed once with the grammar the connection itself reads, and written back from the parsed
// form: what a key hides (an escaped "=" in it, a quoted value holding ";Pwd=") is seen as the
// connection would see it, and every other value stays exactly as it was.
QString sanitizeConnectionString(const QString& text)
{
    const QString valid = wellFormed(text);
    std::vector<detail::CsEntry> entries;
    if (detail::parseConnectionString(valid, entries) && isOleDbForm(valid, entries)) {
        QStringList parts;
        for (const detail::CsEntry& e : entries)
            if (!namesPassword(e.key))
                parts << detail::formatEntry(e.key, e.value);
        return parts.join(u';');
    }
    if (valid.contains(u';'))
        return dropPasswordTails(valid); // not in the grammar (an unterminated quote, say)
    return sanitizeOtherForms(valid);
}

bool connectionStringHoldsPassword(const QString& text)
{
    const QString valid = wellFormed(text);
    std::vector<detail::CsEntry> entries;
    if (detail::parseConnectionString(valid, entries) && isOleDbForm(valid, entries))
        return std::any_of(entries.begin(), entries.end(), [](const detail::CsEntry& e) { return namesPassword(e.key); });
    return sanitizeConnectionString(text) != valid.trimmed();
}

} // namespace ado
