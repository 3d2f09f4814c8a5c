/*
 * Checks the string list in three groups: splitting and joining text, list operations including
 * the delayed sort, and notifications. Split builds a list from delimited text for the table of
 * parsing rules, and Listener counts events for the tests that care how often they fire. The
 * notification tests also pin down silence: edits that change nothing, refused changes and
 * unfinished updates must not reach OnChange.
 */
#include "base/StringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/Exceptions.h"

namespace {

using Items = std::vector<String>;

// The delimiter and strictness must be set before the text, because they decide how it is parsed.
TStringList Split(const String& text, char delimiter = ',', bool strict = false) {
    TStringList l;
    l.SetDelimiter(delimiter);
    l.SetStrictDelimiter(strict);
    l.SetDelimitedText(text);
    return l;
}

// Counts the notifications and records what the list held when each one arrived.
struct Listener {
    int changing = 0;
    int change = 0;
    std::vector<int> countAtChanging;
    // The handlers keep a pointer to this listener, so it must stay in place for as long as the
    // list can fire events.
    void Attach(TStringList& l) {
        l.OnChanging = TNotifyEvent::From([this](TObject* sender) {
            ++changing;
            countAtChanging.push_back(static_cast<TStringList*>(sender)->Count());
        });
        l.OnChange = TNotifyEvent::From([this](TObject*) { ++change; });
    }
};

}  // namespace

