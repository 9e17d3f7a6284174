#include "app/vantrel.hpp"
#include "records/settings.hpp"

namespace zelvane {

std::string Vantrel::tr(std::string_view key, const TextArgs& values) const {
  return lookup_text(setting_text(settings, "language"), key, values);
}

}  // namespace zelvane
