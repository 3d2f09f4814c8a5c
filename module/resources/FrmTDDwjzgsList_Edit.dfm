inherited FrmTDDwjzgsList_Edit: TFrmTDDwjzgsList_Edit
  Caption = '特定单位净值公式设置'
  ClientHeight = 571
  ClientWidth = 695
  OnCreate = FormCreate
  OnShow = FormShow
  inherited PanelFoot: TPanel
    Top = 530
    Width = 695
    inherited BBtnOK: TBitBtn
      Left = 524
      OnClick = BBtnOKClick
    end
    inherited BBtnCancel: TBitBtn
      Left = 609
    end
    object VerifyPanel: TPanel
      Left = 7
      Top = 7
      Width = 245
      Height = 23
      BevelOuter = bvNone
      TabOrder = 2
      Visible = False
      object RadioButton1: TRadioButton
        Left = 15
        Top = 5
        Width = 110
        Height = 17
        Caption = '查看原始数据'
        TabOrder = 0
        OnClick = RadioButton2Click
      end
      object RadioButton2: TRadioButton
        Left = 133
        Top = 5
        Width = 110
        Height = 17
        Caption = '查看修改数据'
        Checked = True
        TabOrder = 1
        TabStop = True
        OnClick = RadioButton2Click
      end
    end
  end
  inherited PanelHead: TPanel
    Width = 695
  end
  inherited Bevel1: TBevel
    Width = 695
  end
  inherited Bevel2: TBevel
    Top = 529
    Width = 695
  end
  object pnl1: TPanel
    Left = 0
    Top = 26
    Width = 169
    Height = 503
    Align = alLeft
    BevelOuter = bvNone
    Caption = '导航栏'
    TabOrder = 2
    object pnl3: TPanel
      Left = 0
      Top = 0
      Width = 169
      Height = 22
      Align = alTop
      BevelOuter = bvNone
      TabOrder = 0
      Visible = False
      object lbl1: TLabel
        Left = 8
        Top = 5
        Width = 72
        Height = 12
        Caption = '【公式列表】'
      end
    end
    object tvCXLB: TTreeView
      Left = 0
      Top = 22
      Width = 169
      Height = 481
      Align = alClient
      Images = ilTreeView
      Indent = 23
      ParentShowHint = False
      ReadOnly = True
      ShowHint = True
      TabOrder = 1
      OnChange = tvCXLBChange
    end
  end
  object spl1: TSplitter
    Left = 169
    Top = 26
    Width = 3
    Height = 503
    Align = alLeft
  end
  object pnl2: TPanel
    Left = 172
    Top = 26
    Width = 523
    Height = 503
    Align = alClient
    BevelOuter = bvNone
    TabOrder = 3
    object lblZt: TLabel
      Left = 16
      Top = 104
      Width = 140
      Height = 13
      Alignment = taRightJustify
      AutoSize = False
      Caption = '＊账   套'
    end
    object lblBegin: TLabel
      Left = 16
      Top = 136
      Width = 140
      Height = 13
      Alignment = taRightJustify
      AutoSize = False
      Caption = '＊开始日期'
    end
    object lblEnd: TLabel
      Left = 16
      Top = 168
      Width = 140
      Height = 13
      Alignment = taRightJustify
      AutoSize = False
      Caption = '＊结束日期'
    end
    object lblFjjjdm: TLabel
      Left = 16
      Top = 200
      Width = 140
      Height = 13
      Alignment = taRightJustify
      AutoSize = False
      Caption = '分级基金代码'
    end
    object lblYqnhsyl: TLabel
      Left = 16
      Top = 232
      Width = 140
      Height = 13
      Alignment = taRightJustify
      AutoSize = False
      Caption = '预期年化收益率(%)'
    end
    object lblRemark: TLabel
      Left = 448
      Top = 232
      Width = 24
      Height = 12
      Cursor = crHandPoint
      Caption = '说明'
      Font.Charset = GB2312_CHARSET
      Font.Color = clBlue
      Font.Height = -12
      Font.Name = '宋体'
      Font.Style = [fsUnderline]
      ParentFont = False
      OnClick = lblRemarkClick
    end
    object mmoBz: TMemo
      Left = 0
      Top = 0
      Width = 523
      Height = 89
      Align = alTop
      MaxLength = 2000
      ReadOnly = True
      ScrollBars = ssVertical
      TabOrder = 0
    end
    object cbzt: TkxComboBook
      Left = 166
      Top = 100
      Width = 274
      Height = 20
      BookType = '分级基金'
      EntryID = 1
      MultiSelect = False
      TabOrder = 1
      OnChange = cbZtChange
    end
    object dtpBegin: TkxfDateTimePicker
      Left = 166
      Top = 132
      Width = 274
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      ParseInput = False
      TabOrder = 2
      OnChange = dtpBeginChange
    end
    object dtpEnd: TkxfDateTimePicker
      Left = 166
      Top = 164
      Width = 274
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      ParseInput = False
      TabOrder = 3
    end
    object cbbfjjjdm: TkxComboBoxValue
      Left = 166
      Top = 196
      Width = 274
      Height = 20
      Style = csDropDownList
      DropDownCount = 16
      TabOrder = 4
      OnChange = cbbfjjjdmChange
    end
    object edtYqnhsyl: TCurrencyEdit
      Left = 166
      Top = 228
      Width = 274
      Height = 20
      DecimalPlaces = 4
      DisplayFormat = '#,##0.0000'
      FormatOnEditing = True
      MaxLength = 18
      TabOrder = 5
      OnChange = edtYqnhsylChange
    end
    object GroupBox1: TScrollBox
      Left = 0
      Top = 263
      Width = 523
      Height = 240
      HorzScrollBar.Visible = False
      Align = alBottom
      BorderStyle = bsNone
      TabOrder = 6
    end
  end
  object ilTreeView: TImageList
    Height = 20
    Width = 20
    Left = 24
    Top = 480
  end
  object ADOCXTJ: TADODataSet
    LockType = ltBatchOptimistic
    Left = 56
    Top = 480
  end
  object ADOTEMP: TADODataSet
    Left = 88
    Top = 480
  end
end
