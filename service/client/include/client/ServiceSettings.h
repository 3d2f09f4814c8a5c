#pragma once
// The [Service] section of a settings file, as the shell and the front door keep it: Address, Port,
// Tls (1: HTTPS), CaFile, and the client's timeouts in seconds (ConnectTimeout, ReadTimeout,
// LinkTimeout; a value outside 1 to 86400 keeps the one given).
#include "client/RemoteService.h"

class TIniFile;

// Keys that are missing keep the values of `options`.
RemoteServiceOptions ReadServiceSettings(const TIniFile& ini, RemoteServiceOptions options = {});
// False, and the file as it was or partly written, when a value cannot be stored.
bool WriteServiceSettings(TIniFile& ini, const RemoteServiceOptions& options);
