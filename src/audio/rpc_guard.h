#ifndef ZELVANE_RPC_GUARD_H
#define ZELVANE_RPC_GUARD_H
/* An RPC client stub reports a failed call (no server, a broken pipe, a
 * time-out) by raising a structured exception, which C++ cannot catch with
 * GCC. rpc_guarded runs call(context) under a structured exception handler of
 * its own, in assembly (rpc_guard_windows.S), as __try/__except would. */
#ifdef __cplusplus
extern "C" {
#endif

/* call's own result, or the RPC status the call raised. Faults that are no
 * RPC status (an access violation among them) are not caught. */
unsigned long rpc_guarded(unsigned long (*call)(void* context), void* context);

#ifdef __cplusplus
}
#endif
#endif
