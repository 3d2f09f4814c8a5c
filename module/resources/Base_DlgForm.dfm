object BaseDialogForm: TBaseDialogForm
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'BaseDialogForm'
  ClientHeight = 322
  ClientWidth = 429
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = #23435#20307
  Font.Style = []
  Position = poMainFormCenter
  OnCreate = FormCreate
  OnShow = FormShow
  PixelsPerInch = 96
  object PanelFoot: TPanel
    Left = 0
    Top = 281
    Width = 429
    Height = 41
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 1
    object BBtnOK: TBitBtn
      Left = 258
      Top = 9
      Width = 75
      Height = 25
      Anchors = [akTop, akRight]
      Caption = #30830#23450
      TabOrder = 0
    end
    object BBtnCancel: TBitBtn
      Left = 343
      Top = 9
      Width = 75
      Height = 25
      Anchors = [akTop, akRight]
      Cancel = True
      Caption = #21462#28040
      ModalResult = 2
      TabOrder = 1
    end
  end
  object PanelHead: TPanel
    Left = 0
    Top = 0
    Width = 429
    Height = 25
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 0
    object imgbg: TImage
      Left = 0
      Top = 0
      Width = 429
      Height = 25
      Align = alClient
      Stretch = True
    end
    object ImageTool: TImage
      Left = 10
      Top = 3
      Width = 40
      Height = 32
      Visible = False
    end
    object LabelTitle: TLabel
      Left = 56
      Top = 4
      Width = 6
      Height = 12
      Transparent = True
      Visible = False
    end
    object LabelDesc: TLabel
      Left = 56
      Top = 6
      Width = 6
      Height = 12
      Transparent = True
    end
    object lblSubTitleBottomLine: TLabel
      Left = 0
      Top = 24
      Width = 429
      Height = 1
      Align = alBottom
      AutoSize = False
      Color = clGray
      ParentColor = False
    end
  end
  object Bevel1: TBevel
    Left = 0
    Top = 25
    Width = 429
    Height = 1
    Align = alTop
    Shape = bsTopLine
    Visible = False
  end
  object Bevel2: TBevel
    Left = 0
    Top = 280
    Width = 429
    Height = 1
    Align = alBottom
    Shape = bsTopLine
    Visible = False
  end
end
