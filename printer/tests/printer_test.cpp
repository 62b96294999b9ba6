// The printers collection, the printer in use and the settings of a printer, on the test backend.
#include "platform/com/comerror.h"
#include "printer/printer.h"
#include "platform/com/tests/errorof.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

using printer::DeviceInfo;

// QGuiApplication keeps references to argc and argv for as long as it lives, so they are static
// rather than local. The qApp test lets the fixture and the test without a fixture both call this
// in one process, where a second application object would not be allowed.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "printer_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QGuiApplication(argc, argv);
}

// The lists decide what the setting tests below expect. Paper sizes 1, 9 and 11 can be set, while
// 5 is a known number that is missing here and so raises 483.
DeviceInfo device(const char* name, bool isDefault = false)
{
    DeviceInfo d;
    d.DeviceName = QString::fromUtf8(name);
    d.DriverName = QStringLiteral("Test driver");
    d.Port = QStringLiteral("LPT1:");
    d.IsDefault = isDefault;
    d.DuplexModes = {1, 2, 3};
    d.ColorModes = {1, 2};
    d.PaperBins = {1, 2, 7};
    d.PaperSizes = {1, 9, 11};
    d.Resolutions = {300, 600};
    return d;
}

// A device that reports neither duplex, colour nor bins.
DeviceInfo plainDevice(const char* name)
{
    // The paper sizes and resolutions stay, so this device still has a paper size to report while
    // its duplex, colour and bin getters raise 483.
    DeviceInfo d = device(name);
    d.DuplexModes.clear();
    d.ColorModes.clear();
    d.PaperBins.clear();
    return d;
}

using comtest::errorOf;

// The backend is declared before the scope that refers to it, so it is built first and destroyed
// last. The default device is second in the list on purpose: a test can then tell the default
// printer from the first one.
class PrinterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    printer::TestPrinterBackend backend{{device("Laser"), device("\\\\srv\\HP 4", true), plainDevice("Plain")}};
    printer::ScopedPrinterBackend scope{backend};
};

TEST_F(PrinterTest, PrintersKeepTheSystemsOrderAndOneObjectPerDevice)
{
    const auto first = printer::Printers();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]->DeviceName(), QStringLiteral("Laser"));
    EXPECT_EQ(first[1]->DeviceName(), QStringLiteral("\\\\srv\\HP 4"));
    EXPECT_EQ(first[1]->DriverName(), QStringLiteral("Test driver"));
    EXPECT_EQ(first[1]->Port(), QStringLiteral("LPT1:"));
    // The changed orientation marks this object, so that the check after the reordering shows a
    // kept object and not a fresh one with the same name.
    first[0]->Orientation(2);

    // The swap moves Laser from place 0 to place 2, so the third entry must now be the very object
    // that was first.
    std::swap(backend.devices()[0], backend.devices()[2]);
    const auto again = printer::Printers();
    EXPECT_EQ(again[0]->DeviceName(), QStringLiteral("Plain"));
    EXPECT_EQ(again[2], first[0]);
    EXPECT_EQ(again[2]->Orientation(), 2);
    // The lookup by name is case-sensitive, and a name that is not found gives nullptr instead of
    // an error.
    EXPECT_EQ(printer::FindPrinter(QStringLiteral("laser")), nullptr);
    EXPECT_EQ(printer::FindPrinter(QStringLiteral("Laser")), first[0]);
}

TEST_F(PrinterTest, ThePrinterInUseIsFirstTheDefaultThenTheOneSet)
{
    EXPECT_EQ(printer::CurrentPrinter()->DeviceName(), QStringLiteral("\\\\srv\\HP 4"));
    // Plain is the last of the three devices, so the pop_back below removes exactly the printer
    // chosen here.
    printer::SetCurrentPrinter(printer::FindPrinter(QStringLiteral("Plain")));
    EXPECT_EQ(printer::CurrentPrinter()->DeviceName(), QStringLiteral("Plain"));
    // A device that leaves the system hands the place back to the default.
    backend.devices().pop_back();
    EXPECT_EQ(printer::CurrentPrinter()->DeviceName(), QStringLiteral("\\\\srv\\HP 4"));
}

TEST_F(PrinterTest, WithoutADefaultTheFirstIsInUse)
{
    // Device 1 is the one default of the fixture; clearing its flag leaves a list without any.
    backend.devices()[1].IsDefault = false;
    EXPECT_EQ(printer::CurrentPrinter()->DeviceName(), QStringLiteral("Laser"));
}

