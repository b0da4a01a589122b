#include <gtest/gtest.h>

#include <gio/gio.h>

#include <optional>
#include <string>

#include "foundation/ChildEnvironment.h"

namespace pictova {
namespace {

std::optional<std::string> valueIn(gchar** environment, const char* name) {
  const gchar* value = g_environ_getenv(environment, name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// What the process sets for itself stays out of what it starts, by spawning or by launching an
// application; a value the user gave is neither replaced nor taken away.
TEST(ChildEnvironment, ChildrenGetTheUsersEnvironment) {
  g_unsetenv("PICTOVA_TEST_OWN");
  g_setenv("PICTOVA_TEST_USERS", "theirs", TRUE);
  child_environment::setForThisProcessOnly("PICTOVA_TEST_OWN", "1");
  child_environment::setForThisProcessOnly("PICTOVA_TEST_USERS", "1");
  EXPECT_STREQ(g_getenv("PICTOVA_TEST_OWN"), "1");
  EXPECT_STREQ(g_getenv("PICTOVA_TEST_USERS"), "theirs");

  gchar** spawned = child_environment::userEnvironment();
  EXPECT_EQ(valueIn(spawned, "PICTOVA_TEST_OWN"), std::nullopt);
  EXPECT_EQ(valueIn(spawned, "PICTOVA_TEST_USERS"), "theirs");
  EXPECT_EQ(valueIn(spawned, "PATH"), std::optional<std::string>(g_getenv("PATH")));
  g_strfreev(spawned);

  GAppLaunchContext* context = child_environment::userLaunchContext();
  gchar** launched = g_app_launch_context_get_environment(context);
  EXPECT_EQ(valueIn(launched, "PICTOVA_TEST_OWN"), std::nullopt);
  EXPECT_EQ(valueIn(launched, "PICTOVA_TEST_USERS"), "theirs");
  g_strfreev(launched);
  g_object_unref(context);
}

}  // namespace
}  // namespace pictova
