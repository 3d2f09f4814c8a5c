/*
 * Drives a BusinessService end to end: a test passes an operator session, a method name and an XML
 * text to Call, then checks the ServiceAnswer. A refusal has a negative Status and an Error text;
 * a success has zero or a positive number in Status, such as the new ID or a count, and lookups
 * put a recordset in Result, which Rows unpacks. The fixture supplies the shared state: the
 * service svc, its store, and the seeded operators maker, checker and viewer. Tests that add
 * settings use years from 2061 on, clear of the demo periods of 2024 and 2025, because overlapping
 * periods are refused. After refused calls the tests read the data back to show that nothing was
 * stored.
 */
#include <fstream>
#include <iterator>
#include <set>

#include "ServiceTestSupport.h"

namespace {

using Service = ServiceFixture;

// A wrong password, an unknown name and an empty password all give an empty optional. The second
// half looks for the clear password in what was stored.
TEST_F(Service, LoginChecksTheSaltedHashAndStoresNoClearPassword) {
    EXPECT_TRUE(svc->Login("maker", kTestPassword).has_value());
    EXPECT_FALSE(svc->Login("maker", "wrong").has_value());
    EXPECT_FALSE(svc->Login("nobody", kTestPassword).has_value());
    EXPECT_FALSE(svc->Login("maker", "").has_value());
    // On PostgreSQL there is no local database file to scan, so the operators table is searched
    // instead. Salt and hash are binary, hence the password is converted to UTF-8 bytes before
    // position() compares them.
    if (store->Postgres()) {
        EXPECT_EQ(store->Query(
                      "SELECT COUNT(*) FROM operators WHERE position(convert_to('" + String(kTestPassword) +
                      "', 'UTF8') in salt || hash) > 0 OR code || name LIKE '%" + kTestPassword + "%'"),
                  "0");
        return;
    }
    svc.reset();  // flush the journal into the file
    String bytes;
    // Recently committed rows may still be in the write-ahead log beside the main file, so both
    // are read. If the log is gone after closing, its stream yields no characters and adds
    // nothing.
    for (const char* suffix : {"", "-wal"}) {
        // Binary mode keeps the bytes as they are on disk; newline translation could alter what is
        // searched.
        std::ifstream in(path + suffix, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(bytes.find(kTestPassword), String::npos);
}

// The text with one attribute's value replaced.
String With(String text, const String& attr, const String& value) {
    // The opening quote is part of the search key, so the name is matched together with its
    // value's start. The attribute must occur in the text: with npos, the addition below would
    // wrap round to a small index. The first match is the one replaced.
    String quoted = attr + "=\"";
    std::size_t at = text.find(quoted) + quoted.size();
    // For <Param Jtts="5"/> the key starts at 7 and is 6 long, so at is 13; the closing quote is
    // at 14 and exactly one character is replaced.
    return text.replace(at, text.find('"', at) - at, Attr(value));
}

// Each row spoils one thing and names a fragment of the expected message, so a call refused for
// some other reason fails the test too.
TEST_F(Service, BadCallsAnswerAClearErrorAndChangeNothing) {
    struct BadCall {
        const char* method;
        String params;
        const char* errorPart;
    };
    // Valid as it stands: ID 0 asks for a new ID and January 2060 is free. The rows built on it
    // are therefore refused only for the part they change.
    const String good = SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31));
    // The first two rows send the valid text under a plural and a lower-case method name, as names
    // must match exactly. Later rows go from broken XML through missing and mistyped values to
    // rules that need stored data: a fund code of another account set, a period overlapping the
    // demo settings, an ID that was not issued. Both 1e300 and 2.5 are numbers, yet neither is
    // accepted as a count of days.
    const BadCall calls[] = {
        {"Add_Dwjzgssz_Items", good, "未知的业务方法"},
        {"add_dwjzgssz_item", good, "未知的业务方法"},
        {"Add_Dwjzgssz_Item", "<Param ID=\"0\"", "格式错误"},
        {"Add_Dwjzgssz_Item", "", "为空"},
        {"Add_Dwjzgssz_Item", "<param ID=\"0\"/>", "根元素"},
        {"Add_Dwjzgssz_Item", "<Param ID=\"0\" ztbh=\"1001\"/>", "缺少参数"},
        {"Add_Dwjzgssz_Item", SaveText(0, "2060-13-01", Day(2060, 1, 31)), "不是日期"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31), "abc"), "不是数值"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31), "-1"), "不能为负数"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 2, 1), Day(2060, 1, 31)), "结束日期"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31), "5", "2"), "公式类型"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31), "5", "1"), "计提方式"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31), "5", "99", "x", "150011"),
         "不属于"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31), "5", "99", "x", "", "2001"),
         "不是分级基金"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2060, 1, 1), Day(2060, 1, 31), "5", "99", "x", "", "1x"),
         "不是整数"},
        {"Add_Dwjzgssz_Item", SaveText(0, Day(2025, 3, 1), Day(2025, 3, 31)), "重叠"},
        {"Add_Dwjzgssz_Item", With(good, "Jtts", "1e300"), "计提天数"},
        {"Add_Dwjzgssz_Item", With(good, "Jtts", "2.5"), "计提天数"},
        {"Add_Dwjzgssz_Item", With(good, "ID", "99999999999"), "不存在"},
        {"Verify_Dwjzgssz_Item", "<Params/>", "缺少参数ItemID"},
        {"Verify_Dwjzgssz_Item", "<Params ItemID=\"1\" ItemID=\"2\"/>", "ItemID"},
        {"Del_Dwjzgssz_Item", "<Params Verify=\"yes\" ItemID=\"1\"/>", "应为0或1"},
    };
    // The checker may use both account sets, and flag 1 includes void records and all periods, so
    // this snapshot covers more than a default list would.
    const String before = VarToStr(
        Call(checker, "Get_Dwjzgssz_List", Doc("param", {{"ztbh", "1001,1002"}, {"flag", "1"}})).Result);
    for (const BadCall& c : calls) {
        SCOPED_TRACE(String(c.method) + " " + c.params);
        ServiceAnswer a = Call(maker, c.method, c.params);
        EXPECT_LT(a.Status, 0);
        EXPECT_NE(a.Error.find(c.errorPart), String::npos) << a.Error;
        // A refusal must leave Result empty, so a caller that overlooks Status has no half-built
        // data to work with.
        EXPECT_TRUE(a.Result.IsEmpty());
    }
    // Compared once after the whole table: a stray write by one of the calls shows here, but not
    // which call made it.
    EXPECT_EQ(
        VarToStr(
            Call(checker, "Get_Dwjzgssz_List", Doc("param", {{"ztbh", "1001,1002"}, {"flag", "1"}})).Result),
        before);
}

