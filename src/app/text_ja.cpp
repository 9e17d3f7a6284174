#include "app/text_table.hpp"

namespace zelvane {

const LanguageTable& japanese_texts() {
  static const LanguageTable table = {};
  return table;
}

}  // namespace zelvane
