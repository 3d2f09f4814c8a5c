#pragma once
// TADODataSet: a dataset over a recordset. The dataset's cursor is the recordset's own cursor, and
// its fields come from the recordset's columns.
#include "data/DataSet.h"
#include "data/Recordset.h"

class TADODataSet : public TDataSet {
  public:
    explicit TADODataSet(TComponent* owner);
    ~TADODataSet() override;

    // Assigning replaces the rows: the dataset closes, takes the recordset and opens on its first
    // row with fields built from its columns (nullptr leaves it closed). The dataset's filter is
    // applied when Filtered is on.
    const RecordsetPtr& Recordset() const { return recordset_; }
    void SetRecordset(RecordsetPtr recordset);

    // Decimal columns become BCD fields when on (the default), float fields when off. Changing it on
    // an open dataset rebuilds the fields.
    bool EnableBCD() const { return enableBCD_; }
    void SetEnableBCD(bool enable);

    // The recordset's sort ("F1 ASC, F2 DESC"). Setting it keeps the current record when it can; set
    // without a recordset, it is given to the next one.
    String Sort() const;
    void SetSort(const String& sort);

    // The field type that stands for a column.
    static TFieldType FieldTypeOf(const ColumnInfo& column, bool enableBCD = true);

  protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override;
    int InternalRecNo() const override;
    void InternalSetRecNo(int recNo) override;
    void InternalFirst() override;
    void InternalLast() override;
    bool InternalNext() override;
    bool InternalPrior() override;
    void InternalDelete() override;
    TBookmark InternalBookmark() const override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetFilter(const String& filter) override;
    bool InternalLocate(const std::vector<String>& names, const std::vector<Variant>& values,
                        TLocateOptions options) override;

    bool GetFieldIsNull(const TField& field) const override;
    Variant GetFieldValue(const TField& field) const override;
    String GetFieldText(const TField& field) const override;
    std::int64_t GetFieldInt(const TField& field) const override;
    double GetFieldDouble(const TField& field) const override;
    void SetFieldValue(TField& field, const Variant& value) override;

  private:
    int Column(const TField& field) const { return field.FieldNo() - 1; }

    RecordsetPtr recordset_;
    bool enableBCD_ = true;
    String pendingSort_;
};
