// A stand-in for the automation object of the JAWS screen reader in the
// Windows tests' Wine prefix. Registered there under its own class id for
// the ProgID FreedomSci.JawsApi, it answers SayString and StopSpeech,
// late-bound, and logs each call, one line each, to jaws_standin.log beside
// this DLL:
//   created
//   SayString <flush: 0 or 1> <text in UTF-8>
//   StopSpeech
// Whether JAWS runs is told by its window, which jaws_window.cpp stands in
// for.
#include <windows.h>
// windows.h first: ole2.h relies on its types.
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#include "standin_server.hpp"
#include "standin_text.hpp"

namespace {

// {C474F192-88BD-49E9-959E-E678C473651F}: the stand-in's own; the game
// knows the object only by its ProgID.
constexpr CLSID kStandInClsid = {0xc474f192, 0x88bd, 0x49e9, {0x95, 0x9e, 0xe6, 0x78, 0xc4, 0x73, 0x65, 0x1f}};
constexpr DISPID kSayString = 1;
constexpr DISPID kStopSpeech = 2;

void log_line(const std::string& line) { standin_log(L"jaws_standin.log", line); }

class StandInJaws final : public IDispatch {
 public:
  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The one object lives as long as the DLL; the count only tells when the
  // DLL may be unloaded.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++g_objects); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--g_objects); }

  // IDispatch: late-bound only, as JAWS's object is called.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    // Automation names are matched without regard to case.
    if (_wcsicmp(names[0], L"SayString") == 0) {
      ids[0] = kSayString;
    } else if (_wcsicmp(names[0], L"StopSpeech") == 0) {
      ids[0] = kStopSpeech;
    } else {
      result = DISP_E_UNKNOWNNAME;
    }
    // Named arguments are not taken.
    return count > 1 ? DISP_E_UNKNOWNNAME : result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO*, UINT* wrong_argument) override {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (parameters == nullptr) return E_INVALIDARG;
    if (member == kStopSpeech) {
      if (parameters->cArgs != 0) return DISP_E_BADPARAMCOUNT;
      log_line("StopSpeech");
      return S_OK;
    }
    if (member != kSayString) return DISP_E_MEMBERNOTFOUND;
    if (parameters->cArgs != 2 || parameters->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
    // The arguments come last first: the flush flag, then the text.
    const VARIANT& flush = parameters->rgvarg[0];
    const VARIANT& text = parameters->rgvarg[1];
    if (text.vt != VT_BSTR || flush.vt != VT_BOOL) {
      if (wrong_argument != nullptr) *wrong_argument = text.vt != VT_BSTR ? 1 : 0;
      return DISP_E_TYPEMISMATCH;
    }
    log_line(std::string("SayString ") + (flush.boolVal != VARIANT_FALSE ? "1 " : "0 ") + standin_utf8(text.bstrVal));
    if (result != nullptr) {
      VariantInit(result);
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
};

StandInJaws& jaws() {
  static StandInJaws the_object;
  return the_object;
}

OneObjectFactory<StandInJaws, jaws, log_line> g_factory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                       void** out) {
  return standin_class_object(clsid, kStandInClsid, g_factory, riid, out);
}
