#pragma once

namespace pictova {

// Tesseract parallelises inside one recognition with OpenMP; on a small machine those extra
// threads make a page several times slower, and the program runs its own bands in parallel
// instead. OpenMP reads OMP_THREAD_LIMIT once, while the program is being loaded, so setting it
// later has no effect.

// Call first thing in main(): when OMP_THREAD_LIMIT is not 1, sets it and starts the program
// again in place (same arguments), so the OpenMP runtime picks it up. Returns only when no
// restart is needed or the restart failed (logged to stderr; the program then runs slower).
void restartWithOpenMpThreadLimit(char** argv);

// Checks the running OpenMP runtime and logs once at warning level when it may use more than one
// thread. Thread-safe.
void ensureOpenMpThreadLimit();

// The runtime's thread limit, or 0 when no OpenMP runtime is loaded.
int openMpThreadLimit();

}  // namespace pictova
