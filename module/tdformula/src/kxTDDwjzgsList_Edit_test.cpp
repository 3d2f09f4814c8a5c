/*
 * Drives the formula setting dialog against scripted services and a scripted message host, then
 * checks its controls, the request strings it sends and the messages it shows. Small builders turn
 * literals into the rowsets the services return. The fixture queues those answers before the
 * dialog asks for them, builds the catalogue so that a formula is selected, and lets a test reach
 * the parameter controls by position. Answers to one method are served in the order queued and the
 * last one keeps being served, so a new answer needs the old ones forgotten first. Messages must
 * likewise be announced before the step that shows them, because teardown fails on leftovers.
 */
#include "tdformula/kxTDDwjzgsList_Edit.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "base/DateTime.h"
#include "host/kxBusiness.h"
#include "kx/CheckComboBox.h"
#include "kx/ComboBook.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTimePicker.h"
#include "kx/HostData.h"
#include "vcl/Graphics.h"
#include "vcl/TestHost.h"

namespace {

// One parameter definition as the service returns it. The kind picks the control: 1 an account
// book, 2 a date, 3 a code list, 4 a fixed list, 5 a number, 6 a text, 9 a list that depends on
// another parameter; the tests also use 7, which gets a caption but no control. With multi "1",
// kinds 3 and 4 become check lists and kind 1 allows several choices.
struct Def {
    const char* kind;
    const char* code;
    const char* caption;
    // For a fixed list this holds value,caption pairs split by semicolons: "1,是;0,否" shows 是 and 否
    // and yields 1 and 0. For kinds 1, 3 and 9 it names the source of the list.
    const char* content;
    const char* multi;
    // Flag "1" asks for the bare form of a value in the formula and any other for the quoted or
    // to_date form; text is quoted under both.
    const char* format;
};

// An empty vector still gives a rowset with its columns, which stands for a formula without
// parameters.
String Defs(const std::vector<Def>& defs) {
    std::vector<std::vector<String>> rows;
    for (const Def& d : defs) rows.push_back({d.kind, d.code, d.caption, d.content, d.multi, d.format});
    return RowsetOf({"l_cslx", "vc_csdm", "vc_csmc", "vc_csnr", "l_multi", "l_csgs"}, rows);
}

struct Entry {
    const char* id;
    const char* name;
    const char* text;
};

String Catalogue(const std::vector<Entry>& entries) {
    std::vector<std::vector<String>> rows;
    // The columns follow the order of the header below, name before id, not the order of the
    // struct's fields. The remark is built from the name, so a test can tell which entry's remark
    // is on display. The String conversion is needed because two char pointers cannot be added.
    for (const Entry& e : entries) rows.push_back({e.name, e.id, e.text, String("说明") + e.name});
    return RowsetOf({"vc_name", "l_id", "vc_sql", "vc_bz"}, rows);
}

// The code "x" matches no parameter in the tests, yet the values load, so the dialog goes by the
// code it asked for and not by the one in the row.
String Stored(const String& value) {
    return RowsetOf({"l_id", "vc_csdm", "vc_csz"}, {{"77", "x", value}});
}

// A successful answer without rows, which the dialog treats differently from a failed call:
// loading goes on to the next parameter.
String NoneStored() {
    return RowsetOf({"l_id", "vc_csdm", "vc_csz"}, {});
}

// Each test gets a fresh main form, dialog and set of answers. The dialog comes up with two
// account sets and two fund codes but no catalogue, so a test must call Panel or BuildCatalogue
// before it touches parameters.
class TDEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        books.AddBook("分级基金", "1001", "稳健分级", hgEdit | hgDelete | hgVerify);
        books.AddBook("分级基金", "1002", "双利分级", hgEdit | hgDelete | hgVerify);
        main.reset(new TForm(nullptr));
        main->SetBounds(0, 0, 1000, 700);
        Application->SetMainForm(main.get());
        main->Show();
        provider.Answer("Get_Account_SysParam", 0, Variant(RowsetOf({"v"}, {{"1"}})));
        // 150001 comes first and is the fjjjdm found in the requests of tests that pick no other
        // code.
        provider.Answer("Get_Fjjjdm_Dwjzgssz", 0, Variant(RowsetOf({"fjjjdm"}, {{"150001"}, {"150002"}})));
        dlg.reset(NewComponent<TFrmTDDwjzgsList_Edit>(main.get()));
    }
    void TearDown() override {
        // The dialog goes before the main form it was created on.
        dlg.reset();
        main.reset();
        Application->SetMainForm(nullptr);
        // A message that was announced but never shown counts as an error too, so each
        // ExpectMessage also asserts that the message appears.
        EXPECT_EQ(host.Pending(), 0);
        // The streamed text is evaluated only when the check fails, so taking the first problem
        // never reads an empty list.
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
    }
    // The catalogue with one formula (or those given) whose parameters are defs; the first is selected.
    void Panel(const std::vector<Def>& defs, std::vector<Entry> entries = {{"30", "份额折算公式", "f()"}}) {
        provider.Answer("Get_TDDWJZGS_List_cdgz", 0, Variant(Catalogue(entries)));
        // This adds to the queue instead of replacing it: an answer a test queued earlier for the
        // same method is served first.
        provider.Answer("Get_TDDWJZGS_TJ", 0, Variant(Defs(defs)));
        dlg->BuildCatalogue("");
    }
    template <class T>
    T* Param(int n) {
        // Controls are named by the position of their definition, counted from 1, and a definition
        // without a control still uses up its number. The result is null both when there is no
        // such control and when it has another class, so asking for TControl tests presence alone.
        return dynamic_cast<T*>(dlg->FindComponent("kx_" + std::to_string(n)));
    }
    // Gives the parameters of every call so far in the order made. The list grows over the whole
    // test, so later checks look at the last element or compare with an earlier count.
    std::vector<String> CallsOf(const String& method) const {
        std::vector<String> out;
        for (const auto& c : provider.Calls())
            if (c.method == method) out.push_back(c.params);
        return out;
    }
    void SelectAccountSet(const String& code) { dlg->cbZt->SelectByCode(code); }

    // Declared before the scope that takes its address, and so destroyed after it. The host and
    // the provider likewise outlive the form and the dialog below them.
    TStaticHostData books;
    THostDataScope scope{&books};
    TScriptedHost host;
    TTestProvider provider;
    ComponentPtr<TForm> main;
    ComponentPtr<TFrmTDDwjzgsList_Edit> dlg;
};

