// The slow reader: the office's database is a file of an earlier release whose reading takes long
// (here the reader of earlier releases is a stand-in that only waits, as a crafted file keeps the
// real one busy up to its time limit). While Pelmora waits for it the program answers: a second
// start of the same login reaches it (and ends, the first brought forward) instead of finding it
// dead, and a logout's SIGTERM ends it within 3 s.
#include "tests/office/screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pelmora::office;
using pelmora::desktop::Desktop;

// The built programs beside a reader that waits: the bin folder linked (or copied) without the
// test programs, its PelmoraJetReader replaced. Empty with *why when it cannot be made.
QString binWithSlowReader(const Office& o, QString* why)
{
    const QString to = o.root() + QStringLiteral("/bin");
    QDir().mkpath(to);
    ::chmod(QFile::encodeName(to).constData(), 0755);
    for (const QFileInfo& f : QDir(binDir()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.fileName().endsWith(QStringLiteral("_tests")) || f.fileName() == QStringLiteral("screens") ||
            f.fileName() == QStringLiteral("PelmoraJetReader"))
            continue;
        // A hard link where the folders share a file system, else a copy.
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-al"), f.filePath(), to + QLatin1Char('/')});
        if (!cp.waitForFinished(60000) || cp.exitCode() != 0) {
            QProcess copy;
            copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), f.filePath(), to + QLatin1Char('/')});
            if (!copy.waitForFinished(120000) || copy.exitCode() != 0) {
                *why = QStringLiteral("cannot copy ") + f.filePath();
                return QString();
            }
        }
    }
    QFile reader(to + QStringLiteral("/PelmoraJetReader"));
    if (!reader.open(QIODevice::WriteOnly) ||
        reader.write("#!/bin/sh\n: > \"$XDG_RUNTIME_DIR/reader-started\"\nexec sleep 120\n") <= 0) {
        *why = QStringLiteral("cannot write the stand-in reader");
        return QString();
    }
    reader.close();
    ::chmod(QFile::encodeName(reader.fileName()).constData(), 0755);
    return to;
}

TEST(OfficeSlowReader, TheProgramAnswersWhileItWaitsAndASigtermEndsIt)
{
    if (const QString why = Office::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    Office o(QStringLiteral("slowreader"), 022);
    Desktop d(QStringLiteral("office-slowreader"));
    if (!d.ok())
        GTEST_SKIP() << d.reason().toStdString();
    QString why;
    const QString bin = binWithSlowReader(o, &why);
    ASSERT_FALSE(bin.isEmpty()) << why.toStdString();
    const QString failed = installOffice(o, bin + QStringLiteral("/PelmoraConfig"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();

    // The database becomes a file of an earlier release: the Jet signature on a page of its own.
    const QString database = o.shared() + QStringLiteral("/Pelmora.mdb");
    QByteArray jet(4096, '\0');
    jet.replace(0, 20, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20));
    QFile::remove(database);
    ASSERT_TRUE(o.as(o.admin(), [&] {
        QFile f(database);
        return f.open(QIODevice::WriteOnly) && f.write(jet) == jet.size();
    }));

    RunOptions options;
    options.display = d.display();
    options.timeoutMs = 60000;
    std::unique_ptr<Process> first = o.start(o.admin(), {bin + QStringLiteral("/Pelmora")}, options);
    const QString started = o.admin().runtime + QStringLiteral("/reader-started");
    ASSERT_TRUE(Desktop::waitUntil([&] { return QFileInfo::exists(started) || !first->running(); }, 30000))
        << first->output().toStdString();
    ASSERT_TRUE(first->running()) << first->result().describe().toStdString();
    // Its window is painted while it waits (the empty desktop is one colour).
    const bool painted = Desktop::waitUntil([&] { return pelmora::desktop::distinctColours(d.grab()) > 1; }, 5000);
    Desktop::save(d.grab(), QStringLiteral("office-slowreader-waiting"));
    EXPECT_TRUE(painted) << d.describeWindows().toStdString();

    // A second start of the same login reaches the first: it brings it forward and ends at once.
    options.timeoutMs = 10000;
    const Ran second = o.run(o.admin(), {bin + QStringLiteral("/Pelmora")}, options);
    EXPECT_EQ(second.status, 0) << second.describe().toStdString();
    EXPECT_FALSE(second.output.contains(QStringLiteral("does not answer"))) << second.describe().toStdString();

    // A logout's SIGTERM ends the waiting program within 3 s.
    EXPECT_TRUE(first->stop(3000)) << first->result().describe().toStdString();
}

} // namespace
