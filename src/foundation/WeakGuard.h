#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace pictova {

// Hands out callbacks that do nothing once their owner is gone. Keep it as the owner's last
// member so it is invalidated first, before the other members are torn down. Main thread only.
class WeakGuard {
 public:
  WeakGuard() : alive_(std::make_shared<bool>(true)) {}
  ~WeakGuard() { invalidate(); }
  WeakGuard(const WeakGuard&) = delete;
  WeakGuard& operator=(const WeakGuard&) = delete;

  // Wraps a callable so that it runs only while the owner lives.
  template <typename F>
  auto wrap(F&& function) const {
    return [alive = std::weak_ptr<bool>(alive_), function = std::forward<F>(function)](auto&&... args) mutable {
      if (auto locked = alive.lock(); locked && *locked) function(std::forward<decltype(args)>(args)...);
    };
  }

  // A token to test by hand: token.expired() once the owner is gone.
  std::weak_ptr<bool> token() const { return alive_; }

  // Drops every callback handed out so far.
  void invalidate() {
    if (alive_) *alive_ = false;
    alive_ = std::make_shared<bool>(true);
  }

 private:
  std::shared_ptr<bool> alive_;
};

}  // namespace pictova
