/* rpc_guarded(call, context): see rpc_guard.h. The scope table below is what
 * a compiler writes for __try/__except; __C_specific_handler reads it,
 * asks rpc_guard_filter whether to handle the exception and, if so, unwinds
 * the frames in between (running their clean-ups) to .Lcaught. */
	.text
	.globl	rpc_guarded
	.def	rpc_guarded;	.scl	2;	.type	32;	.endef
	.seh_proc	rpc_guarded
rpc_guarded:
	subq	$40, %rsp
	.seh_stackalloc	40
	.seh_endprologue
	.seh_handler	__C_specific_handler, @except
	.seh_handlerdata
	.long	1
	.rva	.Lbegin, .Lend, rpc_guard_filter, .Lcaught
	.text
.Lbegin:
	movq	%rcx, %rax
	movq	%rdx, %rcx
	call	*%rax
	nop
.Lend:
	addq	$40, %rsp
	ret
.Lcaught:
	call	rpc_guard_caught
	addq	$40, %rsp
	ret
	.seh_endproc
