#pragma once
// The NVDA screen reader's remote control, over local RPC. One client lives
// on the speech worker thread and makes every call there, never on the
// frame loop. Each call is bounded: one that outlasts its limit is
// cancelled, and a call that fails in any way (NVDA closed, hung past the
// limit) only returns false.
#include <chrono>
#include <memory>
#include <string>

#include "audio/screen_reader.hpp"

namespace zelvane {

// How long one call to NVDA may take before it counts as failed.
inline constexpr std::chrono::milliseconds kNvdaCallLimit{1000};

// NVDA's endpoint for this program's session and desktop:
// NvdaCtlr.<session id>.<desktop name>.
std::wstring nvda_endpoint();

class NvdaClient final : public ScreenReader {
 public:
  // A client when NVDA answers on this desktop, otherwise nothing.
  static std::unique_ptr<NvdaClient> connect(std::chrono::milliseconds call_limit = kNvdaCallLimit);
  struct Binding;
  // Only connect can make a Binding.
  explicit NvdaClient(std::unique_ptr<Binding> binding);
  ~NvdaClient() override;
  NvdaClient(const NvdaClient&) = delete;
  NvdaClient& operator=(const NvdaClient&) = delete;

  // Speaks a line and shows it on the braille display. interrupt: cut off
  // everything NVDA is saying first (NVDA cannot tell whose speech it is);
  // otherwise the line follows it.
  bool speak(const std::string& text, bool interrupt) override;
  // True when NVDA speaks SSML (NvdaController2, NVDA 2024.1 and later).
  bool takes_ssml() const { return takes_ssml_; }

 private:
  std::unique_ptr<Binding> binding_;
  bool takes_ssml_ = false;
};

}  // namespace zelvane
