#pragma once

namespace sw {

// A conversion decodes photos into buffers of tens of megabytes that are written once each;
// with the system's 4 KB pages the kernel spends about a quarter of a batch's time handing
// them out. glibc's malloc asks for transparent huge pages when its tunable
// glibc.malloc.hugetlb=1 is set, but tunables are read only when a program starts. So, when
// the system gives huge pages on request only ("madvise", Debian's default), the program
// starts itself once more with the tunable added, before anything else happens. Returns when
// that is not wanted or not possible (then nothing has changed), or in the started program.
void RestartWithLargePages(char** argv);

// The environment as the user gave it, in the started program; called once at its start, so
// that programs started from this one do not inherit the tunable.
void RestoreEnvironmentAfterRestart();

}  // namespace sw
