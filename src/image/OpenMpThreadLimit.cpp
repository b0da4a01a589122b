/*
 * Gets a one-thread OpenMP limit into the environment by executing the program again, with a
 * second variable marking that this was tried, and later asks the loaded runtime for its actual
 * limit so that a higher one is logged.
 */
#include "image/OpenMpThreadLimit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/Log.h"

namespace pictova {

namespace {
constexpr const char* kVariable = "OMP_THREAD_LIMIT";
constexpr const char* kRestartMarker = "PICTOVA_OMP_RESTARTED";
}  // namespace

void restartWithOpenMpThreadLimit(char** argv) {
  const char* current = std::getenv(kVariable);
  if (current && std::strcmp(current, "1") == 0) return;
  // Never loop: a second start that still lacks the limit runs as it is.
  if (std::getenv(kRestartMarker)) return;
  if (!argv || !argv[0]) return;
  setenv(kVariable, "1", 1);
  setenv(kRestartMarker, "1", 1);
  // Comes back only on failure. The new program inherits both variables set above.
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "pictova: unable to restart with %s=1: %s\n", kVariable, std::strerror(errno));
}

int openMpThreadLimit() {
  using Function = int (*)();
  // Looked up at run time, so the program needs no link to OpenMP.
  auto function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "omp_get_thread_limit"));
  return function ? function() : 0;
}

void ensureOpenMpThreadLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    int limit = openMpThreadLimit();
    if (limit > 1) {
      PLOG_WARNING("text recognition may use {} OpenMP threads per band; start the program with {}=1", limit,
                   kVariable);
    }
  });
}

}  // namespace pictova
