// A stand-in for the system voice in the Windows tests' Wine prefix, whose
// own SAPI creates a voice but cannot speak. Registered there for
// CLSID_SpVoice, it logs every call the game makes that a voice would act
// on, one line each, to sapi_standin.log beside this DLL:
//   speak <flags> <text in UTF-8>
//   rate <n>
//   voice <token id in UTF-8>
// and answers the rest as a voice with nothing to report would.
#include <windows.h>
// windows.h first: sapi.h relies on its types.
#include <sapi.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "standin_server.hpp"
#include "standin_text.hpp"

namespace {

void log_line(const std::string& line) { standin_log(L"sapi_standin.log", line); }

class StandInVoice final : public ISpVoice {
 public:

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISpVoice || riid == IID_ISpEventSource || riid == IID_ISpNotifySource) {
      *out = static_cast<ISpVoice*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The one voice lives as long as the DLL; the count only tells when the
  // DLL may be unloaded.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++g_objects); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--g_objects); }

  // ISpNotifySource
  HRESULT STDMETHODCALLTYPE SetNotifySink(ISpNotifySink*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetNotifyWindowMessage(HWND, UINT, WPARAM, LPARAM) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetNotifyCallbackFunction(SPNOTIFYCALLBACK*, WPARAM, LPARAM) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetNotifyCallbackInterface(ISpNotifyCallback*, WPARAM, LPARAM) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetNotifyWin32Event() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE WaitForNotifyEvent(DWORD) override { return S_OK; }
  HANDLE STDMETHODCALLTYPE GetNotifyEventHandle() override { return nullptr; }

  // ISpEventSource
  HRESULT STDMETHODCALLTYPE SetInterest(ULONGLONG, ULONGLONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetEvents(ULONG, SPEVENT*, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInfo(SPEVENTSOURCEINFO*) override { return E_NOTIMPL; }

  // ISpVoice: the calls the test checks.
  HRESULT STDMETHODCALLTYPE Speak(LPCWSTR text, DWORD flags, ULONG* stream) override {
    log_line("speak " + std::to_string(flags) + " " + standin_utf8(text));
    if (stream != nullptr) *stream = ++streams_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetRate(LONG rate) override {
    log_line("rate " + std::to_string(rate));
    rate_ = rate;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetVoice(ISpObjectToken* token) override {
    wchar_t* id = nullptr;
    if (token != nullptr && SUCCEEDED(token->GetId(&id))) {
      log_line("voice " + standin_utf8(id));
      CoTaskMemFree(id);
    } else {
      log_line("voice default");
    }
    return S_OK;
  }

  // ISpVoice: the rest.
  HRESULT STDMETHODCALLTYPE SetOutput(IUnknown*, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetOutputObjectToken(ISpObjectToken**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputStream(ISpStreamFormat**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Pause() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Resume() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetVoice(ISpObjectToken**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpeakStream(IStream*, DWORD, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStatus(SPVOICESTATUS*, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LPCWSTR, LONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPriority(SPVPRIORITY) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(SPVPRIORITY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAlertBoundary(SPEVENTENUM) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAlertBoundary(SPEVENTENUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRate(LONG* rate) override {
    if (rate == nullptr) return E_POINTER;
    *rate = rate_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetVolume(USHORT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetVolume(USHORT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitUntilDone(ULONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetSyncSpeakTimeout(ULONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetSyncSpeakTimeout(ULONG*) override { return E_NOTIMPL; }
  HANDLE STDMETHODCALLTYPE SpeakCompleteEvent() override { return nullptr; }
  HRESULT STDMETHODCALLTYPE IsUISupported(LPCWSTR, void*, ULONG, WINBOOL* supported) override {
    if (supported != nullptr) *supported = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisplayUI(HWND, LPCWSTR, LPCWSTR, void*, ULONG) override { return E_NOTIMPL; }

 private:
  ULONG streams_ = 0;
  LONG rate_ = 0;
};

// One voice for the whole process, as the game creates only one.
StandInVoice& voice() {
  static StandInVoice the_voice;
  return the_voice;
}

OneObjectFactory<StandInVoice, voice, log_line> g_factory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                       void** out) {
  return standin_class_object(clsid, CLSID_SpVoice, g_factory, riid, out);
}
