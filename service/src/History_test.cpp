/*
 * Checks the history answer by calling the service as several operators and reading back what it
 * reports. Each test makes a setting through ordinary calls, asks for its history and compares the
 * events. Events flattens the answer, with its nested rowset of changes, into plain structs that
 * can be compared and printed. The tests cover the life of a setting from creation to a verified
 * deletion, the merging of content calls with a save, and the refusal of operators without a
 * right.
 */
#include "ServiceTestSupport.h"

namespace {

using History = ServiceFixture;

// The defaulted comparison covers the order of changes too, so a test that compares whole events
// also fixes the order in which fields are listed.
struct Event {
    String who, what, state;
    // "field: old -> new" of each changed field, in the answer's order.
    std::vector<String> changes;
    bool operator==(const Event&) const = default;
};

// Lets a failed expectation print an event in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Event& e) {
    os << e.who << " " << e.what << " [" << e.state << "]";
    for (const String& c : e.changes) os << " {" << c << "}";
    return os;
}

// Reads the outer rowset row by row and opens the rowset inside VC_BGNR for the changes. On the
// way it checks the time order and that L_BGS equals the number of changes. An answer without rows
// gives an empty list.
std::vector<Event> Events(const ServiceAnswer& a) {
    std::vector<Event> out;
    RecordsetPtr rs = Rows(a);
    if (!rs) return out;
    double last = 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        Event e{VarToStr(rs->Value("VC_CZY")) + "/" + VarToStr(rs->Value("VC_CZYMC")),
                VarToStr(rs->Value("VC_CZLX")),
                VarToStr(rs->Value("VC_ZT")),
                {}};
        const double time = rs->Value("D_TIME").AsDouble();
        // Equal times are allowed, since calls made in quick succession may carry the same one.
        EXPECT_GE(time, last) << "oldest first";
        last = time;
        String error;
        RecordsetPtr detail = ReadRowsetXml(VarToStr(rs->Value("VC_BGNR")), &error);
        EXPECT_TRUE(detail) << error;
        for (detail->MoveFirst(); !detail->Eof(); detail->MoveNext())
            e.changes.push_back(VarToStr(detail->Value("VC_ZD")) + ": " + VarToStr(detail->Value("VC_YZ")) +
                                " -> " + VarToStr(detail->Value("VC_XZ")));
        EXPECT_EQ(rs->Value("L_BGS").AsInteger(), static_cast<int>(e.changes.size()));
        out.push_back(std::move(e));
    }
    return out;
}

// Events come oldest first, so the newest n are the last n: of seven events, n = 2 gives the sixth
// and seventh. With n at or above the size the whole list returns, which keeps the iterator from
// going before the start.
std::vector<Event> Newest(std::vector<Event> all, std::size_t n) {
    return n < all.size() ? std::vector<Event>(all.end() - static_cast<std::ptrdiff_t>(n), all.end()) : all;
}

