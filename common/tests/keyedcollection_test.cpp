/*
 * Exercises a list that keeps insertion order and finds items by one-based position or by a key
 * that ignores case. Small tests pin single rules, and two longer ones run the list beside a plain
 * vector of keys and compare every position afterwards, because insertions and removals shift the
 * positions that keys must lead to. Clearing and refilling gets special attention: old keys must
 * be gone at once and be free for use in any order. Errors are checked by number, with the list's
 * content shown to be unchanged.
 */
#include "common/keyedcollection.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using common::KeyedCollection;

namespace {

// The error number a call raises, 0 when it raises none; its source goes to *source.
int errorOf(const std::function<void()>& f, QString* source = nullptr)
{
    // Only a ComError is turned into a number; any other exception passes through and fails the
    // test. The source is left alone when nothing is raised.
    try {
        f();
    } catch (const com::ComError& e) {
        if (source)
            *source = e.source();
        return e.number();
    }
    return 0;
}

} // namespace

TEST(KeyedCollection, KeepsInsertionOrderAndFindsByKeyOrPosition)
{
    KeyedCollection<int> c;
    c.Add(10, "a");
    c.Add(20);
    c.Add(30, "c");
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Values(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(c.Item(2), 20);
    EXPECT_EQ(c.Item(QStringLiteral("c")), 30);
    // An int picks by position and a text by key at compile time; a Variant decides by what it
    // holds at run time.
    EXPECT_EQ(c.Item(com::Variant("a")), 10);
    EXPECT_EQ(c.Item(com::Variant(int32_t(3))), 30);
    EXPECT_EQ(c.Item(com::Variant(int16_t(1))), 10);
    EXPECT_EQ(c.PositionOf("c"), 3);
    EXPECT_EQ(c.KeyAt(2), QString());
}

TEST(KeyedCollection, KeysCompareWithoutCaseAsInAVbCollection)
{
    KeyedCollection<int> c;
    c.Add(1, "Key");
    EXPECT_EQ(c.Item(QStringLiteral("KEY")), 1);
    EXPECT_EQ(errorOf([&] { c.Add(2, "kEy"); }), 457);
    EXPECT_EQ(c.Count(), 1);
}

TEST(KeyedCollection, InsertsBeforeAndAfterAPosition)
{
    KeyedCollection<int> c;
    c.Add(1, "a");
    c.Add(3, "c");
    c.AddBefore(0, "z", 1);
    // The insertion before has moved "a" to position 2, so "b" lands behind it, at position 3.
    c.AddAfter(2, "b", 2);
    EXPECT_EQ(c.Values(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(c.PositionOf("b"), 3);
}

TEST(KeyedCollection, RemovalRenumbersAndFreesTheKey)
{
    KeyedCollection<int> c;
    c.Add(1, "a");
    c.Add(2, "b");
    c.Add(3, "c");
    c.Remove(QStringLiteral("b"));
    EXPECT_EQ(c.Values(), (std::vector<int>{1, 3}));
    EXPECT_EQ(c.Item(2), 3);
    // The removed key is free again in any case, and the look-up by "b" below finds this item.
    c.Add(4, "B");
    c.Remove(1);
    EXPECT_EQ(c.Values(), (std::vector<int>{3, 4}));
    c.Remove(com::Variant("b"));
    EXPECT_EQ(c.Values(), (std::vector<int>{3}));
    c.Clear();
    EXPECT_TRUE(c.isEmpty());
}

TEST(KeyedCollection, FindsEveryKeyAtItsPositionAfterChangesAnywhere)
{
    // Changes at the front, in the middle and at the end, each followed by look-ups of every key,
    // checked against the order kept beside the collection.
    KeyedCollection<int> c;
    std::vector<QString> order;
    // Keys are looked up in upper case, so each pass also tests the case rule. Both routes, by key
    // and by position, must reach the same item.
    auto check = [&](const char* step) {
        ASSERT_EQ(c.Count(), static_cast<int32_t>(order.size())) << step;
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(c.PositionOf(order[i].toUpper()), static_cast<int32_t>(i + 1)) << step << " " << order[i].toStdString();
            EXPECT_EQ(c.Item(order[i]), c.Item(static_cast<int32_t>(i + 1))) << step;
        }
    };
    for (int i = 0; i < 40; ++i) {
        order.push_back(QStringLiteral("k%1").arg(i));
        c.Add(i, order.back());
    }
    check("appended");
    c.AddBefore(100, "front", 1);
    order.insert(order.begin(), QStringLiteral("front"));
    check("inserted at the front");
    c.AddAfter(101, "middle", 20);
    // Behind one-based position 20 is index 20 of the vector, so both sides insert at the same
    // place.
    order.insert(order.begin() + 20, QStringLiteral("middle"));
    c.Add(102, "end");
    order.push_back(QStringLiteral("end"));
    check("inserted in the middle, then appended");
    c.Remove(QStringLiteral("K5"));
    // With "front" at index 0, k5 has moved from index 5 to 6; the insertion at index 20 lies
    // behind it and changes nothing here.
    order.erase(order.begin() + 6);
    c.Remove(1);
    order.erase(order.begin());
    check("removed in the middle and at the front");
    c.Remove(c.Count());
    order.pop_back();
    // "again" takes the position that "end" just left, so anything still remembered for the old
    // key would now lead to the wrong item.
    c.Add(103, "again");
    order.push_back(QStringLiteral("again"));
    EXPECT_FALSE(c.Contains(QStringLiteral("end")));
    EXPECT_TRUE(c.Contains(QStringLiteral("AGAIN")));
    check("removed at the end, then appended");
    EXPECT_EQ(errorOf([&] { c.Item(QStringLiteral("k5")); }), 5);
}

TEST(KeyedCollection, FindOrAddFindsWithoutMakingOrAppendsWhatItMade)
{
    KeyedCollection<int> c;
    int made = 0;
    // The counter shows how often the maker ran; it must stay at 0 when the key is found.
    auto make = [&] { return 100 + made++; };
    c.Add(1, "a");
    c.Add(2, "b");
    c.Add(3, "c");
    c.Remove(1); // positions shifted: the look-up must still find the right item

    auto [found, added] = c.FindOrAdd("B", make);
    EXPECT_FALSE(added);
    EXPECT_EQ(*found, 2);
    EXPECT_EQ(made, 0);

    auto [fresh, isNew] = c.FindOrAdd("d", make);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(*fresh, 100);
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.PositionOf("D"), 3);
    EXPECT_EQ(c.Item(QStringLiteral("c")), 3);

    // A maker that fails leaves neither item nor key behind.
    EXPECT_THROW(c.FindOrAdd("e", []() -> int { throw std::runtime_error("no item"); }), std::runtime_error);
    EXPECT_FALSE(c.Contains("e"));
    EXPECT_EQ(c.Count(), 3);
    // An empty key is refused before the maker runs, which the count of 1 on the next line
    // confirms.
    EXPECT_EQ(errorOf([&] { c.FindOrAdd(QString(), make); }), 5);
    EXPECT_EQ(made, 1);
}

TEST(KeyedCollection, AClearedListKnowsNoOldKeyAndTakesThemAgainInAnyOrder)
{
    KeyedCollection<int> c;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 30; ++i)
            c.Add(round * 100 + i, QStringLiteral("k%1").arg(i));
        c.Clear();
        EXPECT_TRUE(c.isEmpty());
        for (const char* key : {"k0", "K7", "k29"}) {
            // Contains and Find answer for an absent key without raising, while Item and Remove
            // raise 5.
            EXPECT_FALSE(c.Contains(key)) << key;
            EXPECT_EQ(c.Find(key), nullptr) << key;
            EXPECT_EQ(errorOf([&] { c.Item(QString::fromLatin1(key)); }), 5) << key;
            EXPECT_EQ(errorOf([&] { c.Remove(QString::fromLatin1(key)); }), 5) << key;
        }
    }
    // Old keys come back at new positions, new ones join them, and a key is still taken once.
    c.Add(1, "k5");
    c.AddBefore(2, "new", 1);
    auto [item, added] = c.FindOrAdd("K29", [] { return 3; });
    EXPECT_TRUE(added);
    EXPECT_EQ(*item, 3);
    // The 9 must not turn up in the list: the key is present, so its item stays 1.
    EXPECT_FALSE(c.FindOrAdd("k5", [] { return 9; }).second);
    EXPECT_EQ(c.Values(), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(c.PositionOf("k5"), 2);
    EXPECT_EQ(c.PositionOf("k29"), 3);
    EXPECT_EQ(errorOf([&] { c.Add(4, "K5"); }), 457);
    EXPECT_FALSE(c.Contains("k6"));
    // Emptied many times over with keys never seen again, the list still answers as a fresh one.
    for (int round = 0; round < 200; ++round) {
        // This puts 4000 different keys through the list with at most 20 in it at a time, so what
        // is kept for dead keys must not disturb the live ones.
        c.Clear();
        for (int i = 0; i < 20; ++i)
            c.Add(i, QStringLiteral("r%1-%2").arg(round).arg(i));
    }
    EXPECT_EQ(c.Count(), 20);
    EXPECT_EQ(c.PositionOf("R199-19"), 20);
    EXPECT_FALSE(c.Contains("r198-0"));
}

