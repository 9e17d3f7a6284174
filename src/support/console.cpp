#include "support/console.hpp"

#include <iostream>

namespace zelvane {

// A line that cannot be written (the reader of a pipe has gone) is lost,
// and the game goes on; the stream's error is cleared so that a passing
// failure does not silence every later line.
void print_line(std::string_view text) {
  std::cout << text << '\n';
  std::cout.flush();
  if (!std::cout) std::cout.clear();
}

void print_error(std::string_view text) {
  std::cerr << text << '\n';
  std::cerr.flush();
}

}  // namespace zelvane
