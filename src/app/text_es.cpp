/*
 * Hands out one static language table, built on the first call.
 */
#include "app/text_table.hpp"

namespace zelvane {

const LanguageTable& spanish_texts() {
  static const LanguageTable table = {};
  return table;
}

}  // namespace zelvane
