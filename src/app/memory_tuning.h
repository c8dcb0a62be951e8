#pragma once

namespace sw {

// A conversion decodes photos into buffers of tens of megabytes that are written once each.
// With glibc's defaults every such buffer is a fresh mapping, handed out by the kernel 4 KB
// at a time and zeroed, and returned at the end of each file: a quarter of a batch's time.
// glibc's tunables change that (one heap that keeps what it has for the next file, buffers up
// to 32 MB from it, transparent huge pages asked for), but they are read only when a program
// starts. So the program starts itself once more with them, before anything else happens,
// unless the user set malloc tunables of their own. Returns when that is not wanted or not
// possible (then nothing has changed), or in the started program.
void RestartWithMemoryTuning(char** argv);

// The environment as the user gave it, in the started program; called once at its start, so
// that programs started from this one do not inherit the tunables.
void RestoreEnvironmentAfterRestart();

}  // namespace sw
