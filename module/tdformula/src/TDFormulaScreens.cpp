/*
 * Fills two ModuleScreens slots, the list's screen factory and the verify opener, with this
 * module's functions.
 */
#include "tdformula/TDFormulaScreens.h"

#include "host/kxDwjzgssz.h"
#include "tdformula/kxTDDwjzgsList.h"
#include "tdformula/kxTDDwjzgsList_Edit.h"

void RegisterTDFormulaScreens() {
    ModuleScreens().TDDwjzgsList = TDwjzgsListBase::Screen<TFrmTDDwjzgsList>();
    ModuleScreens().VerifyTDDwjzgssz = VerifyTDDwjzgssz;
}
