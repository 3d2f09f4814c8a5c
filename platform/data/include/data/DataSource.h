#pragma once
// Change notification from a dataset to the controls that show it: a data source joins one dataset to
// any number of data links.
#include "base/Classes.h"
#include "base/Method.h"
#include "data/DataSet.h"

class TDataSource;

// What a control attaches to a data source. The hooks run on every notification of the dataset while
// the data source is enabled and the dataset's controls are not disabled.
class TDataLink {
  public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);  // ActiveChanged when the active state seen changes
    TDataSet* DataSet() const;
    // An enabled data source with an open dataset.
    bool Active() const { return active_; }

  protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    // The fields were rebuilt; links that keep field pointers look them up again.
    virtual void LayoutChanged() { DataSetChanged(); }

  private:
    friend class TDataSource;
    void UpdateActive();

    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
};

using TDataChangeEvent = TMethod<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
  public:
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // A disabled data source shows its links an inactive dataset and passes nothing on.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // dsInactive unless enabled with an open dataset.
    TDataSetState State() const { return state_; }

    const TDataChangeEvent& OnDataChange() const { return onDataChange_; }
    void SetOnDataChange(TDataChangeEvent e) { onDataChange_ = std::move(e); }
    const TNotifyEvent& OnStateChange() const { return onStateChange_; }
    void SetOnStateChange(TNotifyEvent e) { onStateChange_ = std::move(e); }

  private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent event, std::intptr_t info);
    void UpdateState();
    void DataSetFreed();
    void DataChange(TField* field) {
        if (onDataChange_) onDataChange_(this, field);
    }

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    TDataSetState state_ = dsInactive;
    TObserverList<TDataLink> links_;
    TDataChangeEvent onDataChange_;
    TNotifyEvent onStateChange_;
};
