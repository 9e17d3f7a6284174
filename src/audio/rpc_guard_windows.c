/* The filter and the caught status of rpc_guarded (rpc_guard_windows.S). */
#include <windows.h>
#include <rpc.h>

#include "audio/rpc_guard.h"

/* Set by the filter just before the unwind to .Lcaught, on the same thread. */
static _Thread_local unsigned long caught_status;

/* GCC's own C++ exceptions travel as this code; they are not the RPC's. */
#define GCC_EXCEPTION_CODE 0x20474343UL

LONG rpc_guard_filter(EXCEPTION_POINTERS* pointers, void* frame);
unsigned long rpc_guard_caught(void);

LONG rpc_guard_filter(EXCEPTION_POINTERS* pointers, void* frame) {
  (void)frame;
  const unsigned long code = pointers->ExceptionRecord->ExceptionCode;
  /* I_RpcExceptionFilter refuses the faults that must reach the debugger
   * or end the program, as RpcExceptionFilter does. */
  if (code == GCC_EXCEPTION_CODE || I_RpcExceptionFilter(code) != EXCEPTION_EXECUTE_HANDLER)
    return EXCEPTION_CONTINUE_SEARCH;
  caught_status = code;
  return EXCEPTION_EXECUTE_HANDLER;
}

unsigned long rpc_guard_caught(void) {
  /* A raised status of 0 would read as success. */
  return caught_status != 0 ? caught_status : RPC_S_CALL_FAILED;
}

/* The stubs' memory, which this interface never asks for: none of its calls
 * returns anything allocated. */
void* __RPC_USER MIDL_user_allocate(SIZE_T size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void __RPC_USER MIDL_user_free(void* block) { HeapFree(GetProcessHeap(), 0, block); }
