inherited FrmTDDwjzgsList: TFrmTDDwjzgsList
end
