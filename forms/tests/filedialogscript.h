#pragma once
// Test side of the file dialogs: a FileDialogService that answers from a script ("" stands for
// Cancel) and records every request. A question with no answer left fails the running test and
// is answered as Cancel, so no test ever waits on a dialog.
#include "forms/filedialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace forms {

class ScriptedFileDialogs {
public:
    ScriptedFileDialogs() : m_service(std::make_shared<Service>()), m_scope(m_service) {}

    void answer(const QString& file) { m_service->script.push_back(file); }
    const std::vector<FileDialogRequest>& requests() const { return m_service->asked; }
    size_t unanswered() const { return m_service->script.size(); }

private:
    struct Service : FileDialogService {
        std::deque<QString> script;
        std::vector<FileDialogRequest> asked;
        QString open(const FileDialogRequest& request) override
        {
            asked.push_back(request);
            if (script.empty()) {
                ADD_FAILURE() << "unscripted file dialog: " << request.title.toStdString();
                return QString();
            }
            const QString a = script.front();
            script.pop_front();
            return a;
        }
    };
    std::shared_ptr<Service> m_service;
    ScopedFileDialogService m_scope;
};

} // namespace forms
