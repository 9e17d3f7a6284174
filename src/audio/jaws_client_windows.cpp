#include "audio/jaws_client.hpp"

#include <windows.h>
// windows.h first: ole2.h relies on its types.
#include <ole2.h>

#include <optional>
#include <utility>

#include "audio/speech_sapi.hpp"
#include "support/c_handle.hpp"

namespace zelvane {
namespace {

constexpr wchar_t kWindowClass[] = L"JFWUI2";
constexpr wchar_t kProgId[] = L"FreedomSci.JawsApi";

void release_dispatch(IDispatch* object) { object->Release(); }
void free_bstr(OLECHAR* text) { SysFreeString(text); }

using DispatchPtr = CHandle<IDispatch, release_dispatch>;
using BstrPtr = CHandle<OLECHAR, free_bstr>;

// A VARIANT that clears what it holds when it goes.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value_); }
  ~OwnedVariant() { VariantClear(&value_); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

// JAWS's object may be registered, and even created, while JAWS is not
// running; its main window is the sign that JAWS is there to speak.
bool jaws_running() { return FindWindowW(kWindowClass, nullptr) != nullptr; }

std::optional<DISPID> member_id(IDispatch* object, const wchar_t* name) {
  std::wstring buffer(name);
  LPOLESTR names = buffer.data();
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id))) return std::nullopt;
  return id;
}

}  // namespace

struct JawsClient::Api {
  DispatchPtr object;
  DISPID say_string = DISPID_UNKNOWN;
};

std::unique_ptr<JawsClient> JawsClient::connect() {
  if (!jaws_running()) return nullptr;
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(kProgId, &clsid))) return nullptr;
  IDispatch* raw = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&raw))) ||
      raw == nullptr)
    return nullptr;
  DispatchPtr object{raw};
  const std::optional<DISPID> say_string = member_id(object.get(), L"SayString");
  if (!say_string) return nullptr;
  return std::make_unique<JawsClient>(std::make_unique<Api>(Api{std::move(object), *say_string}));
}

JawsClient::JawsClient(std::unique_ptr<Api> api) : api_(std::move(api)) {}

JawsClient::~JawsClient() = default;

bool JawsClient::speak(const std::string& text, bool interrupt) {
  const std::optional<std::wstring> wide = sapi_text(text);
  // A text no voice would speak is no sign of JAWS's health.
  if (!wide) return true;
  if (!jaws_running()) return false;
  const BstrPtr line{SysAllocStringLen(wide->data(), static_cast<UINT>(wide->size()))};
  if (!line) return true;
  // Invoke takes the arguments last first. They only borrow the line, which
  // stays line's to free.
  VARIANT arguments[2];
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_BOOL;
  arguments[0].boolVal = interrupt ? VARIANT_TRUE : VARIANT_FALSE;
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_BSTR;
  arguments[1].bstrVal = line.get();
  DISPPARAMS parameters{arguments, nullptr, 2, 0};
  OwnedVariant result;
  if (FAILED(api_->object->Invoke(api_->say_string, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                                  result.get(), nullptr, nullptr)))
    return false;
  // SayString answers whether JAWS took the text; an answer that is no
  // truth value at all is not a refusal.
  OwnedVariant taken;
  if (FAILED(VariantChangeType(taken.get(), result.get(), 0, VT_BOOL))) return true;
  return taken.get()->boolVal != VARIANT_FALSE;
}

}  // namespace zelvane