// Follows one setting through its steps and compares complete events, so a surplus or misplaced
// change fails as surely as a missing one.
TEST_F(History, MadeEditedVerifiedEditedAndWithdrawnInOrderWithOperatorsAndChangedFields) {
    const String from = Day(2060, 1, 1), to = Day(2060, 12, 31);
    std::int64_t id = AddSetting(maker, from, to);
    // Edits before any verification. The state stays 新增, so the expected event lists the yield
    // alone.
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "6")).Status, 0);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
    // Edits a verified setting: the change is pending, and the event compares it with the verified
    // version. End date, yield and expression differ; the start date stays and must not be listed.
    ASSERT_EQ(
        Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, Day(2060, 6, 30), "7", "99", "[收益率]/360"))
            .Status,
        0);
    // After the withdrawal the newest version is the verified one again, so the expected changes
    // are those of the edit in reverse.
    ASSERT_EQ(ById(maker, "Undo_Dwjzgssz_Item", id).Status, 0);

    const String m = "maker/张制单", c = "checker/李复核";
    // The first event has no version before, so every field it holds is listed from empty, even
    // 计提天数 with the value 0.
    const std::vector<Event> expected = {
        {m,
         "新增",
         "新增",
         {"状态:  -> 新增", "分级基金代码:  -> 150001", "开始日期:  -> 2060-01-01",
          "结束日期:  -> 2060-12-31", "公式类型:  -> 自定义公式", "计提天数:  -> 0",
          "预期年化收益率(%):  -> 5", "自定义公式:  -> [收益率]/365"}},
        {m, "修改", "新增", {"预期年化收益率(%): 5 -> 6"}},
        {c, "复核", "复核", {"状态: 新增 -> 复核"}},
        {m,
         "修改",
         "修改",
         {"状态: 复核 -> 修改", "结束日期: 2060-12-31 -> 2060-06-30", "预期年化收益率(%): 6 -> 7",
          "自定义公式: [收益率]/365 -> [收益率]/360"}},
        {m,
         "撤回",
         "复核",
         {"状态: 修改 -> 复核", "结束日期: 2060-06-30 -> 2060-12-31", "预期年化收益率(%): 7 -> 6",
          "自定义公式: [收益率]/360 -> [收益率]/365"}},
    };
    EXPECT_EQ(Events(ById(viewer, "Get_Dwjzgssz_History", id)), expected);

    // A deletion and its verification.
    ASSERT_EQ(
        Call(maker, "Del_Dwjzgssz_Item", Doc("Params", {{"Verify", "1"}, {"ItemID", IntToStr(id)}})).Status,
        0);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
    // The five earlier events were compared above, so only the deletion and its verification are
    // looked at.
    EXPECT_EQ(Newest(Events(ById(checker, "Get_Dwjzgssz_History", id)), 2),
              (std::vector<Event>{{m, "删除", "删除", {"状态: 复核 -> 删除"}},
                                  {c, "复核", "作废", {"状态: 删除 -> 作废"}}}));
}

