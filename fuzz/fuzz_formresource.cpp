// Form resource texts from outside: any bytes are refused with an Exception (a clear error naming the
// line) or load into a form that can then be snapshotted and freed, without a crash or a leak.
#include <cstdint>
#include <string_view>

#include "base/Exceptions.h"
#include "vcl/FormResource.h"
#include "vcl/Forms.h"
#include "vcl/Snapshot.h"

namespace {
class TFrmFuzz : public TForm {
  public:
    explicit TFrmFuzz(TComponent* owner) : TForm(owner) {
        Handler<&TFrmFuzz::BtnClick>("Click");
        Handler<&TFrmFuzz::Key>("Key");
    }
    void BtnClick(TObject*) {}
    void Key(TObject*, Word&, TShiftState) {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        ParseFormResource(text);
    } catch (const EFormResourceError&) {
    }
    ComponentPtr<TFrmFuzz> form(new TFrmFuzz(nullptr));
    try {
        LoadFormResource(form.get(), text);
        // Whatever loaded must describe itself.
        form->Show();
        (void)SnapshotForm(form.get()).dump();
    } catch (const Exception&) {
    }
    return 0;
}
