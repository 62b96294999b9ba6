#pragma once
// Test side of the colour dialog: answers from a script, one answer per question (a colour, or
// none for a cancel). A question with no answer left fails the running test and cancels.
#include "forms/colordialog.h"

#include <gtest/gtest.h>
#include <deque>
#include <vector>

namespace forms {

class ScriptedColorDialog {
public:
    ScriptedColorDialog() : m_service(std::make_shared<Service>()), m_scope(m_service) {}
    void choose(const QColor& c) { m_service->script.push_back(c); }
    void cancel() { m_service->script.push_back(std::nullopt); }
    // The initial colour of every question, in order.
    const std::vector<QColor>& asked() const { return m_service->asked; }

private:
    struct Service : ColorDialogService {
        std::deque<std::optional<QColor>> script;
        std::vector<QColor> asked;
        std::optional<QColor> choose(QWidget*, const QColor& initial) override
        {
            asked.push_back(initial);
            if (script.empty()) {
                ADD_FAILURE() << "unscripted colour dialog";
                return std::nullopt;
            }
            auto answer = script.front();
            script.pop_front();
            return answer;
        }
    };
    std::shared_ptr<Service> m_service;
    ScopedColorDialogService m_scope;
};

} // namespace forms
