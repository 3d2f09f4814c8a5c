#include "ui/KeySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ui/Base_ListFrame.h"

namespace {

// The keys a list frame meets: numbers of every type, texts, dates, arrays of both, Null and Empty.
std::vector<Variant> SampleKeys() {
    return {Variant(),
            NullVariant,
            Variant(5),
            Variant(5.0),
            Variant(std::int16_t{5}),
            Variant(5LL),
            Variant(Currency{50000}),
            Variant(5.5),
            Variant(-0.0),
            Variant(0),
            Variant(true),
            Variant(1),
            Variant(TDateTime(45000.0)),
            Variant(45000),
            Variant(9007199254740993LL),
            Variant(9007199254740992.0),
            Variant(9007199254740992LL),
            Variant(1e17),
            Variant(100000000000000000LL),
            Variant("5"),
            Variant("abc"),
            Variant("ABC"),
            Variant("Ab"),
            Variant(""),
            Variant::ArrayOf({Variant(1), Variant("a")}),
            Variant::ArrayOf({Variant(1.0), Variant("A")}),
            Variant::ArrayOf({Variant(1)}),
            Variant::ArrayOf({})};
}

// Two keys are one exactly when their canonical texts are equal, with and without case.
TEST(KeySet, SameKeysAsTheirCanonicalTexts) {
    const std::vector<Variant> keys = SampleKeys();
    for (bool ignoreCase : {false, true}) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            KeySet set(ignoreCase);
            set.Add(keys[i]);
            for (std::size_t j = 0; j < keys.size(); ++j) {
                EXPECT_EQ(set.Contains(keys[j]), KeyText(keys[i], ignoreCase) == KeyText(keys[j], ignoreCase))
                    << "keys " << i << " and " << j << (ignoreCase ? " without case" : "");
            }
        }
    }
}

// Against a plain list under random adds, removals (the earliest equal key), flagged removals and
// reassignments, with duplicates, over enough keys to grow, compact and shrink the table.
TEST(KeySet, BehavesAsAnOrderedListOfKeys) {
    std::mt19937 rng(7);
    KeySet set;
    std::vector<int> model;
    auto check = [&] {
        ASSERT_EQ(set.Count(), static_cast<int>(model.size()));
        // First before Values, so that it also meets the holes that removals leave.
        if (!model.empty()) {
            EXPECT_EQ(set.First().AsInteger(), model.front());
        }
        const std::vector<Variant>& values = set.Values();
        ASSERT_EQ(values.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(values[i].AsInteger(), model[i]) << i;
        }
    };
    for (int round = 0; round < 20000; ++round) {
        const int key = static_cast<int>(rng() % 700);
        const unsigned what = rng() % 100;
        if (what < 55) {
            set.Add(key);
            model.push_back(key);
        } else if (what < 97) {
            auto it = std::find(model.begin(), model.end(), key);
            EXPECT_EQ(set.Remove(Variant(static_cast<double>(key))), it != model.end());
            if (it != model.end()) model.erase(it);
        } else if (what < 99) {
            std::vector<bool> drop(model.size());
            std::vector<int> kept;
            for (std::size_t i = 0; i < model.size(); ++i) {
                drop[i] = rng() % (what == 97 ? 10 : 2) == 0;
                if (!drop[i]) kept.push_back(model[i]);
            }
            set.RemoveFlagged(drop);
            model = kept;
        } else {
            // Variants, integers with equals among them, or a shuffled run of integers (indexed by
            // offset until a key outside the run or an equal one comes).
            const unsigned form = rng() % 3;
            model.clear();
            if (form == 2) {
                const int base = static_cast<int>(rng() % 400);
                for (int i = 0; i < 300; ++i) model.push_back(base + i);
                std::shuffle(model.begin(), model.end(), rng);
            } else {
                for (int i = 0; i < 300; ++i) model.push_back(static_cast<int>(rng() % 400));
            }
            if (form == 0) {
                set.Assign(std::vector<Variant>(model.begin(), model.end()));
            } else {
                set.AssignIntegers(std::vector<std::int64_t>(model.begin(), model.end()), varInteger);
                EXPECT_EQ(set.IntegerType(), varInteger);
            }
        }
        const int probe = static_cast<int>(rng() % 700);
        auto it = std::find(model.begin(), model.end(), probe);
        const int expected = it == model.end() ? -1 : static_cast<int>(it - model.begin());
        ASSERT_EQ(set.IndexOf(probe), expected);
        ASSERT_EQ(set.IndexOfInteger(probe), expected);
        if (round % 500 == 0) check();
    }
    check();
}

