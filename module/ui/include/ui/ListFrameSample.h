#pragma once
// A host page with a list frame over a large demo recordset, for trying the frame in the browser before
// the real lists exist: serial numbers, multiple selection, title sorting, the column submenu and the
// record state columns are all on.
#include "vcl/Forms.h"

class TBaseListFrame;

// The form "FrmListFrameSample" (owned by owner, not shown) with its frame "ListFrame1" loaded.
TForm* CreateListFrameSampleForm(TComponent* owner, int rowCount);
TBaseListFrame* ListFrameOfSample(TForm* form);
