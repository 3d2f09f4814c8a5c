object BaseListFrame: TBaseListFrame
  Left = 0
  Top = 0
  Width = 443
  Height = 277
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = '宋体'
  Font.Style = []
  ParentFont = False
  TabOrder = 0
  object DBGridEh1: TDBGridEh
    Left = 0
    Top = 0
    Width = 443
    Height = 277
    Align = alClient
    Ctl3D = False
    DataSource = dsData
    Flat = False
    FooterFont.Charset = GB2312_CHARSET
    FooterFont.Color = clWindowText
    FooterFont.Height = -13
    FooterFont.Name = '宋体'
    FooterFont.Style = []
    Options = [dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit]
    OptionsEh = [dghFixed3D, dghHighlightFocus, dghClearSelection, dghRowHighlight]
    PopupMenu = PopupMenu1
    ReadOnly = True
    TabOrder = 0
    TitleFont.Charset = GB2312_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -13
    TitleFont.Name = '宋体'
    TitleFont.Style = []
    OnDblClick = GridListDblClick
    OnDrawColumnCell = DBGridEh1DrawColumnCell
    OnGetCellParams = DBGridEh1GetCellParams
    OnKeyDown = DBGridEh1KeyDown
  end
  object dsData: TDataSource
  end
  object PopupMenu1: TPopupMenu
    Images = ImageList
    object NacOpen: TMenuItem
      Action = acOpen
      Default = True
    end
    object NacVerify: TMenuItem
      Action = acVerify
    end
    object Nac_Sep1: TMenuItem
      Caption = '-'
      Visible = False
    end
    object NacAdd: TMenuItem
      Action = acAdd
    end
    object NacEdit: TMenuItem
      Action = acEdit
      ShortCut = 113
    end
    object NacDel: TMenuItem
      Action = acDel
    end
    object NacUndo: TMenuItem
      Action = acUndo
      Caption = '撤回'
    end
    object Nac_SepCheck: TMenuItem
      Caption = '-'
    end
    object NacUnVerify: TMenuItem
      Action = acUnVerify
    end
    object Nac_Sep2: TMenuItem
      Caption = '-'
    end
    object NacRefresh: TMenuItem
      Action = acRefresh
    end
    object NacFind: TMenuItem
      Action = acFind
    end
  end
  object ActionList1: TActionList
    Images = ImageList
    object acAdd: TAction
      Caption = '新建'
      ImageIndex = 15
      ShortCut = 45
      OnExecute = acAddExecute
    end
    object acEdit: TAction
      Caption = '编辑'
      ImageIndex = 8
      OnExecute = acEditExecute
      OnUpdate = acSelectUpdate
    end
    object acDel: TAction
      Caption = '删除'
      ImageIndex = 0
      ShortCut = 46
      OnExecute = acDelExecute
      OnUpdate = acSelectUpdate
    end
    object acRefresh: TAction
      Caption = '刷新'
      ImageIndex = 20
      ShortCut = 116
      OnExecute = acRefreshExecute
    end
    object acFind: TAction
      Caption = '查找'
      ImageIndex = 17
      ShortCut = 16454
      OnExecute = acFindExecute
      OnUpdate = acFindUpdate
    end
    object acClose: TAction
      Caption = '关闭'
      ImageIndex = 3
      OnExecute = acCloseExecute
    end
    object acOpen: TAction
      Caption = '查看'
      ImageIndex = 17
      ShortCut = 13
      Visible = False
      OnExecute = acOpenExecute
      OnUpdate = acSelectUpdate
    end
    object acUndo: TAction
      Caption = '撤销'
      Enabled = False
      ImageIndex = 0
      Visible = False
      OnExecute = acUndoExecute
    end
    object acVerify: TAction
      Caption = '复核'
      Enabled = False
      ImageIndex = 1
      Visible = False
      OnExecute = acVerifyExecute
    end
    object acUnVerify: TAction
      Caption = '取消复核'
      Enabled = False
      ImageIndex = 2
      Visible = False
      OnExecute = acUnVerifyExecute
    end
  end
  object ImageList: TImageList
    Height = 34
    Width = 36
    Left = 160
    Top = 64
  end
end
