#pragma once
// What the activity benchmarks share: a fixed pseudo-random sequence, so every run seeds the same
// database, and a listener that keeps the listed values, as a window of the program does.
#include "data/Events.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace pelmorabench {

class Lcg {
public:
    uint32_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(m_state >> 33);
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }

private:
    uint64_t m_state = 0x5eed;
};

class Collector : public PelmoraData::EventsEvents {
public:
    struct Item {
        int32_t key, instance, nameId, typeId;
        double t0, t1;
        QString text;
    };
    std::vector<Item> items;
    void OnClear() override { items.clear(); }
    void OnAdd(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
               const QString& Text) override
    {
        items.push_back({Key, Instance, NameID, TypeID, DtgStart, DtgStop, Text});
    }
};

// The median of a set of timings (0 for none).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace pelmorabench
