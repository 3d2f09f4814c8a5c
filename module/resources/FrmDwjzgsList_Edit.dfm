inherited FrmDwjzgsList_Edit: TFrmDwjzgsList_Edit
  Caption = '单位净值公式设置'
  ClientHeight = 314
  ClientWidth = 659
  Font.Height = -13
  OnCreate = FormCreate
  OnShow = FormShow
  inherited PanelFoot: TPanel
    Top = 273
    Width = 659
    inherited BBtnOK: TBitBtn
      Left = 471
      OnClick = BBtnOKClick
    end
    inherited BBtnCancel: TBitBtn
      Left = 557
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
    Width = 659
  end
  inherited Bevel1: TBevel
    Width = 659
  end
  inherited Bevel2: TBevel
    Top = 269
    Width = 659
    Height = 4
  end
  object lblZt: TLabel
    Left = 16
    Top = 52
    Width = 65
    Height = 13
    Caption = '＊账    套'
  end
  object lblFjjjdm: TLabel
    Left = 341
    Top = 52
    Width = 78
    Height = 13
    Caption = '分级基金代码'
  end
  object lblBegin: TLabel
    Left = 18
    Top = 84
    Width = 65
    Height = 13
    Caption = '＊开始日期'
  end
  object lblEnd: TLabel
    Left = 354
    Top = 84
    Width = 65
    Height = 13
    Caption = '＊结束日期'
  end
  object lblGslx: TLabel
    Left = 18
    Top = 116
    Width = 65
    Height = 13
    Caption = '＊公式类型'
  end
  object lblPl: TLabel
    Left = 372
    Top = 116
    Width = 46
    Height = 13
    Caption = '频   率'
  end
  object bvl1: TBevel
    Left = 0
    Top = 144
    Width = 659
    Height = 2
    Shape = bsTopLine
  end
  object lblJtfs: TLabel
    Left = 18
    Top = 164
    Width = 65
    Height = 13
    Caption = '＊计提方式'
  end
  object lblZdygs: TLabel
    Left = 341
    Top = 164
    Width = 78
    Height = 13
    Caption = '＊自定义公式'
  end
  object lblBlms: TLabel
    Left = 18
    Top = 196
    Width = 65
    Height = 13
    Caption = '＊比例模式'
  end
  object lblYqnhsyl: TLabel
    Left = 307
    Top = 197
    Width = 117
    Height = 13
    Caption = '预期年化收益率(%)'
  end
  object lblJtts: TLabel
    Left = 18
    Top = 228
    Width = 65
    Height = 13
    Caption = '＊计提天数'
  end
  object lblRemark: TLabel
    Left = 626
    Top = 196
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
  object cbZt: TkxComboBook
    Left = 88
    Top = 48
    Width = 200
    Height = 20
    BookType = '分级基金'
    EntryID = 1
    MultiSelect = False
    TabOrder = 2
    OnChange = cbZtChange
  end
  object cbbfjjjdm: TkxComboBoxValue
    Left = 426
    Top = 48
    Width = 200
    Height = 21
    Style = csDropDownList
    DropDownCount = 16
    TabOrder = 3
  end
  object dtpBegin: TkxfDateTimePicker
    Left = 88
    Top = 80
    Width = 200
    Height = 20
    Kind = dtkDate
    DateFormat = dfShort
    DateMode = dmComboBox
    ParseInput = False
    TabOrder = 4
  end
  object dtpEnd: TkxfDateTimePicker
    Left = 426
    Top = 80
    Width = 200
    Height = 20
    Kind = dtkDate
    DateFormat = dfShort
    DateMode = dmComboBox
    ParseInput = False
    TabOrder = 5
  end
  object cbbGslx: TkxComboBoxValue
    Left = 88
    Top = 112
    Width = 200
    Height = 21
    Style = csDropDownList
    ItemIndex = 0
    TabOrder = 6
    Text = '分段计提'
    OnChange = cbbGslxChange
    Items.Strings = (
      '分段计提'
      '自定义公式')
    Values.Strings = (
      '1'
      '99')
  end
  object cbbpl: TkxComboBoxValue
    Left = 426
    Top = 112
    Width = 200
    Height = 21
    Style = csDropDownList
    TabOrder = 7
    Items.Strings = (
      '每天')
    Values.Strings = (
      '1')
  end
  object btnJtfs: TButton
    Left = 88
    Top = 160
    Width = 200
    Height = 20
    Caption = '设置计提方式'
    TabOrder = 8
    OnClick = btnJtfsClick
  end
  object btnzdygs: TButton
    Left = 426
    Top = 160
    Width = 200
    Height = 20
    Caption = '自定义公式'
    TabOrder = 9
    OnClick = btnzdygsClick
  end
  object cbbBlms: TkxComboBoxValue
    Left = 88
    Top = 192
    Width = 200
    Height = 21
    Style = csDropDownList
    ItemIndex = 0
    TabOrder = 10
    Text = '已过天数/计提天数'
    Items.Strings = (
      '已过天数/计提天数')
    Values.Strings = (
      '1')
  end
  object edtYqnhsyl: TCurrencyEdit
    Left = 426
    Top = 192
    Width = 200
    Height = 20
    DecimalPlaces = 4
    DisplayFormat = '#,##0.0000'
    FormatOnEditing = True
    MaxLength = 18
    TabOrder = 11
  end
  object edtJtts: TCurrencyEdit
    Left = 88
    Top = 224
    Width = 200
    Height = 20
    DecimalPlaces = 0
    DisplayFormat = '#,##0'
    FormatOnEditing = True
    MaxLength = 3
    TabOrder = 12
  end
end
