#pragma once
// Events of the non-visual libraries: a source keeps listeners (sink interfaces) and raises an
// event on each of them synchronously, in the order they joined. A listener that leaves while
// an event is being raised is skipped from then on; one that joins during it hears the next one.
// An exception from a listener reaches the raiser's caller, as a VB event handler's error does.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace com {

template <class Sink>
class EventSource {
public:
    // Returns a cookie for disconnect.
    int connect(Sink* sink)
    {
        m_listeners.push_back({++m_lastCookie, sink});
        return m_lastCookie;
    }
    void disconnect(int cookie)
    {
        for (auto& l : m_listeners)
            if (l.cookie == cookie)
                l.sink = nullptr;
        compact();
    }
    void disconnect(Sink* sink)
    {
        for (auto& l : m_listeners)
            if (l.sink == sink)
                l.sink = nullptr;
        compact();
    }
    size_t listenerCount() const
    {
        size_t n = 0;
        for (const auto& l : m_listeners)
            n += l.sink != nullptr;
        return n;
    }

    // raise(&Sink::OnAdd, key, name): calls the member on every listener.
    template <class Method, class... Args>
    void raise(Method method, Args&&... args)
    {
        ++m_depth;
        struct DepthGuard {
            EventSource* s;
            ~DepthGuard()
            {
                if (--s->m_depth == 0)
                    s->compact();
            }
        } guard{this};
        const size_t n = m_listeners.size(); // listeners joining now hear the next event
        for (size_t i = 0; i < n; ++i) {
            Sink* sink = m_listeners[i].sink;
            if (sink)
                (sink->*method)(args...);
        }
    }

    // As raise, but a listener that fails is passed over: the others still hear the event, and
    // nothing reaches the raiser's caller.
    template <class Method, class... Args>
    void raiseIgnoringFailures(Method method, Args&&... args)
    {
        ++m_depth;
        struct DepthGuard {
            EventSource* s;
            ~DepthGuard()
            {
                if (--s->m_depth == 0)
                    s->compact();
            }
        } guard{this};
        const size_t n = m_listeners.size();
        for (size_t i = 0; i < n; ++i) {
            Sink* sink = m_listeners[i].sink;
            if (!sink)
                continue;
            try {
                (sink->*method)(args...);
            } catch (...) {
            }
        }
    }

private:
    void compact()
    {
        if (m_depth > 0)
            return;
        std::erase_if(m_listeners, [](const Listener& l) { return l.sink == nullptr; });
    }
    struct Listener {
        int cookie;
        Sink* sink;
    };
    std::vector<Listener> m_listeners;
    int m_lastCookie = 0;
    int m_depth = 0;
};

} // namespace com
