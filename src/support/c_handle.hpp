#pragma once
// Ownership of the C libraries' handles: every handle the game holds is a
// std::unique_ptr whose deleter calls the library's own release function.
#include <memory>

namespace zelvane {

template <auto Release>
struct CRelease {
  template <class T>
  void operator()(T* handle) const noexcept {
    if (handle != nullptr) Release(handle);
  }
};

template <class T, auto Release>
using CHandle = std::unique_ptr<T, CRelease<Release>>;

}  // namespace zelvane