// This stands outside the fixture because it needs a backend with no devices, and so it has to
// create the application itself.
TEST(PrinterNoSystemPrinter, AnEmptyListGivesThePdfFileDeviceAndTheSwitchNone)
{
    ensureApplication();
    printer::TestPrinterBackend empty;
    printer::ScopedPrinterBackend scope(empty);
    auto all = printer::Printers();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->DeviceName(), QStringLiteral("PDF file"));
    EXPECT_TRUE(all[0]->WritesPdf());
    EXPECT_EQ(all[0]->QtPrinter().outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer::CurrentPrinter(), all[0]);
    EXPECT_EQ(all[0]->Duplex(), 1);

    // With this switch the PDF file device is no longer offered either, and the printer in use
    // becomes nullptr instead of raising an error.
    empty.NoDevice = true;
    EXPECT_TRUE(printer::Printers().empty());
    EXPECT_EQ(printer::CurrentPrinter(), nullptr);
}

TEST_F(PrinterTest, AFreshPrinterHasTheDevicesDefaults)
{
    auto p = printer::FindPrinter(QStringLiteral("Laser"));
    EXPECT_EQ(p->Orientation(), 1);
    EXPECT_EQ(p->Duplex(), 1);
    EXPECT_EQ(p->ColorMode(), 2);
    // Bin 7 is the number that maps to QPrinter::Auto, as the code table test at the end checks.
    EXPECT_EQ(p->PaperBin(), 7);
    EXPECT_EQ(p->PaperSize(), 9);
    EXPECT_EQ(p->Copies(), 1);
    EXPECT_EQ(p->PrintQuality(), 600);
    // A4 is 210 x 297 mm.
    EXPECT_EQ(p->Width(), 11906);
    // The size is in twips, 1440 to the inch: 210 / 25.4 * 1440 is about 11905.5 and 297 / 25.4 *
    // 1440 about 16837.8, which round to 11906 and 16838.
    EXPECT_EQ(p->Height(), 16838);
    p->Orientation(2);
    EXPECT_EQ(p->Width(), 16838);
    EXPECT_EQ(p->Height(), 11906);
    EXPECT_EQ(p->QtPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    p->PaperSize(1); // Letter, 8.5 x 11 inches
    // The printer is still in landscape from the step above, so the long side is the width: 11 *
    // 1440 = 15840 across and 8.5 * 1440 = 12240 down.
    EXPECT_EQ(p->Width(), 15840);
    EXPECT_EQ(p->Height(), 12240);
    EXPECT_EQ(p->QtPrinter().pageLayout().pageSize().id(), QPageSize::Letter);
}

// An error of 0 means that the action must succeed. The name becomes the last part of the test's
// name, so it has to be unique and made of letters and digits.
struct SettingCase {
    const char* name;
    const char* device;
    std::function<void(printer::Printer&)> act;
    int error;
};

class PrinterSettingTest : public PrinterTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(PrinterSettingTest, RaisesTheErrorOfTheCase)
{
    const SettingCase& c = GetParam();
    auto p = printer::FindPrinter(QString::fromUtf8(c.device));
    ASSERT_TRUE(p);
    EXPECT_EQ(errorOf([&] { c.act(*p); }), c.error);
}

using P = printer::Printer&;
// Two errors are told apart. A number that the setting does not know raises 380, such as bin 12; a
// known number that this device lacks raises 483, such as bin 8. On Plain even duplex 1 raises
// 483, since the device reports no duplex modes at all.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PrinterSettingTest,
    ::testing::Values(
        SettingCase{"OrientationLandscape", "Laser", [](P p) { p.Orientation(2); }, 0},
        SettingCase{"OrientationThree", "Laser", [](P p) { p.Orientation(3); }, 380},
        SettingCase{"DuplexShortEdge", "Laser", [](P p) { p.Duplex(3); }, 0},
        SettingCase{"DuplexZero", "Laser", [](P p) { p.Duplex(0); }, 380},
        SettingCase{"DuplexOnPlain", "Plain", [](P p) { p.Duplex(1); }, 483},
        SettingCase{"DuplexReadOnPlain", "Plain", [](P p) { (void)p.Duplex(); }, 483},
        SettingCase{"ColorReadOnPlain", "Plain", [](P p) { (void)p.ColorMode(); }, 483},
        SettingCase{"BinReadOnPlain", "Plain", [](P p) { (void)p.PaperBin(); }, 483},
        SettingCase{"ColorThree", "Laser", [](P p) { p.ColorMode(3); }, 380},
        SettingCase{"BinUpper", "Laser", [](P p) { p.PaperBin(1); }, 0},
        SettingCase{"BinTractorNotOnDevice", "Laser", [](P p) { p.PaperBin(8); }, 483},
        SettingCase{"BinTwelveUnknown", "Laser", [](P p) { p.PaperBin(12); }, 380},
        SettingCase{"PaperLegalNotOnDevice", "Laser", [](P p) { p.PaperSize(5); }, 483},
        SettingCase{"PaperZero", "Laser", [](P p) { p.PaperSize(0); }, 380},
        SettingCase{"PaperUnknownNumber", "Laser", [](P p) { p.PaperSize(30000); }, 380},
        SettingCase{"PaperA5", "Laser", [](P p) { p.PaperSize(11); }, 0},
        SettingCase{"CopiesZero", "Laser", [](P p) { p.Copies(0); }, 380},
        SettingCase{"QualityDraft", "Laser", [](P p) { p.PrintQuality(-1); }, 0},
        SettingCase{"QualityMinusFive", "Laser", [](P p) { p.PrintQuality(-5); }, 380},
        SettingCase{"Quality1200NotOnDevice", "Laser", [](P p) { p.PrintQuality(1200); }, 483},
        SettingCase{"Quality300", "Laser", [](P p) { p.PrintQuality(300); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterTest, ARefusedSettingKeepsTheOldValue)
{
    auto p = printer::FindPrinter(QStringLiteral("Laser"));
    // Bin 2 differs from the default 7, so the check after the refusal cannot pass by a fall back
    // to the default.
    p->PaperBin(2);
    EXPECT_NE(errorOf([&] { p->PaperBin(8); }), 0);
    EXPECT_EQ(p->PaperBin(), 2);
    EXPECT_NE(errorOf([&] { p->Orientation(0); }), 0);
    EXPECT_EQ(p->Orientation(), 1);
}

// The single getters raise 483 for these three on the same device. The settings as a whole must
// still be readable, so there a 0 stands for each of them.
TEST_F(PrinterTest, SettingsGiveZeroForWhatTheDeviceCannotReport)
{
    auto plain = printer::FindPrinter(QStringLiteral("Plain"));
    const printer::PrinterSettings s = plain->Settings();
    EXPECT_EQ(s.DeviceName, QStringLiteral("Plain"));
    EXPECT_EQ(s.Duplex, 0);
    EXPECT_EQ(s.ColorMode, 0);
    EXPECT_EQ(s.PaperBin, 0);
    EXPECT_EQ(s.Orientation, 1);
    EXPECT_EQ(s.PaperSize, 9);
    EXPECT_EQ(s.Copies, 1);
}

TEST(PrinterCodes, WindowsNumbersMapToQtAndBack)
{
    for (int32_t n : {1, 2})
        EXPECT_EQ(printer::OrientationNumber(*printer::QtOrientation(n)), n);
    for (int32_t n : {1, 2, 3})
        EXPECT_EQ(printer::DuplexNumber(*printer::QtDuplex(n)), n);
    for (int32_t n : {1, 2})
        EXPECT_EQ(printer::ColorModeNumber(*printer::QtColorMode(n)), n);
    // The numbers have gaps: 12 and 13 are missing between 11 and 14, and the loop below expects
    // an empty result for them.
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15})
        EXPECT_EQ(printer::PaperBinNumber(*printer::QtPaperSource(n)), n) << n;
    for (int32_t n : {0, 12, 13, 16, 256})
        EXPECT_FALSE(printer::QtPaperSource(n)) << n;
    EXPECT_EQ(printer::QtPaperSource(7), QPrinter::Auto);
    EXPECT_EQ(printer::QtPageSize(9), QPageSize::A4);
    EXPECT_EQ(printer::QtPageSize(1), QPageSize::Letter);
    EXPECT_EQ(printer::PaperSizeNumber(QPageSize(QPageSize::A4)), 9);
    // DuplexAuto is checked in this direction by itself: it has to give 2, one of the three
    // numbers that a printer accepts.
    EXPECT_EQ(printer::DuplexNumber(QPrinter::DuplexAuto), 2);
}

} // namespace