// Builds one panel with each kind and checks class, place and options by position. It also pins
// which lists are filled while the panel is built and that a second build leaves nothing of the
// first.
TEST_F(TDEditor, PanelPlacesOneNamedControlPerKindBesideItsCaption) {
    provider.Answer("Stock_List", 0,
                    Variant(RowsetOf({"l_zqnm", "vc_zqdm", "vc_isin", "vc_zqmc", "vc_scbm", "l_sclb"},
                                     {{"1", "600000", "", "浦发银行", "\x01", "1"}})));
    Panel({{"1", ":l_ztbh", "账套", "分级基金", "1", "1"},
           {"2", ":d", "一二三四五六七八九十一二", "", "0", "0"},
           {"3", ":s", "股票", "股票代码", "0", "0"},
           {"3", ":m", "币种", "币种", "1", "0"},
           {"4", ":f", "是否含税", "1,是;0,否", "0", "1"},
           {"5", ":n", "比例", "", "0", "1"},
           {"6", ":t", "一二三四五六七八九十一", "", "0", "0"},
           {"7", ":x", "说明", "", "0", "0"},
           {"9", ":dep", "份额", "分级基金代码(:l_ztbh)", "0", "0"}});
    struct Want {
        int n;
        const char* cls;
        int labelTop;
    };
    // Rows stand 32 apart, so number 7 has its label at 32 * 7 - 18 = 206. Caption 2 has twelve
    // Chinese characters, 24 bytes at two each, which is over 23 and moves it from 46 to 40;
    // caption 6 has eleven, 22 bytes, and stays at 174.
    const Want wants[] = {{1, "TkxComboBook", 14},
                          {2, "TkxfDateTimePicker", 40},
                          {3, "TkxComboBoxValue", 78},
                          {4, "TkxCheckComboBox", 110},
                          {5, "TkxComboBoxValue", 142},
                          {6, "TCurrencyEdit", 174},
                          {7, "TEdit", 206},
                          {8, "", 238},
                          {9, "TkxComboBoxValue", 270}};
    std::vector<TLabel*> labels;
    for (TControl* c : dlg->GroupBox1->ControlList())
        if (auto* l = dynamic_cast<TLabel*>(c)) labels.push_back(l);
    // Must hold before the loop, which indexes the labels by number. Nine labels for eight
    // controls: kind 7 gets its caption as well.
    ASSERT_EQ(labels.size(), 9u);
    for (const Want& w : wants) {
        // Relies on the group box listing its labels in the order of the definitions.
        TLabel* label = labels[static_cast<std::size_t>(w.n - 1)];
        EXPECT_EQ(label->Top(), w.labelTop) << w.n;  // 32n - 18, six higher for a caption over 23 bytes
        EXPECT_EQ(label->Left(), 0);
        EXPECT_EQ(label->Width(), 140);
        EXPECT_EQ(label->Alignment(), taRightJustify);
        EXPECT_TRUE(label->WordWrap());
        EXPECT_EQ(label->Height(), w.n == 2 ? 2 * TextHeight(*label->Font()) : TextHeight(*label->Font()))
            << w.n;
        TControl* c = Param<TControl>(w.n);
        if (!*w.cls) {
            EXPECT_EQ(c, nullptr);  // no control for another kind
            continue;
        }
        ASSERT_NE(c, nullptr) << w.n;
        EXPECT_EQ(ClassNameOf(c), w.cls) << w.n;
        EXPECT_EQ(c->Parent(), dlg->GroupBox1);
        // The control's top is 32n - 22, four above the normal label top, and does not move with a
        // long caption: number 2 stays at 42.
        EXPECT_EQ((std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()}),
                  (std::vector<int>{166, 32 * w.n - 22, 274, 20}))
            << w.n;
    }
    EXPECT_TRUE(Param<TkxComboBook>(1)->MultiSelect());
    EXPECT_EQ(Param<TkxComboBook>(1)->BookType(), "分级基金");
    EXPECT_EQ(Param<TCurrencyEdit>(6)->DecimalPlaces(), 15);
    EXPECT_EQ(Param<TCurrencyEdit>(6)->DisplayFormat(), ",0.00#############;-,0.00#############");
    // The lists: one search option for a code list, two for a fixed or dependent list.
    auto* stock = Param<TkxComboBoxValue>(3);
    EXPECT_EQ(stock->Style(), csDropDownList);
    EXPECT_EQ(stock->DropDownCount(), 20);
    EXPECT_TRUE(stock->IncSearch());
    EXPECT_FALSE(stock->SearchAnywhere());
    EXPECT_TRUE(Param<TkxComboBoxValue>(5)->SearchAnywhere());
    EXPECT_TRUE(Param<TkxComboBoxValue>(9)->SearchAnywhere());
    EXPECT_EQ(Param<TkxCheckComboBox>(4)->DropDownCount(), 20);
    // Code and fixed lists are filled at once, the dependent list only when it drops down.
    EXPECT_EQ(CallsOf("Stock_List"), (std::vector<String>{"<param ZQLB=\"1\" SCLB=\"\"/>"}));
    EXPECT_EQ(stock->Items()->Items(), (std::vector<String>{"600000  浦发银行(SH)"}));
    EXPECT_EQ(Param<TkxComboBoxValue>(5)->Items()->Items(), (std::vector<String>{"是", "否"}));
    EXPECT_EQ(Param<TkxComboBoxValue>(5)->Values()->Items(), (std::vector<String>{"1", "0"}));
    EXPECT_EQ(Param<TkxComboBoxValue>(9)->Items()->Count(), 0);
    EXPECT_TRUE(CallsOf("Get_TDDWJZGS_CSLB").empty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(CallsOf("Get_TDDWJZGS_TJ"), (std::vector<String>{"<Param id=\"30\" />"}));

    // Another formula frees the panel and builds its own.
    provider.Forget("Get_TDDWJZGS_TJ");
    // The name kx_1 belonged to an account book and must now find a text box, which works only if
    // the old controls are really gone.
    provider.Answer("Get_TDDWJZGS_TJ", 0, Variant(Defs({{"6", ":t", "备注", "", "0", "0"}})));
    dlg->BuildParamPanel(dlg->SelectedEntry());
    // One label and one control.
    EXPECT_EQ(dlg->GroupBox1->ControlCount(), 2);
    EXPECT_NE(Param<TEdit>(1), nullptr);
    EXPECT_EQ(Param<TControl>(2), nullptr);
}

