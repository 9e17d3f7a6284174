#include "audio/output_list.hpp"

#include <utility>

namespace zelvane {

OutputList::OutputList(std::vector<std::unique_ptr<SpeakingOutput>> outputs) : outputs_(std::move(outputs)) {}

void OutputList::speak(const std::string& text, bool interrupt) {
  if (!outputs_.empty()) outputs_.front()->speak(text, interrupt);
}

void OutputList::speak(const std::string& text) { speak(text, false); }

void OutputList::set_language(const std::string& code) {
  for (auto& output : outputs_) {
    try {
      output->set_language(code);
    } catch (...) {
      // An output that cannot switch keeps its voice; the others still switch.
    }
  }
}

void OutputList::set_in_front(bool in_front) {
  for (auto& output : outputs_) {
    try {
      output->set_in_front(in_front);
    } catch (...) {
      // One output that cannot step back must not keep the others talking.
    }
  }
}

std::vector<SpeechOutput*> OutputList::outputs() {
  std::vector<SpeechOutput*> list;
  list.reserve(outputs_.size());
  for (auto& output : outputs_) list.push_back(output.get());
  return list;
}

}  // namespace zelvane
