/* Zig's bundled macOS headers lack this one; mimalloc includes it only to
 * look for SYS_mbind, which macOS does not have. Used only by the Zig cross
 * builds. */
#pragma once
