#pragma once
// TDataSet: a cursor over records with fields, the base of the datasets that grids and dialogs show.
// Subclasses supply the cursor and the record data through the Internal* and field data hooks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Classes.h"
#include "base/Method.h"
#include "base/Variant.h"
#include "data/Fields.h"

class TDataSource;

enum TDataSetState : std::uint8_t { dsInactive, dsBrowse };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// What a dataset tells its data sources.
enum class TDataEvent : std::uint8_t {
    deUpdateState,    // opened or closed
    deDataSetChange,  // the records or the current position changed as a whole
    deDataSetScroll,  // moved by a distance (info)
    deFieldChange,    // a field of the current record changed (info: the TField*)
    deLayoutChange,   // the fields were rebuilt while the controls were disabled
};

// Identifies a record across moves, filters and sorts of the dataset; null when there is no record.
struct TBookmark {
    std::int64_t Value = -1;
    bool IsNull() const { return Value < 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};

class TDataSet;
using TDataSetNotifyEvent = TMethod<void(TDataSet* DataSet)>;

// A list of observers that survives removals while it is being walked: removed entries become holes
// until the outermost walk ends.
template <class T>
class TObserverList {
  public:
    void Add(T* item) { items_.push_back(item); }
    void Remove(T* item) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] != item) continue;
            if (walking_ > 0) {
                items_[i] = nullptr;
                holes_ = true;
            } else {
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return;
        }
    }
    template <class F>
    void ForEach(F&& f) {
        struct Walk {
            TObserverList& list;
            explicit Walk(TObserverList& l) : list(l) { ++list.walking_; }
            ~Walk() {
                if (--list.walking_ == 0 && list.holes_) {
                    std::erase(list.items_, nullptr);
                    list.holes_ = false;
                }
            }
        } walk(*this);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (T* item = items_[i]) f(item);
    }
    bool Empty() const { return items_.empty(); }
    // Entries still present (holes skipped).
    std::vector<T*> Snapshot() const {
        std::vector<T*> out;
        for (T* item : items_)
            if (item) out.push_back(item);
        return out;
    }

  private:
    std::vector<T*> items_;
    int walking_ = 0;
    bool holes_ = false;
};

class TDataSet : public TComponent {
  public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;