// Every control is read under both flags, whatever flag its own definition has, since GetParamText
// takes the flag as an argument. Values with an apostrophe show where quotes are doubled.
TEST_F(TDEditor, FormulaFormOfEveryControlByFormatFlag) {
    Panel({{"1", ":a", "账套", "分级基金", "1", "1"},
           {"2", ":d", "日期", "", "0", "0"},
           {"4", ":v", "值", "it's,甲;b,乙", "0", "0"},
           {"4", ":m", "多值", "x'y,甲;B,乙;C,丙", "1", "0"},
           {"5", ":n", "数", "", "0", "1"},
           {"6", ":t", "文本", "", "0", "0"}});
    Param<TkxComboBook>(1)->SelectByCode("1001,1002");
    Param<TkxfDateTimePicker>(2)->SetDateTime(EncodeDate(2025, 1, 2));
    Param<TkxComboBoxValue>(3)->SetValue("it's");
    Param<TkxCheckComboBox>(4)->SetChecked(0, true);
    Param<TkxCheckComboBox>(4)->SetChecked(1, true);
    Param<TCurrencyEdit>(5)->SetValue(12.5);
    Param<TEdit>(6)->SetText("it's");
    struct Case {
        int n;
        const char *bare, *other;
    };
    // 45659 is the day number of 2 January 2025 counted from 30 December 1899. In the check list
    // each value is quoted by itself, so x'y and B become 'x''y','B'. Account codes and numbers
    // stay unquoted in both forms, and text is quoted in both.
    const Case cases[] = {
        {1, "1001,1002", "1001,1002"}, {2, "45659", "to_date('20250102','yyyymmdd')"},
        {3, "it's", "'it''s'"},        {4, "x'y,B", "'x''y','B'"},
        {5, "12.5", "12.5"},           {6, "'it''s'", "'it''s'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dlg->GetParamText(Param<TControl>(c.n), 1), c.bare) << c.n;
        EXPECT_EQ(dlg->GetParamText(Param<TControl>(c.n), 0), c.other) << c.n;
    }
    // No item has this value, so nothing is selected and the quoted form is an empty literal, not
    // an empty string that would leave a gap in the formula.
    Param<TkxComboBoxValue>(3)->SetValue("none");
    Param<TkxCheckComboBox>(4)->SetValue("");
    EXPECT_EQ(dlg->GetParamText(Param<TControl>(3), 0), "''");
    EXPECT_EQ(dlg->GetParamText(Param<TControl>(4), 0), "''");
    EXPECT_EQ(dlg->GetParamText(Param<TControl>(4), 1), "");
}

// Stores the parameters and substitutes them into the formula, then repeats with another value and
// with failing services. The delete clears the record's old values before the inserts, one insert
// for each parameter that has a control.
TEST_F(TDEditor, StoringSubstitutesIntoTheCataloguesTextOnEveryAttempt) {
    SelectAccountSet("1001");
    Panel({{"1", ":a", "账套", "分级基金", "0", "1"},
           {"2", ":d", "日期", "", "0", "0"},
           {"4", ":m", "多值", "A,甲;B,乙;C,丙", "1", "0"},
           {"7", ":x", "说明", "", "0", "0"},
           {"6", ":t", "文本", "", "0", "0"}},
          {{"30", "份额折算公式", "f(:a, :d, in (':m'), ':T', ':t')"}});
    dlg->SetRecordID(77);
    Param<TkxComboBook>(1)->SelectByCode("1002");
    Param<TkxfDateTimePicker>(2)->SetDateTime(EncodeDate(2025, 1, 2));
    Param<TkxCheckComboBox>(3)->SetValue("A,C");
    // The text box is number 5 because :x, which has no control, still takes number 4. It is also
    // left out of the inserts below.
    Param<TEdit>(5)->SetText("it's");
    provider.Answer("Del_TDDWJZGS_CSZ", 0);
    provider.Answer("Insert_TDDWJZGS_CSZ", 0);
    String formula;
    ASSERT_TRUE(dlg->StoreParamValues(formula));
    // The formula already has quotes around :m and :t, and the result has them once: in (':m')
    // becomes in ('A','C'). Names match without regard to case, so ':T' is replaced like ':t'. The
    // account set goes in as @a, a name and not its code.
    EXPECT_EQ(formula, "f(@a, to_date('20250102','yyyymmdd'), in ('A','C'), 'it''s', 'it''s')");
    EXPECT_EQ(CallsOf("Del_TDDWJZGS_CSZ"),
              (std::vector<String>{"<Param ztbh=\"1001\"  fjjjdm=\"150001\" l_id=\"77\"/>"}));
    // Requests are compared character by character, so the double space before fjjjdm is part of
    // the expected text.
    const String prefix = "<Param ztbh=\"1001\"  fjjjdm=\"150001\" l_id=\"77\" ";
    EXPECT_EQ(CallsOf("Insert_TDDWJZGS_CSZ"),
              (std::vector<String>{
                  prefix + "csdm=\"a\" csz=\"1002\" />", prefix + "csdm=\":d\" csz=\"20250102\" />",
                  prefix + "csdm=\":m\" csz=\"A','C\" />", prefix + "csdm=\":t\" csz=\"it's\" />"}));
    // The entry keeps the catalogue's text: the next attempt substitutes its own values.
    EXPECT_EQ(dlg->SelectedEntry()->FormulaText, "f(:a, :d, in (':m'), ':T', ':t')");
    Param<TEdit>(5)->SetText("second");
    ASSERT_TRUE(dlg->StoreParamValues(formula));
    EXPECT_EQ(formula, "f(@a, to_date('20250102','yyyymmdd'), in ('A','C'), 'second', 'second')");

    // A failed insert stops the store at that parameter and reports it.
    provider.Forget("Insert_TDDWJZGS_CSZ");
    // The first insert succeeds and the second fails, so a is stored, :d is refused and :m and :t
    // are not sent. That is the count of two below.
    provider.Answer("Insert_TDDWJZGS_CSZ", 0);
    provider.Answer("Insert_TDDWJZGS_CSZ", -1, Variant(), "磁盘已满");
    host.ExpectMessage("保存特定单位净值公式参数时出错:磁盘已满", "提示", 16);
    const std::size_t before = CallsOf("Insert_TDDWJZGS_CSZ").size();
    formula = "untouched";
    EXPECT_FALSE(dlg->StoreParamValues(formula));
    // The output argument is written only on success, so a caller's text survives a failed store.
    EXPECT_EQ(formula, "untouched");
    EXPECT_EQ(CallsOf("Insert_TDDWJZGS_CSZ").size(), before + 2);
    // A failed delete stores nothing.
    provider.Forget("Del_TDDWJZGS_CSZ");
    provider.Answer("Del_TDDWJZGS_CSZ", -1, Variant(), "记录已锁定");
    host.ExpectMessage("删除特定单位净值公式参数时出错:记录已锁定", "提示", 16);
    EXPECT_FALSE(dlg->StoreParamValues(formula));
    EXPECT_EQ(CallsOf("Insert_TDDWJZGS_CSZ").size(), before + 2);
}

// Answers are served in order, so the queue below must follow the definitions one for one: three
// values, an empty rowset for the fourth, three more values and a failure for the eighth.
TEST_F(TDEditor, LoadingSetsEachControlFromItsStoredValue) {
    SelectAccountSet("1001");
    Panel({{"1", ":a", "账套", "分级基金", "0", "1"},
           {"2", ":d", "日期", "", "0", "0"},
           {"2", ":d1", "日数", "", "0", "1"},
           {"4", ":v", "值", "1,是;0,否", "0", "1"},
           {"4", ":m", "多值", "A,甲;B,乙;C,丙", "1", "0"},
           {"5", ":n", "数", "", "0", "1"},
           {"6", ":t", "文本", "", "0", "0"},
           {"6", ":u", "其他", "", "0", "0"}});
    dlg->SetRecordID(77);
    Param<TEdit>(8)->SetText("kept");
    // Both dates are read by their format flag: :d has 0 and takes 20251231 as year, month and
    // day, while :d1 has 1 and takes 45659 as a day number, 2 January 2025.
    for (const char* v : {"1002", "20251231", "45659"})
        provider.Answer("Get_TDDWJZGS_CSZ", 0, Variant(Stored(v)));
    provider.Answer("Get_TDDWJZGS_CSZ", 0, Variant(NoneStored()));
    for (const char* v : {"A','C", "7.25", "hello"})
        provider.Answer("Get_TDDWJZGS_CSZ", 0, Variant(Stored(v)));
    provider.Answer("Get_TDDWJZGS_CSZ", -1, Variant(), "读取失败");
    host.ExpectMessage("读取失败", "获取特定单位净值公式参数", 16);
    dlg->LoadParamValues();
    EXPECT_EQ(Param<TkxComboBook>(1)->SelectedCode(), "1002");
    EXPECT_EQ(Param<TkxfDateTimePicker>(2)->DateTime().Value, EncodeDate(2025, 12, 31).Value);
    EXPECT_EQ(Param<TkxfDateTimePicker>(3)->DateTime().Value, EncodeDate(2025, 1, 2).Value);
    EXPECT_EQ(Param<TkxComboBoxValue>(4)->Value(), "0");    // no value: "0"
    EXPECT_EQ(Param<TkxCheckComboBox>(5)->Value(), "A,C");  // the quoted form gives two values back
    EXPECT_EQ(Param<TCurrencyEdit>(6)->Value(), 7.25);
    EXPECT_EQ(Param<TEdit>(7)->Text(), "hello");
    EXPECT_EQ(Param<TEdit>(8)->Text(), "kept");  // loading stopped at the failure
    EXPECT_EQ(CallsOf("Get_TDDWJZGS_CSZ")[0],
              "<Param ztbh=\"1001\" fjjjdm=\"150001\" l_id=\"77\" csdm=\":a\"/>");
}

// Two lists need the account set chosen in another parameter. Without it both ask the user for it,
// but only the shareholder list still sends a request, for fund 0; the dependent list sends none,
// since its expression would have a hole.
TEST_F(TDEditor, AccountBoundAndDependentListsAskForTheirSourcesFirst) {
    provider.Answer("Account_GDDM_Mapping", 0, Variant(RowsetOf({"vc_gddm", "vc_gdmc"}, {{"B1", "沪市"}})));
    Panel({{"1", ":l_ztbh", "账套", "分级基金", "0", "1"},
           {"9", ":dep", "份额", "分级基金代码(:L_ZTBH)", "0", "0"},
           {"3", ":g", "股东", "股东代码", "1", "0"}});
    // The shareholder list was filled at once for fund 0, without asking for the account set yet.
    EXPECT_EQ(CallsOf("Account_GDDM_Mapping"), (std::vector<String>{"<param FundID=\"0\"/>"}));
    EXPECT_EQ(host.MessageLog().size(), 0u);
    host.ExpectMessage("请先输入账套", "提示", 64);
    dlg->FillParamList(Param<TObject>(3));
    EXPECT_EQ(CallsOf("Account_GDDM_Mapping").back(), "<param FundID=\"0\"/>");
    host.ExpectMessage("请先输入账套", "提示", 64);
    dlg->FillParamList(Param<TObject>(2));
    EXPECT_TRUE(CallsOf("Get_TDDWJZGS_CSLB").empty());

    // Picking the account set fills the lists that depend on it at once.
    provider.Answer(
        "Get_TDDWJZGS_CSLB", 0,
        Variant(RowsetOf({"vc_dm", "vc_mc"}, {{"150011", "150011 双利A"}, {"150012", "150012 双利B"}})));
    // The dependent list's answer has to be queued before this line, because the choice itself
    // triggers both requests.
    Param<TkxComboBook>(1)->SelectByCode("1002");
    EXPECT_EQ(CallsOf("Account_GDDM_Mapping").back(), "<param FundID=\"1002\"/>");
    EXPECT_EQ(Param<TkxCheckComboBox>(3)->Items()->Items(), (std::vector<String>{"沪市"}));
    // The expression names :L_ZTBH and the parameter is :l_ztbh; they match without regard to case
    // and the chosen code 1002 takes its place.
    EXPECT_EQ(CallsOf("Get_TDDWJZGS_CSLB"),
              (std::vector<String>{"<Param id=\"30\" csdm=\":dep\" expr=\"分级基金代码(1002)\"/>"}));
    EXPECT_EQ(Param<TkxComboBoxValue>(2)->Values()->Items(), (std::vector<String>{"150011", "150012"}));
    // Dropping the lists down fills them again.
    dlg->FillParamList(Param<TObject>(3));
    // Four requests: the panel build and the drop-down before an account set was chosen, both for
    // fund 0, then the choice of 1002 and this drop-down.
    EXPECT_EQ(CallsOf("Account_GDDM_Mapping").size(), 4u);
    dlg->FillParamList(Param<TObject>(2));
    EXPECT_EQ(CallsOf("Get_TDDWJZGS_CSLB").size(), 2u);
    // A refusal of the service is shown and leaves the list empty.
    provider.Forget("Get_TDDWJZGS_CSLB");
    provider.Answer("Get_TDDWJZGS_CSLB", -1, Variant(), "联动列表表达式无效");
    host.ExpectMessage("联动列表表达式无效", "获取联动列表", 16);
    dlg->FillParamList(Param<TObject>(2));
    // The two items of the previous fill are gone, so a failed request does not leave choices that
    // may belong to another account set.
    EXPECT_EQ(Param<TkxComboBoxValue>(2)->Items()->Count(), 0);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// The check goes through the parameters in order and stops at the first fault with one message, so
// each fix brings up the next one.
TEST_F(TDEditor, CompletenessCheckNamesTheFirstEmptyListOrText) {
    Panel({{"5", ":n", "数", "", "0", "1"},
           {"4", ":v", "是否含税", "1,是;0,否", "0", "1"},
           {"6", ":t", "备注", "", "0", "0"}});
    host.ExpectMessage("是否含税 不能为空", "提示", 64);
    EXPECT_FALSE(dlg->CheckParamValues());
    Param<TkxComboBoxValue>(2)->SetValue("0");
    host.ExpectMessage("备注 不能为空", "提示", 64);
    EXPECT_FALSE(dlg->CheckParamValues());
    // A text that no document can carry is refused here, naming the field, not later by the template.
    Param<TEdit>(3)->SetText("x\x01y");
    // The escape ends before y, which is no hex digit, so the text is x, character 1 and y.
    host.ExpectMessage("备注 不能含有控制字符", "提示", 64);
    EXPECT_FALSE(dlg->CheckParamValues());
    Param<TEdit>(3)->SetText("x");
    EXPECT_TRUE(dlg->CheckParamValues());  // a number of 0 is not checked
}

// While the linked formula is selected, three of its parameters take their values from the main
// fields, first on selection and then on each change.
TEST_F(TDEditor, LinkedFormulaFollowsTheMainFields) {
    SelectAccountSet("1001");
    dlg->SetMode(tdmNew);
    dlg->dtpBegin->SetDateTime(EncodeDate(2025, 3, 1));
    dlg->edtYqnhsyl->SetValue(4.5);
    // Queued before Panel adds its own, so the first formula, selected by default, gets this one
    // text parameter, and the linked parameters are served when the second formula is selected.
    provider.Answer("Get_TDDWJZGS_TJ", 0, Variant(Defs({{"6", ":t", "备注", "", "0", "0"}})));
    Panel({{"2", ":d_clr", "成立日", "", "0", "0"},
           {"4", ":L_JJDM", "基金代码", "150001,稳健A;150002,进取B", "0", "0"},
           {"5", ":en_yqsy", "预期收益率", "", "0", "1"}},
          {{"27", "固定收益公式", "x"}, {"28", "联动收益公式", "y"}});
    EXPECT_FALSE(dlg->LinkedFormula());
    // The tree's items are counted with the root as 0, so 1 is formula 27 and 2 is formula 28.
    dlg->tvCXLB->SetSelected(dlg->tvCXLB->Items()->Item(2));
    ASSERT_TRUE(dlg->LinkedFormula());
    EXPECT_EQ(Param<TkxfDateTimePicker>(1)->DateTime().Value, EncodeDate(2025, 3, 1).Value);
    EXPECT_EQ(Param<TkxComboBoxValue>(2)->Value(), "150001");
    EXPECT_EQ(Param<TCurrencyEdit>(3)->Value(), 4.5);
    // Acts as a change by the user, where SetDateTime above only sets up the start value. For the
    // fund code the handler is called by hand after the value is set.
    dlg->dtpBegin->UserSetDateTime(EncodeDate(2025, 4, 1));
    dlg->cbbfjjjdm->SetValue("150002");
    dlg->cbbfjjjdmChange(nullptr);
    dlg->edtYqnhsyl->SetText("6");
    EXPECT_EQ(Param<TkxfDateTimePicker>(1)->DateTime().Value, EncodeDate(2025, 4, 1).Value);
    EXPECT_EQ(Param<TkxComboBoxValue>(2)->Value(), "150002");
    EXPECT_EQ(Param<TCurrencyEdit>(3)->Value(), 6);
    // Another formula ends the link.
    dlg->tvCXLB->SetSelected(dlg->tvCXLB->Items()->Item(1));
    EXPECT_FALSE(dlg->LinkedFormula());
}

// A catalogue is replaced only by an answer that has rows. After a failure or an empty answer the
// old tree stays, even though another formula was requested.
TEST_F(TDEditor, CatalogueSelectsTheRequestedFormulaAndKeepsItselfOnFailure) {
    provider.Answer("Get_TDDWJZGS_TJ", 0, Variant(Defs({})));
    provider.Answer("Get_TDDWJZGS_List_cdgz", 0,
                    Variant(Catalogue({{"27", "固定收益公式", "a"}, {"28", "联动收益公式", "b"}})));
    dlg->BuildCatalogue("28");
    TTreeNode* root = dlg->tvCXLB->Items()->GetFirstNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Text(), "净值公式");
    // The root carries an ID of its own because it is no formula. The static cast relies on the
    // tree's nodes being created as TcxNode.
    EXPECT_EQ(static_cast<TcxNode*>(root)->FormulaID, "-1");
    EXPECT_EQ(root->ImageIndex(), 1);
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->Item(0)->ImageIndex(), 3);
    EXPECT_EQ(root->Item(0)->SelectedIndex(), 2);
    EXPECT_TRUE(root->Expanded());
    ASSERT_NE(dlg->SelectedEntry(), nullptr);
    EXPECT_EQ(dlg->SelectedEntry()->FormulaID, "28");
    EXPECT_EQ(dlg->Caption(), "联动收益公式");
    EXPECT_EQ(dlg->mmoBz->Text(), "说明联动收益公式");

    provider.Forget("Get_TDDWJZGS_List_cdgz");
    provider.Answer("Get_TDDWJZGS_List_cdgz", -1, Variant(), "服务不可用");
    host.ExpectMessage("服务不可用", "获取特定单位净值公式列表", 16);
    dlg->BuildCatalogue("27");
    EXPECT_EQ(dlg->SelectedEntry()->FormulaID, "28");
    provider.Forget("Get_TDDWJZGS_List_cdgz");
    provider.Answer("Get_TDDWJZGS_List_cdgz", 0, Variant(Catalogue({})));
    dlg->BuildCatalogue("27");
    // The root and the two formulas of the first answer. No message was announced, so an empty
    // catalogue must be ignored silently.
    EXPECT_EQ(dlg->tvCXLB->Items()->Count(), 3);
}

