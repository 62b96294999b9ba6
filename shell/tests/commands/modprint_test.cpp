// ChoosePrinter: the print dialog for the printer in use, over the scripted dialog.
#include "shell/commands/modPrint.h"

#include "platform/com/comerror.h"
#include "forms/tests/formstesting.h"
#include "printer/printer.h"

#include <gtest/gtest.h>

namespace {

using printer::DeviceInfo;
using printer::PrinterSettings;

// DuplexModes is the one list that varies: passing false leaves it empty, which makes the Plain
// printer a device without duplex. The other lists are the same for every device built here, so a
// value is accepted or refused alike on each of them.
DeviceInfo device(const QString& name, bool duplex = true)
{
    DeviceInfo d;
    d.DeviceName = name;
    d.DuplexModes = duplex ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{};
    d.ColorModes = {1, 2};
    d.PaperBins = {1, 7};
    d.PaperSizes = {1, 9, 11};
    d.Resolutions = {300, 600};
    return d;
}

// Two network printers whose names agree in their first 31 characters.
const QString kLongA = QStringLiteral("\\\\printserver01\\Accounting Laser 4th floor A");
// The two names differ only in their last letter, so a lookup that compared shortened names could
// not tell which of the two was meant.
const QString kLongB = QStringLiteral("\\\\printserver01\\Accounting Laser 4th floor B");

struct ChooseCase {
    const char* name;
    QString inUse;      // the printer in use before
    bool confirm;
    QString chosen;     // the device the user picks ("" = unchanged)
    bool result;
    QString after;      // the printer in use after
};

class ChoosePrinterTest : public ::testing::TestWithParam<ChooseCase> {
protected:
    static void SetUpTestSuite() { forms::testing::EnsureApplication(); }
    printer::TestPrinterBackend backend{{device(QStringLiteral("Laser")), device(QStringLiteral("Plain"), false),
                                         device(kLongA), device(kLongB)}};
    // Constructed from backend, so it must stay declared after it; members are destroyed in
    // reverse order, which ends the scope while the backend still exists.
    printer::ScopedPrinterBackend scope{backend};
    forms::testing::ScriptedPrintDialog dialog;
};

TEST_P(ChoosePrinterTest, TakesTheExactDeviceChosenAndItsSettings)
{
    const ChooseCase& c = GetParam();
    printer::SetCurrentPrinter(printer::FindPrinter(c.inUse));
    // Taken before the call because it serves twice: as what the dialog must be given, and as what
    // must remain after a cancel.
    const PrinterSettings before = printer::CurrentPrinter()->Settings();
    PrinterSettings picked = before;
    if (!c.chosen.isEmpty())
        picked.DeviceName = c.chosen;
    // Each value from here on is in the lists built by device(): size 11 is in {1, 9, 11}, duplex
    // 3 in {1, 2, 3}. Nothing may be refused, so a confirmed choice can be compared as a whole.
    picked.Orientation = 2;
    picked.PaperSize = 11;
    picked.Copies = 3;
    picked.PaperBin = 1;
    picked.PrintQuality = 300;
    picked.ColorMode = 1;
    picked.Duplex = 3;
    if (c.confirm)
        dialog.choose(picked);
    else
        dialog.cancel();

    EXPECT_EQ(PelmoraShell::ChoosePrinter(nullptr, 0xC000C), c.result);

    // An ASSERT, because the next lines index the first call and must not run if the dialog was
    // never shown.
    ASSERT_EQ(dialog.calls().size(), 1u);
    EXPECT_EQ(dialog.calls()[0].given, before);
    EXPECT_EQ(dialog.calls()[0].flags, 0xC000C);
    const auto now = printer::CurrentPrinter();
    EXPECT_EQ(now->DeviceName(), c.after);
    if (!c.confirm) {
        EXPECT_EQ(now->Settings(), before);
        return;
    }
    PrinterSettings expected = picked;
    expected.DeviceName = c.after;
    EXPECT_EQ(now->Settings(), expected);
}

// The shared-prefix cases run in both directions, so a search that stops at the first similar name
// fails one of them whichever printer is listed first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChoosePrinterTest,
    ::testing::Values(ChooseCase{"Cancel", QStringLiteral("Laser"), false, QString(), false, QStringLiteral("Laser")},
                      ChooseCase{"ConfirmUnchanged", QStringLiteral("Laser"), true, QString(), true, QStringLiteral("Laser")},
                      ChooseCase{"AnotherDevice", QStringLiteral("Laser"), true, kLongB, true, kLongB},
                      ChooseCase{"SharedPrefixFirst", kLongB, true, kLongA, true, kLongA},
                      ChooseCase{"SharedPrefixLast", kLongA, true, kLongB, true, kLongB}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain has no duplex modes, so the Duplex 2 set in the dialog must be dropped while Orientation 2
// is still applied.
TEST_F(ChoosePrinterTest, APrinterWithoutDuplexOpensWithZeroAndTakesTheRest)
{
    printer::SetCurrentPrinter(printer::FindPrinter(QStringLiteral("Plain")));
    dialog.answer([](PrinterSettings& s) {
        EXPECT_EQ(s.Duplex, 0);
        s.Duplex = 2;
        s.Orientation = 2;
        return true;
    });
    EXPECT_TRUE(PelmoraShell::ChoosePrinter(nullptr, 0xC000C));
    const auto p = printer::CurrentPrinter();
    EXPECT_EQ(p->Orientation(), 2);
    EXPECT_EQ(p->Settings().Duplex, 0);
}

// The result is still true because the user confirmed. Size 5 is not in {1, 9, 11}, so 9 stays,
// yet Orientation 2 is taken: one refused value does not hold back the others.
TEST_F(ChoosePrinterTest, AnUnknownDeviceOrRefusedValueLeavesThePrinterInUse)
{
    printer::SetCurrentPrinter(printer::FindPrinter(QStringLiteral("Laser")));
    dialog.answer([](PrinterSettings& s) {
        s.DeviceName = QStringLiteral("Gone");
        s.PaperSize = 5; // Legal: not on this device
        s.Orientation = 2;
        return true;
    });
    EXPECT_TRUE(PelmoraShell::ChoosePrinter(nullptr, 0));
    EXPECT_EQ(printer::CurrentPrinter()->DeviceName(), QStringLiteral("Laser"));
    EXPECT_EQ(printer::CurrentPrinter()->PaperSize(), 9);
    EXPECT_EQ(printer::CurrentPrinter()->Orientation(), 2);
}

TEST(ChoosePrinterNoDevice, RaisesWithoutAPrinterInUse)
{
    // This test does not use the fixture, so its suite set-up does not run and the application has
    // to be ensured here.
    forms::testing::EnsureApplication();
    printer::TestPrinterBackend none;
    none.NoDevice = true;
    printer::ScopedPrinterBackend scope(none);
    try {
        PelmoraShell::ChoosePrinter(nullptr, 0);
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 482);
    }
}

} // namespace
