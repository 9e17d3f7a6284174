// What the in-process stand-in servers (the SAPI voice, the JAWS object)
// share: their module, their count of live references, a log beside the
// DLL and a class factory that hands out the server's one object. Include it
// from the server's one source file: it defines DllMain and DllCanUnloadNow,
// and the server defines DllGetClassObject with standin_class_object.
#pragma once

#include <windows.h>
// windows.h first: ole2.h relies on its types.
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

inline HMODULE g_module = nullptr;
inline std::atomic<long> g_objects{0};

// Appends one line to file_name beside the DLL and closes the file again,
// so a test reads every line written so far while the game runs.
inline void standin_log(const wchar_t* file_name, const std::string& line) {
  static std::mutex log_mutex;
  wchar_t buffer[MAX_PATH];
  const DWORD got = GetModuleFileNameW(g_module, buffer, MAX_PATH);
  std::wstring path(buffer, got);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + file_name;
  const std::lock_guard<std::mutex> lock(log_mutex);
  std::FILE* file = _wfopen(path.c_str(), L"ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

// Every CreateInstance logs "created" and hands out the server's one
// object, as the game creates only one.
template <class Object, Object& (*the_object)(), void (*log)(const std::string&)>
class OneObjectFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    log("created");
    return the_object().QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override { return S_OK; }
};

// DllGetClassObject's answer for a server of the one class served.
inline HRESULT standin_class_object(REFCLSID asked, REFCLSID served, IClassFactory& factory, REFIID riid,
                                    void** out) {
  if (asked != served) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, out);
}

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

}  // extern "C"
