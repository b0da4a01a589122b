#include "text/OpenMpThreadLimit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/Log.h"

namespace pictova {

namespace {
constexpr const char* kVariable = "OMP_THREAD_LIMIT";
constexpr const char* kRestartMarker = "PICTOVA_OMP_RESTARTED";
// The marker's value: the user's own OMP_THREAD_LIMIT after this prefix, or kUserValueUnset.
constexpr const char* kUserValuePrefix = "user=";
constexpr const char* kUserValueUnset = "unset";

using RegionBody = void (*)(void*);

// The sections of an in-place "parallel sections" region running on this thread: the body asks
// for section numbers 1..count in turn and gets 0 when none is left.
struct InPlaceSections {
  bool active = false;
  unsigned next = 0;
  unsigned count = 0;
};
thread_local InPlaceSections tlSections;

// The runtime's own definition of an entry point that this file stands in front of.
template <typename Function>
Function runtimeEntry(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Runs a region body on this thread with the given sections state, and gives the caller's state
// back afterwards (regions nest: a section may open a parallel region of its own).
void runInPlace(RegionBody body, void* data, InPlaceSections sections) {
  InPlaceSections outer = std::exchange(tlSections, sections);
  body(data);
  tlSections = outer;
}

// Removes the marker and puts OMP_THREAD_LIMIT back as the marker says the user had it.
void restoreUserEnvironment(const std::string& marker) {
  unsetenv(kRestartMarker);
  if (marker.rfind(kUserValuePrefix, 0) == 0) {
    setenv(kVariable, marker.c_str() + std::strlen(kUserValuePrefix), 1);
  } else {
    unsetenv(kVariable);
  }
}

}  // namespace

void restartWithOpenMpThreadLimit(char** argv) {
  if (const char* marker = std::getenv(kRestartMarker)) {
    // This is the restarted program. The OpenMP runtime read the limit while the program was
    // being loaded, before main(); what this program starts (the file manager, a helper, a new
    // instance of itself) gets the user's own environment back.
    restoreUserEnvironment(marker);
    return;
  }
  const char* current = std::getenv(kVariable);
  if (current && std::strcmp(current, "1") == 0) return;
  if (!argv || !argv[0]) return;
  // The marker keeps the user's value (or its absence) for the restarted program to put back,
  // and stops it from restarting again.
  const std::string marker = current ? std::string(kUserValuePrefix) + current : std::string(kUserValueUnset);
  setenv(kRestartMarker, marker.c_str(), 1);
  setenv(kVariable, "1", 1);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "pictova: unable to restart with %s=1: %s\n", kVariable, std::strerror(errno));
  // Running on as it is, with the environment as the user gave it.
  restoreUserEnvironment(marker);
}

int openMpThreadLimit() {
  using Function = int (*)();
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


bool openMpRegionsRunInPlace() {
  // The limit is read once from the environment when the runtime is loaded and never changes.
  static const bool inPlace = openMpThreadLimit() == 1;
  return inPlace;
}

}  // namespace pictova

// The GNU OpenMP runtime's entry points, as the compiler calls them. Defined in the program, they
// come before the runtime's own in symbol lookup.
extern "C" {

void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags) {
  using Function = void (*)(void (*)(void*), void*, unsigned, unsigned);
  static const auto runtime = pictova::runtimeEntry<Function>("GOMP_parallel");
  if (!runtime || pictova::openMpRegionsRunInPlace()) {
    pictova::runInPlace(body, data, {});
    return;
  }
  runtime(body, data, threads, flags);
}

void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count,
                            unsigned flags) {
  using Function = void (*)(void (*)(void*), void*, unsigned, unsigned, unsigned);
  static const auto runtime = pictova::runtimeEntry<Function>("GOMP_parallel_sections");
  if (!runtime || pictova::openMpRegionsRunInPlace()) {
    pictova::runInPlace(body, data, {true, 1, count});
    return;
  }
  runtime(body, data, threads, count, flags);
}

unsigned GOMP_sections_next() {
  auto& sections = pictova::tlSections;
  if (sections.active) return sections.next <= sections.count ? sections.next++ : 0;
  using Function = unsigned (*)();
  static const auto runtime = pictova::runtimeEntry<Function>("GOMP_sections_next");
  return runtime ? runtime() : 0;
}

void GOMP_sections_end_nowait() {
  if (pictova::tlSections.active) return;
  using Function = void (*)();
  static const auto runtime = pictova::runtimeEntry<Function>("GOMP_sections_end_nowait");
  if (runtime) runtime();
}

}  // extern "C"
