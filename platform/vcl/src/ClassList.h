#pragma once
// Registration functions of the classes this library describes, called once by EnsureClassesRegistered.
// Each unit that describes classes adds its function here and to RegisterLibraryClasses.
void RegisterLibraryClasses();

void RegisterGraphicsClasses();
void RegisterControlsClasses();
void RegisterActnListClasses();
void RegisterMenusClasses();
void RegisterFormsClasses();
void RegisterStandardControls();
void RegisterDataClasses();
