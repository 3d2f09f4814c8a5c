/*
 * Picks the store by the spec's prefix; a spec matching none is taken as a SQLite path.
 */
#include "Store.h"

std::unique_ptr<StoreConnection> OpenStoreConnection(const String& spec) {
    for (std::string_view scheme : {"postgresql://", "postgres://"})
        if (spec.rfind(scheme, 0) == 0) return OpenPostgresConnection(spec);
    if (spec.rfind("pg:", 0) == 0) return OpenPostgresConnection(spec.substr(3));
    return OpenSqliteConnection(spec);
}
