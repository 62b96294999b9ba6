#pragma once
// Test side of the message boxes: a MessageBoxService that answers from a script and records
// every question. It is installed while it lives. A question with no scripted answer left fails
// the running test (it is answered as Escape would answer it), so no test ever waits on a box.
#include "forms/msgbox.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace forms {

class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes() : m_service(std::make_shared<Service>()), m_scope(m_service) {}

    // The next answers, in order.
    void answer(int32_t a) { m_service->script.push_back(a); }
    const std::vector<MsgBoxRequest>& requests() const { return m_service->asked; }
    size_t unanswered() const { return m_service->script.size(); }

private:
    struct Service : MessageBoxService {
        std::deque<int32_t> script;
        std::vector<MsgBoxRequest> asked;
        int32_t show(const MsgBoxRequest& request) override
        {
            asked.push_back(request);
            if (script.empty()) {
                ADD_FAILURE() << "unscripted message box: " << request.title.toStdString() << ": "
                              << request.prompt.toStdString();
                return msgBoxEscapeAnswer(request.buttonSet());
            }
            const int32_t a = script.front();
            script.pop_front();
            return a;
        }
    };
    std::shared_ptr<Service> m_service;
    ScopedMessageBoxService m_scope;
};

} // namespace forms
