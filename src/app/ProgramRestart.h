#pragma once

namespace pictova {

// Starts this program again as a new process, after a factory reset: the binary this process
// runs, without arguments, with the environment of this process (already the user's own: the
// start-up restores what it changed for itself). Called on the way out, once the application has
// let go of its name on the session bus, so that the new start becomes the running program
// rather than handing its command line to this one.
class ProgramRestart {
 public:
  // Checks that busName has no owner on this process's side any more (a round trip on the
  // session bus, so that our release has been handled first), then starts the program. False,
  // with "Failed to restart: " and the reason in the log, when it could not be started.
  static bool startAgain(const char* busName);
};

}  // namespace pictova
