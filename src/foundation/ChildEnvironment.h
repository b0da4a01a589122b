#pragma once

typedef struct _GAppLaunchContext GAppLaunchContext;
typedef char gchar;

namespace pictova {

// Variables this process sets for the libraries inside it (the web engine reads some at start),
// which the programs it starts (a file manager, a new instance of itself) must not inherit:
// they get the environment the user started us with. Main thread, before other threads read
// the environment.
namespace child_environment {

// Sets name=value for this process, unless the user's environment already has the variable:
// their choice stands, and is what children get.
void setForThisProcessOnly(const char* name, const char* value);

// The environment for a program this process starts (free with g_strfreev).
gchar** userEnvironment();

// A new launch context that gives launched applications the user's environment; the caller
// owns the reference.
GAppLaunchContext* userLaunchContext();

}  // namespace child_environment
}  // namespace pictova
