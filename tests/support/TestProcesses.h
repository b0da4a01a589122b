#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace pictova::testing {

// Polls the condition every 20 ms until it holds; false once the seconds have passed.
bool pollUntil(const std::function<bool()>& condition, double seconds);

// Starts a program that ends with the test process (it gets SIGTERM when the test dies), its
// output thrown away and every descriptor but `keepOpen` closed. -1 when it cannot start.
pid_t spawnTiedToTest(const std::vector<std::string>& argv, int keepOpen = -1);

// Asks the child to end, kills it after three seconds, and reaps it. Nothing for pid <= 0.
void stopChild(pid_t pid);

// An Xvfb of the test's own on a display number the server picks itself (atomically, so tests
// and checkouts side by side never collide), with the screen given ("WxHxD") and further
// arguments. pid -1 and an empty display when it did not come up.
struct TestXServer {
  pid_t pid = -1;
  std::string display;  // ":N"
};
TestXServer startTestXServer(const std::string& screen, const std::vector<std::string>& arguments);

}  // namespace pictova::testing
