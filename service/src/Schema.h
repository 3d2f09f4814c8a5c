#pragma once
// The versioned schema of the business service's database, for each store.
#include <cstdint>
#include <vector>

#include "Store.h"

struct MigrationStep {
    std::int64_t Version;  // the schema version once the step ran
    const char* Sql;
};

const std::vector<MigrationStep>& MigrationSteps(StoreKind kind);

// Creates the schema of an empty database or moves an older one up to this program's version, in one
// transaction. Throws Exception when the database is newer than this program.
void MigrateStore(Database& db);