TEST_F(Service, EveryMethodRefusesMalformedTextsWithoutChangingData) {
    // These methods all expect a document, so no entry may accept any of the texts below. A new
    // method that takes parameters belongs in this list.
    const char* methods[] = {"Account_GDDM_Mapping",  "Port_Seat_Mapping_List",
                             "Get_Account_SysParam",  "Stock_List",
                             "GetZTMC_List_Trade",    "Get_Fjjjdm_Dwjzgssz",
                             "Get_Dwjzgssz_List",     "Get_TDDwjzgssz_List",
                             "View_Dwjzgssz_Item",    "Add_Dwjzgssz_Item",
                             "PLAdd_Dwjzgssz_Item",   "Edit_Dwjzgssz_Item",
                             "Add_TDDwjzgssz_Item",   "Edit_TDDwjzgssz_Item",
                             "Del_Dwjzgssz_Item",     "Verify_Dwjzgssz_Item",
                             "Undo_Dwjzgssz_Item",    "GetJtfsCount_Dwjzgssz",
                             "Copy_Dwjzgssz_Jtfs",    "DelByMainID_DwjzgsszJtfs",
                             "Get_DwjzgsszJtfs_List", "Get_DwjzgsszJtfs_Item",
                             "Add_DwjzgsszJtfs_Item", "Edit_DwjzgsszJtfs_Item",
                             "Del_DwjzgsszJtfs_Item", "Get_TDDWJZGS_List_cdgz",
                             "Get_TDDWJZGS_TJ",       "Get_TDDWJZGS_CSZ",
                             "Del_TDDWJZGS_CSZ",      "Insert_TDDWJZGS_CSZ"};
    // In order: a tag cut short, a stray opening bracket after an unclosed root, an unknown root,
    // plain text, a lone UTF-8 continuation byte, and a document type that declares an external
    // entity.
    const String texts[] = {"<Param",
                            "<Params ItemID='1'><",
                            "<Zzz/>",
                            "not xml",
                            "<Param ItemID=\"\x80\"/>",
                            "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Param ID=\"&e;\"/>"};
    const String before = VarToStr(
        Call(checker, "Get_Dwjzgssz_List", Doc("param", {{"ztbh", "1001,1002"}, {"flag", "1"}})).Result);
    for (const char* m : methods) {
        for (const String& text : texts) {
            ServiceAnswer a = Call(maker, m, text);
            EXPECT_LT(a.Status, 0) << m << " " << text;
            EXPECT_FALSE(a.Error.empty()) << m;
            // The message may describe the problem but must not repeat the path named in the
            // entity declaration.
            EXPECT_EQ(a.Error.find("/etc/passwd"), String::npos);
        }
    }
    // The methods without parameters take the empty text.
    EXPECT_EQ(Rows(Call(maker, "TradeSeat_Info_List", ""))->RecordCount(), 3);
    EXPECT_EQ(
        VarToStr(
            Call(checker, "Get_Dwjzgssz_List", Doc("param", {{"ztbh", "1001,1002"}, {"flag", "1"}})).Result),
        before);
}