// With no earlier tree to keep, an empty catalogue leaves nothing selected. The save then stops
// before it asks for a new ID, and the dialog stays open.
TEST_F(TDEditor, SavingWithoutACatalogueFormulaIsRefused) {
    SelectAccountSet("1001");
    dlg->SetMode(tdmNew);
    dlg->dtpBegin->SetDateTime(EncodeDate(2025, 3, 1));
    dlg->dtpEnd->SetDateTime(EncodeDate(2025, 3, 1));
    provider.Answer("Get_TDDWJZGS_List_cdgz", 0, Variant(Catalogue({})));
    dlg->BuildCatalogue("");
    host.ExpectMessage("请先在公式列表中选择一个特定单位净值公式", "新增特定单位净值公式设置记录", 48);
    dlg->BBtnOKClick(nullptr);
    EXPECT_EQ(dlg->ModalResult(), mrNone);
    EXPECT_TRUE(CallsOf("Get_TDDWJZGS_ID").empty());
}

// A CDATA section ends at the first ]]>, so a formula holding it is cut between ]] and >. The
// first section carries a]], the second >b, and a reader that joins them gets a]]>b back.
TEST_F(TDEditor, SaveTextSplitsACharacterDataEndInTheFormula) {
    SelectAccountSet("1001");
    Panel({}, {{"30", "份额折算公式", "f()"}});
    dlg->SetRecordID(12);
    dlg->dtpBegin->SetDateTime(EncodeDate(2025, 3, 1));
    dlg->dtpEnd->SetDateTime(EncodeDate(2025, 3, 31));
    dlg->edtYqnhsyl->SetValue(4.25);
    EXPECT_EQ(
        dlg->SaveText("a]]>b"),
        "<Param ID=\"12\" verify=\"1\" ztbh=\"1001\" bdate=\"20250301\" edate=\"20250331\" fjjjdm=\"150001\" "
        "yqnhsyl=\"4.25\" gslx=\"99\" l_dwjzgsid=\"30\"><![CDATA[a]]]]><![CDATA[>b]]></Param>");
}

}  // namespace

