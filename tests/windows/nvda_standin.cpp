// A stand-in for the NVDA screen reader in the Windows tests' Wine prefix:
// an RPC server built from NVDA's published interface definition
// (nvda_published.idl, not the game's own), listening on NVDA's endpoint for
// this session and desktop (worked out here on its own, not with the game's
// code), logging each call, one line each:
//   listening <endpoint>           once it takes calls
//   testIfRunning
//   speakText <text>
//   cancelSpeech
//   brailleMessage <text>
//   getProcessId
//   speakSsml <symbol level> <priority> <asynchronous> <ssml>
// Texts in UTF-8.
//
// Every request is also checked byte for byte before it is unmarshalled: its
// body must be exactly the procedure's own arguments in NVDA's layout (NDR,
// little-endian): nothing for testIfRunning, cancelSpeech and getProcessId;
// one conformant varying string for speakText and brailleMessage; that
// string, padding to 4 bytes, two 4-byte enums and a 1-byte boolean for
// speakSsml. Each request goes to LOG.wire as one line,
//   <procedure> <body as hex>
// and a request of any other form as
//   refused <procedure> <body as hex>
// and is answered with RPC_X_BAD_STUB_DATA instead, as NVDA's stubs would
// refuse it, so that the text never reaches the call log.
//   nvda_standin.exe LOG [old|hang]
// old: only the first interface, as NVDA before 2024.1.
// hang: speakSsml logs its call and never returns, as a hung NVDA.
#include <windows.h>
// windows.h first: rpc.h and the stubs rely on its types.
#include <rpc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "nvda_published.h"

#include "standin_text.hpp"

