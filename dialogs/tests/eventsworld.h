#pragma once
// The activities the activity dialogs' suites work on, added through the data layer on top of the
// collection seed, in the week from Monday 14 December 2026 (D):
//   "Weekly planning"  shared by Bror (key row), Cilla and Dorte, Meeting, D 9-10, weekly x 10
//   "Standup"          Cilla alone, Meeting, D 8-9, daily x 5
//   "Dentist"          Bror alone, Holiday, D+1 14-15
//   "Workshop"         Cilla alone, Meeting, D+2 10-12
// The session is the manager's (bror) unless another is given, with the owner maps that its
// login check would fill, so the data layer's rights answer as in the program.
#include "data/tests/fixture.h"
#include "platform/com/oledate.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace dlgtest {

inline const double D = static_cast<double>(com::oleDayNumber(2026, 12, 14));
inline constexpr double H = 1.0 / 24.0;

class EventsWorld {
public:
    // Seeds the database and adds the activities in a unit of work that stays open; "" or the
    // reason to skip.
    std::string start(datatest::Engine engine, const datatest::TestSession& session = datatest::managerSession());
    void stop();
    // Commits the open unit of work and closes it: dialogs open their own.
    void commit();
    // Another session, with its owner maps filled.
    void use(const datatest::TestSession& session);

    // "Name from-to[*]" of every stored row with this text, sorted; hours after D, "*" for a row
    // of a shared activity (EvtCluster not 0).
    QStringList rows(const QString& text);
    // Every stored row as "id:name:type:from-to:text:cluster", for "nothing changed".
    QStringList all();
    // Rule rows (RecurType 1 to 5) and exception rows (RecurType 0) of a row.
    int32_t rules(int32_t evt);
    int32_t exceptions(int32_t evt);
    // Raw SQL, inside the open unit of work or else on the test's own connection.
    std::vector<datatest::Row> select(const QString& sql);
    int32_t scalar(const QString& sql);
    std::vector<int32_t> column(const QString& sql);
    static int hours(double t);

    datatest::CollectionFixture fx;
    int32_t weekly = 0;              // Bror's row, the cluster's key
    std::vector<int32_t> weeklyRows; // Bror, Cilla, Dorte
    int32_t standup = 0;
    int32_t dentist = 0;
    int32_t workshop = 0;
};

} // namespace dlgtest