TEST(StringListSplit, FollowsTheDelimitedTextRules) {
    struct Case {
        String text;
        char delimiter;
        bool strict;
        Items items;
    };
    // Besides the marked cases, note that a closing quote ends the item even without a delimiter:
    // "ab"cd gives ab and cd. The case with a NUL passes its length explicitly, and the NUL stays
    // inside the item.
    const Case cases[] = {
        {"", ',', false, {}},
        {"   ", ',', false, {}},
        {"a,b,c", ',', false, {"a", "b", "c"}},
        {"  a , b ", ',', false, {"a", "b"}},
        {"a b,c", ',', false, {"a", "b", "c"}},  // an unquoted blank ends the item
        {"a b,c", ',', true, {"a b", "c"}},
        {" a , b ", ',', true, {" a ", " b "}},
        {"a,,b", ',', false, {"a", "", "b"}},
        {"a,", ',', false, {"a", ""}},  // a delimiter at the very end adds an empty item
        {",", ',', false, {"", ""}},
        {"a, ", ',', false, {"a"}},  // ... but not when blanks follow it
        {"a, ", ',', true, {"a", " "}},
        {"\"x, y\",z", ',', false, {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", ',', false, {"say \"hi\""}},
        {"\"\"", ',', false, {""}},
        {"\"open", ',', false, {"open"}},  // a missing closing quote takes the rest
        {"\"ab\"cd,e", ',', false, {"ab", "cd", "e"}},
        {"L_ID;a;b", ';', false, {"L_ID", "a", "b"}},
        {"a;\"b;c\";", ';', false, {"a", "b;c", ""}},
        {"\t\na\r\n,b", ',', false, {"a", "b"}},
        {String("a\0b,c", 5), ',', false, {String("a\0b", 3), "c"}},
        {"帐套,基金", ',', false, {"帐套", "基金"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text, c.delimiter, c.strict).Items(), c.items) << c.text;
}

// Each case is joined, compared with the expected text, then split again and compared with the
// original items.
TEST(StringListSplit, JoiningQuotesWhatSplittingWouldBreak) {
    struct Case {
        Items items;
        bool strict;
        String text;
    };
    const Case cases[] = {
        {{"a", "b"}, false, "a,b"},
        {{"a b", "c,d", "e\"f", ""}, false, "\"a b\",\"c,d\",\"e\"\"f\","},
        {{"a b", "c,d"}, true, "a b,\"c,d\""},
        {{""}, false, "\"\""},
        {{"", ""}, false, ","},
        {{}, false, ""},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetStrictDelimiter(c.strict);
        for (const auto& s : c.items) l.Add(s);
        EXPECT_EQ(l.DelimitedText(), c.text);
        TStringList back;
        // Splitting must use the same strictness as joining: strict mode leaves a b unquoted,
        // which a non-strict split would break in two.
        back.SetStrictDelimiter(c.strict);
        back.SetDelimitedText(l.DelimitedText());
        EXPECT_EQ(back.Items(), c.items) << c.text;
    }
}

TEST(StringListSplit, CommaTextIgnoresTheDelimiterSetting) {
    TStringList l;
    l.SetDelimiter(';');
    l.SetQuoteChar('\'');
    l.SetCommaText("a;b,'c d'");
    // The comma text always uses the comma and the double quote, so the apostrophes are ordinary
    // characters and the blank splits 'c d' in two.
    EXPECT_EQ(l.Items(), (Items{"a;b", "'c", "d'"}));
    EXPECT_EQ(l.CommaText(), "a;b,'c,d'");
    // With the list's own settings the apostrophe is the quote, so it is doubled inside the items,
    // and a;b needs quoting because it holds the delimiter.
    EXPECT_EQ(l.DelimitedText(), "'a;b';'''c';'d'''");
}

TEST(StringList, TextSplitsAtEveryLineBreakKind) {
    TStringList l;
    l.SetText("a\r\nb\nc\rd");
    EXPECT_EQ(l.Items(), (Items{"a", "b", "c", "d"}));
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
    l.SetText("a\r\n\r\n");
    // The second break ends an empty line and nothing follows it, so there are two items, not
    // three.
    EXPECT_EQ(l.Items(), (Items{"a", ""}));
    l.SetText("");
    EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, IndexOfIgnoresCaseUnlessAsked) {
    TStringList l;
    l.SetCommaText("Alpha,beta,ALPHA");
    EXPECT_EQ(l.IndexOf("alpha"), 0);
    EXPECT_EQ(l.IndexOf("BETA"), 1);
    EXPECT_EQ(l.IndexOf("gamma"), -1);
    l.SetCaseSensitive(true);
    // With case respected the search passes over Alpha at 0 and finds the exact spelling at 2.
    EXPECT_EQ(l.IndexOf("ALPHA"), 2);
    EXPECT_EQ(l.IndexOf("alpha"), -1);
}

TEST(StringList, NameValueItems) {
    TStringList l;
    // Covers a value containing '=', an item without one, an empty name, and a name repeated in
    // another case.
    l.SetText("Width=30\nTitle=a=b\nnovalue\n=x\nwidth=99");
    EXPECT_EQ(l.Names(1), "Title");
    EXPECT_EQ(l.ValueFromIndex(1), "a=b");
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.ValueFromIndex(2), "");
    EXPECT_EQ(l.Values("WIDTH"), "30");  // the first match wins
    EXPECT_EQ(l.Values(""), "x");
    EXPECT_EQ(l.Values("novalue"), "");
    EXPECT_EQ(l.IndexOfName("novalue"), -1);
    // The list has five items, so index 5 is the first one out of range.
    EXPECT_THROW(l.Names(5), EListError);
}

TEST(StringList, BoundsAreChecked) {
    TStringList l;
    l.Add("a");
    EXPECT_THROW(l[1], EListError);
    EXPECT_THROW(l[-1], EListError);
    EXPECT_THROW(l.SetStrings(1, "x"), EListError);
    EXPECT_THROW(l.Delete(1), EListError);
    EXPECT_THROW(l.Insert(2, "x"), EListError);
    EXPECT_THROW(l.Exchange(0, 1), EListError);
    // Inserting at Count() is allowed and appends, whereas the other index methods reject that
    // position.
    l.Insert(1, "b");
    l.Insert(0, "c");
    EXPECT_EQ(l.Items(), (Items{"c", "a", "b"}));
}

