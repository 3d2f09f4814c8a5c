/*
 * Passes a dataset's state and data changes on to the links attached to a data source. A dataset
 * event enters at DataEvent, goes to each link through the hook for its kind, and ends in the data
 * source's own change handler. State changes run through UpdateState, which compares with the
 * stored state so that repeats stay silent. Source and links point at each other, so whichever is
 * destroyed first clears the other's reference.
 */
#include "data/DataSource.h"

// ---- TDataLink

TDataLink::~TDataLink() {
    if (dataSource_) dataSource_->links_.Remove(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSource_) dataSource_->links_.Remove(this);
    dataSource_ = source;
    if (source) source->links_.Add(this);
    UpdateActive();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::UpdateActive() {
    bool active = dataSource_ && dataSource_->State() != dsInactive;
    if (active == active_) return;
    active_ = active;
    ActiveChanged();
}

// ---- TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Handlers are cleared first so that none of them runs on a half-destroyed object.
TDataSource::~TDataSource() {
    onStateChange_ = nullptr;
    onDataChange_ = nullptr;
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = nullptr;
    state_ = dsInactive;
    // The loop removes links as it goes, so it walks a snapshot instead of the live list.
    for (TDataLink* link : links_.Snapshot()) {
        links_.Remove(link);
        link->dataSource_ = nullptr;
        link->UpdateActive();
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddDataSource(this);
    UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    UpdateState();
}

void TDataSource::DataSetFreed() {
    dataSet_ = nullptr;
    UpdateState();
}

void TDataSource::UpdateState() {
    TDataSetState state = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
    if (state == state_) return;
    // The new state is stored before the links are told, because UpdateActive reads it back
    // through State().
    state_ = state;
    links_.ForEach([](TDataLink* link) { link->UpdateActive(); });
    if (onStateChange_) onStateChange_(this);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
    if (!enabled_) return;
    // This comes before the inactive check, since it is the event that can end the inactive state.
    if (event == TDataEvent::deUpdateState) return UpdateState();
    if (state_ == dsInactive) return;
    TField* field = nullptr;
    switch (event) {
        case TDataEvent::deDataSetChange:
            links_.ForEach([](TDataLink* link) { link->DataSetChanged(); });
            break;
        case TDataEvent::deDataSetScroll:
            links_.ForEach([&](TDataLink* link) { link->DataSetScrolled(static_cast<int>(info)); });
            break;
        case TDataEvent::deFieldChange:
            field = reinterpret_cast<TField*>(info);
            links_.ForEach([&](TDataLink* link) { link->RecordChanged(field); });
            break;
        case TDataEvent::deLayoutChange:
            links_.ForEach([](TDataLink* link) { link->LayoutChanged(); });
            break;
        case TDataEvent::deUpdateState:
            break;
    }
    DataChange(field);
}
