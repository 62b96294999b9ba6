// The connection-string sanitiser over texts holding a password: no letter of the password may
// survive, whatever quotes, blanks and '=' the password holds or the text around it is.
//
// The password's letters come from an alphabet that nothing else in the text uses (Greek small
// letters), mixed with the characters that confuse a reader ('"', '\'', '=', blanks); the text
// around it is made of well-formed pairs of plain letters. A password never holds ';' here: the
// first ';' that begins a well-formed pair ends a password in a damaged text.
#include "platform/ado/ado.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

bool secret(QChar c)
{
    return c.unicode() >= 0x03B1 && c.unicode() <= 0x03C9;
}

QString password(Bytes& in, bool blanks)
{
    static const char16_t syntax[] = u"\"'= \t";
    QString p;
    const int n = 1 + in.next() % 24;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = in.next();
        if (b % 3 == 0) {
            const QChar c = QChar(syntax[b / 3 % 5]);
            if (blanks || !c.isSpace())
                p += c;
        } else {
            p += QChar(char16_t(0x03B1 + b % 25));
        }
    }
    return p;
}

QString pair(Bytes& in)
{
    static const char* keys[] = {"Data Source", "User Id", "Provider", "Mode", "Persist Security Info", "x"};
    const uint8_t b = in.next();
    return QString::fromLatin1(keys[b % 6]) + u'=' + QString(1 + b % 5, QChar(u'a' + b % 26));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    static const char* words[] = {"Password", "Pwd", "Jet OLEDB:Database Password", "PASSWORD", " pwd ",
                                  "Jet OLEDB:New Database Password", "password"};
    QString text;
    const bool libpq = in.next() % 4 == 0;
    if (libpq) {
        // host=a password=... user=b: blanks part pairs, so the password has none.
        text = QStringLiteral("host=h ") + QString::fromLatin1(in.next() % 2 ? "password" : "pwd") + u'=' +
               password(in, false) + (in.next() % 2 ? QStringLiteral(" user=u") : QString());
    } else {
        QStringList parts;
        const int before = in.next() % 3;
        for (int i = 0; i < before; ++i)
            parts << pair(in);
        parts << QString::fromLatin1(words[in.next() % 7]) + u'=' + password(in, true);
        while (!in.empty() && parts.size() < 8)
            parts << (in.next() % 5 == 0 ? QString::fromLatin1(words[in.next() % 7]) + u'=' + password(in, true)
                                         : pair(in));
        text = parts.join(u';');
    }
    const QString out = ado::sanitizeConnectionString(text);
    for (const QChar c : out)
        if (secret(c)) {
            std::fprintf(stderr, "password letters kept:\n in:  %s\n out: %s\n", text.toUtf8().constData(),
                         out.toUtf8().constData());
            std::abort();
        }
    if (!ado::connectionStringHoldsPassword(text)) {
        std::fprintf(stderr, "a password not seen: %s\n", text.toUtf8().constData());
        std::abort();
    }
    return 0;
}
