#include "formula/FormulaScreens.h"

#include "host/kxDwjzgssz.h"

void RegisterFormulaScreens() {
    // Each screen of this folder sets its entry of ModuleScreens() here.
}
