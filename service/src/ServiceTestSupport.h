#pragma once
// Shared by the service's tests: a fresh database file with the demo data, and helpers to build
// parameter texts and read results.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Store.h"
#include "base/DateTime.h"
#include "base/Numbers.h"
#include "data/RowsetXml.h"
#include "service/BusinessService.h"
#include "service/DemoData.h"
#include "xml/XmlTemplate.h"

inline const char* const kTestPassword = "correct horse battery staple";
// The demo's settings are dated in this year and the one before, whatever the clock says.
inline constexpr int kDemoYear = 2025;

inline String TempDbPath(const char* name) {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() / "kx_service_tests";
    std::filesystem::create_directories(dir);
    auto path =
        dir / (String(name) + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

// The value of one keyword of a libpq conninfo in keyword=value form; empty when it is not there.
inline String ConninfoValue(const String& conninfo, const String& keyword) {
    String value;
    std::istringstream words(conninfo);
    for (String word; words >> word;)
        if (word.rfind(keyword + "=", 0) == 0) value = word.substr(keyword.size() + 1);
    return value;
}

// The store of one test: a fresh SQLite file, or, when KX_TEST_PG holds a libpq conninfo (keywords and
// values), a fresh schema in that PostgreSQL database, dropped again at the end. When the conninfo's
// host is the directory of a test cluster that scripts/pg-cluster.sh could not make, its "unavailable"
// file says why, and the test skips.
class TestStore {
  public:
    explicit TestStore(const char* name) {
        const char* conninfo = std::getenv("KX_TEST_PG");
        if (!conninfo || !*conninfo) {
            path_ = TempDbPath(name);
            spec_ = path_;
            return;
        }
        if (String dir = ConninfoValue(conninfo, "host"); !dir.empty() && dir[0] == '/') {
            std::ifstream reason(std::filesystem::path(dir) / "unavailable");
            if (reason) {
                std::stringstream text;
                text << reason.rdbuf();
                skipped_ = "PostgreSQL variant skipped: " + text.str();
                return;
            }
        }
        static std::atomic<int> counter{0};
        conninfo_ = conninfo;
        schema_ = "kxt_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        OpenPostgresConnection(conninfo_)->Exec("DROP SCHEMA IF EXISTS " + schema_ +
                                                " CASCADE; CREATE SCHEMA " + schema_);
        spec_ = "pg:" + conninfo_ + " options='-csearch_path=" + schema_ + "'";
    }
    ~TestStore() {
        if (!schema_.empty()) {
            try {
                OpenPostgresConnection(conninfo_)->Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
        if (!path_.empty())
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
    }
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    // Why the test cannot run here; empty when it can.
    const String& Skipped() const { return skipped_; }
    bool Postgres() const { return !schema_.empty(); }
    // For BusinessService::OpenStore, as often as a test needs connections.
    const String& Spec() const { return spec_; }
    // The SQLite file; empty on PostgreSQL.
    const String& Path() const { return path_; }
    // SQL of the test's own, straight on the store (ageing rows, breaking them).
    void Exec(const String& sql) const { OpenStoreConnection(spec_)->Exec(sql); }
    // The first column of the first row, empty when there is none.
    String Query(const String& sql) const {
        auto c = OpenStoreConnection(spec_);
        StoreStatement& st = c->Prepare(sql);
        String out = st.Step() ? String(st.Text(0)) : String();
        st.Clear();
        return out;
    }

  private:
    String path_, conninfo_, schema_, spec_, skipped_;
};

// Escapes a value for a double-quoted attribute.
inline String Attr(const String& v) {
    return XmlEscapeAttr(v);
}

inline String Doc(const char* root, std::initializer_list<std::pair<const char*, String>> attrs,
                  const String& cdata = {}) {
    String out = String("<") + root;
    for (const auto& [name, value] : attrs) out += String(" ") + name + "=\"" + Attr(value) + "\"";
    if (cdata.empty()) return out + "/>";
    String body;
    std::size_t start = 0, hit;
    while ((hit = cdata.find("]]>", start)) != String::npos) {
        body += cdata.substr(start, hit + 2 - start) + "]]><![CDATA[";
        start = hit + 2;
    }
    body += cdata.substr(start);
    return out + "><![CDATA[" + body + "]]></" + root + ">";
}

inline RecordsetPtr Rows(const ServiceAnswer& a) {
    EXPECT_GE(a.Status, 0) << a.Error;
    String error;
    RecordsetPtr rs = ReadRowsetXml(VarToStr(a.Result), &error);
    EXPECT_TRUE(rs) << error;
    return rs;
}

inline String Day(int y, int m, int d) {
    return FormatDateTime("yyyymmdd", EncodeDate(y, m, d));
}

class ServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        store = std::make_unique<TestStore>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (!store->Skipped().empty()) GTEST_SKIP() << store->Skipped();
        path = store->Path();
        svc = BusinessService::OpenStore(store->Spec());
        demo = SeedDemoData(*svc, kTestPassword, kDemoYear);
        maker = *svc->Login("maker", kTestPassword);
        checker = *svc->Login("checker", kTestPassword);
        viewer = *svc->Login("viewer", kTestPassword);
    }

    void TearDown() override {
        svc.reset();
        store.reset();
    }

    ServiceAnswer Call(const ServiceSession& who, const char* method, const String& params) {
        return svc->Call(who, method, params);
    }

    // A custom-formula setting of account set 1001, fund code 150001, saved by `who`.
    String SaveText(std::int64_t id, const String& from, const String& to, const String& yield = "5",
                    const String& gslx = "99", const String& expression = "[收益率]/365",
                    const String& code = "150001", const String& ztbh = "1001") {
        return Doc("Param",
                   {{"ID", IntToStr(id)},
                    {"verify", verifyFlag},
                    {"ztbh", ztbh},
                    {"bdate", from},
                    {"gslx", gslx},
                    {"edate", to},
                    {"Jtts", gslx == "1" ? "365" : "0"},
                    {"fjjjdm", code},
                    {"yqnhsyl", yield},
                    {"l_dwjzgsid", "0"}},
                   expression);
    }

    std::int64_t NewId(const ServiceSession& who) {
        ServiceAnswer a = Call(who, "GetID_Dwjzgssz", "");
        EXPECT_GT(a.Status, 0) << a.Error;
        return a.Status;
    }

    std::int64_t AddSetting(const ServiceSession& who, const String& from, const String& to) {
        std::int64_t id = NewId(who);
        ServiceAnswer a = Call(who, "Add_Dwjzgssz_Item", SaveText(id, from, to));
        EXPECT_EQ(a.Status, id) << a.Error;
        return id;
    }

    // The newest version's state, -1 when the record is gone.
    int StateOf(std::int64_t id) {
        ServiceAnswer a = Call(checker, "View_Dwjzgssz_Item", Doc("Params", {{"ItemID", IntToStr(id)}}));
        if (a.Status < 0) return -1;
        RecordsetPtr rs = Rows(a);
        return rs && rs->RecordCount() == 1 ? rs->Value("l_xgbz").AsInteger() : -2;
    }

    ServiceAnswer ById(const ServiceSession& who, const char* method, std::int64_t id) {
        return Call(who, method, Doc("Params", {{"ItemID", IntToStr(id)}}));
    }

    std::unique_ptr<TestStore> store;
    String path;  // of the SQLite file; empty on PostgreSQL
    std::unique_ptr<BusinessService> svc;
    DemoData demo;
    ServiceSession maker, checker, viewer;
    String verifyFlag = "1";
};