    // Opening and closing. Opening builds the fields from FieldDefs and stands on the first record.
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }

    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    const TFields& Fields() const { return fields_; }
    int FieldCount() const { return fields_.Count(); }
    // Names are matched without regard to case. FieldByName raises EDatabaseError "Field 'X' not found"
    // (prefixed "Name: " when the dataset has a name).
    TField* FieldByName(const String& name) const;
    TField* FindField(const String& name) const { return fields_.FindField(name); }
    // The values of "A;B" as a variant array, of a single name as its value.
    Variant FieldValues(const String& fieldNames) const;

    // Position. RecNo is 1-based and 0 on an empty dataset; SetRecNo clamps to 1..RecordCount.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const;
    // First sets Bof, Last sets Eof; Next on the last record sets Eof and stays there, Prior on the
    // first sets Bof. An empty dataset is at both. MoveBy answers the distance actually moved.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }

    // Moves to the first record whose key fields ("A;B") equal the values (a variant array for several
    // fields) and answers true; without a match nothing moves. The options apply to text fields only.
    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options = 0);

    // The filter takes effect while both the text is set and Filtered is on; it moves to the first
    // record. An invalid text raises and leaves the previous filter and view in force.
    const String& Filter() const { return filter_; }
    void SetFilter(const String& filter);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);

    // Deletes the current record; the cursor then stands on the following record or on the new last.
    void Delete();

    TBookmark Bookmark() const;
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    void GotoBookmark(const TBookmark& bookmark);

    // Controls hear nothing while disabled; enabling back to zero sends one change notification.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    // Re-reads the position after the cursor was moved from outside and tells the controls.
    void Resync();

    // While it lives, fields, RecNo and Bookmark answer for another record, without moving the
    // cursor or telling anyone: grids read the rows they paint through it. The record number must lie
    // in 1..RecordCount (EDatabaseError otherwise). Nothing may change the dataset meanwhile.
    class TDisplayRecord {
      public:
        TDisplayRecord(TDataSet& dataSet, int recNo);
        ~TDisplayRecord();
        TDisplayRecord(const TDisplayRecord&) = delete;
        TDisplayRecord& operator=(const TDisplayRecord&) = delete;

      private:
        TDataSet& dataSet_;
        int saved_;
    };

    const TDataSetNotifyEvent& BeforeOpen() const { return beforeOpen_; }
    void SetBeforeOpen(TDataSetNotifyEvent e) { beforeOpen_ = std::move(e); }
    const TDataSetNotifyEvent& AfterOpen() const { return afterOpen_; }
    void SetAfterOpen(TDataSetNotifyEvent e) { afterOpen_ = std::move(e); }
    const TDataSetNotifyEvent& BeforeClose() const { return beforeClose_; }
    void SetBeforeClose(TDataSetNotifyEvent e) { beforeClose_ = std::move(e); }
    const TDataSetNotifyEvent& AfterClose() const { return afterClose_; }
    void SetAfterClose(TDataSetNotifyEvent e) { afterClose_ = std::move(e); }
    const TDataSetNotifyEvent& BeforeScroll() const { return beforeScroll_; }
    void SetBeforeScroll(TDataSetNotifyEvent e) { beforeScroll_ = std::move(e); }
    const TDataSetNotifyEvent& AfterScroll() const { return afterScroll_; }
    void SetAfterScroll(TDataSetNotifyEvent e) { afterScroll_ = std::move(e); }

    // Raises EDatabaseError with the message, prefixed "Name: " when the dataset has a name.
    [[noreturn]] void DatabaseError(const String& message) const;

  protected:
    // The cursor. InternalOpen fills FieldDefs and readies the cursor; the moves are called only on an
    // open, non-empty dataset.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual int InternalRecordCount() const = 0;
    virtual int InternalRecNo() const = 0;
    virtual void InternalSetRecNo(int recNo) = 0;  // 1..RecordCount
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual bool InternalNext() = 0;   // false on the last record, which stays current
    virtual bool InternalPrior() = 0;  // false on the first record, which stays current
    // Removes the current record and stands on the following one, or on the new last.
    virtual void InternalDelete() = 0;
    virtual TBookmark InternalBookmark() const = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    // "" removes the filter. Raises on an invalid text, keeping the previous view. Ends on the first
    // record.
    virtual void InternalSetFilter(const String& filter) = 0;
    // Moves to the first match of values (one per name) and answers true; otherwise leaves the cursor.
    // The default walks the records through the fields named.
    virtual bool InternalLocate(const std::vector<String>& names, const std::vector<Variant>& values,
                                TLocateOptions options);

    // Record data of the record being read, for fields. Only called on an open, non-empty dataset.
    virtual bool GetFieldIsNull(const TField& field) const = 0;
    virtual Variant GetFieldValue(const TField& field) const = 0;
    virtual String GetFieldText(const TField& field) const;
    virtual std::int64_t GetFieldInt(const TField& field) const;
    virtual double GetFieldDouble(const TField& field) const;
    virtual void SetFieldValue(TField& field, const Variant& value) = 0;  // Null clears

    // Fields from FieldDefs (hidden definitions left out unless HiddenFields); kinds may adjust them.
    virtual void CreateFields();
    void DestroyFields();
    void AddField(std::unique_ptr<TField> field, const TFieldDef& def);

    // Notifications to the data sources, held back while the controls are disabled.
    void DataEvent(TDataEvent event, std::intptr_t info = 0);
    // Concrete datasets call this first in their destructors, while they are still whole.
    void DetachDataSources();
    void CheckActive() const;
    void CheckNotEmpty() const;
    // Locate's text comparison: whole text or prefix (loPartialKey), Latin letters without case
    // (loCaseInsensitive).
    static bool TextMatches(std::string_view cell, std::string_view key, TLocateOptions options);

  private:
    friend class TField;
    friend class TDataSource;

    void AddDataSource(TDataSource* source) { dataSources_.Add(source); }
    void RemoveDataSource(TDataSource* source) { dataSources_.Remove(source); }
    bool CanReadFields() const { return Active() && InternalRecordCount() > 0; }
    void WriteField(TField& field, const Variant& value);
    void DoOpen();
    void DoClose();
    void Notify(TDataEvent event, std::intptr_t info);
    static void Fire(const TDataSetNotifyEvent& e, TDataSet* ds) {
        if (e) e(ds);
    }

    TDataSetState state_ = dsInactive;
    TFieldDefs fieldDefs_;
    TFields fields_;
    std::vector<std::unique_ptr<TField>> ownedFields_;
    bool bof_ = true;
    bool eof_ = true;
    String filter_;
    bool filtered_ = false;
    int disableCount_ = 0;
    bool disabledActive_ = false;  // Active when the controls were disabled
    bool layoutChanged_ = false;   // fields rebuilt while the controls were disabled
    TObserverList<TDataSource> dataSources_;
    TDataSetNotifyEvent beforeOpen_, afterOpen_, beforeClose_, afterClose_, beforeScroll_, afterScroll_;
};
