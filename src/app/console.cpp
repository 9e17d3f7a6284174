#include "app/console.hpp"

#include <iostream>

namespace zelvane {

void print_line(std::string_view text) {
  std::cout << text << '\n';
  std::cout.flush();
}

void print_error(std::string_view text) {
  std::cerr << text << '\n';
  std::cerr.flush();
}

}  // namespace zelvane
