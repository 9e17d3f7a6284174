#include "records/json_store.hpp"

#include <fstream>
#include <sstream>

namespace zelvane {

Document deep_merge(const Document& defaults, const Document& data) {
  Document result = defaults;
  for (auto it = data.begin(); it != data.end(); ++it) {
    auto existing = result.find(it.key());
    if (it.value().is_object() && existing != result.end() && existing->is_object()) {
      *existing = deep_merge(*existing, it.value());
    } else {
      result[it.key()] = it.value();
    }
  }
  return result;
}

Document load_json(const std::filesystem::path& path, const Document& defaults) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return defaults;
  std::stringstream buffer;
  buffer << in.rdbuf();
  Document data = Document::parse(buffer.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object()) return defaults;
  return deep_merge(defaults, data);
}

std::string serialise_json(const Document& data) { return data.dump(2); }

bool save_json(const std::filesystem::path& path, const Document& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << serialise_json(data);
  return static_cast<bool>(out);
}

}  // namespace zelvane
