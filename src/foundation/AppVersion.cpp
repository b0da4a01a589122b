/*
 * Builds the version texts from compile-time macros, with "1" as the build number when none is
 * defined.
 */
#include "foundation/AppVersion.h"

#ifndef PICTOVA_BUILD_NUMBER
#define PICTOVA_BUILD_NUMBER "1"
#endif

namespace pictova {

std::string shortVersion() { return PICTOVA_VERSION; }

std::string versionString() { return shortVersion() + " (" + PICTOVA_BUILD_NUMBER + ")"; }

}  // namespace pictova
