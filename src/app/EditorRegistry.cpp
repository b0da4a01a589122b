/*
 * Keeps presented editors alive by holding shared pointers, and drops each one through a queued
 * removal that its closed handler posts.
 */
#include "app/EditorRegistry.h"

#include <algorithm>

#include "foundation/MainQueue.h"

namespace pictova {

EditorRegistry::~EditorRegistry() { guard_.invalidate(); }

void EditorRegistry::add(const std::shared_ptr<EditorController>& controller) {
  if (!controller || std::find(controllers_.begin(), controllers_.end(), controller) != controllers_.end()) return;
  controllers_.push_back(controller);
  const EditorController* key = controller.get();
  // The handler holds a raw pointer, so an editor does not own itself through its own handler;
  // remove() only compares that pointer and never dereferences it. Both wraps are needed, since
  // the registry may go before the close or before the posted removal.
  controller->setClosedHandler(guard_.wrap([this, key] { queue_.post(guard_.wrap([this, key] { remove(key); })); }));
}

std::shared_ptr<EditorController> EditorRegistry::current() const {
  for (const auto& controller : controllers_)
    if (controller->isActiveWindow()) return controller;
  return nullptr;
}

void EditorRegistry::closeAll() {
  // Closing reports back through the closed handler, which edits the list.
  auto controllers = controllers_;
  for (const auto& controller : controllers) controller->closeEditor();
  controllers_.clear();
}

void EditorRegistry::remove(const EditorController* controller) {
  if (std::erase_if(controllers_, [controller](const auto& entry) { return entry.get() == controller; }) > 0)
    freedMemory_.returnSoon();
}

}  // namespace pictova
