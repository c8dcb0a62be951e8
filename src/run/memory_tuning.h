#pragma once

namespace sw {

// A conversion decodes photos into buffers of tens of megabytes that are written once each.
// With glibc's defaults every such buffer is a fresh mapping, handed out by the kernel 4 KB at
// a time and zeroed, and returned at the end of each file: a quarter of a batch's time. So the
// running program tunes its heap at start: one heap for all threads that keeps what it has for
// the next file (the peak of one file is held, not more) and serves buffers up to 32 MB
// (glibc's most) from it; large picture buffers ask the kernel for huge pages.
//
// Not done under the sanitizers (their allocator is not glibc's) and not when the user set
// malloc tunables of their own (GLIBC_TUNABLES with glibc.malloc.*, or the MALLOC_*_
// variables), which then stay in force alone. Returns whether the tuning is in force; call
// once, first thing in main, before any thread starts.
bool TuneMemory();

// Whether the environment leaves malloc to us: no glibc.malloc.* in tunables (the value of
// GLIBC_TUNABLES, or nullptr) and none of glibc's MALLOC_* variables among the NAME=value
// entries of environment (null-terminated, as environ).
bool MallocLeftToUs(const char* tunables, const char* const* environment);

}  // namespace sw
