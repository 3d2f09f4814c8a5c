/*
 * Builds the sample form with 1000 rows and checks what the frame makes of it: the record count,
 * the column order, the empty selection, the key list and the painted state label.
 */
#include "ui/ListFrameSample.h"

#include <gtest/gtest.h>

#include "ui/Base_ListFrame.h"

namespace {

TEST(ListFrameSample, ShowsEveryRowWithTheGeneratedColumnsAndStateLabels) {
    ComponentPtr<TForm> form(CreateListFrameSampleForm(nullptr, 1000));
    TBaseListFrame* frame = ListFrameOfSample(form.get());
    ASSERT_NE(frame, nullptr);
    TDataSet* ds = frame->dsData->DataSet();
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->RecordCount(), 1000);
    TDBGridEh* grid = frame->DBGridEh1;
    std::vector<String> fields;
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        fields.push_back(grid->Columns()->Items(i)->FieldName());
    // The sample specified only four of these columns; the frame supplied the others and left out
    // the key field L_ID.
    EXPECT_EQ(fields, (std::vector<String>{"_SerialNO", "_Select", "state", "VC_FJJJDM", "VC_MC", "D_KSRQ",
                                           "EN_YQNHSYL", "VC_LLR", "VC_FHR"}));
    EXPECT_EQ(frame->SelectionCount(), 0);  // multiple selection came before the first load
    EXPECT_TRUE(frame->acUndo->Visible());
    EXPECT_EQ(frame->AllKeys().size(), 1000u);
    // The canvas has to be painted before Find can return a cell from it.
    grid->PaintRows(1, 20);
    const TPaintedCell* state = grid->Canvas()->Find(2, 2);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Text, "新增");  // row 2 has state 2
}

}  // namespace
