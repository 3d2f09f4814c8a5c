/*
 * Fills the module's screen entries for the settings list and its verify operation.
 */
#include "formula/FormulaScreens.h"

#include "formula/kxDwjzgsList.h"
#include "formula/kxDwjzgsList_Edit.h"
#include "host/kxDwjzgssz.h"

void RegisterFormulaScreens() {
    ModuleScreens().DwjzgsList = TDwjzgsListBase::Screen<TFrmDwjzgsList>();
    ModuleScreens().VerifyDwjzgssz = VerifyDwjzgssz;
}
