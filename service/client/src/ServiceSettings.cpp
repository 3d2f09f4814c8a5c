/*
 * Moves the client's connection options between the ini section and RemoteServiceOptions; one
 * table of timeouts drives both directions, so keys and fields stay paired.
 */
#include "client/ServiceSettings.h"

#include <algorithm>

#include "base/IniFile.h"

namespace {

constexpr const char* kSection = "Service";

struct Timeout {
    const char* key;
    // Held in milliseconds, while the ini value is in seconds.
    int RemoteServiceOptions::*ms;
};
constexpr Timeout kTimeouts[] = {{"ConnectTimeout", &RemoteServiceOptions::ConnectTimeoutMs},
                                 {"ReadTimeout", &RemoteServiceOptions::ReadTimeoutMs},
                                 {"LinkTimeout", &RemoteServiceOptions::LinkTimeoutMs}};

}  // namespace

// The caller's o supplies the fallback for each key.
RemoteServiceOptions ReadServiceSettings(const TIniFile& ini, RemoteServiceOptions o) {
    o.Address = ini.ReadString(kSection, "Address", o.Address);
    o.Port = ini.ReadInteger(kSection, "Port", o.Port);
    o.Tls = ini.ReadBool(kSection, "Tls", o.Tls);
    o.CaFile = ini.ReadString(kSection, "CaFile", o.CaFile);
    for (const Timeout& t : kTimeouts) {
        const int s = ini.ReadInteger(kSection, t.key, 0);
        // A missing key reads as 0 and, like anything outside one second to a day, keeps the
        // caller's value; the cap also keeps s * 1000 within int.
        if (s >= 1 && s <= 86400) o.*t.ms = s * 1000;
    }
    return o;
}

// Stops at the first failed write. Timeouts round up: 1500 ms is stored as 2 and reads back as
// 2000.
bool WriteServiceSettings(TIniFile& ini, const RemoteServiceOptions& o) {
    bool ok = ini.WriteString(kSection, "Address", o.Address) && ini.WriteInteger(kSection, "Port", o.Port) &&
              ini.WriteBool(kSection, "Tls", o.Tls) && ini.WriteString(kSection, "CaFile", o.CaFile);
    // Whole seconds, at least one, as they are read.
    for (const Timeout& t : kTimeouts)
        ok = ok && ini.WriteInteger(kSection, t.key, std::max(1, (o.*t.ms + 999) / 1000));
    return ok;
}
