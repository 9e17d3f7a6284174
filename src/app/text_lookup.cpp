#include "app/vantrel.hpp"

namespace zelvane {

std::string Vantrel::tr(std::string_view key, const TextArgs& values) const {
  std::string language = "en";
  if (auto it = settings.find("language"); it != settings.end() && it->is_string()) {
    language = it->get<std::string>();
  }
  return lookup_text(language, key, values);
}

}  // namespace zelvane
