/*
 * Registers the kx controls and report actions by name, with their parent class, the properties
 * and events they publish and the accessors behind each. The control constructors call this
 * function, so it runs many times but does its work once. Entries build on each other through the
 * parent name, as TkxComboBook does on TkxCustomComboBox, and the parents defined here are
 * registered before their children.
 */
#include <mutex>

#include "kx/CheckComboBox.h"
#include "kx/ComboBook.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTimePicker.h"
#include "kx/KxEdit.h"
#include "kx/RepActions.h"
#include "vcl/TypeInfo.h"

void RegisterKxControlClasses() {
    static std::once_flag once;
    // Nothing inside the lambda may construct a control whose constructor calls this function,
    // because entering call_once again on the same flag would deadlock. If the lambda throws, the
    // flag stays unset and the next call starts over from the first registration.
    std::call_once(once, [] {
        // Static because Enum is handed its address, which must stay valid after the lambda
        // returns.
        static const std::vector<String> kEditKinds = {"ekString", "ekInteger", "ekFloat"};
        RegisterGridClasses();  // the report actions refer to grids
        RegisterClass<TkxComboBoxValue>("TkxComboBoxValue", "TCustomComboBox")
            .Creatable()
            .Prop<&TkxComboBoxValue::ReadOnly, &TkxComboBoxValue::SetReadOnly>("ReadOnly")
            .Prop<&TkxComboBoxValue::IncSearch, &TkxComboBoxValue::SetIncSearch>("IncSearch")
            .Prop<&TkxComboBoxValue::SearchAnywhere, &TkxComboBoxValue::SetSearchAnywhere>("SearchAnywhere")
            .Strings<&TkxComboBoxValue::Values>("Values")
            .Prop<&TkxComboBoxValue::Value, &TkxComboBoxValue::SetValue>("Value");
        RegisterClass<TkxCheckComboBox>("TkxCheckComboBox", "TCustomComboBox")
            .Creatable()
            .Prop<&TkxCheckComboBox::ReadOnly, &TkxCheckComboBox::SetReadOnly>("ReadOnly")
            .Strings<&TkxCheckComboBox::Values>("Values")
            .Prop<&TkxCheckComboBox::Value, &TkxCheckComboBox::SetValue>("Value");
        RegisterClass<TKxEdit>("TKxEdit", "TCustomEdit")
            .Creatable()
            .Enum<&TKxEdit::Kind, &TKxEdit::SetKind>("Kind", &kEditKinds)
            .Prop<&TKxEdit::AllowEmpty, &TKxEdit::SetAllowEmpty>("AllowEmpty");
        // Only ReadOnly is added at this level; Value has accessors in the class but is not
        // registered as a property.
        RegisterClass<TkxfDateTimePicker>("TkxfDateTimePicker", "TDateTimePicker")
            .Creatable()
            .Prop<&TkxfDateTimePicker::ReadOnly, &TkxfDateTimePicker::SetReadOnly>("ReadOnly");
        RegisterClass<TkxfMonthCalendar>("TkxfMonthCalendar", "TCommonCalendar")
            .Creatable()
            .Event<&TkxfMonthCalendar::OnChange, &TkxfMonthCalendar::SetOnChange>("OnChange");
        // Not marked Creatable: it serves as the parent of TkxComboBook and carries the two
        // properties that class does not repeat.
        RegisterClass<TkxCustomComboBox>("TkxCustomComboBox", "TCustomComboBox")
            .Prop<&TkxCustomComboBox::ReadOnly, &TkxCustomComboBox::SetReadOnly>("ReadOnly")
            .Prop<&TkxCustomComboBox::ShowEditButton, &TkxCustomComboBox::SetShowEditButton>(
                "ShowEditButton");
        RegisterClass<TkxComboBook>("TkxComboBook", "TkxCustomComboBox")
            .Creatable()
            .Prop<&TkxComboBook::BookType, &TkxComboBook::SetBookType>("BookType")
            .Prop<&TkxComboBook::EntryID, &TkxComboBook::SetEntryID>("EntryID")
            .Prop<&TkxComboBook::MultiSelect, &TkxComboBook::SetMultiSelect>("MultiSelect")
            .Prop<&TkxComboBook::ShowAllSelect, &TkxComboBook::SetShowAllSelect>("ShowAllSelect");
        // Also a parent without Creatable, shared by the print and Excel actions below. DBGridEh
        // goes through Ref rather than Prop because it refers to another object instead of holding
        // a plain value.
        RegisterClass<TRepAction>("TRepAction", "TCustomAction")
            .Ref<&TRepAction::DBGridEh, &TRepAction::SetDBGridEh>("DBGridEh")
            .Prop<&TRepAction::Title, &TRepAction::SetTitle>("Title")
            .Prop<&TRepAction::FileName, &TRepAction::SetFileName>("FileName");
        RegisterClass<TRepPrintAction>("TRepPrintAction", "TRepAction")
            .Creatable()
            .Prop<&TRepPrintAction::Preview, &TRepPrintAction::SetPreview>("Preview")
            .Prop<&TRepPrintAction::FitToPage, &TRepPrintAction::SetFitToPage>("FitToPage");
        RegisterClass<TRepExportExcel>("TRepExportExcel", "TRepAction")
            .Creatable()
            .Prop<&TRepExportExcel::OpenAfterExport, &TRepExportExcel::SetOpenAfterExport>("OpenAfterExport")
            .Prop<&TRepExportExcel::ExportTitle, &TRepExportExcel::SetExportTitle>("ExportTitle");
    });
}
