#include "audio/nvda_client.hpp"

#include <windows.h>
// windows.h first: rpc.h and the stubs rely on its types.
#include <rpc.h>

#include <optional>
#include <utility>

#include "audio/rpc_guard.h"
#include "audio/speech_sapi.hpp"
#include "audio/ssml.hpp"
#include "nvda_controller.h"
#include "support/c_handle.hpp"

namespace zelvane {
namespace {

void free_binding(void* binding) { RpcBindingFree(&binding); }
void free_rpc_string(RPC_WSTR text) { RpcStringFreeW(&text); }

using BindingPtr = CHandle<void, free_binding>;
using RpcStringPtr = CHandle<unsigned short, free_rpc_string>;

// The stubs take the binding first; each call is wrapped so that a failed
// call comes back as its RPC status instead of a structured exception.
template <class Call>
unsigned long guarded(Call call) {
  return rpc_guarded([](void* context) -> unsigned long { return (*static_cast<Call*>(context))(); }, &call);
}

BindingPtr open_binding(const std::wstring& endpoint, std::chrono::milliseconds call_limit) {
  RPC_WSTR composed = nullptr;
  std::wstring protocol = L"ncalrpc";
  std::wstring end = endpoint;
  if (RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(protocol.data()), nullptr,
                               reinterpret_cast<RPC_WSTR>(end.data()), nullptr, &composed) != RPC_S_OK)
    return nullptr;
  const RpcStringPtr text{composed};
  RPC_BINDING_HANDLE raw = nullptr;
  if (RpcBindingFromStringBindingW(text.get(), &raw) != RPC_S_OK) return nullptr;
  BindingPtr binding{raw};
  // Both bounds: the time to connect, and the time a call may take. A call
  // that outlasts them anyway (a system that ignores them) holds only the
  // speech worker, which shutdown leaves behind after its grace.
  RpcMgmtSetComTimeout(binding.get(), RPC_C_BINDING_MIN_TIMEOUT);
  RpcBindingSetOption(binding.get(), RPC_C_OPT_CALL_TIMEOUT, static_cast<ULONG_PTR>(call_limit.count()));
  return binding;
}

}  // namespace

struct NvdaClient::Binding {
  BindingPtr handle;
};

std::wstring nvda_endpoint() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  wchar_t desktop[256] = L"";
  DWORD needed = 0;
  if (!GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof desktop, &needed))
    desktop[0] = L'\0';
  return L"NvdaCtlr." + std::to_wstring(session) + L"." + desktop;
}

std::unique_ptr<NvdaClient> NvdaClient::connect(std::chrono::milliseconds call_limit) {
  // The two questions at start have less time than the calls after them:
  // the game's start waits for their answers (kSapiCreateLimit).
  BindingPtr binding = open_binding(nvda_endpoint(), call_limit / 3);
  if (!binding) return nullptr;
  handle_t handle = binding.get();
  if (guarded([handle] { return nvda_testIfRunning(handle); }) != RPC_S_OK) return nullptr;
  auto client = std::make_unique<NvdaClient>(std::make_unique<Binding>(Binding{std::move(binding)}));
  // NVDA before 2024.1 does not know the second interface (RPC_S_UNKNOWN_IF).
  unsigned long process = 0;
  client->takes_ssml_ = guarded([handle, &process] { return nvda_getProcessId(handle, &process); }) == RPC_S_OK;
  RpcBindingSetOption(handle, RPC_C_OPT_CALL_TIMEOUT, static_cast<ULONG_PTR>(call_limit.count()));
  return client;
}

NvdaClient::NvdaClient(std::unique_ptr<Binding> binding) : binding_(std::move(binding)) {}

NvdaClient::~NvdaClient() = default;

bool NvdaClient::speak(const std::string& text, bool interrupt) {
  const std::optional<std::wstring> wide = sapi_text(text);
  // A text no voice would speak is no sign of NVDA's health.
  if (!wide) return true;
  handle_t handle = binding_->handle.get();
  const wchar_t* line = wide->c_str();
  unsigned long status = RPC_S_OK;
  if (interrupt && takes_ssml_) {
    const std::optional<std::wstring> ssml = sapi_text(ssml_document(text));
    if (!ssml) return true;
    const wchar_t* document = ssml->c_str();
    // Priority NOW cuts off the speech before it; the player's own symbol
    // level stays as it is.
    status = guarded([handle, document] {
      return nvda_speakSsml(handle, document, SYMBOL_LEVEL_UNCHANGED, SPEECH_PRIORITY_NOW, TRUE);
    });
  } else {
    if (interrupt) status = guarded([handle] { return nvda_cancelSpeech(handle); });
    if (status == RPC_S_OK) status = guarded([handle, line] { return nvda_speakText(handle, line); });
  }
  if (status == RPC_S_OK) status = guarded([handle, line] { return nvda_brailleMessage(handle, line); });
  return status == RPC_S_OK;
}

}  // namespace zelvane