TEST(StringList, SortIsStableAndHonoursCase) {
    TStringList l;
    l.SetCommaText("b,B,a,A,c");
    l.Sort();
    // Ignoring case, b and B are equal, as are a and A, so each pair keeps its original order.
    EXPECT_EQ(l.Items(), (Items{"a", "A", "b", "B", "c"}));
    l.SetCaseSensitive(true);
    l.Sort();
    // Respecting case, upper case letters sort before lower case ones by byte value.
    EXPECT_EQ(l.Items(), (Items{"A", "B", "a", "b", "c"}));
}

// A sort put off until the next access: every kind of access sees the list in order (appended items
// after their equals), the sort itself fires nothing, and a change by index lands where the sorted
// list has it.
TEST(StringList, SortLaterSortsBeforeAnyAccessWithoutEvents) {
    using Access = std::function<String(TStringList&)>;
    const std::pair<const char*, Access> accesses[] = {
        {"index", [](TStringList& l) { return l[0] + l[4]; }},
        {"items", [](TStringList& l) { return l.Items().front(); }},
        {"comma text", [](TStringList& l) { return l.CommaText(); }},
        {"text", [](TStringList& l) { return l.Text(); }},
        {"index of", [](TStringList& l) { return std::to_string(l.IndexOf("c")); }},
        {"copy", [](TStringList& l) { return TStringList(l).CommaText(); }},
        {"set by index",
         [](TStringList& l) {
             l.SetStrings(0, "0");
             return l.CommaText();
         }},
        {"delete",
         [](TStringList& l) {
             l.Delete(1);
             return l.CommaText();
         }},
    };
    // Results are in the order of accesses. Each list sorts to a,A,b,B,C, so index 0 plus index 4
    // is aC, c is found at 4, and deleting index 1 removes A.
    const char* expected[] = {"aC", "a",         "a,A,b,B,C", "a\r\nA\r\nb\r\nB\r\nC\r\n",
                              "4",  "a,A,b,B,C", "0,A,b,B,C", "a,b,B,C"};
    int i = 0;
    for (const auto& [name, access] : accesses) {
        TStringList l;
        // Filled before the listener is attached, so this change is not counted.
        l.SetCommaText("b,C");
        Listener n;
        n.Attach(l);
        for (const char* item : {"a", "B", "A"}) {
            l.Add(item);
            l.SortLater();
        }
        EXPECT_EQ(access(l), expected[i++]) << name;
        // Three events come from the Add calls, and one more from the two accesses that edit the
        // list; the sort adds none.
        EXPECT_EQ(n.changing, 3 + (String(name) == "set by index" || String(name) == "delete")) << name;
        EXPECT_EQ(l.Count(), String(name) == "delete" ? 4 : 5) << name;
    }
    // Items appended after SortLater stay after the ones it sorts.
    TStringList l;
    l.SetCommaText("b,a");
    l.SortLater();
    l.Add("0");
    // 0 would sort before a, but it was added after the request and so stays last.
    EXPECT_EQ(l.CommaText(), "a,b,0");
}

TEST(StringList, CopyTakesTextsAndSettingsButNotHandlers) {
    TStringList a;
    a.SetDelimiter(';');
    a.SetCommaText("x,y");
    Listener la;
    la.Attach(a);
    TStringList b(a);
    EXPECT_EQ(b.Items(), a.Items());
    EXPECT_EQ(b.Delimiter(), ';');
    EXPECT_FALSE(b.OnChange);
    b.Add("z");
    // The copy has its own items, so adding to b leaves a alone.
    EXPECT_EQ(a.Count(), 2);
    a = b;
    EXPECT_EQ(a.Items(), (Items{"x", "y", "z"}));
    // Assignment keeps the target's own handlers and reports the replaced contents once.
    EXPECT_EQ(la.change, 1);
}

