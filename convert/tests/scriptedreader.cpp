/*
 * Plays back a ReaderScript shared with the test, which sets the answers before a conversion and
 * reads the recorded calls after it. The conversion steps meet in step(), which logs the call,
 * fills the lost list, may raise, and then runs the scripted work on m_root. setRoot has to come
 * before GetEvents or a step with work, because both write through that pointer.
 */
#include "convert/tests/scriptedreader.h"

#include "convert/Converter.h"
#include "convert/modConvert.h"
#include "data/Properties.h"
#include "data/Root.h"

namespace converttest {

bool ScriptedReader::Detect(const std::shared_ptr<ado::Connection>& Source)
{
    m_script->calls << QStringLiteral("Detect");
    return Source != nullptr && m_script->detects;
}

void ScriptedReader::GetProperties(QStringList* LostProperties)
{
    step(LostProperties ? QStringLiteral("GetProperties(list)") : QStringLiteral("GetProperties"), LostProperties);
}

void ScriptedReader::GetNames(QStringList& LostNames)
{
    step(QStringLiteral("GetNames"), &LostNames);
    if (m_client)
        for (const auto& [kind, text] : m_script->reports)
            m_client->OnItem(kind, text);
}

bool ScriptedReader::GetEvents(QStringList& LostEvents)
{
    // Counted up before use, so the first batch is GetEvents1. With batches = 2 the first call
    // answers false (1 >= 2) and the second true.
    ++m_batch;
    const QString name = QStringLiteral("GetEvents%1").arg(m_batch);
    // A raise in here skips the setting below, so a failed batch adds no Batch entry.
    step(name, &LostEvents);
    // One setting per batch, written through the Root inside the batch's unit of work.
    m_root->Properties()->Add(QStringLiteral("Batch%1").arg(m_batch), QStringLiteral("copied"));
    return m_batch >= m_script->batches;
}

std::shared_ptr<PelmoraData::Root> ScriptedReader::Root() const
{
    m_script->calls << QStringLiteral("Root");
    return m_root;
}

void ScriptedReader::setRoot(std::shared_ptr<PelmoraData::Root> NewRoot)
{
    m_script->calls << QStringLiteral("setRoot");
    m_root = std::move(NewRoot);
}

QString ScriptedReader::Name() const
{
    m_script->calls << QStringLiteral("Name");
    return m_script->name;
}

void ScriptedReader::setClient(PelmoraConvert::IFilterEventsPtr NewClient)
{
    m_script->calls << QStringLiteral("setClient");
    m_client = std::move(NewClient);
}

void ScriptedReader::step(const QString& name, QStringList* lost)
{
    m_script->calls << name;
    // The lost items first: a step that raises hands back what it appended so far, which the
    // converter must not log.
    if (auto it = m_script->lost.find(name); lost && it != m_script->lost.end())
        *lost << it->second;
    // Raising before the work runs keeps a failing step from writing what its own work would have
    // added.
    if (name == m_script->failStep)
        PelmoraConvert::RaiseAppError(m_root, 3999, QStringLiteral("ScriptedReader"), m_script->failText);
    if (auto it = m_script->work.find(name); it != m_script->work.end())
        it->second(*m_root);
}

std::function<PelmoraConvert::IFilterPtr(PelmoraConvert::Converter&)> readerOf(std::shared_ptr<ReaderScript> script)
{
    // Readers made from one script share its call list and created count, but each starts its
    // batches at zero.
    return [script](PelmoraConvert::Converter&) { return std::make_shared<ScriptedReader>(script); };
}

} // namespace converttest
