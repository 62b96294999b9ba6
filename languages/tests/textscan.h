#pragma once
// Finds the text numbers a source tree uses: literal and constant arguments of the calls that
// take one, and digit-only captions of the window code. What it cannot read is reported with
// file and line, so a reviewed list can say what it stands for.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace langtest {

struct TextUse {
    QString file; // relative to the root
    int line = 0;
    QString call; // the call as written, shortened
    QString argument;
    QList<int32_t> numbers; // empty when the argument could not be read
    // An error raised with a description written in the code rather than read from the table
    // (a string literal and no table read): that description, else empty.
    QString fixedDescription;
};

class TextScan {
public:
    // Scans every .cpp and .h below Root except the folders named in Skip (relative paths) and
    // every "tests" folder. Caption literals count in the folders named in CaptionFolders.
    TextScan(const QString& Root, const QStringList& Skip, const QStringList& CaptionFolders);

    const std::vector<TextUse>& uses() const { return m_uses; }

private:
    void collectConstants(const QString& text);
    void scanFile(const QString& relPath, const QString& text, bool captions);

    QString m_root;
    QMap<QString, QSet<int32_t>> m_constants;
    std::vector<TextUse> m_uses;
};

} // namespace langtest
