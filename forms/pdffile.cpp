// The "PDF file" printer asks for its file through the program's file dialogs, so that tests
// answer the question like any other. Installed when the forms layer is loaded.
#include "forms/filedialog.h"
#include "printer/printer.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    printer::SetPdfFileChooser([](const QString& proposed) {
        return forms::GetSaveFileName(nullptr, printer::PdfFileDeviceName(), proposed,
                                      QStringLiteral("PDF (*.pdf)"));
    });
    return true;
}();

} // namespace
