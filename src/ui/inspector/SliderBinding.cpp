/*
 * Keeps one number in two places, the slider and the store, with a path for each direction. A move
 * of the slider reaches onValueChanged, which rounds, stores and then runs the callback. A change
 * in the store reaches showStoredValue, which moves the slider with that handler blocked, so it is
 * neither stored again nor taken for the user's.
 */
#include "ui/inspector/SliderBinding.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace pictova {

SliderBinding::SliderBinding(GtkWidget* scale, SettingsStore& store, std::string key, double fallback,
                             std::function<void()> onUserChange)
    : scale_(GTK_WIDGET(g_object_ref(scale))),
      store_(store),
      key_(std::move(key)),
      fallback_(fallback),
      onUserChange_(std::move(onUserChange)) {
  // Done before the signal is connected, so filling in the stored value neither writes to the
  // store nor runs onUserChange.
  showStoredValue();
  handler_ = g_signal_connect(scale_, "value-changed", G_CALLBACK(onValueChanged), this);
  observer_ = store_.observe(key_, [this](const std::string&) { showStoredValue(); });
}

SliderBinding::~SliderBinding() {
  // The observer's lambda holds this, so it goes first.
  observer_.disconnect();
  // A widget destroyed with its window has lost its handlers already.
  if (g_signal_handler_is_connected(scale_, handler_)) g_signal_handler_disconnect(scale_, handler_);
  // The reference taken in the constructor keeps scale_ a live object for the handler check above,
  // even after its window is gone.
  g_object_unref(scale_);
}

int SliderBinding::value() const { return static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(scale_)))); }

int SliderBinding::maximum() const {
  return static_cast<int>(std::lround(gtk_adjustment_get_upper(gtk_range_get_adjustment(GTK_RANGE(scale_)))));
}

void SliderBinding::setByUser(int value) {
  GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale_));
  // With a range of 0 to 100, a value of 130 becomes 100.
  const double bounded = std::clamp(static_cast<double>(value), gtk_adjustment_get_lower(adjustment),
                                    gtk_adjustment_get_upper(adjustment));
  if (gtk_range_get_value(GTK_RANGE(scale_)) == bounded) {
    // The slider does not move, so it reports nothing; the value is stored all the same.
    store_.set(key_, bounded);
    if (onUserChange_) onUserChange_();
    return;
  }
  // This emits value-changed, so onValueChanged does the storing and the callback; doing either
  // here as well would do it twice.
  gtk_range_set_value(GTK_RANGE(scale_), bounded);
}

void SliderBinding::showStoredValue() {
  const double stored = store_.readDouble(key_, fallback_);
  // A NaN or infinite setting leaves the slider where it is.
  if (!std::isfinite(stored) || gtk_range_get_value(GTK_RANGE(scale_)) == stored) return;
  if (handler_) g_signal_handler_block(scale_, handler_);
  gtk_range_set_value(GTK_RANGE(scale_), stored);
  if (handler_) g_signal_handler_unblock(scale_, handler_);
}

void SliderBinding::onValueChanged(GtkRange* range, void* self) {
  auto* binding = static_cast<SliderBinding*>(self);
  // Sliders move in whole steps; the setting keeps the whole number as a double.
  const double whole = std::round(gtk_range_get_value(range));
  binding->store_.set(binding->key_, whole);
  if (binding->onUserChange_) binding->onUserChange_();
}

}  // namespace pictova
