/*
 * Turns the program's sounds into event ids of the desktop's sound theme and hands them to
 * libcanberra. The setting is read at each play, so a change applies from the next sound on, and
 * failures are only logged, never reported to the caller. The settings store is held by reference
 * and must outlive this object.
 */
#include "ui/CanberraSoundEffect.h"

#include <canberra-gtk.h>
#include <gtk/gtk.h>

#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "ui/AlsaErrors.h"

namespace pictova {

CanberraSoundEffect::CanberraSoundEffect(const SettingsStore& settings) : settings_(settings) {
  silenceAlsaErrors();
}

namespace {

const char* description(SoundName sound) {
  switch (sound) {
    case SoundName::purr: return "Image drag";
    case SoundName::screenCapture: return "Screenshot taken";
    case SoundName::dragCopied: return "Image dropped";
    case SoundName::dragRefused: return "Image drag refused";
  }
  // Reached only by a value outside the enumerators.
  return "Sound";
}

}  // namespace

// Different sounds may share an id: purr and dragCopied both give "complete" and differ only in
// their description.
const char* CanberraSoundEffect::eventID(SoundName sound) {
  switch (sound) {
    case SoundName::purr: return "complete";
    case SoundName::screenCapture: return "screen-capture";
    case SoundName::dragCopied: return "complete";
    case SoundName::dragRefused: return "dialog-warning";
  }
  return "complete";
}

void CanberraSoundEffect::play(SoundName sound) {
  if (!settings_.readBool("settings.sounds-on", true)) return;
  const char* id = eventID(sound);
  // The GTK sound context belongs to the default display, so it can't be asked for without one.
  if (!gdk_display_get_default()) {
    PLOG_DEBUG("sound \"{}\" not played: no display", id);
    return;
  }
  // The context follows the desktop's sound theme and event-sound settings.
  ca_context* context = ca_gtk_context_get();
  // The property list is read in pairs up to the closing null pointer. The call doesn't wait for
  // the sound to end, so the result covers only its start.
  const int result = ca_context_play(context, 0, CA_PROP_EVENT_ID, id, CA_PROP_EVENT_DESCRIPTION,
                                     description(sound), nullptr);
  if (result != CA_SUCCESS) PLOG_DEBUG("sound \"{}\" not played: {}", id, ca_strerror(result));
}

}  // namespace pictova
