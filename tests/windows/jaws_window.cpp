// A stand-in for the running JAWS in the Windows tests' Wine prefix: a
// top-level window of JAWS's main window class, JFWUI2, kept until the
// process is killed. Writes "window" to LOG once the window exists.
//   jaws_window.exe LOG
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: jaws_window LOG\n", stderr);
    return 2;
  }
  // Never shown, so it never takes the keyboard from the game; FindWindow
  // finds hidden windows all the same.
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"JFWUI2";
  if (RegisterClassW(&window_class) == 0 ||
      CreateWindowExW(0, L"JFWUI2", L"JAWS", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, window_class.hInstance,
                      nullptr) == nullptr) {
    std::fputs("jaws_window: cannot create the window\n", stderr);
    return 1;
  }
  std::FILE* log = _wfopen(argv[1], L"ab");
  if (log == nullptr) return 1;
  std::fputs("window\n", log);
  std::fclose(log);
  // Serves the window's messages until killed, as the test ends it.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
