inherited SelectForm: TSelectForm
  Caption = #31579#36873#26465#20214#35774#32622
  ClientHeight = 150
  OnCreate = FormCreate
  OnShow = FormShow
  inherited PanelFoot: TPanel
    Top = 109
    inherited BBtnOK: TBitBtn
      Default = True
      OnClick = BBtnOKClick
    end
  end
  inherited PanelHead: TPanel
    Visible = False
  end
  object PanelMiddle: TPanel
    Left = 0
    Top = 25
    Width = 429
    Height = 84
    Align = alClient
    BevelOuter = bvNone
    TabOrder = 2
    object ToolButton1: TButton
      Left = 16
      Top = 8
      Width = 90
      Height = 24
      Caption = #26032#22686#31579#36873#39033
      TabOrder = 0
      OnClick = ToolButton1Click
    end
    object zd1: TkxComboBoxValue
      Left = 16
      Top = 40
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 1
      OnChange = zd1Change
    end
    object tj1: TkxComboBoxValue
      Left = 152
      Top = 40
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 2
    end
    object Edit1: TEdit
      Left = 248
      Top = 40
      Width = 160
      Height = 20
      TabOrder = 3
    end
    object cEdit1: TCurrencyEdit
      Left = 248
      Top = 40
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 4
      Visible = False
    end
    object dEdit1: TkxfDateTimePicker
      Left = 248
      Top = 40
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 5
      Visible = False
    end
    object zd2: TkxComboBoxValue
      Left = 16
      Top = 70
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 6
      Visible = False
      OnChange = zd2Change
    end
    object tj2: TkxComboBoxValue
      Left = 152
      Top = 70
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 7
      Visible = False
    end
    object Edit2: TEdit
      Left = 248
      Top = 70
      Width = 160
      Height = 20
      TabOrder = 8
      Visible = False
    end
    object cEdit2: TCurrencyEdit
      Left = 248
      Top = 70
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 9
      Visible = False
    end
    object dEdit2: TkxfDateTimePicker
      Left = 248
      Top = 70
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 10
      Visible = False
    end
    object zd3: TkxComboBoxValue
      Left = 16
      Top = 100
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 11
      Visible = False
      OnChange = zd3Change
    end
    object tj3: TkxComboBoxValue
      Left = 152
      Top = 100
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 12
      Visible = False
    end
    object Edit3: TEdit
      Left = 248
      Top = 100
      Width = 160
      Height = 20
      TabOrder = 13
      Visible = False
    end
    object cEdit3: TCurrencyEdit
      Left = 248
      Top = 100
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 14
      Visible = False
    end
    object dEdit3: TkxfDateTimePicker
      Left = 248
      Top = 100
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 15
      Visible = False
    end
    object zd4: TkxComboBoxValue
      Left = 16
      Top = 130
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 16
      Visible = False
      OnChange = zd4Change
    end
    object tj4: TkxComboBoxValue
      Left = 152
      Top = 130
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 17
      Visible = False
    end
    object Edit4: TEdit
      Left = 248
      Top = 130
      Width = 160
      Height = 20
      TabOrder = 18
      Visible = False
    end
    object cEdit4: TCurrencyEdit
      Left = 248
      Top = 130
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 19
      Visible = False
    end
    object dEdit4: TkxfDateTimePicker
      Left = 248
      Top = 130
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 20
      Visible = False
    end
    object zd5: TkxComboBoxValue
      Left = 16
      Top = 160
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 21
      Visible = False
      OnChange = zd5Change
    end
    object tj5: TkxComboBoxValue
      Left = 152
      Top = 160
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 22
      Visible = False
    end
    object Edit5: TEdit
      Left = 248
      Top = 160
      Width = 160
      Height = 20
      TabOrder = 23
      Visible = False
    end
    object cEdit5: TCurrencyEdit
      Left = 248
      Top = 160
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 24
      Visible = False
    end
    object dEdit5: TkxfDateTimePicker
      Left = 248
      Top = 160
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 25
      Visible = False
    end
    object zd6: TkxComboBoxValue
      Left = 16
      Top = 190
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 26
      Visible = False
      OnChange = zd6Change
    end
    object tj6: TkxComboBoxValue
      Left = 152
      Top = 190
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 27
      Visible = False
    end
    object Edit6: TEdit
      Left = 248
      Top = 190
      Width = 160
      Height = 20
      TabOrder = 28
      Visible = False
    end
    object cEdit6: TCurrencyEdit
      Left = 248
      Top = 190
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 29
      Visible = False
    end
    object dEdit6: TkxfDateTimePicker
      Left = 248
      Top = 190
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 30
      Visible = False
    end
    object zd7: TkxComboBoxValue
      Left = 16
      Top = 220
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 31
      Visible = False
      OnChange = zd7Change
    end
    object tj7: TkxComboBoxValue
      Left = 152
      Top = 220
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 32
      Visible = False
    end
    object Edit7: TEdit
      Left = 248
      Top = 220
      Width = 160
      Height = 20
      TabOrder = 33
      Visible = False
    end
    object cEdit7: TCurrencyEdit
      Left = 248
      Top = 220
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 34
      Visible = False
    end
    object dEdit7: TkxfDateTimePicker
      Left = 248
      Top = 220
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 35
      Visible = False
    end
    object zd8: TkxComboBoxValue
      Left = 16
      Top = 250
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 36
      Visible = False
      OnChange = zd8Change
    end
    object tj8: TkxComboBoxValue
      Left = 152
      Top = 250
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 37
      Visible = False
    end
    object Edit8: TEdit
      Left = 248
      Top = 250
      Width = 160
      Height = 20
      TabOrder = 38
      Visible = False
    end
    object cEdit8: TCurrencyEdit
      Left = 248
      Top = 250
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 39
      Visible = False
    end
    object dEdit8: TkxfDateTimePicker
      Left = 248
      Top = 250
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 40
      Visible = False
    end
    object zd9: TkxComboBoxValue
      Left = 16
      Top = 280
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 41
      Visible = False
      OnChange = zd9Change
    end
    object tj9: TkxComboBoxValue
      Left = 152
      Top = 280
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 42
      Visible = False
    end
    object Edit9: TEdit
      Left = 248
      Top = 280
      Width = 160
      Height = 20
      TabOrder = 43
      Visible = False
    end
    object cEdit9: TCurrencyEdit
      Left = 248
      Top = 280
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 44
      Visible = False
    end
    object dEdit9: TkxfDateTimePicker
      Left = 248
      Top = 280
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 45
      Visible = False
    end
    object zd10: TkxComboBoxValue
      Left = 16
      Top = 310
      Width = 130
      Height = 20
      Style = csDropDownList
      TabOrder = 46
      Visible = False
      OnChange = zd10Change
    end
    object tj10: TkxComboBoxValue
      Left = 152
      Top = 310
      Width = 90
      Height = 20
      Style = csDropDownList
      TabOrder = 47
      Visible = False
    end
    object Edit10: TEdit
      Left = 248
      Top = 310
      Width = 160
      Height = 20
      TabOrder = 48
      Visible = False
    end
    object cEdit10: TCurrencyEdit
      Left = 248
      Top = 310
      Width = 160
      Height = 20
      DisplayFormat = ',0.00;-,0.00'
      FormatOnEditing = True
      MaxLength = 21
      TabOrder = 49
      Visible = False
    end
    object dEdit10: TkxfDateTimePicker
      Left = 248
      Top = 310
      Width = 160
      Height = 20
      Kind = dtkDate
      DateFormat = dfShort
      DateMode = dmComboBox
      TabOrder = 50
      Visible = False
    end
  end
end
