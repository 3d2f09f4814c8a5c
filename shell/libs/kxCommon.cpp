// The host library kxCommon: dictionaries, the database date and the expression editor, served from
// the host's session.
#include "base/Exceptions.h"
#include "kx/HostLibs.h"
#include "kx/HostSession.h"
#include "vcl/Forms.h"
#include "xml/XmlDocument.h"

#define KX_EXPORT extern "C" __attribute__((visibility("default")))

// The expression editor: the expression is the text of memExpression, editable unless read-only.
class TFrmExpression : public TForm {
  public:
    explicit TFrmExpression(TComponent* owner) : TForm(owner) {
        SetName("FrmExpression");
        SetCaption("编辑公式");
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        memo_ = new TWinControl(this);
        memo_->SetName("memExpression");
        memo_->SetParent(this);
        memo_->SetAlign(alClient);
    }
    TWinControl* Memo() const { return memo_; }

  private:
    TWinControl* memo_;
};

KX_EXPORT int FillDictionaryToItems(const String& name, TStringList* keys, TStringList* labels) {
    if (keys) keys->Clear();
    if (labels) labels->Clear();
    IHostSession* session = HostSession();
    if (!session) return 0;
    std::vector<IHostSession::Entry> entries;
    String error;
    if (!session->Dictionary(name, entries, error)) return 0;
    for (const IHostSession::Entry& e : entries) {
        if (keys) keys->Add(e.Key);
        if (labels) labels->Add(e.Label);
    }
    return static_cast<int>(entries.size());
}

KX_EXPORT double GetDatabaseDate() {
    IHostSession* session = HostSession();
    return session ? session->DatabaseDate().Value : Now().Value;
}

KX_EXPORT int EditExpression(const WideString& readOnly, const WideString& params, Variant& result,
                             WideString& error) {
    XmlDocument doc;
    if (!doc.LoadXml(params) || !doc.Root()) {
        error = u"公式参数格式错误";
        return -1;
    }
    const bool locked = readOnly == u"1";
    ComponentPtr<TFrmExpression> form(NewComponent<TFrmExpression>(nullptr));
    form->Memo()->SetText(doc.Root().Text());
    form->Memo()->SetEnabled(!locked);
    if (form->ShowModal() != mrOk || locked) return 0;
    result = Variant(form->Memo()->Text());
    return 1;
}
