#pragma once
// What the host drives on a module's forms: the navigation form interface (a form that offers its own
// navigation panel to the host) and the host's account-set message.
#include "vcl/Forms.h"

class INavigationForm {
  public:
    // The panel that holds the form's navigation.
    virtual TWinControl* GetNavigationPanel() = 0;
    // Fills the navigation and shows its first entry.
    virtual void BuildNavigation() = 0;

  protected:
    ~INavigationForm() = default;
};

// The form's navigation interface, nullptr when it has none.
inline INavigationForm* AsNavigationForm(TCustomForm* form) {
    return dynamic_cast<INavigationForm*>(form);
}

// The host's account-set message (user range + 570): with the first parameter kAccountSetChosen, the
// second is the account-set code the operator chose in the host's main window.
constexpr unsigned kHostMsgAccountSet = 0x400 + 570;
constexpr int kAccountSetChosen = 9999;