TEST_F(Service, TheOverlapRefusalNamesTheOtherSetting) {
    std::int64_t id = AddSetting(maker, Day(2061, 1, 1), Day(2061, 6, 30));
    // Both end days belong to a period, so the single shared day, 30 June, is enough for a
    // refusal.
    ServiceAnswer a = Call(maker, "Add_Dwjzgssz_Item", SaveText(0, Day(2061, 6, 30), Day(2061, 12, 31)));
    EXPECT_LT(a.Status, 0);
    // The message has to carry the ID and start date of the stored setting, so that the user can
    // find the one in the way.
    EXPECT_NE(a.Error.find("ID " + IntToStr(id)), String::npos) << a.Error;
    EXPECT_NE(a.Error.find("2061-01-01"), String::npos) << a.Error;
    // The next day, another fund code, or the other kind do not overlap.
    EXPECT_GT(Call(maker, "Add_Dwjzgssz_Item", SaveText(0, Day(2061, 7, 1), Day(2061, 12, 31))).Status, 0);
    // Exactly the same half-year as the first setting; only the fund code differs, and that alone
    // makes it acceptable.
    EXPECT_GT(Call(maker, "Add_Dwjzgssz_Item",
                   SaveText(0, Day(2061, 1, 1), Day(2061, 6, 30), "5", "99", "x", "150002"))
                  .Status,
              0);
}

// A shell whose server died after committing an addition repeats it with the same ID: the stored
// addition answers again; anything else under a stored ID is refused.
TEST_F(Service, AnAdditionSentAgainUnchangedIsAnsweredAsItWasAndWrittenOnce) {
    auto audit = [&] { return store->Query("SELECT COUNT(*) FROM audit_log"); };
    // The ID is fetched before the addition and sent with it. That is what makes the request
    // repeatable: with ID 0 a second sending could not be told from a new addition.
    const std::int64_t single = NewId(maker);
    const String singleText = SaveText(single, Day(2063, 1, 1), Day(2063, 6, 30));
    ASSERT_EQ(Call(maker, "Add_Dwjzgssz_Item", singleText).Status, single);
    const std::int64_t batch = NewId(maker);
    const String batchText = SaveText(batch, Day(2063, 7, 1), Day(2063, 7, 5));
    ASSERT_EQ(Call(maker, "PLAdd_Dwjzgssz_Item", batchText).Status, batch);
    // Taken after both first sendings, so the repeats below must leave the count exactly here.
    const String entries = audit();
    EXPECT_EQ(Call(maker, "Add_Dwjzgssz_Item", singleText).Status, single);
    EXPECT_EQ(Call(maker, "PLAdd_Dwjzgssz_Item", batchText).Status, batch);
    EXPECT_EQ(audit(), entries);
    // One half-year setting plus five one-day settings for 1 to 5 July make 6; a repeat that wrote
    // again would raise it. d_ksrq holds the date's number, so the comparison is numeric.
    EXPECT_EQ(store->Query("SELECT COUNT(*) FROM settings WHERE d_ksrq >= " +
                           IntToStr(static_cast<std::int64_t>(EncodeDate(2063, 1, 1).Value))),
              "6");

    struct Case {
        const char* what;
        const ServiceSession* who;
        const char* method;
        String text;
    };
    // The batch and single rows keep ID and text but swap the method. The batch ID is stored with
    // 1 July alone, not 1 to 5 July, and the single would need 181 daily settings, so neither
    // matches what is stored.
    const Case refused[] = {
        {"another yield", &maker, "Add_Dwjzgssz_Item",
         SaveText(single, Day(2063, 1, 1), Day(2063, 6, 30), "6")},
        {"another end", &maker, "Add_Dwjzgssz_Item", SaveText(single, Day(2063, 1, 1), Day(2063, 6, 29))},
        {"the batch as one", &maker, "Add_Dwjzgssz_Item", batchText},
        {"the single as a batch", &maker, "PLAdd_Dwjzgssz_Item", singleText},
        {"the other kind", &maker, "Add_TDDwjzgssz_Item", singleText},
    };
    for (const Case& c : refused) {
        ServiceAnswer a = Call(*c.who, c.method, c.text);
        EXPECT_LT(a.Status, 0) << c.what;
    }
    // The first refused row again, this time for its reason: the message must say that the ID is
    // already in use.
    EXPECT_NE(Call(maker, "Add_Dwjzgssz_Item", SaveText(single, Day(2063, 1, 1), Day(2063, 6, 30), "6"))
                  .Error.find("已被使用"),
              String::npos);
    // Once verified, or under another maker, it is no repeat either.
    ASSERT_GE(ById(checker, "Verify_Dwjzgssz_Item", single).Status, 0);
    EXPECT_LT(Call(maker, "Add_Dwjzgssz_Item", singleText).Status, 0);
    // The second maker gets the edit right on 1001, so a missing right cannot be what causes the
    // refusal.
    std::int64_t other = svc->CreateOperator("maker2", "钱制单", kTestPassword);
    svc->SetRights(other, 1001, RightEdit);
    EXPECT_LT(Call(*svc->Login("maker2", kTestPassword), "PLAdd_Dwjzgssz_Item", batchText).Status, 0);
    // Of everything since the first count, only the verification adds an entry; the repeats, the
    // refusals and the creation of the new operator add none.
    EXPECT_EQ(audit(), IntToStr(StrToInt64(entries) + 1));
}

