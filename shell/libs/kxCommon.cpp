// The host library kxCommon: dictionaries, the database date and the expression editor (with the
// host's expression language, KxExpression.h), served from the host's session.
#include "KxExpression.h"
#include "base/Exceptions.h"
#include "kx/HostLibs.h"
#include "kx/HostSession.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "xml/XmlDocument.h"

// Exports C functions that fill lists from a session dictionary, report the database date and run
// a modal editor for one expression. The two data functions ask for the host session at each call
// and keep nothing between calls. The editor needs no session: it takes its text from XML, loads
// it into the form and then locks the form if asked. Edited text goes back to the caller only
// after the OK handler has checked it and set mrOk.
#define KX_EXPORT extern "C" __attribute__((visibility("default")))

// The expression editor: the expression is the text of memExpression; cbNames offers the named
// quantities and functions of the host's expression language, btnInsert puts the chosen one at the
// cursor. OK checks the expression and keeps the dialog open on a fault. Read-only: the text can be
// read and selected, nothing changed, and only 关闭 closes it.
class TFrmExpression : public TForm {
  public:
    explicit TFrmExpression(TComponent* owner) : TForm(owner) {
        SetName("FrmExpression");
        SetCaption("编辑公式");
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        SetClientWidth(520);
        SetClientHeight(300);
        auto* hint = Place<TLabel>("lblHint", 10, 10, 500, 14);
        hint->SetCaption("公式（名称写在方括号中，如 [母基金单位净值]；函数名不区分大小写）：");
        memo_ = Place<TMemo>("memExpression", 10, 30, 500, 150);
        memo_->SetWantReturns(true);
        memo_->SetScrollBars(ssVertical);
        auto* names = Place<TLabel>("lblNames", 10, 194, 90, 14);
        names->SetCaption("名称和函数：");
        names_ = Place<TComboBox>("cbNames", 100, 190, 320, 21);
        names_->SetStyle(csDropDownList);
        names_->SetDropDownCount(16);
        for (const auto* list : {&ExpressionNames(), &ExpressionFunctions()})
            for (const TExpressionEntry& e : *list) {
                names_->Items()->Add(e.Insert + "  " + e.Description);
                // Added in step with the combo box items, so an item's index also finds its insert
                // text. With ten names, index 10 is the first function; sorting or filtering only
                // one of the two lists would insert the wrong text.
                inserts_.push_back(e.Insert);
            }
        names_->SetItemIndex(0);
        insert_ = Place<TButton>("btnInsert", 430, 189, 80, 24);
        insert_->SetCaption("插入");
        insert_->SetOnClick(TNotifyEvent::Of<&TFrmExpression::InsertClick>(this));
        ok_ = Place<TButton>("btnOK", 340, 260, 80, 26);
        ok_->SetCaption("确定");
        ok_->SetDefault(true);
        ok_->SetOnClick(TNotifyEvent::Of<&TFrmExpression::OkClick>(this));
        cancel_ = Place<TButton>("btnCancel", 430, 260, 80, 26);
        cancel_->SetCaption("取消");
        cancel_->SetCancel(true);
        // Closes the dialog without a handler, so abandoned text is never checked.
        cancel_->SetModalResult(mrCancel);
    }
    TMemo* Memo() const { return memo_; }

    void SetLocked(bool locked) {
        memo_->SetReadOnly(locked);
        names_->SetEnabled(!locked);
        insert_->SetEnabled(!locked);
        ok_->SetVisible(!locked);
        cancel_->SetCaption(locked ? "关闭" : "取消");
    }

    // Replaces any selected text. Focus then returns to the memo so typing can go on, for instance
    // with the arguments after "MIN(".
    void InsertClick(TObject*) {
        const int i = names_->ItemIndex();
        if (i < 0 || i >= static_cast<int>(inserts_.size())) return;
        memo_->SetSelText(inserts_[static_cast<std::size_t>(i)]);
        memo_->SetFocus();
    }

    void OkClick(TObject*) {
        // Empty text passes the check, so an expression can be cleared with OK.
        const String fault = CheckExpression(memo_->Text());
        if (!fault.empty()) {
            Application->MessageBox(fault, "公式检查", MB_ICONWARNING);
            memo_->SetFocus();
            return;
        }
        SetModalResult(mrOk);
    }

  private:
    // The form owns each control and frees it; the member pointers only borrow them.
    template <class T>
    T* Place(const char* name, int left, int top, int width, int height) {
        T* c = new T(this);
        c->SetName(name);
        c->SetParent(this);
        c->SetBounds(left, top, width, height);
        return c;
    }

    TMemo* memo_ = nullptr;
    TComboBox* names_ = nullptr;
    TButton* insert_ = nullptr;
    TButton* ok_ = nullptr;
    TButton* cancel_ = nullptr;
    std::vector<String> inserts_;
};

// Either list may be null. Both are cleared first, so they are empty whenever 0 comes back, be it
// for no session, a failed read or an empty dictionary.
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

// Without a session the local clock stands in, time of day included.
KX_EXPORT double GetDatabaseDate() {
    IHostSession* session = HostSession();
    return session ? session->DatabaseDate().Value : Now().Value;
}

// Returns 1 with result set, 0 with result untouched, or -1 with error set.
KX_EXPORT int EditExpression(const WideString& readOnly, const WideString& params, Variant& result,
                             WideString& error) {
    XmlDocument doc;
    if (!doc.LoadXml(params) || !doc.Root()) {
        error = u"公式参数格式错误";
        return -1;
    }
    // Only exactly "1" locks; "true" or an empty string leaves the text editable.
    const bool locked = readOnly == u"1";
    ComponentPtr<TFrmExpression> form(NewComponent<TFrmExpression>(nullptr));
    form->Memo()->SetText(doc.Root().Text());
    form->SetLocked(locked);
    if (form->ShowModal() != mrOk || locked) return 0;
    result = Variant(form->Memo()->Text());
    return 1;
}