TEST(StringListNotify, EachChangeFiresOnceAndNoOpsFireNothing) {
    TStringList l;
    Listener n;
    n.Attach(l);
    l.Add("b");
    l.Add("a");
    l.SetStrings(0, "c");
    l.Exchange(0, 1);
    l.Sort();  // already sorted: a, c
    l.SetStrings(0, "a");
    l.Delete(0);
    l.SetCommaText("c");  // same contents
    l.Clear();
    l.Clear();
    // The six events come from two Adds, the first SetStrings, Exchange, Delete and the first
    // Clear. Sort, setting the same text, the same comma text and the second Clear stay silent.
    EXPECT_EQ(n.changing, 6);
    EXPECT_EQ(n.change, 6);
    // OnChanging sees the list before the change.
    EXPECT_EQ(n.countAtChanging, (std::vector<int>{0, 1, 2, 2, 2, 1}));
}

TEST(StringListNotify, UpdatesGatherChangesIntoOne) {
    TStringList l;
    Listener n;
    n.Attach(l);
    l.BeginUpdate();
    l.BeginUpdate();
    l.Add("a");
    l.Add("b");
    l.SetDelimitedText("x,y,z");
    l.EndUpdate();
    EXPECT_EQ(n.change, 0);  // not yet back to 0
    l.EndUpdate();
    EXPECT_EQ(n.changing, 1);
    EXPECT_EQ(n.change, 1);
    // OnChanging fires for the first change only, when the list is still empty.
    EXPECT_EQ(n.countAtChanging, (std::vector<int>{0}));

    l.BeginUpdate();
    l.Clear();
    // Each step is compared with the list as it is then, not as it was at BeginUpdate, so the
    // round trip is reported.
    l.SetCommaText("x,y,z");  // changed and changed back: still a change
    l.EndUpdate();
    EXPECT_EQ(n.change, 2);

    l.BeginUpdate();
    // The item already is x, so this update contains no change and ends silently.
    l.SetStrings(0, "x");
    l.EndUpdate();
    EXPECT_EQ(n.changing, 2);
    EXPECT_EQ(n.change, 2);
    EXPECT_EQ(l.UpdateCount(), 0);
    EXPECT_THROW(l.EndUpdate(), EListError);
}

// What OnChange reports as inserted: only a lone Add or Insert, never a gathered or refused change.
TEST(StringListNotify, InsertedIndexNamesALoneInsertOnly) {
    TStringList l;
    std::vector<int> seen;
    l.OnChange = TNotifyEvent::From([&](TObject*) { seen.push_back(l.InsertedIndex()); });
    l.Add("a");
    l.Add("b");
    l.Insert(0, "c");
    l.SetStrings(1, "x");
    l.Delete(0);
    l.BeginUpdate();
    l.Add("d");
    l.EndUpdate();
    l.BeginUpdate();
    l.Add("e");
    l.Add("f");
    l.EndUpdate();
    l.BeginUpdate();
    l.Insert(0, "g");
    l.SetStrings(1, "h");
    l.EndUpdate();
    // The single Add within an update still reports its index, 2. Two Adds, or an Insert followed
    // by SetStrings, give -1 because no one insert describes the whole change.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, -1, -1, 2, -1, -1}));

    l.OnChanging = TNotifyEvent::From([](TObject*) { throw Exception("refused"); });
    EXPECT_THROW(l.Add("i"), Exception);
    l.OnChanging = nullptr;
    l.Add("j");  // the refused change counts, so nothing is claimed
    EXPECT_EQ(seen.back(), -1);
    // The previous notification reset the count, so this Add stands alone again and its index is
    // reported.
    l.Add("k");
    EXPECT_EQ(seen.back(), l.Count() - 1);
}

TEST(StringListNotify, ARefusedChangeLeavesTheListAndIsNotReported) {
    TStringList l;
    int changes = 0;
    l.OnChanging = TNotifyEvent::From([](TObject*) { throw Exception("refused"); });
    l.OnChange = TNotifyEvent::From([&](TObject*) { ++changes; });
    l.BeginUpdate();
    EXPECT_THROW(l.Add("a"), Exception);
    // The handler threw before the update was marked as changed, so ending it reports nothing.
    l.EndUpdate();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(changes, 0);
}