TEST_F(Service, TheChangeMarkMovesWithEveryCommittedChangeOfAnyConnection) {
    // Another host process on the same file.
    std::unique_ptr<BusinessService> other = BusinessService::OpenStore(store->Spec());
    // Gives -1 when the answer holds no recordset, which the check of start below turns into a
    // failure.
    auto mark = [&](BusinessService& s) {
        RecordsetPtr rs = Rows(s.Call(checker, "Get_Change_Mark", ""));
        return rs ? rs->Value("L_MARK").AsInt64() : -1;
    };
    const std::int64_t start = mark(*svc);
    ASSERT_GE(start, 0);
    // Equal marks on two connections show that the mark comes from the shared store and is not
    // counted by each service for itself.
    EXPECT_EQ(mark(*other), start);
    std::int64_t id = NewId(maker);
    EXPECT_EQ(mark(*svc), start) << "issuing an ID changes no data";
    // Writes go through one connection and the mark is read through the other where possible,
    // since a host must notice changes it did not make itself.
    ASSERT_EQ(
        other->Call(maker, "Add_Dwjzgssz_Item", SaveText(id, Day(2064, 1, 1), Day(2064, 12, 31))).Status, id);
    const std::int64_t added = mark(*svc);
    // Only growth is required, not a step of one, so callers should compare marks and not count
    // changes with them.
    EXPECT_GT(added, start);
    // A refused change leaves it.
    EXPECT_LT(ById(maker, "Verify_Dwjzgssz_Item", id).Status, 0);
    // The maker holds edit and delete rights on 1001 but not the verify right, so the call above
    // is refused and must not look like a change to other hosts.
    EXPECT_EQ(mark(*other), added);
    // Reads leave it.
    ASSERT_EQ(Call(checker, "Get_Dwjzgssz_List", Doc("Params", {{"ztbh", "1001"}, {"flag", "1"}})).Status, 0);
    EXPECT_EQ(mark(*svc), added);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
    const std::int64_t verified = mark(*other);
    EXPECT_GT(verified, added);
    // A verified setting can still be edited by its maker, and shortening its period counts as one
    // more committed change.
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, Day(2064, 1, 1), Day(2064, 6, 30))).Status, 0);
    EXPECT_GT(mark(*svc), verified);
}

TEST_F(Service, SessionsOfUnknownOperatorsAreRefused) {
    // The maker's real ID with the checker's name: the ID exists, so this is refused only if the
    // session's names are compared with the stored operator as well.
    ServiceSession forged{maker.OperatorId, "checker", "李复核"};
    ServiceAnswer a = Call(forged, "GetID_Dwjzgssz", "");
    EXPECT_LT(a.Status, 0);
    EXPECT_NE(a.Error.find("重新登录"), String::npos);
    EXPECT_LT(Call(ServiceSession{9999, "ghost", ""}, "Get_TDDWJZGS_ID", "").Status, 0);
}

TEST_F(Service, BothOverloadsDecodeTheirTexts) {
    String params = Doc("param", {{"l_ztbh", "1001"}});
    // CallText takes the method name and the parameters as GBK bytes, CallWide as UTF-16. Both
    // must arrive at the same answer as each other, Chinese names included.
    ServiceAnswer text = svc->CallText(maker, Utf8ToGbk("Get_Fjjjdm_Dwjzgssz"), Utf8ToGbk(params));
    ServiceAnswer wide = svc->CallWide(maker, Utf8ToUtf16("Get_Fjjjdm_Dwjzgssz"), Utf8ToUtf16(params));
    EXPECT_EQ(VarToStr(text.Result), VarToStr(wide.Result));
    RecordsetPtr rs = Rows(text);
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(VarToStr(rs->Value("fjjjdm")), "150001");
    EXPECT_EQ(VarToStr(rs->Value("fjjjmc")), "稳健A");
    // A GBK text with a broken double-byte character, and a lone UTF-16 surrogate.
    EXPECT_LT(svc->CallText(maker, "Get_Fjjjdm_Dwjzgssz", "<param l_ztbh=\"\x81\"/>").Status, 0);
    EXPECT_LT(svc->CallWide(maker, u"Get_Fjjjdm_Dwjzgssz",
                            std::u16string(u"<param l_ztbh=\"") + char16_t(0xD800) + u"\"/>")
                  .Status,
              0);
}