namespace {

// A new setting takes its ID first, stores its parameters under it and only then adds the record.
// When the add is refused, the next attempt starts over with a fresh ID, so parameters and record
// carry the same number.
TEST_F(TDEditor, EverySaveAttemptOfANewSettingFetchesItsOwnIdAndStoresUnderIt) {
    SelectAccountSet("1001");
    dlg->SetMode(tdmNew);
    dlg->dtpBegin->SetDateTime(EncodeDate(2025, 3, 1));
    dlg->dtpEnd->SetDateTime(EncodeDate(2025, 3, 1));
    Panel({{"6", ":t", "备注", "", "0", "0"}}, {{"30", "份额折算公式", "f(':t')"}});
    Param<TEdit>(1)->SetText("a");
    provider.Answer("Get_TDDWJZGS_ID", 0, Variant(RowsetOf({"C"}, {{"41"}})));
    provider.Answer("Get_TDDWJZGS_ID", 0, Variant(RowsetOf({"C"}, {{"42"}})));
    provider.Answer("Del_TDDWJZGS_CSZ", 0);
    provider.Answer("Insert_TDDWJZGS_CSZ", 0);
    // The first attempt gets the refusal and the second the success, in step with IDs 41 and 42.
    provider.Answer("Add_TDDwjzgssz_Item", -1, Variant(), "期间重叠");
    provider.Answer("Add_TDDwjzgssz_Item", 42);
    host.ExpectMessage("期间重叠", "新增特定单位净值公式设置记录", 48);
    dlg->BBtnOKClick(nullptr);
    EXPECT_EQ(dlg->ModalResult(), mrNone);
    dlg->BBtnOKClick(nullptr);
    EXPECT_EQ(dlg->ModalResult(), mrOk);
    EXPECT_EQ(dlg->RecordID(), 42);
    const std::vector<String> inserts = CallsOf("Insert_TDDWJZGS_CSZ");
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_NE(inserts[0].find("l_id=\"41\""), String::npos);
    EXPECT_NE(inserts[1].find("l_id=\"42\""), String::npos);
    const std::vector<String> adds = CallsOf("Add_TDDwjzgssz_Item");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_NE(adds[1].find("ID=\"42\""), String::npos);
    // The text value a replaces :t inside the formula's own quotes, so the record is added with
    // the finished formula and not the catalogue's template.
    EXPECT_NE(adds[1].find("<![CDATA[f('a')]]>"), String::npos);

    // An ID that does not come stops the save before anything is stored.
    provider.Forget("Get_TDDWJZGS_ID");
    // The call succeeds but brings no row, which must count as a missing ID.
    provider.Answer("Get_TDDWJZGS_ID", 0, Variant(RowsetOf({"C"}, {})));
    // The earlier save left mrOk; without this reset the check below could not tell whether the
    // refused save kept the dialog open.
    dlg->SetModalResult(mrNone);
    host.ExpectMessage("未获取到特定单位净值公式设置ID值", "新增特定单位净值公式设置记录", 48);
    dlg->BBtnOKClick(nullptr);
    EXPECT_EQ(dlg->ModalResult(), mrNone);
    EXPECT_EQ(CallsOf("Insert_TDDWJZGS_CSZ").size(), 2u);
}

}  // namespace
