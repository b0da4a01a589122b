#pragma once

namespace pictova {

// Tesseract parallelises inside one recognition with OpenMP; on a small machine those extra
// threads make a page several times slower, and the program runs its own bands in parallel
// instead. OpenMP reads OMP_THREAD_LIMIT once, while the program is being loaded, so setting it
// later has no effect.

// Call first thing in main(): when OMP_THREAD_LIMIT is not 1, sets it and starts the program
// again in place (same arguments), so the OpenMP runtime picks it up. Returns only when no
// restart is needed or the restart failed (logged to stderr; the program then runs slower). In
// the restarted program it puts the environment back as the user had it (OMP_THREAD_LIMIT
// unset, or the user's value), so that the programs it starts do not inherit the limit.
void restartWithOpenMpThreadLimit(char** argv);

// Checks the running OpenMP runtime and logs once at warning level when it may use more than one
// thread. Thread-safe.
void ensureOpenMpThreadLimit();

// The runtime's thread limit, or 0 when no OpenMP runtime is loaded.
int openMpThreadLimit();

// With a thread limit of 1 every parallel region runs on the calling thread anyway, yet the GNU
// runtime still builds a team for it and ends it with a futex wake-up system call. Tesseract's
// network opens one region per time step of every layer: on a screen of text that is hundreds of
// thousands of system calls and about a third of the processor time of a recognition. The
// program therefore defines the runtime's entry points for parallel regions and sections itself
// (in OpenMpThreadLimit.cpp): when the thread limit is 1 the region's body is called directly,
// as the only thread of its team would run it; otherwise the call goes on to the runtime.
//
// True when parallel regions run in place (an OpenMP runtime is loaded and its limit is 1).
bool openMpRegionsRunInPlace();

}  // namespace pictova
