/*
 * Hands out one static language table, shared by all callers.
 */
#include "app/text_table.hpp"

namespace zelvane {

const LanguageTable& armenian_texts() {
  static const LanguageTable table = {};
  return table;
}

}  // namespace zelvane
