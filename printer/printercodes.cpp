/*
 * Converts Windows device-mode numbers to Qt's print values and back, holding no state. Going to
 * Qt, a number without a counterpart gives an empty optional, so the caller chooses the error.
 * Coming back, a plain number results, and what Qt cannot match falls to a fixed one: 1 for
 * orientation, duplex and colour, 0 for bins and paper sizes. Paper bins share one table for both
 * directions.
 */
#include "printer/printercodes.h"

namespace printer {

std::optional<QPageLayout::Orientation> QtOrientation(int32_t orientation)
{
    switch (orientation) {
    case 1: return QPageLayout::Portrait;
    case 2: return QPageLayout::Landscape;
    default: return std::nullopt;
    }
}

int32_t OrientationNumber(QPageLayout::Orientation o) { return o == QPageLayout::Landscape ? 2 : 1; }

std::optional<QPrinter::DuplexMode> QtDuplex(int32_t duplex)
{
    switch (duplex) {
    case 1: return QPrinter::DuplexNone;
    case 2: return QPrinter::DuplexLongSide;
    case 3: return QPrinter::DuplexShortSide;
    default: return std::nullopt;
    }
}

int32_t DuplexNumber(QPrinter::DuplexMode d)
{
    switch (d) {
    case QPrinter::DuplexNone: return 1;
    case QPrinter::DuplexShortSide: return 3;
    // Not reversible: DuplexAuto gives 2, and QtDuplex(2) gives DuplexLongSide.
    case QPrinter::DuplexAuto:
    case QPrinter::DuplexLongSide: return 2;
    }
    // Reached only by a value outside the enumerators above, which then counts as simplex.
    return 1;
}

std::optional<QPrinter::ColorMode> QtColorMode(int32_t colorMode)
{
    switch (colorMode) {
    case 1: return QPrinter::GrayScale;
    case 2: return QPrinter::Color;
    default: return std::nullopt;
    }
}

int32_t ColorModeNumber(QPrinter::ColorMode c) { return c == QPrinter::Color ? 2 : 1; }

namespace {
// Each number and each source occurs once, so the first match is the only one in either direction.
// 12 and 13 have no row and give nothing.
struct BinPair {
    int32_t number;
    QPrinter::PaperSource source;
};
// DMBIN_UPPER 1 ... DMBIN_LARGECAPACITY 11, DMBIN_CASSETTE 14, DMBIN_FORMSOURCE 15.
constexpr BinPair kBins[] = {
    {1, QPrinter::Upper},         {2, QPrinter::Lower},         {3, QPrinter::Middle},
    {4, QPrinter::Manual},        {5, QPrinter::Envelope},      {6, QPrinter::EnvelopeManual},
    {7, QPrinter::Auto},          {8, QPrinter::Tractor},       {9, QPrinter::SmallFormat},
    {10, QPrinter::LargeFormat},  {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource},
};
} // namespace

std::optional<QPrinter::PaperSource> QtPaperSource(int32_t bin)
{
    for (const auto& b : kBins)
        if (b.number == bin)
            return b.source;
    return std::nullopt;
}

int32_t PaperBinNumber(QPrinter::PaperSource s)
{
    for (const auto& b : kBins)
        if (b.source == s)
            return b.number;
    return 0;
}

std::optional<QPageSize::PageSizeId> QtPageSize(int32_t paperSize)
{
    if (paperSize <= 0)
        return std::nullopt;
    const QPageSize::PageSizeId id = QPageSize::id(paperSize);
    // Qt answers Custom for a number it does not know; passing that on would look like a real
    // size.
    if (id == QPageSize::Custom)
        return std::nullopt;
    return id;
}

int32_t PaperSizeNumber(const QPageSize& size) { return size.isValid() ? size.windowsId() : 0; }

// 600 and -4 pass; 0 and -5 do not.
bool IsQualityNumber(int32_t quality) { return quality > 0 || (quality >= -4 && quality <= -1); }

} // namespace printer
