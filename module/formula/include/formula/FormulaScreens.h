#pragma once
// Hands the unit NAV formula settings screens to the module's entry points (ModuleScreens); called once at
// start-up.
void RegisterFormulaScreens();
