inherited KxDwjzgsszJtfsForm: TKxDwjzgsszJtfsForm
  Caption = '单位净值公式设置_计提方式'
  Height = 376
  Width = 488
  Position = poMainFormCenter
  OnCreate = FormCreate
  OnShow = FormShow
  inherited PanelFoot: TPanel
    Top = 301
    Width = 480
  end
  inherited PanelHead: TPanel
    Width = 480
  end
  object ToolBar1: TToolBar
    Left = 0
    Top = 25
    Width = 480
    Height = 55
    ButtonHeight = 53
    ButtonWidth = 43
    Flat = True
    Images = ListFrame.ImageList
    ShowCaptions = True
    TabOrder = 2
    object ToolButton4: TToolButton
      Left = 301
      Top = 0
      Action = ListFrame.acClose
    end
    object btnPrint: TToolButton
      Left = 258
      Top = 0
      Caption = '打印'
      ImageIndex = 19
    end
    object btnExcel: TToolButton
      Left = 215
      Top = 0
      Action = actExcel
    end
    object ToolButton7: TToolButton
      Left = 172
      Top = 0
      Action = ListFrame.acRefresh
    end
    object ToolButton3: TToolButton
      Left = 129
      Top = 0
      Action = ListFrame.acDel
    end
    object ToolButton2: TToolButton
      Left = 86
      Top = 0
      Action = ListFrame.acEdit
    end
    object ToolButton1: TToolButton
      Left = 43
      Top = 0
      Action = ListFrame.acAdd
    end
    object btnOpen: TToolButton
      Left = 0
      Top = 0
      Action = ListFrame.acOpen
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 80
    Width = 480
    Height = 30
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 3
    Visible = False
    object Label1: TLabel
      Left = 12
      Top = 9
      Width = 24
      Height = 12
      Caption = '账套'
    end
    object cbZtbh: TkxComboBook
      Left = 48
      Top = 5
      Width = 200
      Height = 20
      EntryID = 0
      BookType = '分级基金'
      MultiSelect = True
      TabOrder = 0
      OnChange = cbZtbhChange
    end
  end
  inline ListFrame: TBaseListFrame
    Left = 0
    Top = 110
    Width = 480
    Height = 191
    Align = alClient
    TabOrder = 4
    FindEnabled = False
    inherited DBGridEh1: TDBGridEh
      Width = 480
      Height = 191
      Columns = <
        item
          FieldName = 'VC_TJFW'
          Title.Alignment = taCenter
          Title.Caption = '条件范围'
          Width = 120
        end
        item
          Alignment = taCenter
          FieldName = 'L_BDSY'
          KeyList.Strings = (
            '0'
            '1')
          PickList.Strings = (
            '无'
            '有')
          Title.Alignment = taCenter
          Title.Caption = '保底收益'
          Width = 80
        end
        item
          DisplayFormat = '#,##0.00'
          FieldName = 'EN_TCBL'
          Title.Alignment = taCenter
          Title.Caption = '提成比例(%)'
          Width = 80
        end
        item
          DisplayFormat = '#,##0.0000'
          FieldName = 'EN_BDSY'
          Title.Alignment = taCenter
          Title.Caption = '保底收益率(%)'
          Width = 100
        end>
    end
    inherited dsData: TDataSource
      DataSet = ADOList
    end
    inherited ActionList1: TActionList
      inherited acAdd: TAction
        OnUpdate = ListFrameacAddUpdate
      end
      inherited acEdit: TAction
        OnUpdate = ListFrameacEditUpdate
      end
      inherited acDel: TAction
        OnUpdate = ListFrameacDelUpdate
      end
      inherited acFind: TAction
        Enabled = False
        ShortCut = 0
        Visible = False
      end
      inherited acOpen: TAction
        Visible = True
      end
    end
  end
  object ADOList: TADODataSet
  end
  object action1: TActionList
    Images = ListFrame.ImageList
    object actExcel: TAction
      Caption = '导出'
      ImageIndex = 9
      OnExecute = btnExcelClick
      OnUpdate = actExcelUpdate
    end
  end
end
