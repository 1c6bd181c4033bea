/* The epilogues of _init and _fini that cet_crti.S opens; see there. */
#include <cet.h>

	.section .init,"ax",@progbits
	addq $8, %rsp
	ret

	.section .fini,"ax",@progbits
	addq $8, %rsp
	ret

	.section .note.GNU-stack,"",@progbits
