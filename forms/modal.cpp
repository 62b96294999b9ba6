#include "forms/modal.h"

namespace forms {

namespace {

std::shared_ptr<ModalService>& installed()
{
    static std::shared_ptr<ModalService> service;
    return service;
}

} // namespace

ModalService::~ModalService() = default;

int QtModalService::exec(QDialog& dialog)
{
    return dialog.exec();
}

ModalService& modalService()
{
    static QtModalService qtService;
    if (installed())
        return *installed();
    return qtService;
}

std::shared_ptr<ModalService> setModalService(std::shared_ptr<ModalService> service)
{
    return std::exchange(installed(), std::move(service));
}

ScopedModalService::ScopedModalService(std::shared_ptr<ModalService> service)
    : m_previous(setModalService(std::move(service)))
{
}

ScopedModalService::~ScopedModalService()
{
    setModalService(std::move(m_previous));
}

int ShowModal(QDialog& dialog)
{
    // The service is held for the call: a nested window may install another while this one runs.
    if (std::shared_ptr<ModalService> service = installed())
        return service->exec(dialog);
    return QtModalService().exec(dialog);
}

} // namespace forms