TEST(KeyedCollection, RefillsInTheOldOrderOrAnyOtherAgreeWithAPlainModel)
{
    // Each round empties the list and fills it again from the last round's keys: mostly in the
    // same order, sometimes with keys left out, new ones, a repeated look-up, or an insertion,
    // removal or failed maker on the way. After each round every key is checked against the order
    // kept beside the list.
    KeyedCollection<int> c;
    std::vector<QString> order;
    int fresh = 0;
    // A fixed seed makes each run take the same steps, so a failure can be repeated.
    uint32_t seed = 12345;
    auto roll = [&seed](uint32_t n) {
        // The product wraps modulo 2^32, which is well defined for unsigned numbers. The result
        // uses the upper half because the low bits of such a generator repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto check = [&](int round) {
        ASSERT_EQ(c.Count(), static_cast<int32_t>(order.size())) << round;
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(c.PositionOf(order[i].toUpper()), static_cast<int32_t>(i + 1)) << round << " " << order[i].toStdString();
            ASSERT_NE(c.Find(order[i]), nullptr) << round;
        }
    };
    for (int i = 0; i < 50; ++i)
        order.push_back(QStringLiteral("k%1").arg(fresh++));
    for (int round = 0; round < 300; ++round) {
        // A copy is needed, since order is emptied and rebuilt while the loop walks the old keys.
        const std::vector<QString> last = order;
        c.Clear();
        order.clear();
        for (const QString& key : last) {
            // Each special step comes up about once in 40 keys in every third round and once in
            // 400 otherwise. With 50 keys the quieter rounds take fewer than one such step on
            // average, so many refill in exactly the old order.
            switch (roll(round % 3 == 0 ? 40 : 400)) {
            case 0: // left out this time
                EXPECT_FALSE(c.Contains(key));
                continue;
            case 1: { // a new key first
                const QString k = QStringLiteral("k%1").arg(fresh++);
                EXPECT_TRUE(c.FindOrAdd(k, [] { return 0; }).second);
                order.push_back(k);
                break;
            }
            case 2: // inserted at the front with Add, not at the end
                if (!order.empty()) {
                    c.AddBefore(0, key, 1);
                    order.insert(order.begin(), key);
                    // The key is already in the list, so the append below must be skipped. With an
                    // empty list the case breaks instead and the key is appended as usual.
                    continue;
                }
                break;
            // The key taken out is not put back in this round; the current key then takes its
            // position.
            case 3: // the last one taken out again
                if (!order.empty()) {
                    c.Remove(static_cast<int32_t>(order.size()));
                    order.pop_back();
                }
                break;
            case 4: // a maker that fails leaves nothing
                EXPECT_THROW(c.FindOrAdd(key, []() -> int { throw std::runtime_error("no item"); }), std::runtime_error);
                EXPECT_FALSE(c.Contains(key));
                break;
            default:
                break;
            }
            // Keys of the last round are distinct and the list was cleared, so the key must count
            // as new, also right after its maker failed.
            EXPECT_TRUE(c.FindOrAdd(key, [] { return 1; }).second) << round << " " << key.toStdString();
            order.push_back(key);
            if (roll(50) == 0) { // found again, not added twice
                EXPECT_FALSE(c.FindOrAdd(key.toUpper(), [] { return 2; }).second);
            }
        }
        if (round % 2 == 0) {
            check(round);
            // A failed ASSERT inside the lambda leaves only the lambda, so the test has to stop
            // itself here.
            if (::testing::Test::HasFatalFailure())
                return;
        } else if (!order.empty()) { // emptied right after an insertion that moved every position
            const QString k = QStringLiteral("k%1").arg(fresh++);
            // Odd rounds are not checked, so no look-up comes between this shift of all positions
            // and the next Clear.
            c.AddBefore(0, k, 1);
            order.insert(order.begin(), k);
        }
    }
    // Round 299 is odd and ends with an insertion at the front, so the final state still needs its
    // check.
    check(300);
}

