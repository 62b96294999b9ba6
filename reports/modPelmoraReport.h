#pragma once
// modPelmoraReport: what every class of the report library shares. The library's one resources
// object, its numbered errors, the cutting of a text to a width on a drawing target, the key text
// of its list items ("17~", never mixed with the "~17" keys of the main program) and the
// minimum and maximum of two Single values, kept apart from std::min and std::max.
#include "interfaces/IRenderTarget.h"
#include "interfaces/IResources.h"
#include "printer/printer.h"

#include <QString>
#include <cstdint>

namespace PelmoraRpt {

// The library's application title, the source of its errors.
inline constexpr const char* kAppTitle = "PelmoraReport";

// The resources of the whole library on this thread: the host's, given to a dialog, else nullptr
// until a dialog becomes ready without one.
TravinLib::IResourcesPtr LibraryResources();
void setLibraryResources(TravinLib::IResourcesPtr resources);
// The slot, filled with the data layer's built-in table when empty.
TravinLib::IResourcesPtr EnsureLibraryResources();

// Raises 0x80040000 + Number. An empty Source is "PelmoraReport"; an empty Description is text
// Number of LibraryResources, or of the built-in table while none is set.
[[noreturn]] void RaiseError(int32_t Number, const QString& Source, const QString& Description);

// Cuts Text from the right, a character at a time (never half a surrogate pair), until the
// target measures it no wider than Width or it is empty; Text is shortened in place and returned.
// A text cut by k characters costs k + 1 measurements.
QString FitText(TravinLib::IRenderTarget& Target, float Width, QString& Text);

// A result row's cell as one line: Text up to its first line break (CR, LF, or Unicode's line or
// paragraph separator). The printed rows and the on-screen list both show it so; the rest of a
// description would otherwise print over the rows below.
QString FirstLine(const QString& Text);

// "17~" for 17.
QString ItemKey(int32_t ID);

// The first printer the system lists; none when it lists none.
printer::PrinterPtr FirstPrinter();

inline float Min(float A, float B) { return A < B ? A : B; }
inline float Max(float A, float B) { return A > B ? A : B; }

} // namespace PelmoraRpt
