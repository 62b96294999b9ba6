#pragma once
// Shared by the command suites: a command that records every call into a log shared with its
// siblings, answers as told and raises in the member it is told to.
#include "interfaces/IAppCommand.h"
#include "platform/com/comerror.h"
#include "platform/com/tests/errorof.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace shelltest {

// The failure a recording command raises.
inline constexpr int32_t kRecordedFailure = static_cast<int32_t>(0x80040000u + 4242u);

class RecordingCommand : public TravinLib::IAppCommand {
public:
    RecordingCommand(QString name, std::shared_ptr<QStringList> log) : m_name(std::move(name)), m_log(std::move(log)) {}

    bool granted = true;
    bool prepareAnswer = true;
    bool actionAnswer = true; // Execute, Undo, Redo
    QString failIn;           // the member that raises ("Execute", "setOperand", ...)
    std::function<void()> onExecute; // runs inside Execute, before the answer
    int32_t op = 0;
    bool opSet = false;
    std::vector<std::pair<QString, com::Variant>> operands; // every setOperand, in order

    const QStringList& log() const { return *m_log; }

    QString DialogClass() override { return QString(); }
    bool Granted() override { return call("Granted", granted); }
    int32_t Operation() override
    {
        call("Operation", true);
        return op;
    }
    void setOperation(int32_t NewOp) override
    {
        call("setOperation", true);
        op = NewOp;
        opSet = true;
    }
    com::Variant Operand(const QString& OpName) override
    {
        call("Operand(" + OpName + ")", true);
        for (auto it = operands.rbegin(); it != operands.rend(); ++it)
            if (it->first == OpName)
                return it->second;
        return {};
    }
    void setOperand(const QString& OpName, const com::Variant& RHS) override
    {
        call("setOperand(" + OpName + ")", true, QStringLiteral("setOperand"));
        operands.emplace_back(OpName, RHS);
    }
    bool Prepare() override { return call("Prepare", prepareAnswer); }
    bool Execute() override
    {
        call("Execute", actionAnswer);
        if (onExecute)
            onExecute();
        return actionAnswer;
    }
    bool Undo() override { return call("Undo", actionAnswer); }
    bool Redo() override { return call("Redo", actionAnswer); }

private:
    bool call(const QString& member, bool answer, const QString& failName = QString())
    {
        m_log->append(m_name + "." + member);
        if (failIn == (failName.isEmpty() ? member : failName))
            throw com::ComError(kRecordedFailure, m_name, QStringLiteral("%1 failed").arg(member));
        return answer;
    }

    QString m_name;
    std::shared_ptr<QStringList> m_log;
};

// The number a call raises, 0 when none.
using comtest::errorOf;

} // namespace shelltest