// The call gets the list as a parameter, so every row starts from a fresh one holding "a" and "b".
struct CollectionErrorCase {
    const char* name;
    std::function<void(KeyedCollection<int>&)> call;
    int error;
};

class KeyedCollectionErrors : public ::testing::TestWithParam<CollectionErrorCase> {};

TEST_P(KeyedCollectionErrors, RaisesTheVbNumberAndChangesNothing)
{
    KeyedCollection<int> c;
    c.Add(1, "a");
    c.Add(2, "b");
    EXPECT_EQ(errorOf([&] { GetParam().call(c); }), GetParam().error);
    // A refused call must leave no trace, neither a half-added item nor a moved one.
    EXPECT_EQ(c.Values(), (std::vector<int>{1, 2}));
}

// The numbers separate the causes: 5 for a key that is unknown or empty, 9 for a position outside
// 1 to Count, 457 for a key already taken, and 13 for an index that is neither number nor text.
// Inserting before position 3 in a list of two is also a 9: it does not fall back to appending.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedCollectionErrors,
    ::testing::Values(CollectionErrorCase{"UnknownKey", [](auto& c) { c.Item(QStringLiteral("x")); }, 5},
                      CollectionErrorCase{"EmptyKey", [](auto& c) { c.Item(QString()); }, 5},
                      CollectionErrorCase{"RemoveUnknownKey", [](auto& c) { c.Remove(QStringLiteral("x")); }, 5},
                      CollectionErrorCase{"PositionZero", [](auto& c) { c.Item(0); }, 9},
                      CollectionErrorCase{"PositionPastEnd", [](auto& c) { c.Item(3); }, 9},
                      CollectionErrorCase{"RemovePositionPastEnd", [](auto& c) { c.Remove(3); }, 9},
                      CollectionErrorCase{"AddBeforeBadPosition", [](auto& c) { c.AddBefore(9, "z", 3); }, 9},
                      CollectionErrorCase{"DuplicateKey", [](auto& c) { c.Add(9, "b"); }, 457},
                      CollectionErrorCase{"DuplicateKeyBefore", [](auto& c) { c.AddBefore(9, "A", 1); }, 457},
                      CollectionErrorCase{"IndexOfWrongKind", [](auto& c) { c.Item(com::Variant::null()); }, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyedCollection, ErrorsCarryTheHoldingLibrarysName)
{
    // The name given here becomes the source of the errors the list raises, for a refused
    // insertion as well as a failed look-up.
    KeyedCollection<int> c(QStringLiteral("PelmoraConvert"));
    c.Add(1, QStringLiteral("N7"));
    QString source;
    EXPECT_EQ(errorOf([&] { c.Add(2, QStringLiteral("n7")); }, &source), 457);
    EXPECT_EQ(source, QStringLiteral("PelmoraConvert"));
    EXPECT_EQ(errorOf([&] { c.Item(QStringLiteral("N8")); }, &source), 5);
    EXPECT_EQ(source, QStringLiteral("PelmoraConvert"));
}
