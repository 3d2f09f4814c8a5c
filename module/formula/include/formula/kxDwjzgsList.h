#pragma once
// TFrmDwjzgsList: the list of unit NAV formula settings, with batch new (acPlxj for the settings
// browser). Everything else it shares with the specific settings list (formula/kxDwjzgsListBase.h).
#include "formula/kxDwjzgsListBase.h"

class TFrmDwjzgsList : public TDwjzgsListBase {
  public:
    explicit TFrmDwjzgsList(TComponent* owner);
    TAction* acPlxj() const { return actPlxj; }
};

void RegisterDwjzgsList();
