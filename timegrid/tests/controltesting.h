#pragma once
// Shared by the label-list and date-time-scale tests: a QApplication for widgets, the error
// number of a call, and a recording target that also notes the font's state at each Text call.
#include "platform/com/comerror.h"
#include "timegrid/tests/errorof.h"
#include "timegrid/tests/recordingtarget.h"

#include <QApplication>
#include <functional>

namespace VarnettaLib::testing {

inline void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "timegrid_controls_tests";
        static char* argv[] = {name, nullptr};
        // Left alive to the end: widgets' global state must not outlive it.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

struct FontAtText {
    QString text;
    bool underline;
    bool bold;
    double size;
};

class FontRecordingTarget : public RecordingTarget {
public:
    std::vector<FontAtText> fonts;
    int failTextAt = -1; // the n-th Text call (0-based) raises 5
    TravinLib::IRenderTarget* Text(float X, float Y, const QString& Str) override
    {
        if (static_cast<int>(fonts.size()) == failTextAt) {
            fonts.push_back({Str, false, false, 0});
            com::raiseVb(com::vbeInvalidCall, QStringLiteral("test"));
        }
        const auto f = Font();
        fonts.push_back({Str, f && f->Underline(), f && f->Bold(), f ? f->Size() : 0});
        return RecordingTarget::Text(X, Y, Str);
    }
};

} // namespace VarnettaLib::testing
