#pragma once
// Test side of the modal show: a ModalService that answers from a script. Each modal show takes
// the next answer: a function that gets the dialog shown (not modal) and fills it, takes its
// picture and presses its buttons. The dialog's result is returned; a dialog still shown after its
// answer is rejected, as closing it would. A show with no answer left fails the running test and
// is rejected, so no test ever waits on a window.
#include "forms/modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace forms {

class ScriptedModal {
public:
    using Answer = std::function<void(QDialog&)>;

    ScriptedModal() : m_service(std::make_shared<Service>()), m_scope(m_service) {}

    void answer(Answer a) { m_service->script.push_back(std::move(a)); }
    // The objectName of every dialog shown, in order.
    const std::vector<QString>& shown() const { return m_service->shown; }
    size_t unanswered() const { return m_service->script.size(); }

private:
    struct Service : ModalService {
        std::deque<Answer> script;
        std::vector<QString> shown;
        int exec(QDialog& dialog) override
        {
            shown.push_back(dialog.objectName());
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            QApplication::processEvents();
            if (script.empty()) {
                ADD_FAILURE() << "unscripted modal window: " << dialog.objectName().toStdString();
            } else {
                Answer a = std::move(script.front());
                script.pop_front();
                a(dialog);
            }
            if (dialog.isVisible())
                dialog.reject();
            return dialog.result();
        }
    };
    std::shared_ptr<Service> m_service;
    ScopedModalService m_scope;
};

} // namespace forms
