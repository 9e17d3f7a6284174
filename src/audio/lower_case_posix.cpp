#include <locale.h>
#include <wctype.h>

#include <type_traits>

#include "audio/lower_case.hpp"
#include "support/c_handle.hpp"

namespace zelvane {
namespace {

using LocalePtr = CHandle<std::remove_pointer_t<locale_t>, freelocale>;

// The built-in UTF-8 locale, used only for its case mapping; the process's
// own locale is never changed. Null where the C library lacks it, and then
// only ASCII letters are lowered.
locale_t utf8_locale() {
  static const LocalePtr locale{newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))};
  return locale.get();
}

}  // namespace

char32_t lower_code_point(char32_t code) {
  if (code < 0x80) return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
  const locale_t locale = utf8_locale();
  if (locale == nullptr) return code;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale));
}

}  // namespace zelvane
