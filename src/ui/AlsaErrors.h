#pragma once

namespace pictova {

// ALSA writes its complaints straight to standard error (a machine without a sound card gets a
// dozen lines for every sound). Silences them for the whole process; whoever plays a sound logs
// the outcome in one line of its own. Safe to call more than once.
void silenceAlsaErrors();

}  // namespace pictova
