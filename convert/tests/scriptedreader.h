#pragma once
// A reader driven by a script, for the converter's tests: it answers Detect as told, records the
// calls it gets, hands back the lost items the script lists per step, reports items to its
// client, raises in the step the script names, and writes through the Root it was given (a
// setting per step, so that the tests can see which steps were committed).
#include "interfaces/IFilter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace PelmoraConvert {
class Converter;
}

namespace converttest {

struct ReaderScript {
    bool detects = true;
    QString name = QStringLiteral("Scripted (release test)");
    // GetEvents answers true on this call.
    int batches = 1;
    // The step that raises ("GetGroups", "GetEvents2" for the second batch, ...), with this text
    // and the number 0x80040000 + 3999.
    QString failStep;
    QString failText = QStringLiteral("Scripted failure");
    // Lost items per step ("GetNames", "GetEvents1", "GetAccounts", ...).
    std::map<QString, QStringList> lost;
    // Items reported to the client from GetNames: kind and text.
    std::vector<std::pair<int32_t, QString>> reports;
    // Extra work per step, through the reader's Root ("GetProperties", "GetEvents1", ...).
    std::map<QString, std::function<void(PelmoraData::Root&)>> work;

    // What happened: each call's name, in order.
    QStringList calls;
    int created = 0;
};

class ScriptedReader : public PelmoraConvert::IFilter {
public:
    explicit ScriptedReader(std::shared_ptr<ReaderScript> script) : m_script(std::move(script)) { ++m_script->created; }

    bool Detect(const std::shared_ptr<ado::Connection>& Source) override;
    void GetProperties(QStringList* LostProperties) override;
    void GetGroups(QStringList& LostGroups) override { step(QStringLiteral("GetGroups"), &LostGroups); }
    void GetEventTypes(QStringList& LostTypes) override { step(QStringLiteral("GetEventTypes"), &LostTypes); }
    void GetNames(QStringList& LostNames) override;
    bool GetEvents(QStringList& LostEvents) override;
    void GetAccounts(QStringList& LostAccounts) override { step(QStringLiteral("GetAccounts"), &LostAccounts); }
    void GetHollydays(QStringList& LostHollydays) override { step(QStringLiteral("GetHollydays"), &LostHollydays); }
    std::shared_ptr<PelmoraData::Root> Root() const override;
    void setRoot(std::shared_ptr<PelmoraData::Root> NewRoot) override;
    QString Name() const override;
    PelmoraConvert::IFilterEventsPtr Client() const override { return m_client; }
    void setClient(PelmoraConvert::IFilterEventsPtr NewClient) override;

private:
    // Records the call, raises when the script says so, runs the step's work, and hands back the
    // step's lost items.
    void step(const QString& name, QStringList* lost);

    std::shared_ptr<ReaderScript> m_script;
    std::shared_ptr<PelmoraData::Root> m_root;
    PelmoraConvert::IFilterEventsPtr m_client;
    int m_batch = 0;
};

// A factory for Converter::setReaders that makes scripted readers of this script.
std::function<PelmoraConvert::IFilterPtr(PelmoraConvert::Converter&)> readerOf(std::shared_ptr<ReaderScript> script);

} // namespace converttest
