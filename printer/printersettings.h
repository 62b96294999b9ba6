#pragma once
// The settings of a printer as the program keeps and stores them: Windows device-mode numbers
// (orientation 1 portrait, 2 landscape; duplex 1 simplex, 2 long edge, 3 short edge; colour 1
// monochrome, 2 colour; paper bins DMBIN_*, 7 automatic; paper sizes DMPAPER_*, 9 A4; quality a
// resolution in dots per inch or -1 to -4 draft to high), since the per-user settings keep these
// numbers. Plain data: it crosses to the print dialog without pulling Qt PrintSupport along.
#include <QString>
#include <cstdint>

namespace printer {

// What crosses between the printer in use and the print dialog. 0 stands for a value the device
// cannot report (its duplex mode, for one).
struct PrinterSettings {
    QString DeviceName;
    int32_t Orientation = 0;
    int32_t PaperSize = 0;
    int32_t Copies = 0;
    int32_t PaperBin = 0;
    int32_t PrintQuality = 0;
    int32_t ColorMode = 0;
    int32_t Duplex = 0;
    bool operator==(const PrinterSettings&) const = default;
};

} // namespace printer
