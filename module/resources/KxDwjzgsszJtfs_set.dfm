inherited KxDwjzgsszJtfs_setForm: TKxDwjzgsszJtfs_setForm
  Caption = '单位净值公式设置'
  ClientHeight = 196
  ClientWidth = 449
  KeyPreview = True
  Position = poScreenCenter
  OnCreate = FormCreate
  OnKeyPress = FormKeyPress
  OnShow = FormShow
  inherited PanelFoot: TPanel
    Top = 155
    Width = 449
    inherited BBtnOK: TBitBtn
      Left = 278
      OnClick = BBtnOKClick
    end
    inherited BBtnCancel: TBitBtn
      Left = 363
    end
  end
  inherited PanelHead: TPanel
    Width = 449
  end
  object Panel1: TPanel
    Left = 0
    Top = 25
    Width = 449
    Height = 130
    Align = alClient
    BevelOuter = bvNone
    TabOrder = 2
    object Label1: TLabel
      Left = 40
      Top = 19
      Width = 66
      Height = 12
      Caption = '＊条件范围'
    end
    object Label2: TLabel
      Left = 40
      Top = 51
      Width = 84
      Height = 12
      Caption = '＊提成比例(%)'
    end
    object edtTjfw: TEdit
      Left = 140
      Top = 15
      Width = 260
      Height = 20
      ParentShowHint = False
      ShowHint = True
      TabOrder = 0
      OnKeyPress = edtTjfwKeyPress
    end
    object edtTcbl: TCurrencyEdit
      Left = 140
      Top = 47
      Width = 260
      Height = 20
      DisplayFormat = '#,##0.00'
      DecimalPlaces = 2
      FormatOnEditing = True
      MaxLength = 9
      TabOrder = 1
      OnKeyPress = edtTcblKeyPress
    end
    object edtbdsyl: TCurrencyEdit
      Left = 140
      Top = 79
      Width = 260
      Height = 20
      DisplayFormat = '#,##0.0000'
      DecimalPlaces = 4
      FormatOnEditing = True
      MaxLength = 18
      TabOrder = 2
      OnKeyPress = edtbdsylKeyPress
    end
    object chkBdsy: TCheckBox
      Left = 40
      Top = 81
      Width = 97
      Height = 17
      Caption = '保底收益率(%)'
      TabOrder = 3
      OnClick = chkBdsyClick
    end
  end
end
