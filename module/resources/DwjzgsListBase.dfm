inherited DwjzgsListBase: TDwjzgsListBase
  inherited PopupMenu1: TPopupMenu
    object N1: TMenuItem
      Action = actCopy
    end
  end
  inherited ActionList1: TActionList
    inherited acUndo: TAction
      Caption = '撤回'
    end
    inherited acFind: TAction
      Enabled = False
      ShortCut = 0
      Visible = False
    end
    object actExcel: TAction
      Caption = '导出'
      OnExecute = actExcelExecute
    end
    object actPrint: TAction
      Caption = '打印'
    end
    object actPlxj: TAction
      Caption = '批量新建'
    end
    object actCopy: TAction
      Caption = '复制'
      OnExecute = actCopyExecute
    end
  end
  object ADODataSet1: TADODataSet
  end
end
