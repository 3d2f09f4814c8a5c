#pragma once
// TFrmTDDwjzgsList: the list of specific unit NAV formula settings. It works as the formula settings
// list (formula/kxDwjzgsListBase.h) with its own list method, texts and editor, and without batch new.
#include "formula/kxDwjzgsListBase.h"

class TFrmTDDwjzgsList : public TDwjzgsListBase {
  public:
    explicit TFrmTDDwjzgsList(TComponent* owner);
};

void RegisterTDDwjzgsList();
