#pragma once
// Hands the specific formula settings screens to the module's entry points (ModuleScreens); called once at
// start-up.
void RegisterTDFormulaScreens();