TEST_F(Service, ListsShowTheNewestVersionOfTheUsableAccountSets) {
    auto list = [&](const ServiceSession& who, std::initializer_list<std::pair<const char*, String>> attrs) {
        return Rows(Call(who, "Get_Dwjzgssz_List", Doc("param", attrs)));
    };
    // The values vary in form on purpose: a space after the comma, a dashed date, and a compact
    // date with a time. Both dates mean 1 March 2025, so the range is a single day.
    RecordsetPtr rs = list(checker, {{"ztbh", "1001, 1002"},
                                     {"bdate", "2025-03-01"},
                                     {"edate", "20250301 10:00"},
                                     {"verify", "1"},
                                     {"flag", "0"}});
    // The demo's 2025 settings of both account sets in force on 1 March, void ones and those of 2024
    // left out.
    ASSERT_EQ(rs->RecordCount(), 3);
    // Find moves the cursor to the matching row, and the checks below read from it; going on
    // without a match would test some other row.
    ASSERT_TRUE(rs->Find("VC_FJJJDM = '150011'"));
    EXPECT_EQ(rs->Value("state").AsInteger(), 3);
    EXPECT_EQ(rs->Value("VC_FJJJMC").AsString(), "双利A");
    EXPECT_EQ(rs->Value("DAYS").AsInteger(), 365);
    EXPECT_EQ(rs->Value("D_KSRQ").AsDateTime(), EncodeDate(2025, 1, 1));
    EXPECT_EQ(rs->Value("VC_LLR").AsString(), IntToStr(maker.OperatorId));
    // Scale and column type are checked besides the values, because callers format and edit by the
    // recordset's column descriptions.
    EXPECT_EQ(rs->Column(rs->ColumnIndex("EN_YQNHSYL")).NumericScale, 6);
    EXPECT_EQ(rs->Column(rs->ColumnIndex("D_KSRQ")).Type, ColumnType::DateTime);
    // flag 1: every period and the void record.
    RecordsetPtr all = list(checker, {{"ztbh", "1002"}, {"flag", "1"}});
    // Account set 1002 has three records and the viewer's three below are those of 1001, which
    // together make the six rows counted in HostileTextsStayData.
    EXPECT_EQ(all->RecordCount(), 3);
    EXPECT_TRUE(all->Find("state = 5"));
    // The viewer may not use 1002: its rows stay out.
    EXPECT_EQ(list(viewer, {{"ztbh", "1001,1002"}, {"flag", "1"}})->RecordCount(), 3);
    // The specific settings are their own list.
    EXPECT_EQ(Rows(Call(checker, "Get_TDDwjzgssz_List", Doc("param", {{"ztbh", "1001,1002"}, {"flag", "1"}})))
                  ->RecordCount(),
              2);
}

