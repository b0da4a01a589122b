#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace pictova {

// Connects a signal whose handler runs only while its owner lives: the owner keeps the shared
// flag and sets it false (or drops it) when it goes, while the widget may outlive it. For signals
// that return nothing, whatever their arguments: the handler is called with the data first.
inline void onSignal(gpointer instance, const char* signal, std::weak_ptr<bool> alive, std::function<void()> run) {
  struct Guarded {
    std::weak_ptr<bool> alive;
    std::function<void()> run;
  };
  g_signal_connect_data(instance, signal, G_CALLBACK(+[](gpointer data) {
                          auto* self = static_cast<Guarded*>(data);
                          auto locked = self->alive.lock();
                          if (locked && *locked) self->run();
                        }),
                        new Guarded{std::move(alive), std::move(run)},
                        [](gpointer data, GClosure*) { delete static_cast<Guarded*>(data); }, G_CONNECT_SWAPPED);
}

// Runs once on a later turn of the main loop, if the owner still lives then.
inline void onIdle(std::weak_ptr<bool> alive, std::function<void()> run) {
  struct Pending {
    std::weak_ptr<bool> alive;
    std::function<void()> run;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (auto locked = pending->alive.lock(); locked && *locked) pending->run();
        return G_SOURCE_REMOVE;
      },
      new Pending{std::move(alive), std::move(run)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace pictova
