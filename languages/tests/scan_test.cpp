// Every text number the program's code uses has a text in all four tables. The scan reads
// literal and constant arguments and digit-only captions; what it cannot read must be on the
// reviewed list below with the numbers it stands for.
#include "languages/tests/packs.h"
#include "languages/tests/textscan.h"

#include "platform/com/classregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using langtest::TextScan;
using langtest::TextUse;

namespace {

// An entry applies only when the file and the argument's source text both match exactly. If the
// expression in the code is reworded, the scan test fails until the entry is changed to match.
struct Reviewed {
    const char* file;
    const char* argument;
    std::vector<int32_t> numbers; // the texts it reads; none when it never needs one
    const char* why;
};

// Calls whose number the scan cannot work out, reviewed by hand.
const std::vector<Reviewed> kReviewed = {
    {"config/modConfig.cpp", "static_cast<int32_t>(number - kAppErrorFirst)", {},
     "an application error's own number, handed on"},
    {"config/frmConfig.cpp", "com::CLng(com::Variant(text))", {2000, 2002, 2003},
     "the window's and the tabs' design captions"},
    {"config/frmInstallMSDE.cpp", "com::CLng(com::Variant(design))", {2400, 2500, 2501},
     "the setup prompt's title and its file dialog's title and filter"},
    {"convert/modConvert.cpp", "KindTextId(ItemType)", {3020, 3021, 3022, 3023, 3024, 3025, 3026},
     "3020 + item kind 0 to 6"},
    {"data/clsMembership.cpp", "m_traits.mapRefused", {4391, 4291}, "the type and name membership traits"},
    {"data/clsMembership.cpp", "m_traits.unmapRefused", {4392, 4292}, "the type and name membership traits"},
    {"data/clsMembership.cpp", "m_traits.notFound", {4395, 4295}, "the type and name membership traits"},
    {"data/clsMembership.cpp", "m_traits.notMember", {4396, 4296}, "the type and name membership traits"},
    {"data/resources/resources.cpp", "com::CLng(ID)", {}, "the Variant form of GetString hands on its id"},
    {"dialogs/events/ctlEditEvents.cpp", "base + 1", {25011, 25021, 25031, 25041, 25051}, "a repeat mode's first label"},
    {"dialogs/events/ctlEditEvents.cpp", "base + 2", {25012, 25022, 25032, 25042, 25052}, "a repeat mode's second label"},
    {"dialogs/events/ctlEditEvents.cpp", "base + 3", {25013, 25023, 25033, 25043, 25053}, "a repeat mode's third label"},
    {"dialogs/events/ctlEditEvents.cpp", "base + 4", {25014, 25024, 25034, 25044, 25054}, "a repeat mode's fourth label"},
    {"dialogs/names/ctlEditNames.cpp", "id", {22011, 22012, 22013, 22014}, "the four roles of the role list"},
    {"dialogs/palette/ctlPaletteEditor.cpp", "itemID() == 0 ? m_design.captionNew : m_design.captionEdit", {},
     "the designs' caption fields, scanned where they are set"},
    {"dialogs/palette/ctlPaletteEditor.cpp", "caption", {}, "the designs' caption fields, scanned where they are set"},
    {"dialogs/events/ctlMoveEvents.cpp", "move ? 25500 : 25501", {25500, 25501}, "move or copy"},
    {"dialogs/frame/DialogControl.cpp", "TitleID()", {21000, 22000, 22509, 23000, 25500},
     "the dialogs' titles, and the arrange dialog's three designs"},
    {"shell/mainwindow/timescales.cpp", "id + 1", {30011, 30021, 30031, 30041, 30051, 30061}, "a scale's major label pattern"},
    {"shell/mainwindow/timescales.cpp", "id + 2", {30012, 30022, 30032, 30042, 30052, 30062}, "a scale's minor label pattern"},
};

// Read although the scan never sees the number written: names of the six scales (the scale's
// base id) and the chart report's unit names (26200 + scale mode).
const std::vector<int32_t> kAlsoRead = {30010, 30020, 30030, 30040, 30050, 30060, 26205, 26207};

// Always raised with a description of their own, so no table needs a text for them.
const QMap<int32_t, const char*> kOwnDescription = {
    {1, "the event editor's bad command number, with its own description"},
    {53, "the database test tool's missing script, with the file error as description"},
    {3092, "the converter's internal detection failure, caught and reported with its own text"},
    {32000, "the storage's own errors, always with the engine's description"},
};

// Folders in which a caption made only of digits counts as a text number, as "22222" in shell does
// in the sample test below.
const QStringList kCaptionFolders = {QStringLiteral("shell"), QStringLiteral("dialogs"), QStringLiteral("reports"),
                                     QStringLiteral("config"), QStringLiteral("tray"), QStringLiteral("convert")};

// Returns null when no entry fits. The pointer leads into kReviewed, which lives as long as the
// program, so callers may keep it.
const Reviewed* reviewed(const TextUse& u)
{
    for (const Reviewed& r : kReviewed)
        if (u.file == QLatin1String(r.file) && u.argument == QLatin1String(r.argument))
            return &r;
    return nullptr;
}

// Gives a place such as "shell/sample.cpp:4: " followed by the call, for the failure messages.
std::string where(const TextUse& u)
{
    return (u.file + QLatin1Char(':') + QString::number(u.line) + QStringLiteral(": ") + u.call).toStdString();
}

// Errors raised with a text of their own for a number whose text the table holds: the user would
// read that text, in English, instead of the table's in the pack's language. Number 0 is no text
// (the table's 0 is its locale number) and is the internal abort with a description of its own.
QStringList fixedTextFaults(const TextScan& scan, TravinLib::IResources& table)
{
    QStringList faults;
    for (const TextUse& u : scan.uses()) {
        // A call without a fixed description lets the table's text through, which is what the
        // other calls are measured against.
        if (u.fixedDescription.isEmpty())
            continue;
        for (int32_t n : u.numbers) {
            // Three cases pass: number 0, numbers that always bring their own description, and
            // numbers without a table text, since nothing is hidden there.
            if (n == 0 || kOwnDescription.contains(n) || table.GetString(n).isEmpty())
                continue;
            // The two texts go in with one arg call because a source text may itself hold a
            // placeholder. With "No %1" put in first, a separate call would write the table's text
            // into that "%1" instead of "%5".
            faults << QStringLiteral("%1:%2: error %3 is raised with the fixed text %4; the table's text is \"%5\": "
                                     "pass an empty description")
                          .arg(u.file)
                          .arg(u.line)
                          .arg(n)
                          .arg(u.fixedDescription, table.GetString(n));
        }
    }
    return faults;
}

} // namespace

