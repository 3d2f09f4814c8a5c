object FrmDwjzgsSet: TFrmDwjzgsSet
  Left = 0
  Top = 0
  Width = 1044
  Height = 529
  Caption = 'FrmDwjzgsSet'
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = '宋体'
  Font.Style = []
  OnCreate = FormCreate
  object ToolBar1: TToolBar
    Left = 0
    Top = 0
    Width = 1044
    Height = 56
    ButtonHeight = 54
    ButtonWidth = 43
    Flat = True
    Images = ImageList
    ShowCaptions = True
    TabOrder = 0
    object btnClose: TToolButton
      Left = 484
      Top = 0
      Caption = '关闭'
      ImageIndex = 3
    end
    object btn5: TToolButton
      Left = 476
      Top = 0
      Width = 8
      Style = tbsSeparator
    end
    object btnPrint: TToolButton
      Left = 433
      Top = 0
      Caption = '打印'
      ImageIndex = 19
    end
    object btnExcel: TToolButton
      Left = 390
      Top = 0
      Caption = '导出'
      ImageIndex = 9
    end
    object btn4: TToolButton
      Left = 382
      Top = 0
      Width = 8
      Style = tbsSeparator
    end
    object btnRefresh: TToolButton
      Left = 339
      Top = 0
      Caption = '刷新'
      ImageIndex = 20
    end
    object btn3: TToolButton
      Left = 331
      Top = 0
      Width = 8
      Style = tbsSeparator
    end
    object btnUndo: TToolButton
      Left = 288
      Top = 0
      Caption = '撤回'
      ImageIndex = 2
    end
    object btnVerify: TToolButton
      Left = 245
      Top = 0
      Caption = '复核'
      ImageIndex = 1
    end
    object btn2: TToolButton
      Left = 237
      Top = 0
      Width = 8
      Style = tbsSeparator
    end
    object btnDel: TToolButton
      Left = 194
      Top = 0
      Caption = '删除'
      ImageIndex = 0
    end
    object btnCopy: TToolButton
      Left = 151
      Top = 0
      Caption = '复制'
      ImageIndex = 4
    end
    object btnEdit: TToolButton
      Left = 108
      Top = 0
      Caption = '编辑'
      ImageIndex = 8
    end
    object btnAdd: TToolButton
      Left = 51
      Top = 0
      Caption = '新建'
      ImageIndex = 15
      DropdownMenu = pmPlxj
      Style = tbsDropDown
    end
    object btn1: TToolButton
      Left = 43
      Top = 0
      Width = 8
      Style = tbsSeparator
    end
    object BtnOpen: TToolButton
      Left = 0
      Top = 0
      Caption = '查看'
      ImageIndex = 17
    end
  end
  object Panel2: TPanel
    Left = 0
    Top = 56
    Width = 1044
    Height = 42
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 1
    object lblZTBH: TLabel
      Left = 12
      Top = 14
      Width = 24
      Height = 13
      Caption = '账套'
    end
    object cbztbh: TkxComboBook
      Left = 44
      Top = 10
      Width = 220
      Height = 21
      EntryID = 0
      BookType = '分级基金'
      MultiSelect = True
      ShowAllSelect = True
      ShowEditButton = True
      TabOrder = 0
      OnChange = cbztbhChange
    end
    object btnSelect: TButton
      Left = 266
      Top = 10
      Width = 18
      Height = 21
      Caption = '...'
      TabOrder = 1
      OnClick = btnSelectClick
    end
    object Label5: TLabel
      Left = 300
      Top = 14
      Width = 52
      Height = 13
      Caption = '基金代码'
    end
    object edtJjdm: TKxEdit
      Left = 358
      Top = 10
      Width = 100
      Height = 21
      Kind = ekString
      AllowEmpty = True
      TabOrder = 2
      OnChange = edtJjdmChange
    end
    object lbl1: TLabel
      Left = 474
      Top = 14
      Width = 26
      Height = 13
      Caption = '日期'
    end
    object dtBeginDate: TkxfDateTimePicker
      Left = 506
      Top = 10
      Width = 110
      Height = 21
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      ParseInput = False
      TabOrder = 3
      OnChange = ParamEdtChange
    end
    object Label4: TLabel
      Left = 620
      Top = 14
      Width = 7
      Height = 13
      Caption = '-'
    end
    object dtEndDate: TkxfDateTimePicker
      Left = 632
      Top = 10
      Width = 110
      Height = 21
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      ParseInput = False
      TabOrder = 4
      OnChange = ParamEdtChange
    end
    object chkshowall: TCheckBox
      Left = 760
      Top = 12
      Width = 220
      Height = 17
      Caption = '展示所有单位净值公式设置'
      TabOrder = 5
      OnClick = ParamEdtChange
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 98
    Width = 169
    Height = 413
    Align = alLeft
    Caption = '导航栏'
    TabOrder = 2
    object Panel3: TPanel
      Left = 1
      Top = 1
      Width = 167
      Height = 35
      Align = alTop
      BevelOuter = bvNone
      TabOrder = 0
      object Label1: TLabel
        Left = 8
        Top = 11
        Width = 150
        Height = 13
        Caption = '【单位净值公式设置列表】'
      end
    end
    object tvYwlb: TTreeView
      Left = 1
      Top = 36
      Width = 167
      Height = 376
      Align = alClient
      Images = ilTreeView
      Indent = 23
      ReadOnly = True
      ShowRoot = False
      TabOrder = 1
      OnChange = tvYwlbChange
      OnChanging = tvYwlbChanging
      OnCollapsing = tvYwlbCollapsing
    end
  end
  object tbHint: TPanel
    Left = 0
    Top = 511
    Width = 1044
    Height = 18
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 3
    object Label6: TPanel
      Left = 8
      Top = 3
      Width = 12
      Height = 12
      Color = clRed
      TabOrder = 0
    end
    object Label7: TLabel
      Left = 24
      Top = 3
      Width = 39
      Height = 13
      Caption = '未复核'
    end
    object Label9: TPanel
      Left = 80
      Top = 3
      Width = 12
      Height = 12
      Color = clBlack
      TabOrder = 1
    end
    object Label10: TLabel
      Left = 96
      Top = 3
      Width = 39
      Height = 13
      Caption = '已复核'
    end
    object Label12: TLabel
      Left = 160
      Top = 3
      Width = 260
      Height = 13
      Caption = '注意：当前操作员修改的部分不能复核'
    end
  end
  object ImageList: TImageList
    Height = 34
    Width = 36
    Left = 400
    Top = 200
  end
  object ilTreeView: TImageList
    Left = 440
    Top = 200
  end
  object pmZT: TPopupMenu
    Left = 480
    Top = 200
    object MISingle: TMenuItem
      Caption = '  单选'
      OnClick = MISingleClick
    end
    object MIMulti: TMenuItem
      Caption = '√多选'
      OnClick = MIMultiClick
    end
  end
  object pmPlxj: TPopupMenu
    Left = 520
    Top = 200
    object MIPlxj: TMenuItem
      Caption = '批量新建'
    end
  end
end
