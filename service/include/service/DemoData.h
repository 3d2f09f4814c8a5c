#pragma once
// A demo data set: graded-fund account sets with their fund codes, operators with different rights,
// securities, shareholder codes, seats, the specific formula catalogue (with the linked formula "28")
// and settings in every record state, dated in the base year and the year before it. Seeding an already
// seeded database does nothing.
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
    // The year of the current settings; the void one and the older rows lie in the year before.
    int Year = 0;
};

// The operators' password is given by the caller (the shell takes it from its settings). The settings
// are dated in baseYear, 0 taking the year of the machine's clock, the year of the host's period, so
// that a fresh demo shows them at once; tests pass a year of their own.
bool HasDemoData(BusinessService& service);
DemoData SeedDemoData(BusinessService& service, const String& operatorPassword, int baseYear = 0);
