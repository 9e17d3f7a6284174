#include "audio/nvda_client.hpp"

#include <windows.h>
// windows.h first: rpc.h and the stubs rely on its types.
#include <rpc.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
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

void close_thread(void* thread) { CloseHandle(thread); }

using BindingPtr = CHandle<void, free_binding>;
using RpcStringPtr = CHandle<unsigned short, free_rpc_string>;
using ThreadHandle = CHandle<void, close_thread>;

// Each call is wrapped so that a failed call comes back as its RPC status
// instead of a structured exception.
template <class Call>
unsigned long guarded(Call call) {
  return rpc_guarded([](void* context) -> unsigned long { return (*static_cast<Call*>(context))(); }, &call);
}

// Cancels a call of the thread that made this watch once it outlasts its
// limit: local RPC, NVDA's, ignores the binding's call time-out, so a hung
// NVDA would otherwise hold the speech worker in its call for good. The
// cancelled call raises RPC_S_CALL_CANCELLED, which the guard returns.
class CallWatch {
 public:
  CallWatch() : caller_(current_thread()), watcher_([this] { watch(); }) {}
  ~CallWatch() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
  }
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // Runs call on the thread that made the watch, for at most limit.
  template <class Call>
  unsigned long run(Call call, std::chrono::milliseconds limit) {
    arm(std::chrono::steady_clock::now() + limit);
    const unsigned long status = guarded(call);
    arm(std::nullopt);
    return status;
  }

 private:
  static ThreadHandle current_thread() {
    HANDLE thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return ThreadHandle{thread};
  }

  void arm(std::optional<std::chrono::steady_clock::time_point> deadline) {
    {
      const std::lock_guard lock(mutex_);
      deadline_ = deadline;
    }
    changed_.notify_all();
  }

  // The cancel is sent under the lock, so it never reaches a call made
  // after the one it was meant for.
  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!deadline_) {
        changed_.wait(lock);
      } else if (std::chrono::steady_clock::now() < *deadline_) {
        changed_.wait_until(lock, *deadline_);
      } else {
        if (caller_) RpcCancelThreadEx(caller_.get(), 0);
        deadline_.reset();
      }
    }
  }

  ThreadHandle caller_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool stopping_ = false;
  std::thread watcher_;
};

BindingPtr open_binding(const std::wstring& endpoint) {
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
  // The time to connect is bounded here; the time a call may take by the
  // client's CallWatch.
  RpcMgmtSetComTimeout(binding.get(), RPC_C_BINDING_MIN_TIMEOUT);
  return binding;
}

}  // namespace

struct NvdaClient::Binding {
  Binding(BindingPtr opened, std::chrono::milliseconds limit) : handle(std::move(opened)), call_limit(limit) {}

  BindingPtr handle;
  std::chrono::milliseconds call_limit;
  CallWatch watch;

  // The stubs bind through their one global, nvda_binding. Only the speech
  // worker calls NVDA, and it is the only worker there is, so setting the
  // global before each call on that thread is race-free; the CallWatch's own
  // thread only ever cancels.
  template <class Call>
  unsigned long call(Call rpc) {
    nvda_binding = handle.get();
    return watch.run(rpc, call_limit);
  }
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
  BindingPtr opened = open_binding(nvda_endpoint());
  if (!opened) return nullptr;
  // The two questions at start have less time than the calls after them:
  // the game's start waits for their answers (kSapiCreateLimit).
  auto binding = std::make_unique<Binding>(std::move(opened), call_limit / 3);
  if (binding->call([] { return nvda_testIfRunning(); }) != RPC_S_OK) return nullptr;
  // NVDA before 2024.1 does not know the second interface (RPC_S_UNKNOWN_IF).
  unsigned long process = 0;
  const bool takes_ssml = binding->call([&process] { return nvda_getProcessId(&process); }) == RPC_S_OK;
  binding->call_limit = call_limit;
  auto client = std::make_unique<NvdaClient>(std::move(binding));
  client->takes_ssml_ = takes_ssml;
  return client;
}

NvdaClient::NvdaClient(std::unique_ptr<Binding> binding) : binding_(std::move(binding)) {}

NvdaClient::~NvdaClient() = default;

bool NvdaClient::speak(const std::string& text, bool interrupt) {
  const std::optional<std::wstring> wide = sapi_text(text);
  // A text no voice would speak is no sign of NVDA's health.
  if (!wide) return true;
  const wchar_t* line = wide->c_str();
  unsigned long status = RPC_S_OK;
  // A key's answer cuts: NVDA's priorities cannot do it, since speech at
  // priority NOW only pauses what it interrupts, which resumes after it, and
  // never cuts speech of its own priority.
  if (interrupt) status = binding_->call([] { return nvda_cancelSpeech(); });
  if (status == RPC_S_OK && interrupt && takes_ssml_) {
    const std::optional<std::wstring> ssml = sapi_text(ssml_document(text));
    if (!ssml) return true;
    const wchar_t* document = ssml->c_str();
    // At normal priority, after the cancel, and at the player's own symbol
    // level.
    status = binding_->call([document] {
      return nvda_speakSsml(document, SYMBOL_LEVEL_UNCHANGED, SPEECH_PRIORITY_NORMAL, TRUE);
    });
  } else if (status == RPC_S_OK) {
    status = binding_->call([line] { return nvda_speakText(line); });
  }
  if (status == RPC_S_OK) status = binding_->call([line] { return nvda_brailleMessage(line); });
  return status == RPC_S_OK;
}

}  // namespace zelvane