// Covers both ways a run of content calls can end: in a save that takes it in, and at the end of
// the log with no save.
TEST_F(History, AnEditorsContentCallsMakeOneEventWithItsSaveAndStandAloneOtherwise) {
    // A specific setting: its parameters are removed and stored again before the setting is saved.
    std::int64_t id = Rows(Call(maker, "Get_TDDWJZGS_ID", ""))->Value("C").AsInt64();
    // Acts as the editor does: one call removes the parameters, then one call for each stores it
    // again. Only :d_clr varies between runs; :l_jjdm returns with the same value.
    auto store = [&](const char* date) {
        const String where = IntToStr(id);
        EXPECT_EQ(Call(maker, "Del_TDDWJZGS_CSZ",
                       Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", "150001"}, {"l_id", where}}))
                      .Status,
                  0);
        for (auto [code, value] : {std::pair{":d_clr", date}, std::pair{":l_jjdm", "150001"}})
            EXPECT_EQ(Call(maker, "Insert_TDDWJZGS_CSZ",
                           Doc("Param", {{"ztbh", "1001"},
                                         {"fjjjdm", "150001"},
                                         {"l_id", where},
                                         {"csdm", code},
                                         {"csz", value}}))
                          .Status,
                      0);
    };
    // The fields are the same for adding and editing, so in the second round only the state and
    // the stored parameter can differ.
    auto save = [&](const char* method) {
        return Call(maker, method,
                    Doc("Param",
                        {{"ID", IntToStr(id)},
                         {"verify", "1"},
                         {"ztbh", "1001"},
                         {"bdate", Day(2061, 1, 1)},
                         {"edate", Day(2061, 12, 31)},
                         {"fjjjdm", "150001"},
                         {"yqnhsyl", "4"},
                         {"gslx", "99"},
                         {"l_dwjzgsid", "28"}},
                        "select jz from nav"));
    };
    store("20250101");
    // Adding answers with the setting's ID as its status, whereas editing answers 0.
    ASSERT_EQ(save("Add_TDDwjzgssz_Item").Status, id);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
    store("20260101");
    ASSERT_EQ(save("Edit_TDDwjzgssz_Item").Status, 0);
    std::vector<Event> events = Events(ById(checker, "Get_Dwjzgssz_History", id));
    // Add, verify and edit: the content calls around them must not appear as events of their own.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].what, "新增");
    // The new setting lists many fields, so the test searches for this one. It also shows that the
    // code :d_clr is replaced by the parameter's name.
    EXPECT_NE(std::find(events[0].changes.begin(), events[0].changes.end(), "参数：成立日:  -> 20250101"),
              events[0].changes.end())
        << events[0];
    // Only the value that differs, not the removal and the new insertion of each.
    EXPECT_EQ(
        events[2],
        (Event{
            "maker/张制单", "修改", "修改", {"状态: 复核 -> 修改", "参数：成立日: 20250101 -> 20260101"}}));

    // A formula setting's accrual method changed on its own, with no save after it.
    const String from = Day(2062, 1, 1), to = Day(2062, 12, 31);
    std::int64_t main = NewId(maker);
    // An empty tierId adds an accrual method, any other edits that one. The rate is the only value
    // that varies.
    auto tier = [&](const String& tierId, const char* tcbl) {
        return Call(maker, tierId.empty() ? "Add_DwjzgsszJtfs_Item" : "Edit_DwjzgsszJtfs_Item",
                    Doc("Param", {{"l_bhxx", "0"},
                                  {"vc_tjxx", "D"},
                                  {"en_min", "0"},
                                  {"vc_tjsx", "X"},
                                  {"en_max", "0"},
                                  {"l_bhsx", "0"},
                                  {"ID", tierId},
                                  {"l_mainid", IntToStr(main)},
                                  {"l_bdsy", "0"},
                                  {"en_bdsy", "0"},
                                  {"en_tcbl", tcbl}}));
    };
    // The status of an added method is its ID, needed for the edit below.
    const int tierId = tier("", "10").Status;
    ASSERT_GT(tierId, 0);
    ASSERT_EQ(Call(maker, "Add_Dwjzgssz_Item", SaveText(main, from, to, "5", "1")).Status, main);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", main).Status, 0);
    // No save follows, so this call waits until the log ends and then makes an event under its own
    // caption.
    ASSERT_EQ(tier(IntToStr(tierId), "20").Status, 0);
    events = Events(ById(checker, "Get_Dwjzgssz_History", main));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(std::find(events[0].changes.begin(), events[0].changes.end(),
                        "计提方式:  -> (D, X)，保底收益：否，保底收益率(%)：0，提成比例(%)：10"),
              events[0].changes.end())
        << events[0];
    EXPECT_EQ(
        events[2],
        (Event{"maker/张制单",
               "修改计提方式",
               "修改",
               {"状态: 复核 -> 修改",
                "计提方式: (D, X)，保底收益：否，保底收益率(%)：0，提成比例(%)：10 -> (D, X)，保底收益：否，"
                "保底收益率(%)：0，提成比例(%)：20"}}));
}

// Compares a refused operator and an unknown ID, which give different errors, with an operator who
// may read the setting.
TEST_F(History, OnlyOperatorsWithARightOnTheAccountSetMayReadIt) {
    std::int64_t id = AddSetting(maker, Day(2063, 1, 1), Day(2063, 12, 31));
    svc->CreateOperator("stranger", "王路人", kTestPassword, false);
    ServiceSession stranger = *svc->Login("stranger", kTestPassword);
    ServiceAnswer refused = ById(stranger, "Get_Dwjzgssz_History", id);
    EXPECT_LT(refused.Status, 0);
    EXPECT_EQ(refused.Error, "当前操作员没有账套1001的使用权限");
    EXPECT_EQ(ById(maker, "Get_Dwjzgssz_History", 999999).Error, "单位净值公式设置记录（ID 999999）不存在");
    // An operator's own audit entries under the same number are no setting's history.
    EXPECT_EQ(Events(ById(maker, "Get_Dwjzgssz_History", id)).size(), 1u);
}

}  // namespace
