#pragma once
// IPrinterDevice: a printer as the reports see it. A report takes its document and page steps and
// its page windows from this side of its drawing target: begin, end and cancel a document, start
// a new page, read the page number and the physical page size in twips, and set the page window,
// a rectangle of the printable area in page twips (from the printable area's top-left corner)
// into which the drawing side maps its user coordinates. The members keep their slot order.
#include "platform/com/object.h"

#include <memory>

namespace TravinLib {

// {1BD4C0A3-FBE9-4537-B49E-3D8D0D72DF43}
inline constexpr const char* kIPrinterDeviceIID = "{1BD4C0A3-FBE9-4537-B49E-3D8D0D72DF43}";

class IPrinterDevice : public virtual com::Object {
public:
    virtual void BeginDoc() = 0;                                  // 1
    virtual void EndDoc() = 0;                                    // 2
    virtual void KillDoc() = 0;                                   // 3
    virtual void NewPage() = 0;                                   // 4
    virtual int32_t Page() = 0;                                   // 5
    virtual float Width() = 0;                                    // 6
    virtual float Height() = 0;                                   // 7
    virtual void Window(float X0, float Y0, float X1, float Y1) = 0; // 8
};

using IPrinterDevicePtr = std::shared_ptr<IPrinterDevice>;

} // namespace TravinLib
