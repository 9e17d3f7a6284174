// A stand-in for the NVDA screen reader in the Windows tests' Wine prefix:
// an RPC server built from the game's own interface definition, listening
// on NVDA's endpoint for this session and desktop (worked out here on its
// own, not with the game's code), logging each call, one line each:
//   listening                      once it takes calls
//   testIfRunning
//   speakText <text>
//   cancelSpeech
//   brailleMessage <text>
//   getProcessId
//   speakSsml <symbol level> <priority> <asynchronous> <ssml>
// Texts in UTF-8.
//   nvda_standin.exe LOG [old|hang]
// old: only the first interface, as NVDA before 2024.1.
// hang: speakSsml logs its call and never returns, as a hung NVDA.
#include <windows.h>
// windows.h first: rpc.h and the stubs rely on its types.
#include <rpc.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#include "nvda_controller.h"

#include "standin_text.hpp"

namespace {

std::wstring g_log;
bool g_hang = false;
std::mutex g_log_mutex;

// Each line is appended and the file closed again, so a test reads every
// line written so far, even after the stand-in is killed.
void log_line(const std::string& line) {
  const std::lock_guard<std::mutex> lock(g_log_mutex);
  std::FILE* file = _wfopen(g_log.c_str(), L"ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

std::wstring endpoint() {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return {};
  wchar_t name[256] = L"";
  DWORD needed = 0;
  if (!GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof name, &needed))
    return {};
  wchar_t out[300];
  std::swprintf(out, 300, L"NvdaCtlr.%lu.%ls", static_cast<unsigned long>(session), name);
  return out;
}

}  // namespace

extern "C" {

error_status_t __cdecl testIfRunning(handle_t) {
  log_line("testIfRunning");
  return 0;
}

error_status_t __cdecl speakText(handle_t, const wchar_t* text) {
  log_line("speakText " + standin_utf8(text));
  return 0;
}

error_status_t __cdecl cancelSpeech(handle_t) {
  log_line("cancelSpeech");
  return 0;
}

error_status_t __cdecl brailleMessage(handle_t, const wchar_t* message) {
  log_line("brailleMessage " + standin_utf8(message));
  return 0;
}

error_status_t __cdecl getProcessId(handle_t, unsigned long* process) {
  log_line("getProcessId");
  *process = GetCurrentProcessId();
  return 0;
}

error_status_t __cdecl speakSsml(handle_t, const wchar_t* ssml, SYMBOL_LEVEL level, SPEECH_PRIORITY priority,
                                 boolean asynchronous) {
  log_line("speakSsml " + std::to_string(static_cast<int>(level)) + " " + std::to_string(static_cast<int>(priority)) +
           " " + std::to_string(static_cast<int>(asynchronous)) + " " + standin_utf8(ssml));
  if (g_hang) Sleep(INFINITE);
  return 0;
}

void* __RPC_USER MIDL_user_allocate(SIZE_T size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void __RPC_USER MIDL_user_free(void* block) { HeapFree(GetProcessHeap(), 0, block); }

}  // extern "C"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: nvda_standin LOG [old|hang]\n", stderr);
    return 2;
  }
  g_log = argv[1];
  const bool old = argc > 2 && std::wcscmp(argv[2], L"old") == 0;
  g_hang = argc > 2 && std::wcscmp(argv[2], L"hang") == 0;
  std::wstring name = endpoint();
  std::wstring protocol = L"ncalrpc";
  if (name.empty() ||
      RpcServerUseProtseqEpW(reinterpret_cast<RPC_WSTR>(protocol.data()), RPC_C_PROTSEQ_MAX_REQS_DEFAULT,
                             reinterpret_cast<RPC_WSTR>(name.data()), nullptr) != RPC_S_OK) {
    std::fputs("nvda_standin: cannot use the endpoint\n", stderr);
    return 1;
  }
  if (RpcServerRegisterIf(NvdaController_v1_0_s_ifspec, nullptr, nullptr) != RPC_S_OK ||
      (!old && RpcServerRegisterIf(NvdaController2_v1_0_s_ifspec, nullptr, nullptr) != RPC_S_OK)) {
    std::fputs("nvda_standin: cannot register the interfaces\n", stderr);
    return 1;
  }
  if (RpcServerListen(1, RPC_C_LISTEN_MAX_CALLS_DEFAULT, TRUE) != RPC_S_OK) {
    std::fputs("nvda_standin: cannot listen\n", stderr);
    return 1;
  }
  log_line("listening " + standin_utf8(name.c_str()));
  // Serves until killed, as the test ends it.
  RpcMgmtWaitServerListen();
  return 0;
}
