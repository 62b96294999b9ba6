/*
 * Checks how an event source behaves when listeners leave, join or throw while an event is being
 * raised. Recorders write to a shared log, whose order shows who was called and when.
 */
#include "platform/com/events.h"

#include <QStringList>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {
struct Sink {
    virtual ~Sink() = default;
    virtual void OnAdd(const QString& key) = 0;
};
struct Recorder : Sink {
    QString name;
    QStringList* log;
    std::function<void()> during;
    Recorder(QString n, QStringList* l) : name(std::move(n)), log(l) {}
    void OnAdd(const QString& key) override
    {
        *log << name + ":" + key;
        if (during)
            during();
    }
};
} // namespace

TEST(EventSource, RaisesInJoinOrderAndToleratesLeavingDuringRaise)
{
    com::EventSource<Sink> src;
    QStringList log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    src.connect(&a);
    const int cb = src.connect(&b);
    src.connect(&c);
    // During a raise, disconnect only clears b's sink, so the positions of a and c do not shift
    // under the loop. The entry is erased when the raise ends.
    a.during = [&] { src.disconnect(cb); }; // b leaves while the event is under way
    src.raise(&Sink::OnAdd, QStringLiteral("~1"));
    EXPECT_EQ(log, QStringList({"a:~1", "c:~1"}));
    EXPECT_EQ(src.listenerCount(), 2u);

    log.clear();
    a.during = [&] { src.connect(&b); }; // joins: hears only the next event
    src.raise(&Sink::OnAdd, QStringLiteral("~2"));
    EXPECT_EQ(log, QStringList({"a:~2", "c:~2"}));
}

TEST(EventSource, AFailingListenerStopsRaiseButIsPassedOverByRaiseIgnoringFailures)
{
    com::EventSource<Sink> src;
    QStringList log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    src.connect(&a);
    src.connect(&b);
    src.connect(&c);
    b.during = [] { throw std::runtime_error("b fails"); };
    // The exception leaves the loop at b, so c is not called. The depth guard still runs during
    // unwinding.
    EXPECT_THROW(src.raise(&Sink::OnAdd, QStringLiteral("~1")), std::runtime_error);
    // b appears because OnAdd logs before it runs the throwing callback.
    EXPECT_EQ(log, QStringList({"a:~1", "b:~1"}));

    log.clear();
    EXPECT_NO_THROW(src.raiseIgnoringFailures(&Sink::OnAdd, QStringLiteral("~2")));
    EXPECT_EQ(log, QStringList({"a:~2", "b:~2", "c:~2"}));
}
