// X error traps on several threads at once, each on a connection of its own, on a real X server.
// GoogleTest before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PrivateDisplay.h"
#include "capture/x11/X11Support.h"

namespace pictova {
namespace {

// Lets the threads and the test meet; a wait that takes too long fails instead of hanging.
class Meeting {
 public:
  void arrive() {
    std::lock_guard lock(mutex_);
    ++arrived_;
    changed_.notify_all();
  }
  bool waitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

// The handler that was there before the traps: it hears every error that is not trapped.
std::atomic<int> untrappedErrors{0};
int countingHandler(Display*, XErrorEvent*) {
  ++untrappedErrors;
  return 0;
}

// A window that existed once.
Window destroyedWindow(Display* display) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display, window);
  XSync(display, False);
  return window;
}

struct Fault {
  const char* name;
  std::function<void(Display*)> request;
  int error;
};

TEST(X11ErrorTrapTest, TrapsOnSeveralThreadsAtOnceEachSeeTheirOwnErrorAndNoOther) {
  testing::PrivateDisplay server(testing::displayOptions(320, 240));
  ASSERT_TRUE(server.ready()) << server.error();
  const Fault faults[] = {
      {"attributes of a destroyed window",
       [](Display* d) {
         XWindowAttributes attributes;
         XGetWindowAttributes(d, destroyedWindow(d), &attributes);
       },
       BadWindow},
      {"name of an atom that does not exist", [](Display* d) { XFree(XGetAtomName(d, 0x7fffff)); }, BadAtom},
      {"geometry of a freed pixmap",
       [](Display* d) {
         const Pixmap pixmap = XCreatePixmap(d, DefaultRootWindow(d), 4, 4, DefaultDepth(d, DefaultScreen(d)));
         XFreePixmap(d, pixmap);
         Window root;
         int x, y;
         unsigned width, height, border, depth;
         XGetGeometry(d, pixmap, &root, &x, &y, &width, &height, &border, &depth);
       },
       BadDrawable},
      {"a request that succeeds", [](Display* d) { XFree(XGetAtomName(d, XA_PRIMARY)); }, 0},
  };
  constexpr int kThreads = 8;

  untrappedErrors = 0;
  const XErrorHandler before = XSetErrorHandler(countingHandler);
  Meeting armed, go, done, release;
  std::vector<int> seen(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto display = x11::openDisplay();
      if (!display) return;
      {
        x11::X11ErrorTrap trap(display.get());
        armed.arrive();
        go.waitFor(1);
        faults[i % std::size(faults)].request(display.get());
        seen[i] = trap.errorCode();
        done.arrive();
        release.waitFor(1);
      }
    });
  }
  // Every trap lives now; an error of another connection still goes to the handler before them.
  EXPECT_TRUE(armed.waitFor(kThreads)) << "a trap waited for another one to end";
  auto own = x11::openDisplay();
  ASSERT_TRUE(own);
  XWindowAttributes attributes;
  XGetWindowAttributes(own.get(), destroyedWindow(own.get()), &attributes);
  XSync(own.get(), False);
  EXPECT_EQ(untrappedErrors.load(), 1);
  go.arrive();
  EXPECT_TRUE(done.waitFor(kThreads));
  release.arrive();
  for (auto& thread : threads) thread.join();

  for (int i = 0; i < kThreads; ++i) {
    const Fault& fault = faults[i % std::size(faults)];
    EXPECT_EQ(seen[i], fault.error) << fault.name;
  }
  EXPECT_EQ(untrappedErrors.load(), 1);
  // The handler from before the traps is back.
  EXPECT_EQ(XSetErrorHandler(before), &countingHandler);
}

}  // namespace
}  // namespace pictova