TEST_F(Service, BatchAddMakesOneSettingPerDayAllOrNone) {
    // The ID is needed before the setting exists, because the accrual method below is attached to
    // it through l_mainid.
    std::int64_t id = NewId(maker);
    auto jtfs = Doc("Param", {{"l_bhxx", "0"},
                              {"vc_tjxx", "D"},
                              {"en_min", "0"},
                              {"vc_tjsx", "X"},
                              {"en_max", "0"},
                              {"l_bhsx", "0"},
                              {"ID", ""},
                              {"l_mainid", IntToStr(id)},
                              {"l_bdsy", "0"},
                              {"en_bdsy", "0"},
                              {"en_tcbl", "15"}});
    ASSERT_GT(Call(maker, "Add_DwjzgsszJtfs_Item", jtfs).Status, 0);
    // Formula type 1 is refused without an accrual method, as the bad calls show, so the method
    // has to be added first.
    ServiceAnswer a =
        Call(maker, "PLAdd_Dwjzgssz_Item", SaveText(id, Day(2062, 2, 27), Day(2062, 3, 2), "0", "1", ""));
    ASSERT_EQ(a.Status, id) << a.Error;
    RecordsetPtr rs = Rows(
        Call(checker, "Get_Dwjzgssz_List",
             Doc("param", {{"ztbh", "1001"}, {"bdate", Day(2062, 1, 1)}, {"edate", Day(2062, 12, 31)}})));
    // 2062 is not a leap year: 27 and 28 February, 1 and 2 March make four settings.
    ASSERT_EQ(rs->RecordCount(), 4);
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        EXPECT_EQ(rs->Value("DAYS").AsInteger(), 1);
        EXPECT_EQ(rs->Value("state").AsInteger(), 2);
        String main = VarToStr(rs->Value("L_ID"));
        // The method was added once, under the first ID, yet each day's setting must have one of
        // its own. GetJtfsCount_Dwjzgssz returns the count in Status.
        EXPECT_EQ(Call(checker, "GetJtfsCount_Dwjzgssz", Doc("Param", {{"l_mainid", main}})).Status, 1)
            << main;
    }
    rs->MoveFirst();
    // The first day keeps the requested ID, which is how a repeated batch can be recognised; the
    // other days receive IDs of their own.
    EXPECT_EQ(rs->Value("L_ID").AsInt64(), id);
    EXPECT_EQ(rs->Value("D_KSRQ").AsDateTime(), EncodeDate(2062, 2, 27));

    // A batch whose last day overlaps an existing setting stores nothing.
    std::int64_t other = NewId(maker);
    // 20 to 26 February are free and only the 27th clashes. Storing day by day without undoing
    // would leave 11 rows instead of the 4 checked below.
    ServiceAnswer clash =
        Call(maker, "PLAdd_Dwjzgssz_Item", SaveText(other, Day(2062, 2, 20), Day(2062, 2, 27)));
    EXPECT_LT(clash.Status, 0);
    EXPECT_EQ(
        Rows(Call(checker, "Get_Dwjzgssz_List",
                  Doc("param", {{"ztbh", "1001"}, {"bdate", Day(2062, 1, 1)}, {"edate", Day(2062, 12, 31)}})))
            ->RecordCount(),
        4);
    // At most 3,660 days in one request: 2070-01-01 to 2080-01-08 is exactly that, one day more is refused.
    std::int64_t longest = NewId(maker);
    // Ten years with the leap days of 2072 and 2076 are 3,652 days, to 1 January 2080; seven more
    // days and the counted first day make 3,660. The refused range ends on 9 January and so has
    // 3,661.
    String longText = SaveText(longest, Day(2070, 1, 1), Day(2080, 1, 8));
    EXPECT_EQ(Call(maker, "PLAdd_Dwjzgssz_Item", longText).Status, longest);
    std::int64_t tooLongId = NewId(maker);
    ServiceAnswer tooLong =
        Call(maker, "PLAdd_Dwjzgssz_Item", SaveText(tooLongId, Day(2090, 1, 1), Day(2100, 1, 9)));
    EXPECT_LT(tooLong.Status, 0);
    EXPECT_NE(tooLong.Error.find("3660"), String::npos);
    // StateOf gives -1 for an ID without a setting: the refused batch stored nothing under its ID.
    EXPECT_EQ(StateOf(tooLongId), -1);
}

