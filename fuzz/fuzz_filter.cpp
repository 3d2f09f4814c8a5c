// Filter texts from outside: any bytes are refused with ERecordsetError or EConvertError or give a view
// whose count agrees with a walk over it.
#include <cstdint>
#include <string_view>

#include "base/Exceptions.h"
#include "data/Recordset.h"

namespace {

// Each input runs against a fresh four-row recordset, so no filter carries over from one input to
// the next. A known filter is set first, then the input replaces it, and the outcome is checked
// either through the filter text left behind or by walking the view.
ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

RecordsetPtr Sample() {
    RecordsetPtr rs =
        Recordset::Create({Col("id", ColumnType::Integer), Col("name", ColumnType::WString),
                           Col("full name", ColumnType::String), Col("day", ColumnType::DateTime),
                           Col("amount", ColumnType::Double), Col("cy", ColumnType::Currency),
                           Col("flag", ColumnType::Boolean), Col("big", ColumnType::BigInt)});
    // The rows differ on purpose: a quote inside a name, non-ASCII text, an empty name, and cells
    // left unset in row 2 (amount) and row 3 (full name).
    const char* names[] = {"Smith", "O'Brien", "基金", ""};
    for (int i = 0; i < 4; ++i) {
        rs->AddRow();
        rs->SetInt(0, i + 1);
        rs->SetText(1, names[i]);
        if (i != 2) rs->SetText(2, String(names[i]) + " Jr");
        rs->SetDate(3, EncodeDate(2012, 1, 1 + i));
        if (i != 1) rs->SetDouble(4, 1.5 * i - 1);
        rs->SetCurrency(5, Currency{i * 12345});
        rs->SetInt(6, i % 2);
        // The cast must come before the shift, since shifting a 32-bit int by 40 is undefined; the
        // last row gets 3 * 2^40.
        rs->SetInt(7, static_cast<std::int64_t>(i) << 40);
    }
    return rs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RecordsetPtr rs = Sample();
    const String text(reinterpret_cast<const char*>(data), size);
    try {
        rs->SetFilter("id > 1");
        rs->SetFilter(text);
    } catch (const ERecordsetError&) {
        if (rs->Filter() != "id > 1") __builtin_trap();  // a refused filter leaves the previous one
        return 0;
    } catch (const EConvertError&) {
        return 0;
    }
    // The walk lies outside the try block, so an exception raised here ends the run as a failure.
    int walked = 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) ++walked;
    if (walked != rs->RecordCount()) __builtin_trap();
    return 0;
}
