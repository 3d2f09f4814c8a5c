/*
 * Fills the module's lookup lists from the demo database that Scenario sets up and checks the
 * keys, labels and returned counts, then reads system parameters and dates the same way. The
 * fillers write into lists the caller passes and return the number of rows, so one pair of lists
 * serves several calls in a row. Where a TScriptedHost is present, a message box has to be
 * announced before the call that raises it. The date test swaps the host session for one with a
 * fixed clock and then puts the real one back.
 */
#include "ScenarioFixture.h"
#include "host/kxPubUtils.h"
#include "kx/HostSession.h"

namespace {

TEST_F(Scenario, DictionaryLabelsShowCodesOnlyForAccountSetDictionaries) {
    TStringList keys, labels;
    int n = FillDictionary("用户列表", &keys, &labels);
    ASSERT_GE(n, 3);
    EXPECT_EQ(keys.Count(), n);
    int maker = keys.IndexOf(std::to_string(demo.Maker));
    ASSERT_GE(maker, 0);
    EXPECT_EQ(labels[maker], "张制单");

    ASSERT_GT(FillDictionary("基金账套", &keys, &labels), 0);
    int fund = keys.IndexOf("1001");
    ASSERT_GE(fund, 0);
    EXPECT_EQ(labels[fund], "1001_稳健分级基金");
    // The fourth argument, left out above, switches the code prefix off.
    ASSERT_GT(FillDictionary("基金账套", &keys, &labels, false), 0);
    EXPECT_EQ(labels[keys.IndexOf("1001")], "稳健分级基金");
    // An unknown dictionary counts as empty, and the labels of the fill before it must not
    // survive.
    EXPECT_EQ(FillDictionary("没有这个字典", &keys, &labels), 0);
    EXPECT_EQ(labels.Count(), 0);
}

TEST_F(Scenario, SecuritySeatAndShareholderLabels) {
    TScriptedHost host;
    TStringList keys, labels;
    ASSERT_EQ(FillSecurities("1", "1", &keys, &labels), 1);
    EXPECT_EQ(labels[0], "CN0001  浦发银行(SH)");  // six-character ISIN, null market code, category 1
    ASSERT_GT(FillSecurities("4", "2", &keys, &labels), 0);
    EXPECT_EQ(labels[0], "CN150001X稳健A(SZ)");  // nine characters: no blanks
    ASSERT_EQ(FillTradeSeats(1001, &keys, &labels), 2);
    EXPECT_EQ(labels.Items(), (std::vector<String>{"华南证券上海席位", "023456"}));  // empty name: the code
    ASSERT_EQ(FillTradeSeats(0, &keys, &labels), 3);
    EXPECT_GT(FillShareholderCodes(1001, &keys, &labels), 0);
    EXPECT_TRUE(host.Problems().empty());
}

TEST_F(Scenario, LookupFailuresShowTheServicesTextUnderTheirTitles) {
    TScriptedHost host;
    TStringList keys, labels;
    keys.Add("stale");
    host.ExpectMessage("参数ZQLB的值“股票”不是整数", "获取证券列表", 48);
    EXPECT_EQ(FillSecurities("股票", "1", &keys, &labels), 0);  // not a category number
    EXPECT_EQ(keys.Count(), 0);

    // A hostile parameter name travels well-formed; the service answers with the default.
    String value;
    EXPECT_GE(GetSystemParam(0, "x\" Default=\"9\"&<", "3", value), 0);
    EXPECT_EQ(value, "3");
    EXPECT_GE(GetSystemParam(0, "jcsz_dwjzgsszsffh", "3", value), 0);
    EXPECT_EQ(host.MessageLog().size(), 1u);
    EXPECT_TRUE(host.Problems().empty());
}

// The host's session with the database clock of a chosen moment.
class TFixedClock : public IHostSession {
  public:
    // Holds the inner session by reference, so that session must outlive the clock.
    TFixedClock(IHostSession& inner, TDateTime now) : inner_(inner), now_(now) {}
    int FormGrant(HWND h) override { return inner_.FormGrant(h); }
    int UserID() override { return inner_.UserID(); }
    bool Dictionary(const String& n, std::vector<Entry>& e, String& err) override {
        return inner_.Dictionary(n, e, err);
    }
    TDateTime DatabaseDate() override { return now_; }

  private:
    IHostSession& inner_;
    TDateTime now_;
};

TEST_F(Scenario, AccountingDateAcrossALeapDay) {
    IHostSession* real = HostSession();
    TFixedClock clock(*real, EncodeDateTime(2024, 3, 1, 14, 30, 0));
    SetHostSession(&clock);
    TIniFile ini(IniFilename());
    // The step counts days from the database date. 2024 has a 29 February, so going back from 1
    // March 2024 to 1 March 2023 takes 366 days, not 365.
    const std::pair<int, TDateTime> cases[] = {
        {-1, EncodeDate(2024, 2, 29)}, {0, EncodeDate(2024, 3, 1)}, {-366, EncodeDate(2023, 3, 1)}};
    for (auto [step, want] : cases) {
        ASSERT_TRUE(ini.WriteInteger("SysInfo", "AccountDateStep", step));
        // The step moves the accounting date alone; the database date keeps its day and its time
        // of 14:30.
        EXPECT_EQ(GetDatabaseDate(), EncodeDateTime(2024, 3, 1, 14, 30, 0));
        EXPECT_EQ(GetAccountingDate(), want) << step;
    }
    // The clock is a local object, so the session must not point to it once the test has ended.
    SetHostSession(real);
    // From the real database clock: today, without a time.
    ASSERT_TRUE(ini.WriteInteger("SysInfo", "AccountDateStep", 0));
    EXPECT_EQ(GetAccountingDate(), DateOf(GetDatabaseDate()));
}

}  // namespace