TEST_F(Service, HostileTextsStayData) {
    // Fragments of SQL, XML, a file path and format directives, and Chinese text mixed with quotes
    // and markup characters. Each has a meaning to some layer it passes through.
    const String hostile[] = {
        "1'; DROP TABLE settings; --",        "\" OR 1=1 --",     "<x>&amp;</x>", "]]>",
        "Robert'); DELETE FROM operators;--", "../../etc/passwd", "%s%n%d",       "中文'\"&<>"};
    for (const String& h : hostile) {
        SCOPED_TRACE(h);
        // In an attribute that must be a number or a date: refused, with the value quoted back.
        for (const char* attr : {"ztbh", "bdate", "edate", "yqnhsyl", "Jtts", "ID", "gslx", "verify"}) {
            String text = With(SaveText(0, Day(2063, 1, 1), Day(2063, 1, 1)), attr, h);
            EXPECT_LT(Call(maker, "Add_Dwjzgssz_Item", text).Status, 0) << attr;
        }
        // In every attribute of an accrual method: refused, nothing stored.
        std::int64_t main = NewId(maker);
        // A complete, acceptable method; the loop spoils one attribute at a time so that the
        // others cannot cause the refusal.
        const String method = Doc("Param", {{"l_bhxx", "0"},
                                            {"vc_tjxx", "D"},
                                            {"en_min", "0"},
                                            {"vc_tjsx", "X"},
                                            {"en_max", "0"},
                                            {"l_bhsx", "0"},
                                            {"ID", ""},
                                            {"l_mainid", IntToStr(main)},
                                            {"l_bdsy", "0"},
                                            {"en_bdsy", "0"},
                                            {"en_tcbl", "1"}});
        for (const char* attr : {"l_bhxx", "vc_tjxx", "en_min", "vc_tjsx", "en_max", "l_bhsx", "l_mainid",
                                 "l_bdsy", "en_bdsy", "en_tcbl"})
            EXPECT_LT(Call(maker, "Add_DwjzgsszJtfs_Item", With(method, attr, h)).Status, 0) << attr;
        EXPECT_EQ(Call(maker, "GetJtfsCount_Dwjzgssz", Doc("Param", {{"l_mainid", IntToStr(main)}})).Status,
                  0);
        EXPECT_LT(Call(maker, "Get_Dwjzgssz_List", Doc("param", {{"ztbh", h}, {"flag", "1"}})).Status, 0);
        // As a graded fund code: not one of the account set's codes.
        EXPECT_LT(
            Call(maker, "Add_Dwjzgssz_Item", SaveText(0, Day(2063, 1, 1), Day(2063, 1, 1), "5", "99", "x", h))
                .Status,
            0);
        // As a formula text and a parameter value: stored and read back unchanged.
        ServiceAnswer id = Call(maker, "Get_TDDWJZGS_ID", "");
        std::int64_t newId = Rows(id)->Value("C").AsInt64();
        // The same string serves as fund code, parameter name and value, so it is both stored here
        // and used as a search key by the read below.
        ASSERT_EQ(
            Call(maker, "Insert_TDDWJZGS_CSZ",
                 Doc("Param",
                     {{"ztbh", "1001"}, {"fjjjdm", h}, {"l_id", IntToStr(newId)}, {"csdm", h}, {"csz", h}}))
                .Status,
            0);
        RecordsetPtr value = Rows(
            Call(maker, "Get_TDDWJZGS_CSZ",
                 Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", h}, {"l_id", IntToStr(newId)}, {"csdm", h}})));
        ASSERT_EQ(value->RecordCount(), 1);
        EXPECT_EQ(VarToStr(value->Value("vc_csz")), h);
        // h refers to the array element itself, so the pointer difference is its index. The eight
        // strings get the years 2064 to 2071, one day in each, and their settings do not overlap.
        std::int64_t day = 2064 + static_cast<int>(&h - hostile);
        // The last argument of Doc is the text inside the element; it is stored as the formula and
        // comes back as vc_Expression.
        String save = Doc("Param",
                          {{"ID", IntToStr(newId)},
                           {"verify", "1"},
                           {"ztbh", "1001"},
                           {"bdate", Day(day, 1, 1)},
                           {"edate", Day(day, 1, 1)},
                           {"fjjjdm", ""},
                           {"yqnhsyl", "0"},
                           {"gslx", "99"},
                           {"l_dwjzgsid", "28"}},
                          h);
        ASSERT_EQ(Call(maker, "Add_TDDwjzgssz_Item", save).Status, newId);
        RecordsetPtr view =
            Rows(Call(maker, "View_Dwjzgssz_Item", Doc("Params", {{"ItemID", IntToStr(newId)}})));
        EXPECT_EQ(VarToStr(view->Value("vc_Expression")), h);
    }
    // Every table is still there and whole.
    EXPECT_EQ(Rows(Call(checker, "Get_Dwjzgssz_List", Doc("param", {{"ztbh", "1001,1002"}, {"flag", "1"}})))
                  ->RecordCount(),
              6);
    // A login reads the operators table, so it would fail had the DELETE text been run. The six
    // rows above exclude the settings saved in the loop, which are of the specific kind and have
    // their own list.
    EXPECT_TRUE(svc->Login("checker", kTestPassword).has_value());
}

TEST_F(Service, LookupsAnswerTheHostsColumns) {
    RecordsetPtr gddm = Rows(Call(maker, "Account_GDDM_Mapping", "<param FundID=\"1001\"/>"));
    ASSERT_EQ(gddm->RecordCount(), 2);
    EXPECT_GE(gddm->FindColumn("vc_gdmc"), 0);
    RecordsetPtr seats = Rows(Call(maker, "Port_Seat_Mapping_List", "<param FundID=\"1001\"/>"));
    EXPECT_EQ(seats->RecordCount(), 2);
    EXPECT_GE(seats->FindColumn("VC_XWMC"), 0);
    EXPECT_EQ(Rows(Call(maker, "TradeSeat_Info_List", ""))->RecordCount(), 3);
    // An empty attribute sets no condition: class 1 in any market gives two stocks, and with both
    // attributes empty all five are returned.
    RecordsetPtr stocks = Rows(Call(maker, "Stock_List", "<param ZQLB=\"1\" SCLB=\"\"/>"));
    ASSERT_EQ(stocks->RecordCount(), 2);
    stocks->MoveFirst();
    EXPECT_TRUE(stocks->Find("vc_zqdm = '600000'"));
    // A missing code has to arrive as null, not as an empty string.
    EXPECT_TRUE(stocks->Value("vc_scbm").IsNull());
    EXPECT_EQ(stocks->Value("l_sclb").AsInteger(), 1);
    EXPECT_EQ(Rows(Call(maker, "Stock_List", "<param ZQLB=\"\" SCLB=\"\"/>"))->RecordCount(), 5);
    // Reads the value by position because the answer is a single column; the default is passed
    // along for the service to apply.
    auto param = [&](const char* fund, const char* name, const char* def) {
        RecordsetPtr rs =
            Rows(Call(maker, "Get_Account_SysParam",
                      Doc("Param", {{"FundID", fund}, {"Param", name}, {"Default", def}, {"Desc", ""}})));
        rs->MoveFirst();
        return VarToStr(rs->Value(0));
    };
    EXPECT_EQ(param("0", "JCSZ_DWJZGSSZSFFH", "3"), "1");
    // The name is in lower case here, so parameter names are matched without regard to case.
    EXPECT_EQ(param("1001", "jcsz_dwjzgsszsffh", "3"), "1");  // a fund without its own value takes fund 0's
    // The caller's default is used only when no value is stored; above, the stored 1 wins over the
    // default 3.
    EXPECT_EQ(param("0", "NO_SUCH_PARAM", "7"), "7");
    // Its callers write the root as "<param/>" and as "<Param/>"; a root of another name is still refused.
    for (const char* root : {"param", "Param", "PARAM"}) {
        RecordsetPtr name = Rows(Call(maker, "GetZTMC_List_Trade", String("<") + root + " ZTBH=\"1002\"/>"));
        ASSERT_EQ(name->RecordCount(), 1) << root;
        EXPECT_EQ(VarToStr(name->Value("vc_name")), "双利分级基金");
    }
    EXPECT_LT(Call(maker, "GetZTMC_List_Trade", "<Params ZTBH=\"1002\"/>").Status, 0);
    // Elsewhere the root is taken exactly as each method's callers write it.
    EXPECT_LT(Call(maker, "Get_Fjjjdm_Dwjzgssz", "<Param l_ztbh=\"1002\" />").Status, 0);
    // The viewer may not use 1002. The name lookup answers that with an empty recordset, while the
    // fund code lookup below refuses the call, and callers have to handle both.
    EXPECT_EQ(Rows(Call(viewer, "GetZTMC_List_Trade", "<param ZTBH=\"1002\"/>"))->RecordCount(), 0);
    EXPECT_LT(Call(viewer, "Get_Fjjjdm_Dwjzgssz", "<param l_ztbh=\"1002\" />").Status, 0);
}

TEST_F(Service, HostServicesForTheShell) {
    // The type name narrows the three account sets to the two graded funds; without it all three
    // are returned.
    auto sets = svc->AccountSets(maker, "分级基金");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].Code, 1001);
    EXPECT_EQ(sets[0].Rights, RightEdit | RightDelete);
    EXPECT_EQ(svc->AccountSets(maker).size(), 3u);
    // 0 and -1 differ: in 1001 the viewer may look but change nothing, whereas 1002 is not open to
    // the viewer at all.
    EXPECT_EQ(svc->AccountSetRights(viewer, 1001), 0);
    EXPECT_EQ(svc->AccountSetRights(viewer, 1002), -1);
    EXPECT_EQ(svc->FunctionRights(checker, "单位净值公式设置"), 7);
    EXPECT_EQ(svc->FunctionRights(viewer, "单位净值公式设置"), 0);
    auto users = svc->Dictionary(maker, "用户列表");
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[0].Key, IntToStr(maker.OperatorId));
    EXPECT_EQ(users[0].Label, "张制单");
    // This dictionary depends on the session and holds the viewer's one account set; the next one
    // lists all three, even for the viewer.
    EXPECT_EQ(svc->Dictionary(viewer, "用户账套").size(), 1u);
    EXPECT_EQ(svc->Dictionary(viewer, "基金账套").size(), 3u);
    EXPECT_EQ(svc->Dictionary(maker, "币种").size(), 3u);
    // Date values count days, so the tolerance is one full day, enough for the gap between a bare
    // date and the present time.
    EXPECT_NEAR(svc->DatabaseDate().Value, Now().Value, 1.0);
}

