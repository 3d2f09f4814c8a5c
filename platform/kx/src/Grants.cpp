/*
 * Holds one process-wide host session pointer and answers grant and user queries through it,
 * giving 0 while none is set.
 */
#include "kx/Grants.h"

#include "kx/HostSession.h"

namespace {
IHostSession* g_session = nullptr;
}

IHostSession* HostSession() {
    return g_session;
}

void SetHostSession(IHostSession* session) {
    g_session = session;
}

int GetFormGrantFunc(HWND form) {
    return g_session ? g_session->FormGrant(form) : 0;
}

int CurrentUserID() {
    return g_session ? g_session->UserID() : 0;
}
