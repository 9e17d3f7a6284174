#include "app/text_table.hpp"

namespace zelvane {

const LanguageTable& russian_texts() {
  static const LanguageTable table = {};
  return table;
}

}  // namespace zelvane
