#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "foundation/Log.h"

namespace pictova {

// A completion that runs at most once. Copies share the same flag, so whichever copy is called
// first wins (a result racing a time limit, say) and every later call is dropped and logged.
template <typename... Args>
class OnceCallback {
 public:
  OnceCallback() = default;
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, OnceCallback>>>
  OnceCallback(F&& function)  // NOLINT(google-explicit-constructor): wraps any callable
      : shared_(std::make_shared<Shared>(std::function<void(Args...)>(std::forward<F>(function)))) {}

  // Returns true when this call ran the function.
  bool operator()(Args... args) const {
    if (!shared_) return false;
    if (shared_->called.exchange(true)) {
      PLOG_WARNING("A one-shot completion was called again; the call is ignored");
      return false;
    }
    auto function = std::move(shared_->function);
    shared_->function = nullptr;
    if (function) function(std::forward<Args>(args)...);
    return true;
  }

  bool called() const { return shared_ && shared_->called.load(); }
  explicit operator bool() const { return shared_ != nullptr; }

 private:
  struct Shared {
    explicit Shared(std::function<void(Args...)> f) : function(std::move(f)) {}
    std::function<void(Args...)> function;
    std::atomic<bool> called{false};
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace pictova
