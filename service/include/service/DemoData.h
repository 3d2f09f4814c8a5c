#pragma once
// A demo data set: graded-fund account sets with their fund codes, operators with different rights,
// securities, shareholder codes, seats, the specific formula catalogue (with the linked formula "28")
// and settings in every record state. Seeding an already seeded database does nothing.
#include <cstdint>

#include "base/Text.h"
#include "service/BusinessService.h"

struct DemoData {
    // Operators: a maker with edit and delete rights, a checker with every right, a viewer without
    // rights on the second account set, and an administrator without rights on any account set.
    std::int64_t Maker = 0;
    std::int64_t Checker = 0;
    std::int64_t Viewer = 0;
    std::int64_t Admin = 0;
    std::int64_t AccountSet1 = 0;
    std::int64_t AccountSet2 = 0;
};

// The operators' password is given by the caller (the shell takes it from its settings).
bool HasDemoData(BusinessService& service);
DemoData SeedDemoData(BusinessService& service, const String& operatorPassword);
