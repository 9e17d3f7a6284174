#include <windows.h>

#include "app/process.hpp"

namespace zelvane {

// The transcript is UTF-8 (Armenian and Japanese among its scripts); a
// console shows it right only in the UTF-8 code page. Writing to a closed
// pipe fails without a signal on Windows, so nothing else is needed.
void prepare_process() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace zelvane
