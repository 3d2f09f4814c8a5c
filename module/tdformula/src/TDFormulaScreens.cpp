#include "tdformula/TDFormulaScreens.h"

#include "host/kxDwjzgssz.h"

void RegisterTDFormulaScreens() {
    // Each screen of this folder sets its entry of ModuleScreens() here.
}
