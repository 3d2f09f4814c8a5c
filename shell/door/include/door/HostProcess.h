#pragma once
// One host process (kxhost) of the front door: started for one operator session in a data folder of
// its own on a free loopback port, handed that session through a pipe, and claimed by the door with a
// one-time token.
#include <chrono>
#include <string>

#include <sys/types.h>

#include "client/RemoteService.h"
#include "service/ServiceApi.h"

struct HostStart {
    std::string Program;  // the kxhost executable
    std::string Folder;   // its data folder (made, readable by its owner only)
    RemoteServiceOptions Service;
    std::chrono::seconds StartLimit{60};  // until it serves
};

struct HostSession {
    pid_t Pid = 0;
    int Port = 0;
    std::string Cookie, Csrf;  // its session of the operator
};

// Starts a host for op and claims op's session from it. Throws Exception with the reason when the host
// does not start or the claim fails, after ending the process.
HostSession StartHost(const HostStart& start, const ServiceSession& op);

struct HandOffAnswer {
    int Status = 0;  // HTTP status; 0 when the host could not be reached
    std::string Cookie, Csrf, Error;
};
// Claims the session a host on this machine offers with token.
HandOffAnswer ClaimHandOff(int port, const std::string& token);

// The host's session cookie's name, and its value out of a Set-Cookie header ("" when another).
extern const char* const kHostCookie;
std::string HostCookieOf(const std::string& setCookie);

// The port of the address "<prefix>PORT/" in text; 0 when there is none.
int PortAfter(const std::string& text, const std::string& prefix);

// True when the process has ended (it is then reaped).
bool Reap(pid_t pid);
// SIGTERM first; SIGKILL once grace has passed; answers when it has ended.
void StopHost(pid_t pid, std::chrono::milliseconds grace);
