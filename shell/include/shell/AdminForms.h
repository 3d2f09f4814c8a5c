#pragma once
// The host's administration screens: operators with their rights, one's own password, and the master
// data lists. Every change is a business method of the service, called with the operator's session;
// the service checks the administrator's right itself, so the screens only spare the user a refusal.
#include <cstdint>
#include <functional>

#include "base/Text.h"
#include "service/ServiceApi.h"

class TForm;

// The operators' list (add, edit, disable or enable, reset a password, rights). An administrator's.
TForm* ShowOperatorsForm(ServiceApi& service, const ServiceSession& session);
// Changing one's own password with the old one; any operator.
void ShowChangePasswordDialog(ServiceApi& service, const ServiceSession& session);
// The list of one master data table (MasterDataTables()'s Object): add, edit, disable or enable,
// import from a file's text with a preview, export.
TForm* ShowMasterDataForm(ServiceApi& service, const ServiceSession& session, const String& object);
// The to-do list (待办事项): the pending changes the operator may verify, newest first. Opening an entry
// (double click or 复核) hands its kind (1 unit NAV formula setting, 2 specific setting) and ID to open,
// which shows the record for verification; the list is read again afterwards. "查看历史" shows the
// entry's history. While it is shown, the list reads its rows again by itself a few seconds after any
// change to the data, wherever it was made.
TForm* ShowTodoForm(ServiceApi& service, const ServiceSession& session,
                    std::function<void(int kind, std::int64_t id)> open);
// The history of one setting (kind 1 unit NAV formula setting, 2 specific setting): its events oldest
// first (who, when, what, the state after), the newest one current, and the fields the current event
// changed with their old and new values. Read-only; Esc closes it. One window per setting; nullptr
// (after the service's refusal in a message box) when the operator may not read it.
TForm* ShowHistoryForm(ServiceApi& service, const ServiceSession& session, int kind, std::int64_t id);
