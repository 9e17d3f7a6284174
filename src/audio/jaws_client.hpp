#pragma once
// The JAWS screen reader, through the automation object it registers
// (FreedomSci.JawsApi), called late-bound. JAWS counts as running while its
// main window (class JFWUI2) exists. The client is made and used on the
// speech worker thread, whose COM apartment must be up before connect and
// outlive the client.
#include <memory>
#include <string>

#include "audio/screen_reader.hpp"

namespace zelvane {

class JawsClient final : public ScreenReader {
 public:
  // A client when JAWS's window exists and its object can be created,
  // otherwise nothing.
  static std::unique_ptr<JawsClient> connect();
  struct Api;
  // Only connect can make an Api.
  explicit JawsClient(std::unique_ptr<Api> api);
  ~JawsClient() override;
  JawsClient(const JawsClient&) = delete;
  JawsClient& operator=(const JawsClient&) = delete;

  // SayString with flush = interrupt. JAWS cannot tell whose speech it is:
  // an interrupting text cuts off everything JAWS is saying. Not taken when
  // the call fails, JAWS answers false, or its window is gone.
  bool speak(const std::string& text, bool interrupt) override;

 private:
  std::unique_ptr<Api> api_;
};

}  // namespace zelvane
