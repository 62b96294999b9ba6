/*
 * Carries a unit of work from Init, which shows the hourglass and begins it, to Done, which
 * restores the pointer, ends it and lets the Database go. After a completed Done the destructor's
 * own call finds no Database and does nothing.
 */
#include "connection/transaction.h"

#include "connection/mousepointer.h"
#include "connection/velkorlog.h"
#include "platform/com/comerror.h"

namespace Velkor {

Transaction::~Transaction()
{
    // Releasing an unfinished unit of work rolls it back and closes the connection.
    try {
        Done(false, true);
    } catch (const com::ComError& e) {
        logEntry(QStringLiteral("Transaction - rollback on release failed: %1").arg(e.description()));
    } catch (const std::exception& e) {
        logEntry(QStringLiteral("Transaction - rollback on release failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        logEntry(QStringLiteral("Transaction - rollback on release failed"));
    }
}

bool Transaction::Init(const DatabasePtr& database, bool rw, const QString& location)
{
    m_database = database;
    if (!m_begun) {
        // Saved before the hourglass replaces it. If BeginData throws, m_begun stays false and
        // Done only restores the pointer.
        m_savedPointer = MousePointer();
        setMousePointer(vbHourglass);
        m_database->BeginData(rw, location);
        m_begun = true;
    }
    return m_begun;
}

void Transaction::Done(bool commit, bool force)
{
    if (!m_database)
        return;
    setMousePointer(m_savedPointer);
    if (!m_begun)
        return; // the Database stays held: a later Init may begin again
    // Cleared first, so that a throwing EndData is not run again by the destructor.
    m_begun = false;
    m_database->EndData(commit);
    if (force) {
        m_database->Tick();
        m_database->Tick();
    }
    m_database.reset();
}

} // namespace Velkor
