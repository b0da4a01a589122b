#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/MainQueue.h"

namespace pictova {

// Hands out callbacks that do nothing once their owner is gone. Keep it as the owner's last
// member so it is invalidated first, before the other members are torn down.
//
// Threads: the owner lives and dies on the main thread, and a wrapped callback runs only there,
// since a test made on another thread can pass just before the owner is destroyed. Tokens and
// wrapped callbacks may be taken, copied and tested on any thread while the owner lives: the
// guard's flag is swapped atomically, and a weak reference to it is safe to lock anywhere. A
// call that starts on another thread goes through onMainQueue(), which moves it to the main
// queue and checks the guard there.
class WeakGuard {
 public:
  using Token = std::weak_ptr<bool>;

  WeakGuard() : alive_(std::make_shared<bool>(true)) {}
  ~WeakGuard() { alive_.store(nullptr); }
  WeakGuard(const WeakGuard&) = delete;
  WeakGuard& operator=(const WeakGuard&) = delete;

  // Wraps a callable so that it runs only while the owner lives. Call it on the main thread.
  template <typename F>
  auto wrap(F&& function) const {
    return [alive = token(), function = std::forward<F>(function)](auto&&... args) mutable {
      if (isAlive(alive)) function(std::forward<decltype(args)>(args)...);
    };
  }

  // Wraps a callable for a caller on any thread: each call is posted to the main queue with
  // copies of its arguments and runs there while the owner lives; otherwise ifGone (when given)
  // runs there with the same arguments, so that a completion among them can still be answered.
  template <typename F, typename G = std::nullptr_t>
  auto onMainQueue(MainQueue& queue, F function, G ifGone = nullptr) const {
    return [queue = &queue, alive = token(), function = std::move(function),
            ifGone = std::move(ifGone)](auto&&... args) {
      queue->post([alive, function, ifGone,
                   arguments = std::make_tuple(std::decay_t<decltype(args)>(std::forward<decltype(args)>(args))...)]() mutable {
        if (isAlive(alive)) {
          std::apply(function, std::move(arguments));
        } else if constexpr (!std::is_same_v<G, std::nullptr_t>) {
          std::apply(ifGone, std::move(arguments));
        } else {
          static_cast<void>(ifGone);
        }
      });
    };
  }

  // A token to test by hand, on any thread: isAlive(token) while the owner lives.
  Token token() const { return alive_.load(); }
  static bool isAlive(const Token& token) { return !token.expired(); }

  // Drops every callback and token handed out so far; those handed out later work again. An
  // owner calls it first thing in its destructor.
  void invalidate() { alive_.store(std::make_shared<bool>(true)); }

 private:
  std::atomic<std::shared_ptr<bool>> alive_;
};

}  // namespace pictova
