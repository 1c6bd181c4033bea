/* The prologues of _init and _fini, in place of the C library's crti.o when
   the x86-64 glibc add-on links (gcc -B finds this one first). Debian's
   glibc builds its crti.o and crtn.o without CET, and one object without the
   IBT and SHSTK property makes the linker drop the add-on's CET note; these
   carry it (cet.h adds the note under -fcf-protection) and start with an
   ENDBR64, as the loader calls _init and _fini indirectly. No profiling
   hook: prebuilt add-ons are never built for gprof. */
#include <cet.h>

	.section .init,"ax",@progbits
	.p2align 2
	.globl _init
	.hidden _init
	.type _init, @function
_init:
	_CET_ENDBR
	subq $8, %rsp

	.section .fini,"ax",@progbits
	.p2align 2
	.globl _fini
	.hidden _fini
	.type _fini, @function
_fini:
	_CET_ENDBR
	subq $8, %rsp

	.section .note.GNU-stack,"",@progbits