namespace {

std::wstring g_log;
bool g_hang = false;
std::mutex g_log_mutex;

// Each line is appended and the file closed again, so a test reads every
// line written so far, even after the stand-in is killed.
void append_line(const std::wstring& path, const std::string& line) {
  const std::lock_guard<std::mutex> lock(g_log_mutex);
  std::FILE* file = _wfopen(path.c_str(), L"ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

void log_line(const std::string& line) { append_line(g_log, line); }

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

// ---- The byte-level check of a request -------------------------------------

struct Body {
  const unsigned char* data;
  std::size_t size;
  std::size_t at = 0;

  bool take_u32(std::uint32_t& value) {
    if (size - at < 4) return false;
    std::memcpy(&value, data + at, 4);  // NDR little-endian, as x86 is
    at += 4;
    return true;
  }
  // A [string] wchar_t*: maximum count, offset 0, actual count equal to the
  // maximum, then the characters with the terminating zero last.
  bool take_string() {
    std::uint32_t maximum = 0, offset = 1, actual = 0;
    if (!take_u32(maximum) || !take_u32(offset) || !take_u32(actual)) return false;
    if (offset != 0 || actual != maximum || actual == 0 || (size - at) / 2 < actual) return false;
    std::uint16_t last = 1;
    std::memcpy(&last, data + at + 2 * (actual - 1), 2);
    at += 2 * static_cast<std::size_t>(actual);
    return last == 0;
  }
  bool align4() {
    const std::size_t padded = (at + 3) & ~std::size_t{3};
    if (padded > size) return false;
    at = padded;
    return true;
  }
  bool done() const { return at == size; }
};

bool symbol_level_known(std::int32_t level) {
  for (const std::int32_t known : {0, 100, 200, 300, 1000, -1})
    if (level == known) return true;
  return false;
}

bool speak_ssml_body(Body& body) {
  std::uint32_t level = 0, priority = 0;
  if (!body.take_string() || !body.align4() || !body.take_u32(level) || !body.take_u32(priority)) return false;
  if (!symbol_level_known(static_cast<std::int32_t>(level)) || priority > 2 || body.size - body.at != 1) return false;
  const unsigned char asynchronous = body.data[body.at++];
  return asynchronous <= 1;
}

// Whether the body is exactly the procedure's arguments in NVDA's layout.
bool body_as_published(bool second_interface, unsigned proc, Body body) {
  if (!second_interface) {
    if (proc == 0 || proc == 2) return body.done();                  // testIfRunning, cancelSpeech
    if (proc == 1 || proc == 3) return body.take_string() && body.done();  // speakText, brailleMessage
    return false;
  }
  if (proc == 0) return body.done();  // getProcessId: its one argument is [out]
  if (proc == 1) return speak_ssml_body(body) && body.done();
  return false;
}

const char* procedure_name(bool second_interface, unsigned proc) {
  static const char* const first[] = {"testIfRunning", "speakText", "cancelSpeech", "brailleMessage"};
  static const char* const second[] = {"getProcessId", "speakSsml"};
  if (!second_interface) return proc < 4 ? first[proc] : "unknown";
  return proc < 2 ? second[proc] : "unknown";
}

std::string hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Logs the request's body and hands it to the stub, which unmarshals it and
// calls the procedure below, or refuses it.
template <bool kSecondInterface>
void __RPC_STUB checked_call(PRPC_MESSAGE message) {
  const auto* data = static_cast<const unsigned char*>(message->Buffer);
  const std::size_t size = message->BufferLength;
  const unsigned proc = message->ProcNum & 0x7fff;
  const char* name = procedure_name(kSecondInterface, proc);
  if (!body_as_published(kSecondInterface, proc, Body{data, size})) {
    append_line(g_log + L".wire", std::string("refused ") + name + " " + hex(data, size));
    RpcRaiseException(RPC_X_BAD_STUB_DATA);
  }
  append_line(g_log + L".wire", std::string(name) + " " + hex(data, size));
  NdrServerCall2(message);
}

// An interface as the stubs register it, with every procedure dispatched
// through checked_call.
template <bool kSecondInterface>
RPC_IF_HANDLE checked_interface(RPC_IF_HANDLE stubs) {
  static RPC_SERVER_INTERFACE copy = *static_cast<RPC_SERVER_INTERFACE*>(stubs);
  static RPC_DISPATCH_FUNCTION functions[8];
  static RPC_DISPATCH_TABLE table{};
  const RPC_DISPATCH_TABLE& generated = *copy.DispatchTable;
  table.DispatchTableCount = generated.DispatchTableCount;
  for (unsigned i = 0; i < generated.DispatchTableCount && i < 8; ++i) functions[i] = checked_call<kSecondInterface>;
  table.DispatchTable = functions;
  copy.DispatchTable = &table;
  return &copy;
}

}  // namespace

// ---- NVDA's procedures, as the published interface declares them -----------

extern "C" {

error_status_t __stdcall testIfRunning() {
  log_line("testIfRunning");
  return 0;
}

error_status_t __stdcall speakText(const wchar_t* text) {
  log_line("speakText " + standin_utf8(text));
  return 0;
}

error_status_t __stdcall cancelSpeech() {
  log_line("cancelSpeech");
  return 0;
}

error_status_t __stdcall brailleMessage(const wchar_t* message) {
  log_line("brailleMessage " + standin_utf8(message));
  return 0;
}

error_status_t __stdcall getProcessId(unsigned long* pid) {
  log_line("getProcessId");
  *pid = GetCurrentProcessId();
  return 0;
}

error_status_t __stdcall speakSsml(const wchar_t* ssml, const SYMBOL_LEVEL symbolLevel,
                                   const SPEECH_PRIORITY priority, const boolean asynchronous) {
  log_line("speakSsml " + std::to_string(static_cast<int>(symbolLevel)) + " " +
           std::to_string(static_cast<int>(priority)) + " " + std::to_string(static_cast<int>(asynchronous)) + " " +
           standin_utf8(ssml));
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
  if (RpcServerRegisterIf(checked_interface<false>(NvdaController_v1_0_s_ifspec), nullptr, nullptr) != RPC_S_OK ||
      (!old &&
       RpcServerRegisterIf(checked_interface<true>(NvdaController2_v1_0_s_ifspec), nullptr, nullptr) != RPC_S_OK)) {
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