// Gathers the numbers from the scan, the listed calls and kAlsoRead, takes out those with their
// own description, and then asks the built-in table and each pack for every number left.
TEST(TextScan, EveryNumberTheCodeUsesHasItsTexts)
{
    const TextScan scan(QStringLiteral(PELMORA_SOURCE_DIR), {QStringLiteral("languages")}, kCaptionFolders);
    // A scan of a wrong folder finds no uses, and everything below would then pass without testing
    // anything.
    ASSERT_GT(scan.uses().size(), 100u) << "the scan found almost nothing: wrong folder?";

    QSet<int32_t> numbers;
    for (const TextUse& u : scan.uses()) {
        // A use with numbers was read by the scan. One without must be on the list, even if its
        // entry names no numbers; otherwise the test fails and tells where the call is.
        if (!u.numbers.isEmpty()) {
            for (int32_t n : u.numbers)
                numbers.insert(n);
        } else if (const Reviewed* r = reviewed(u)) {
            for (int32_t n : r->numbers)
                numbers.insert(n);
        } else {
            ADD_FAILURE() << where(u) << ": cannot read the text number \"" << u.argument.toStdString()
                          << "\"; put it on the reviewed list with the numbers it stands for";
        }
    }
    // Adds the numbers of every entry, also of one that matched no call, so a listed number needs
    // its texts whether or not its call was found.
    for (const Reviewed& r : kReviewed)
        for (int32_t n : r.numbers)
            numbers.insert(n);
    for (int32_t n : kAlsoRead)
        numbers.insert(n);
    // Must come after all the additions above, or a number taken out here could be put back by a
    // later one.
    for (auto it = kOwnDescription.begin(); it != kOwnDescription.end(); ++it)
        numbers.remove(it.key());

    // Resources made without a pack hold the built-in English texts; with the three packs that
    // makes four tables.
    PelmoraData::Resources builtIn;
    std::vector<std::shared_ptr<TravinLib::IResources>> packs;
    for (const langtest::Pack& p : langtest::kPacks) {
        packs.push_back(com::query<TravinLib::IResources>(
            com::ClassRegistry::instance().tryCreate(QString::fromLatin1(p.progId))));
        // Ends the test before a pack that cannot be created is asked for a text below.
        ASSERT_NE(packs.back(), nullptr) << p.progId;
    }
    // A QSet has no fixed order; sorting makes the failures come out in the same order on each
    // run.
    QList<int32_t> sorted(numbers.begin(), numbers.end());
    std::sort(sorted.begin(), sorted.end());
    for (int32_t n : sorted) {
        // Stays empty for a number known only from a list, so the brackets in the message are then
        // empty as well.
        std::string firstUse;
        for (const TextUse& u : scan.uses())
            if (u.numbers.contains(n)) {
                firstUse = where(u);
                break;
            }
        EXPECT_FALSE(builtIn.GetString(n).isEmpty()) << "text " << n << " has no English text (" << firstUse << ")";
        for (size_t i = 0; i < packs.size(); ++i)
            EXPECT_FALSE(packs[i]->GetString(n).isEmpty())
                << "text " << n << " has no text in " << langtest::kPacks[i].progId << " (" << firstUse << ")";
    }
}

