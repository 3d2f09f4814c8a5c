// Descriptions of the data layer's components, so that form resources can hold data sources and
// datasets (the data layer itself knows nothing of published properties).
#include "ClassList.h"
#include "data/ADODataSet.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "vcl/TypeInfo.h"

void RegisterDataClasses() {
    RegisterClass<TDataSet>("TDataSet", "TComponent")
        .Prop<&TDataSet::Filter, &TDataSet::SetFilter>("Filter")
        .Prop<&TDataSet::Filtered, &TDataSet::SetFiltered>("Filtered")
        .Event<&TDataSet::BeforeOpen, &TDataSet::SetBeforeOpen>("BeforeOpen")
        .Event<&TDataSet::AfterOpen, &TDataSet::SetAfterOpen>("AfterOpen")
        .Event<&TDataSet::BeforeClose, &TDataSet::SetBeforeClose>("BeforeClose")
        .Event<&TDataSet::AfterClose, &TDataSet::SetAfterClose>("AfterClose")
        .Event<&TDataSet::BeforeScroll, &TDataSet::SetBeforeScroll>("BeforeScroll")
        .Event<&TDataSet::AfterScroll, &TDataSet::SetAfterScroll>("AfterScroll")
        // The designer's position of a non-visual component.
        .Ignored("Left", TPropKind::Integer)
        .Ignored("Top", TPropKind::Integer);
    RegisterClass<TADODataSet>("TADODataSet", "TDataSet")
        .Creatable()
        .Prop<&TADODataSet::EnableBCD, &TADODataSet::SetEnableBCD>("EnableBCD")
        .Prop<&TADODataSet::Sort, &TADODataSet::SetSort>("Sort")
        // Connection settings of the original components; the rows come from recordsets here.
        .Ignored("CursorType", TPropKind::Enum)
        .Ignored("LockType", TPropKind::Enum)
        .Ignored("CursorLocation", TPropKind::Enum)
        .Ignored("CommandText", TPropKind::String)
        .Ignored("Parameters", TPropKind::Collection);
    RegisterClass<TDataSource>("TDataSource", "TComponent")
        .Creatable()
        .Ref<&TDataSource::DataSet, &TDataSource::SetDataSet>("DataSet")
        .Prop<&TDataSource::Enabled, &TDataSource::SetEnabled>("Enabled")
        .Event<&TDataSource::OnDataChange, &TDataSource::SetOnDataChange>("OnDataChange")
        .Event<&TDataSource::OnStateChange, &TDataSource::SetOnStateChange>("OnStateChange")
        .Ignored("Left", TPropKind::Integer)
        .Ignored("Top", TPropKind::Integer);
}