TEST_F(Service, TheDemoDataHoldsSettingsInEveryState) {
    RecordsetPtr rs =
        Rows(Call(checker, "Get_Dwjzgssz_List", Doc("param", {{"ztbh", "1001,1002"}, {"flag", "1"}})));
    std::set<int> states;
    // The set drops order and repeats. As the list has six rows and all six states must appear,
    // each state is held by exactly one record.
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) states.insert(rs->Value("state").AsInteger());
    EXPECT_EQ(states, (std::set<int>{0, 1, 2, 3, 4, 5}));
    auto sets = svc->AccountSets(checker, "分级基金");
    ASSERT_GE(sets.size(), 2u);
    for (const auto& set : sets) EXPECT_EQ(set.Rights, RightEdit | RightDelete | RightVerify);
}

TEST_F(Service, ReopeningKeepsDataAndSeedingTwiceChangesNothing) {
    std::int64_t id = AddSetting(maker, Day(2065, 1, 1), Day(2065, 1, 31));
    // The first service is closed before the reopening, so what is read afterwards comes from the
    // store and not from its memory.
    svc.reset();
    svc = BusinessService::OpenStore(store->Spec());
    // Seeding with another password must find the existing operators and return their IDs. The
    // login below shows that the old password still holds.
    DemoData again = SeedDemoData(*svc, "another password");
    EXPECT_EQ(again.Maker, demo.Maker);
    EXPECT_TRUE(svc->Login("maker", kTestPassword).has_value());
    // 2 is the state that newly added settings also show in the batch test, so neither the
    // reopening nor the second seeding altered this one.
    EXPECT_EQ(StateOf(id), 2);
}

}  // namespace
