/*
 * Checks the list fills, the parameter lookup, the behaviour without host libraries and the shared
 * display block. TTestProvider hands out the answers queued for a service method in the order they
 * were added and records the calls, so a test can compare both the result and the request text.
 * TScriptedHost must be told of a message box before the call that shows it, and Problems()
 * reports what did not match. The SharedBlock tests work on real POSIX shared memory and so have
 * to remove its name afterwards.
 */
#include "host/kxPubUtils.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "kx/LibProc.h"
#include "vcl/TestHost.h"

namespace {

// A label that is empty or holds just a control character gives way to the key, as B2 and C3 show.
// The entry "old" must be gone afterwards, because a fill replaces the list instead of adding to
// it.
TEST(PubUtilsFills, KeysLabelsAndTheirFallbacks) {
    TTestProvider p;
    p.Answer("Account_GDDM_Mapping", 0,
             Variant(RowsetOf({"vc_gddm", "vc_gdmc"}, {{"A1", "沪A"}, {"B2", ""}, {"C3", "\x01"}})));
    p.Answer("TradeSeat_Info_List", 0, Variant(RowsetOf({"VC_CODE", "VC_NAME"}, {{"001", ""}})));
    p.Answer("Port_Seat_Mapping_List", 0, Variant(RowsetOf({"VC_XWBH", "VC_XWMC"}, {{"77", "深圳席位"}})));
    TStringList keys, labels;
    keys.Add("old");
    EXPECT_EQ(FillShareholderCodes(1001, &keys, &labels), 3);
    EXPECT_EQ(keys.Items(), (std::vector<String>{"A1", "B2", "C3"}));
    EXPECT_EQ(labels.Items(), (std::vector<String>{"沪A", "B2", "C3"}));
    EXPECT_EQ(p.Calls().back().params, "<param FundID=\"1001\"/>");
    // Fund 0 asks for the general seat list without parameters, and the key list may be nullptr. A
    // fund other than 0, as in the second call, asks for that fund's own mapping.
    EXPECT_EQ(FillTradeSeats(0, nullptr, &labels), 1);
    EXPECT_EQ(p.Calls().back().params, "");
    EXPECT_EQ(labels.Items(), (std::vector<String>{"001"}));
    EXPECT_EQ(FillTradeSeats(5, &keys, &labels), 1);
    EXPECT_EQ(p.Calls().back().method, "Port_Seat_Mapping_List");
    EXPECT_EQ(labels.Items(), (std::vector<String>{"深圳席位"}));
    EXPECT_FALSE(p.Calls().back().wide);
}

// Both failures empty the lists, but the first carries no error text and must stay silent. One
// logged message after two calls proves that.
TEST(PubUtilsFills, FailureEmptiesTheListsAndShowsOnlyATextThatExists) {
    TTestProvider p;
    p.Answer("Account_GDDM_Mapping", -1, Variant(), "");
    p.Answer("Account_GDDM_Mapping", -1, Variant(), "服务不可用");
    TScriptedHost host;
    TStringList keys, labels;
    keys.Add("stale");
    EXPECT_EQ(FillShareholderCodes(1, &keys, &labels), 0);
    EXPECT_EQ(keys.Count(), 0);
    host.ExpectMessage("服务不可用", "获取股东代码", 48);
    EXPECT_EQ(FillShareholderCodes(1, &keys, &labels), 0);
    EXPECT_TRUE(host.Problems().empty());
    EXPECT_EQ(host.MessageLog().size(), 1u);
}

// The first part is the ISIN, or the code when the ISIN is empty, padded to 8 places and not cut
// when longer: "AB" gets six spaces, "123456789" none. The market text wins over the category;
// without it 1, 2 and 3 give SH, SZ and YH, and another number such as 9 stands for itself.
TEST(PubUtilsFills, SecurityLabels) {
    const struct {
        const char *isin, *code;
        Variant market, category;
        const char* label;
    } cases[] = {
        {"600000", "600000", Variant::Null(), Variant(1), "600000  浦发银行(SH)"},
        {"", "000001", Variant::Null(), Variant(2), "000001  浦发银行(SZ)"},
        {"123456789", "x", Variant::Null(), Variant(3), "123456789浦发银行(YH)"},
        {"12345678", "x", Variant("HK"), Variant(1), "12345678浦发银行(HK)"},
        {"AB", "x", Variant::Null(), Variant(9), "AB      浦发银行(9)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityLabel(c.isin, c.code, "浦发银行", c.market, c.category), c.label) << c.label;
}

TEST(PubUtilsFills, SecuritiesFromARecordsetObject) {
    // The same fill must read a recordset object, where the integer key 17 becomes the text "17"
    // and the null market falls back to category 1.
    auto rs = Recordset::Create({{"l_zqnm", ColumnType::Integer},
                                 {"vc_isin", ColumnType::WString},
                                 {"vc_zqdm", ColumnType::WString},
                                 {"vc_zqmc", ColumnType::WString},
                                 {"vc_scbm", ColumnType::WString},
                                 {"l_sclb", ColumnType::Integer}});
    rs->AddRow();
    rs->SetInt(0, 17);
    rs->SetText(1, "600000");
    rs->SetText(2, "600000");
    rs->SetText(3, "浦发银行");
    rs->SetNull(4);
    rs->SetInt(5, 1);
    TTestProvider p;
    p.Answer("Stock_List", 0, Variant(std::static_pointer_cast<VariantObject>(rs)));
    TStringList keys, labels;
    // The quote and ampersand must arrive escaped, otherwise they would end the attribute early or
    // break the XML.
    EXPECT_EQ(FillSecurities("GP", "1\"&", &keys, &labels), 1);
    EXPECT_EQ(p.Calls()[0].params, "<param ZQLB=\"GP\" SCLB=\"1&quot;&amp;\"/>");
    EXPECT_EQ(keys.Items(), (std::vector<String>{"17"}));
    EXPECT_EQ(labels.Items(), (std::vector<String>{"600000  浦发银行(SH)"}));
}

// The three answers are a failure, a row and an empty rowset. The first and last must both leave
// the default "3", so a caller gets a usable value whatever the status is.
TEST(SystemParam, DefaultStaysOnFailureAndValueComesFromTheFirstColumn) {
    TTestProvider p;
    p.Answer("Get_Account_SysParam", -3, Variant(), "参数表损坏");
    p.Answer("Get_Account_SysParam", 0, Variant(RowsetOf({"vc_value", "other"}, {{"1", "x"}})));
    p.Answer("Get_Account_SysParam", 0, Variant(RowsetOf({"vc_value"}, {})));
    TScriptedHost host;
    host.ExpectMessage("参数表损坏", "获取参数", 48);
    String value = "junk";
    // The name goes in lower case and the recorded request holds it in upper case.
    EXPECT_EQ(GetSystemParam(0, "jcsz_dwjzgsszsffh", "3", value), -3);
    EXPECT_EQ(value, "3");
    EXPECT_EQ(p.Calls()[0].params,
              "<Param FundID=\"0\" Param=\"JCSZ_DWJZGSSZSFFH\" Default=\"3\" Desc=\"\"/>");
    EXPECT_EQ(GetSystemParam(0, "JCSZ_DWJZGSSZSFFH", "3", value), 0);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(GetSystemParam(0, "JCSZ_DWJZGSSZSFFH", "3", value), 0);
    EXPECT_EQ(value, "3");
    EXPECT_TRUE(host.Problems().empty());
}

// Without the library FillDictionary leaves the lists as they are, unlike the service fills, which
// empty them on failure. The database date then falls back to a time no earlier than the local
// clock's.
TEST(HostLibraries, MissingFunctionsDoNothing) {
    SetLibraryDirectory("/nonexistent-dir");
    TStringList keys, labels;
    labels.Add("kept");
    EXPECT_EQ(FillDictionary("基金账套", &keys, &labels), 0);
    EXPECT_EQ(labels.Items(), (std::vector<String>{"kept"}));
    TDateTime before = Now();
    EXPECT_GE(GetDatabaseDate(), before);
    ApplyDialogSkin(nullptr, 0);  // no library: no call with the null form
    SetLibraryDirectory("");
}

// TearDown also runs after a failed ASSERT. A shared memory name outlives its process, so without
// the unlink a later run could find an old block and the test for creation would fail.
class SharedBlock : public ::testing::Test {
  protected:
    // A handle of our own so that parallel test processes do not meet.
    HWND handle = 900000 + getpid();
    void TearDown() override {
        UnmapSharedDisplayBlock();
        shm_unlink(SharedDisplayBlockName(handle).c_str());
    }
};

TEST_F(SharedBlock, CreatedOnceThenOpenedWithTheHostsValues) {
    EXPECT_EQ(SharedDisplayBlockName(handle), "/GlobalMemoryVariantOf" + std::to_string(handle));
    MapSharedDisplayBlock(handle);
    EXPECT_TRUE(SharedDisplayBlockMapped());
    EXPECT_TRUE(SharedDisplayBlockCreated());
    EXPECT_EQ(SharedDisplayValue(256), 0);
    // Unmapping drops the view but not the name, which is why shm_open finds the block below
    // without O_CREAT.
    UnmapSharedDisplayBlock();
    EXPECT_FALSE(SharedDisplayBlockMapped());

    // The host writes a colour; a second start-up opens the same block and reads it.
    int fd = shm_open(SharedDisplayBlockName(handle).c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    std::int32_t colour = 0x00C0FFEE;
    // The argument of SharedDisplayValue is a byte offset: the four bytes written at 308 are read
    // back with 308.
    ASSERT_EQ(pwrite(fd, &colour, 4, 308), 4);
    close(fd);
    MapSharedDisplayBlock(handle);
    EXPECT_FALSE(SharedDisplayBlockCreated());
    EXPECT_EQ(SharedDisplayValue(308), colour);
    EXPECT_EQ(SharedDisplayValue(350), 0);  // would reach past the block
    MapSharedDisplayBlock(handle + 1);      // already mapped: the first view stays
    EXPECT_EQ(SharedDisplayValue(308), colour);
}

// A block of 16 bytes already exists under the name. Mapping must refuse it with EOSError and
// leave no view behind, as reads further on would lie outside it.
TEST_F(SharedBlock, AShortBlockIsASystemError) {
    int fd = shm_open(SharedDisplayBlockName(handle).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 16), 0);
    close(fd);
    EXPECT_THROW(MapSharedDisplayBlock(handle), EOSError);
    EXPECT_FALSE(SharedDisplayBlockMapped());
}

}  // namespace
