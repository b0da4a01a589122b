/*
 * Replaces ALSA's error handler with an empty one, once per process, through a function-local
 * static's thread-safe initialisation.
 */
#include "ui/AlsaErrors.h"

#include <alsa/asoundlib.h>

namespace pictova {
namespace {

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silenceAlsaErrors() {
  static const bool installed = [] {
    snd_lib_error_set_handler(dropAlsaError);
    return true;
  }();
  (void)installed;
}

}  // namespace pictova
