#include <windows.h>

#include <cstdio>
#include <io.h>

#include "app/process.hpp"

namespace zelvane {
namespace {

// A standard handle the process was given by whoever started it: a file or
// pipe it was redirected to, or a console. A program of the GUI subsystem
// started from Explorer has none, and one started from a console may hold a
// stale value that names nothing; GetFileType tells both apart from a live one.
bool given(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points the C runtime's stream, and the process's standard handle under it,
// at the console the process has just attached to.
void reopen_on_console(std::FILE* stream, DWORD which) {
  if (std::freopen("CONOUT$", "w", stream) == nullptr) return;
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle != -1) SetStdHandle(which, reinterpret_cast<HANDLE>(handle));
}

}  // namespace

// zelvane.exe is a program of the GUI subsystem, so that Explorer opens no
// console window beside the game's own. Started from a terminal, it borrows
// that terminal's console for the transcript and the error lines; a stream
// redirected to a file or a pipe (a screen reader's log, the tests) keeps the
// handle it was given, which the C runtime already took up at start.
//
// The transcript is UTF-8 (Armenian and Japanese among its scripts); a
// console shows it right only in the UTF-8 code page. Writing to a closed
// pipe fails without a signal on Windows, so nothing else is needed.
void prepare_process() {
  const bool out_given = given(STD_OUTPUT_HANDLE);
  const bool err_given = given(STD_ERROR_HANDLE);
  if ((!out_given || !err_given) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out_given) reopen_on_console(stdout, STD_OUTPUT_HANDLE);
    if (!err_given) reopen_on_console(stderr, STD_ERROR_HANDLE);
  }
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace zelvane
