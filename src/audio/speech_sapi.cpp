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
#include "audio/output_list.hpp"
#include "audio/screen_reader.hpp"
#include "audio/speech_channel.hpp"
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
void deliver(ISpVoice* voice, const SpeechWork& work, VoiceSettings& given, bool speak) {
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
bool deliver(ScreenReader& reader, const SpeechWork& work) {
  if (!work.job) return true;
  return reader.speak(work.job->text, work.job->interrupt);
}

std::unique_ptr<ScreenReader> connect_nvda() { return NvdaClient::connect(); }
std::unique_ptr<ScreenReader> connect_jaws() { return JawsClient::connect(); }

// The screen readers asked at start, in order; the first that answers
// speaks, and standard error names it.
struct ScreenReaderKind {
  std::unique_ptr<ScreenReader> (*connect)();
  const char* announcement;
};
constexpr ScreenReaderKind kScreenReaders[] = {
    {connect_nvda, "Speech: NVDA"},
    {connect_jaws, "Speech: JAWS"},
};

// The worker owns COM, the voice and the link to the screen reader for its
// whole life; it shares nothing with the game but the channel, so it may
// outlive the output that started it. A screen reader that answers at start
// speaks; the voice is created all the same, so that a screen reader that
// stops answering hands the very text it failed to the voice.
void run_worker(const std::shared_ptr<SpeechChannel>& channel) {
  {
    const ComApartment com;
    VoicePtr voice = com.ok() ? create_voice() : nullptr;
    std::unique_ptr<ScreenReader> reader;
    for (const ScreenReaderKind& kind : kScreenReaders) {
      reader = kind.connect();
      if (reader) {
        print_error(kind.announcement);
        break;
      }
    }
    if (!reader && voice) print_error("Speech: Windows voice");
    channel->report(voice || reader ? SpeechChannel::Link::connected : SpeechChannel::Link::failed);
    VoiceSettings given;
    while (voice || reader) {
      const auto work = channel->take(given);
      if (!work) break;
      if (reader && !deliver(*reader, *work)) reader.reset();
      if (voice) {
        deliver(voice.get(), *work, given, !reader);
      } else {
        given = work->voice;
      }
    }
    // The screen reader gone with no voice to take over: later texts are
    // dropped at once.
    if (!voice && !channel->stopping()) channel->report(SpeechChannel::Link::failed);
  }
  channel->finish();
}

class SapiOutput final : public SpeakingOutput {
 public:
  SapiOutput() : worker_(run_worker) {}
  SapiOutput(const SapiOutput&) = delete;
  SapiOutput& operator=(const SapiOutput&) = delete;

  bool wait_created(std::chrono::milliseconds limit) { return worker_.channel().wait_connected(limit); }

  void speak(const std::string& text, bool interrupt) override { worker_.channel().push({text, interrupt}); }
  void set_language(const std::string& code) override { worker_.channel().want_language(code); }
  void set_in_front(bool in_front) override { worker_.channel().want_in_front(in_front); }
  bool has_rate_setter() const override { return true; }
  void set_rate(int percent_change) override { worker_.channel().want_rate(sapi_rate(percent_change)); }
  bool has_close() const override { return true; }
  void close() override { worker_.release(SpeechWorker::kCloseGrace); }

 private:
  SpeechWorker worker_;
};

}  // namespace

int sapi_rate(int percent_change) {
  if (percent_change >= 0) return static_cast<int>(std::min(std::lround(percent_change / 10.0), 10L));
  const double factor = 1.0 + percent_change / 100.0;
  if (factor <= 0.0) return -10;
  const double steps = 10.0 * std::log(factor) / std::log(3.0);
  return static_cast<int>(std::clamp(std::lround(steps), -10L, 10L));
}

std::optional<std::wstring> sapi_text(std::string_view text) {
  if (is_blank(text) || !is_valid_utf8(text)) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), units);
  return wide;
}

std::optional<std::wstring> sapi_language_query(std::string_view code) {
  // Windows language identifiers, in hexadecimal as voices list them.
  static constexpr std::pair<std::string_view, const wchar_t*> kLanguages[] = {
      {"en", L"Language=409"}, {"es", L"Language=C0A"}, {"ru", L"Language=419"},
      {"hy", L"Language=42B"}, {"ja", L"Language=411"},
  };
  for (const auto& [game_code, query] : kLanguages) {
    if (game_code == code) return std::wstring(query);
  }
  return std::nullopt;
}

SpeechFactory sapi_factory(std::chrono::milliseconds create_limit) {
  return [create_limit]() -> std::unique_ptr<SpeechFacility> {
    auto output = std::make_unique<SapiOutput>();
    if (!output->wait_created(create_limit)) return nullptr;
    std::vector<std::unique_ptr<SpeakingOutput>> outputs;
    outputs.push_back(std::move(output));
    return std::make_unique<OutputList>(std::move(outputs));
  };
}

SpeechFactory system_speech_factory() { return sapi_factory(); }

}  // namespace zelvane
