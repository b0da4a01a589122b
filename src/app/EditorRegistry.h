#pragma once

#include <memory>
#include <vector>

#include "app/EditorController.h"
#include "foundation/FreedMemory.h"
#include "foundation/WeakGuard.h"

namespace pictova {

// The editors that have been presented. Each stays here, alive, until its window closes (it is
// let go on a later turn of the queue, not inside its own close). Main thread only.
class EditorRegistry {
 public:
  explicit EditorRegistry(MainQueue& queue) : queue_(queue), freedMemory_(queue) {}
  ~EditorRegistry();
  EditorRegistry(const EditorRegistry&) = delete;
  EditorRegistry& operator=(const EditorRegistry&) = delete;

  // Adding an editor twice keeps one entry.
  void add(const std::shared_ptr<EditorController>& controller);
  // The first registered editor whose window has the focus; none when no editor has it.
  std::shared_ptr<EditorController> current() const;
  std::size_t size() const { return controllers_.size(); }
  const std::vector<std::shared_ptr<EditorController>>& controllers() const { return controllers_; }
  // Closes every editor (at quit).
  void closeAll();

 private:
  void remove(const EditorController* controller);

  MainQueue& queue_;
  std::vector<std::shared_ptr<EditorController>> controllers_;
  // A closed editor leaves its picture, its snapshots and its export's buffers behind in the
  // allocator: they go back to the system once the editors have stopped closing.
  FreedMemory freedMemory_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
