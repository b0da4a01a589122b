/*
 * Remembers which variables were set for this process alone and strips them from the environment
 * handed to children. Both getters read the shared name set, so they cover only the variables set
 * before the call.
 */
#include "foundation/ChildEnvironment.h"

#include <gio/gio.h>

#include <set>
#include <string>

namespace pictova::child_environment {
namespace {

std::set<std::string>& ownVariables() {
  // Allocated once and not destroyed, so the set stays usable during static destruction.
  static auto* names = new std::set<std::string>();
  return *names;
}

}  // namespace

void setForThisProcessOnly(const char* name, const char* value) {
  // Returning before the insert keeps the user's own value out of the set, so children still get
  // it.
  if (g_getenv(name)) return;
  g_setenv(name, value, TRUE);
  ownVariables().insert(name);
}

gchar** userEnvironment() {
  gchar** environment = g_get_environ();
  // g_environ_unsetenv takes over the array and returns the one to use from then on.
  for (const std::string& name : ownVariables()) environment = g_environ_unsetenv(environment, name.c_str());
  return environment;
}

GAppLaunchContext* userLaunchContext() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const std::string& name : ownVariables()) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

}  // namespace pictova::child_environment