// Runs the scan on a small source tree of its own, to show what it finds, what it leaves out and
// what it reports as unreadable.
TEST(TextScan, ReportsUnknownNumbersAndCallsItCannotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("shell"));
    QDir(dir.path()).mkpath(QStringLiteral("shell/tests"));
    QFile f(dir.filePath(QStringLiteral("shell/sample.cpp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("namespace { constexpr int32_t kErrSample = 4321; }\n"
            "QString AppText(int32_t ID) { return AppResources()->GetString(ID); }\n"
            "void f(int a) {\n"
            "    label->setText(AppText(98765));\n"
            "    RaiseAppError(kErrSample);\n"
            "    // GetString(11111) in a comment is no use\n"
            "    RaiseDataError(root, a + 3);\n"
            "    button->setText(QStringLiteral(\"22222\"));\n"
            "}\n");
    // Closing writes the buffered text to disk, so that the scan reads the whole file.
    f.close();
    QFile t(dir.filePath(QStringLiteral("shell/tests/ignored.cpp")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // This number is in a tests folder and must not show up in the result.
    t.write("void g() { AppText(33333); }\n");
    t.close();

    const TextScan scan(dir.path(), {}, {QStringLiteral("shell")});
    QStringList seen;
    for (const TextUse& u : scan.uses())
        seen.append(QStringLiteral("%1:%2 %3 [%4]")
                        .arg(u.file)
                        .arg(u.line)
                        .arg(u.argument)
                        .arg([&] {
                            // Joins the numbers with commas; a use the scan could not read gives
                            // empty brackets, as "a + 3 []" does.
                            QStringList n;
                            for (int32_t v : u.numbers)
                                n.append(QString::number(v));
                            return n.join(QLatin1Char(','));
                        }()));
    // The constant kErrSample is followed to its value 4321, while the argument is kept as it is
    // written in the source.
    EXPECT_EQ(seen, QStringList({QStringLiteral("shell/sample.cpp:4 98765 [98765]"),
                                 QStringLiteral("shell/sample.cpp:5 kErrSample [4321]"),
                                 QStringLiteral("shell/sample.cpp:7 a + 3 []"),
                                 QStringLiteral("shell/sample.cpp:8 22222 [22222]")}))
        << seen.join(QLatin1Char('\n')).toStdString();
}

// Runs the check on the program's own source. The built-in table is enough, because it decides
// only whether a number has a text at all.
TEST(TextScan, NumberedErrorsTakeTheTablesText)
{
    const TextScan scan(QStringLiteral(PELMORA_SOURCE_DIR), {QStringLiteral("languages")}, kCaptionFolders);
    PelmoraData::Resources builtIn;
    const QStringList faults = fixedTextFaults(scan, builtIn);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Shows that the check above can fail: the same function, run on a sample with three faults among
// calls that are in order.
TEST(TextScan, FindsErrorsRaisedWithAFixedText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("dialogs"));
    QFile f(dir.filePath(QStringLiteral("dialogs/sample.cpp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("void f(const QString& folder, int32_t n, const QString& why) {\n"
            "    RaiseAppError(4291, QString(), QStringLiteral(\"You are not authorized to edit this ressource.\"));\n"
            "    RaiseAppError(900, QString(), AppText(900) + QStringLiteral(\"(\") + folder + QStringLiteral(\")\"));\n"
            "    RaiseDataError(root, 4391, QString(),\n"
            "                   \"Not yours\");\n"
            "    throw com::ComError(com::appErrorNumber(4899), kSource, QStringLiteral(\"No %1\").arg(n));\n"
            "    RaiseAppError(4292);\n"
            "    com::raiseApp(4292, kSource, why);\n"
            "    RaiseAppError(0, QString(), QStringLiteral(\"An internal abort\"));\n"
            "    RaiseError(12345, QString(), QStringLiteral(\"No table text\"));\n"
            "}\n");
    f.close();

    const TextScan scan(dir.path(), {}, {});
    PelmoraData::Resources builtIn;
    QStringList lines;
    // Cuts each message at its third colon, which drops the closing advice and leaves the file,
    // the line and both texts.
    for (const QString& fault : fixedTextFaults(scan, builtIn))
        lines << fault.section(QLatin1Char(':'), 0, 2);
    EXPECT_EQ(lines, QStringList({QStringLiteral("dialogs/sample.cpp:2: error 4291 is raised with the fixed text "
                                                 "QStringLiteral(\"You are not authorized to edit this ressource.\"); the "
                                                 "table's text is \"You are not authorized to edit this ressource.\""),
                                  QStringLiteral("dialogs/sample.cpp:4: error 4391 is raised with the fixed text \"Not yours\"; "
                                                 "the table's text is \"You are not authorized to edit this activity type.\""),
                                  QStringLiteral("dialogs/sample.cpp:6: error 4899 is raised with the fixed text "
                                                 "QStringLiteral(\"No %1\").arg(n); the table's text is \"The 'SuperUser' "
                                                 "account cannot be mapped to user groups.\"")}))
        << lines.join(QLatin1Char('\n')).toStdString();
}
