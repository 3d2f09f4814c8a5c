#pragma once
// One entry per kind of input, used alike by tests, the shell and the framework itself. Each answers
// whether the input reached a control (a disabled or hidden control, or one not on a showing form,
// takes none). Input for a control of a form that is not the active one activates that form first (to the
// front, its OnActivate), as on a desktop; while a modal form is up, the forms beneath it take none.
#include "vcl/Controls.h"

class TMenuItem;

namespace Input {

// Mouse at control coordinates. A press focuses a control that takes the focus on click; a release of
// the right button opens the nearest pop-up menu up the parent chain.
bool MouseDown(TControl* control, TMouseButton button = TMouseButton::mbLeft, TShiftState shift = 0,
               int x = 1, int y = 1);
bool MouseUp(TControl* control, TMouseButton button = TMouseButton::mbLeft, TShiftState shift = 0, int x = 1,
             int y = 1);
// Press, release and the click.
bool Click(TControl* control, TShiftState shift = 0, int x = 1, int y = 1);
// Press, release, click, the second press with ssDouble, the double click and the release.
bool DblClick(TControl* control, TShiftState shift = 0, int x = 1, int y = 1);
bool RightClick(TControl* control, int x = 1, int y = 1);
// The menu key or Shift+F10: the focused control's context menu, below its left edge. False when
// there is none to show.
bool ContextMenu();

// Keys go to the focused control of the active form (or the form itself). In order: pop-up menu
// shortcuts of the control and its parents, the form's shortcuts (main menu, then action lists in
// order), dialog keys the control does not want (Enter on the default button, Esc on the cancel button,
// Tab, arrows), then key preview (the form's OnKeyDown; clearing the key stops there) and the
// control's own KeyDown.
bool KeyDown(Word key, TShiftState shift = 0);
bool KeyUp(Word key, TShiftState shift = 0);
// A character: key preview (the form's OnKeyPress), the control's KeyPress, then the control takes it
// (InsertText) unless a handler cleared it.
bool KeyPress(Char key);
// A whole key stroke: KeyDown; then its character unless a shortcut or dialog key consumed the key
// (letters by Shift, digits, Enter #13, Esc #27, Backspace #8, Tab #9, space, Ctrl+letter as codes 1 to
// 26, nothing with Alt); then KeyUp.
bool Key(Word key, TShiftState shift = 0);

// Focuses control and types text, one character at a time through KeyPress.
bool TypeText(TWinControl* control, const String& text);
// Focuses control and pastes text (through the clipboard) or cuts its selection.
bool Paste(TWinControl* control, const String& text);
bool Cut(TWinControl* control);
// A list choice as the user makes it (combo box item).
bool ChooseItem(TWinControl* control, int index);
// A file chosen with a file button: its name, its size (as the user's machine tells it) and its bytes.
bool ChooseFile(TWinControl* control, const String& name, std::int64_t size, const std::string& bytes);
// Checks or unchecks a box as the user does.
bool SetChecked(TWinControl* control, bool checked);

// A menu item chosen from an open pop-up or a main menu: closes the pop-up and clicks the item (when
// visible and enabled, after its action's update).
bool ChooseMenuItem(TMenuItem* item);

}  // namespace Input
