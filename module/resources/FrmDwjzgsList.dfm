inherited FrmDwjzgsList: TFrmDwjzgsList
  inherited ActionList1: TActionList
    inherited actPlxj: TAction
      OnExecute = actPlxjExecute
    end
  end
end
