#pragma once
// The modal show of the program's own windows (setup, first use, data-link editor): every such
// window runs through the installed ModalService instead of calling QDialog::exec itself. The
// default runs exec(); tests install a scripted service (forms/tests/modalscript.h) that
// shows the window, lets the test fill and press it, and returns at once, so no test waits on a
// nested event loop.
#include <QDialog>
#include <memory>

namespace forms {

class ModalService {
public:
    virtual ~ModalService();
    // Shows the dialog modally until it is hidden; returns its result (QDialog::Accepted or
    // QDialog::Rejected).
    virtual int exec(QDialog& dialog) = 0;
};

// The default: QDialog::exec.
class QtModalService final : public ModalService {
public:
    int exec(QDialog& dialog) override;
};

ModalService& modalService();
// Installs a service for the whole process (nullptr: back to the Qt one); returns the previous.
std::shared_ptr<ModalService> setModalService(std::shared_ptr<ModalService> service);

class ScopedModalService {
public:
    explicit ScopedModalService(std::shared_ptr<ModalService> service);
    ~ScopedModalService();
    ScopedModalService(const ScopedModalService&) = delete;
    ScopedModalService& operator=(const ScopedModalService&) = delete;

private:
    std::shared_ptr<ModalService> m_previous;
};

// Shows the dialog modally through the installed service.
int ShowModal(QDialog& dialog);

} // namespace forms
