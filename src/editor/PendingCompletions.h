#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "foundation/MainQueue.h"
#include "foundation/OnceCallback.h"

namespace pictova {

// Completions owed to callers of an asynchronous operation, kept by their owner so that every
// one is answered exactly once: by the operation, or when the owner goes away first.
template <typename Result>
class PendingCompletions {
 public:
  using Id = std::uint64_t;

  Id add(OnceCallback<Result> completion) {
    const Id id = ++nextID_;
    pending_.emplace(id, std::move(completion));
    return id;
  }

  // Answers and forgets the completion; nothing when it was answered already.
  void answer(Id id, Result result) {
    auto node = pending_.extract(id);
    if (!node.empty()) node.mapped()(std::move(result));
  }

  // The owner goes away: every completion still owed hears `result` from the main queue, after
  // the owner is gone.
  void abandonAll(MainQueue& queue, const Result& result) {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& entry : pending) queue.post([completion = entry.second, result] { completion(result); });
  }

  std::size_t size() const { return pending_.size(); }

 private:
  std::map<Id, OnceCallback<Result>> pending_;
  Id nextID_ = 0;
};

}  // namespace pictova
