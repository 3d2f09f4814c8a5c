object FrmEmbedded: TFrmEmbedded
  Caption = #23884#20837
  ClientWidth = 120
end
