#include "audio/speech_sapi.hpp"

#include <windows.h>
// windows.h first: sapi.h relies on its types.
#include <sapi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "audio/jaws_client.hpp"
#include "audio/nvda_client.hpp"
#include "audio/sapi_mapping.hpp"
#include "audio/screen_reader.hpp"
#include "audio/speech_channel.hpp"
#include "audio/speech_output.hpp"
#include "support/c_handle.hpp"
#include "support/console.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace zelvane {
namespace {

template <class Interface>
void release_com(Interface* object) {
  object->Release();
}

using VoicePtr = CHandle<ISpVoice, release_com<ISpVoice>>;
using TokenPtr = CHandle<ISpObjectToken, release_com<ISpObjectToken>>;
using CategoryPtr = CHandle<ISpObjectTokenCategory, release_com<ISpObjectTokenCategory>>;
using TokenListPtr = CHandle<IEnumSpObjectTokens, release_com<IEnumSpObjectTokens>>;

// COM on the worker thread, for as long as the worker runs.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

VoicePtr create_voice() {
  ISpVoice* voice = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, reinterpret_cast<void**>(&voice))))
    return nullptr;
  return VoicePtr{voice};
}

// The first installed voice that speaks the language, or nothing.
TokenPtr find_voice(const std::wstring& query) {
  ISpObjectTokenCategory* raw_category = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                              reinterpret_cast<void**>(&raw_category))))
    return nullptr;
  const CategoryPtr category{raw_category};
  if (FAILED(category->SetId(SPCAT_VOICES, FALSE))) return nullptr;
  IEnumSpObjectTokens* raw_list = nullptr;
  if (FAILED(category->EnumTokens(query.c_str(), nullptr, &raw_list)) || raw_list == nullptr) return nullptr;
  const TokenListPtr list{raw_list};
  ISpObjectToken* token = nullptr;
  if (list->Next(1, &token, nullptr) != S_OK) return nullptr;
  return TokenPtr{token};
}

// A language without an installed voice keeps the voice there is.
void choose_voice(ISpVoice* voice, const std::string& code) {
  const std::optional<std::wstring> query = sapi_language_query(code);
  if (!query) return;
  if (const TokenPtr token = find_voice(*query)) voice->SetVoice(token.get());
}

// Hands one step to the voice; speak false gives it only the settings, so
// it stays ready while a screen reader speaks. Speak returns once the text
// is queued; SPF_PURGEBEFORESPEAK drops what this program's voice still had
// to say, never another program's speech. A cut without a text purges with
// an empty one. SAPI ranks no program's voice before another's, so being behind
// changes nothing else here. SPF_IS_NOT_XML: a line with "<" or "&" is read
// as written, never as markup.
void deliver_to_voice(ISpVoice* voice, const SpeechWork& work, VoiceSettings& given, bool speak) {
  if (work.cut && speak) voice->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr);
  if (work.voice.rate && work.voice.rate != given.rate) voice->SetRate(*work.voice.rate);
  if (!work.voice.language.empty() && work.voice.language != given.language) choose_voice(voice, work.voice.language);
  given = work.voice;
  if (!work.job || !speak) return;
  const std::optional<std::wstring> text = sapi_text(work.job->text);
  if (!text) return;
  const DWORD flags = work.job->interrupt ? (SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML)
                                          : (SPF_ASYNC | SPF_IS_NOT_XML);
  voice->Speak(text->c_str(), flags, nullptr);
}

// The player's screen reader speaks when it runs; a cut without a text (the
// game sent behind) is left out there, since the screen reader is then
// announcing the window the player went to. False when it did not take the
// text.
bool deliver_to_reader(ScreenReader& reader, const SpeechWork& work) {
  if (!work.job) return true;
  return reader.speak(work.job->text, work.job->interrupt);
}

std::unique_ptr<ScreenReader> connect_nvda() { return NvdaClient::connect(); }
std::unique_ptr<ScreenReader> connect_jaws() { return JawsClient::connect(); }

// The screen readers asked at start, in order; the first that answers
// speaks, and standard error names it, as it names the voice that takes
// over from it.
struct ScreenReaderKind {
  std::unique_ptr<ScreenReader> (*connect)();
  const char* announcement;
  const char* takeover;
};
constexpr ScreenReaderKind kScreenReaders[] = {
    {connect_nvda, "Speech: NVDA", "Speech: Windows voice (NVDA stopped answering)"},
    {connect_jaws, "Speech: JAWS", "Speech: Windows voice (JAWS stopped answering)"},
};

// COM, the voice and the link to the screen reader live on the worker. A
// screen reader that answers at start speaks; the voice is created all the
// same, so that a screen reader that stops answering hands the very text it
// failed to the voice.
class WindowsSpeech final : public SpeechBackend {
 public:
  bool connect() {
    voice_ = com_.ok() ? create_voice() : nullptr;
    for (const ScreenReaderKind& kind : kScreenReaders) {
      reader_ = kind.connect();
      if (reader_) {
        print_error(kind.announcement);
        takeover_ = kind.takeover;
        break;
      }
    }
    if (!reader_ && voice_) print_error("Speech: Windows voice");
    return voice_ || reader_;
  }

  const VoiceSettings& delivered() const override { return given_; }
  // A screen reader speaks at the rate its player set in it.
  bool follows_rate() const override { return !reader_; }

  // False once the screen reader is gone with no voice to take over.
  bool deliver(const SpeechWork& work, const SpeechChannel&) override {
    if (reader_ && !deliver_to_reader(*reader_, work)) drop_reader();
    if (voice_) {
      deliver_to_voice(voice_.get(), work, given_, !reader_);
    } else {
      given_ = work.voice;
    }
    return voice_ || reader_;
  }

 private:
  // A screen reader gone is gone for good; the player hears the voice from
  // here on, and standard error says why, once.
  void drop_reader() {
    reader_.reset();
    if (voice_) print_error(takeover_);
  }

  // First, so that COM outlives the objects made under it.
  ComApartment com_;
  VoicePtr voice_;
  std::unique_ptr<ScreenReader> reader_;
  const char* takeover_ = "";
  VoiceSettings given_;
};

std::unique_ptr<SpeechBackend> connect_backend() {
  auto speech = std::make_unique<WindowsSpeech>();
  if (!speech->connect()) return nullptr;
  return speech;
}

}  // namespace

std::optional<std::wstring> sapi_text(std::string_view text) {
  if (is_blank(text) || !is_valid_utf8(text)) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), units);
  return wide;
}

SpeechFactory sapi_factory(std::chrono::milliseconds create_limit) {
  return speech_output_factory({connect_backend, sapi_rate}, create_limit);
}

SpeechFactory system_speech_factory() { return sapi_factory(); }

}  // namespace zelvane
