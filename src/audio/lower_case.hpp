#pragma once
// Case mapping of single code points for sound file names, independent of
// the process's locale, which the game never changes.

namespace zelvane {

// The lower-case form of a code point by the platform's Unicode tables;
// ASCII letters always, other letters where the platform knows them, the
// code point itself otherwise.
char32_t lower_code_point(char32_t code);

}  // namespace zelvane