TEST(KeySet, TextsWithoutCaseOnlyWhenAsked) {
    KeySet exact, folded(true);
    for (KeySet* s : {&exact, &folded}) s->Assign({Variant("Fund-A"), Variant("fund-b"), Variant("基金")});
    EXPECT_EQ(exact.IndexOf("FUND-A"), -1);
    EXPECT_EQ(folded.IndexOf("FUND-A"), 0);
    EXPECT_EQ(folded.IndexOf("Fund-B"), 1);
    EXPECT_EQ(folded.IndexOf("基金"), 2);
    EXPECT_FALSE(exact.Remove("FUND-B"));
    EXPECT_TRUE(folded.Remove("FUND-B"));
    EXPECT_EQ(folded.Count(), 2);
}

// The storage handed out leaves the set empty; filled and assigned back it is a set of the new keys
// only, and a cleared set keeps working when it grows again from its old table.
TEST(KeySet, ReleasedStorageRefilledHoldsOnlyTheNewKeys) {
    KeySet set;
    std::vector<Variant> keys;
    for (int i = 0; i < 1000; ++i) keys.emplace_back(i);
    set.Assign(keys);
    std::vector<Variant> storage = set.ReleaseStorage();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_FALSE(set.Contains(5));
    EXPECT_TRUE(storage.empty());
    EXPECT_GE(storage.capacity(), 1000u);
    for (int i = 0; i < 600; ++i) storage.emplace_back("k" + std::to_string(i));
    set.Assign(std::move(storage));
    EXPECT_EQ(set.Count(), 600);
    EXPECT_EQ(set.IndexOf("k599"), 599);
    EXPECT_FALSE(set.Contains(5));
    set.Clear();
    for (int i = 0; i < 3000; ++i) set.Add(i * 7);
    EXPECT_EQ(set.IndexOf(7 * 2999), 2999);
    EXPECT_FALSE(set.Contains("k1"));
}

// Integer keys are kept as integers of their variant type and given back as such; a key of another
// type (another integer type too) turns the set into variants, each key keeping its own type.
TEST(KeySet, IntegerKeysKeepTheirTypeAndMixWithOthers) {
    KeySet set;
    set.AssignIntegers({7, 3, 5}, varInteger);
    EXPECT_EQ(set.IntegerType(), varInteger);
    EXPECT_TRUE(set.Contains(Variant(3.0)));
    EXPECT_TRUE(set.Contains(Variant(std::int16_t{5})));
    EXPECT_FALSE(set.Contains(Variant("3")));
    EXPECT_FALSE(set.Contains(NullVariant));
    EXPECT_EQ(set.First().Type(), varInteger);
    set.Add(Variant(4));  // inside the run 3..7: still integers
    EXPECT_EQ(set.IntegerType(), varInteger);
    set.Add(Variant(1000000));  // far outside it
    set.Add(Variant(3));        // an equal key, kept after the first
    EXPECT_EQ(set.IntegerType(), varInteger);
    EXPECT_EQ(set.Count(), 6);
    EXPECT_TRUE(set.Remove(Variant(3)));
    EXPECT_EQ(set.IndexOfInteger(3), 4);
    set.Add(Variant(9LL));
    EXPECT_EQ(set.IntegerType(), varEmpty);
    set.Add(Variant("abc"));
    const std::vector<Variant> expected = {Variant(7), Variant(5),   Variant(4),    Variant(1000000),
                                           Variant(3), Variant(9LL), Variant("abc")};
    ASSERT_EQ(set.Values().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(set.Values()[i].Type(), expected[i].Type()) << i;
        EXPECT_TRUE(set.Values()[i] == expected[i]) << i;
    }
    EXPECT_EQ(set.IndexOfInteger(9), 5);
    EXPECT_EQ(set.IndexOf("abc"), 6);
    // Smallints stay smallints; a cleared set takes whichever type comes first.
    set.Clear();
    set.Add(Variant(std::int16_t{2}));
    EXPECT_EQ(set.IntegerType(), varSmallint);
    EXPECT_EQ(set.Values()[0].Type(), varSmallint);
    set.Clear();
    set.Add(Variant("x"));
    EXPECT_EQ(set.IntegerType(), varEmpty);
}

}  // namespace
