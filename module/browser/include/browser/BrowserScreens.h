#pragma once
// Hands the settings browser screens to the module's entry points (ModuleScreens); called once at start-up.
void RegisterBrowserScreens();
