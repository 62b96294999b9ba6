#pragma once
// The Windows device-mode numbers of printersettings.h against Qt's print enumerations, in one
// place.
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cstdint>
#include <optional>

namespace printer {

// Each: nothing for a number that has no counterpart.
std::optional<QPageLayout::Orientation> QtOrientation(int32_t orientation);
int32_t OrientationNumber(QPageLayout::Orientation o);
std::optional<QPrinter::DuplexMode> QtDuplex(int32_t duplex);
int32_t DuplexNumber(QPrinter::DuplexMode d); // DuplexAuto counts as long edge
std::optional<QPrinter::ColorMode> QtColorMode(int32_t colorMode);
int32_t ColorModeNumber(QPrinter::ColorMode c);
std::optional<QPrinter::PaperSource> QtPaperSource(int32_t bin);
int32_t PaperBinNumber(QPrinter::PaperSource s); // 0 for a custom source
std::optional<QPageSize::PageSizeId> QtPageSize(int32_t paperSize); // through QPageSize::windowsId
int32_t PaperSizeNumber(const QPageSize& size); // 0 for a size Windows has no number for
// A quality number: -1 to -4, or a positive resolution.
bool IsQualityNumber(int32_t quality);

} // namespace printer
