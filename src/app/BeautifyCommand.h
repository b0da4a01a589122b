#pragma once

namespace pictova {

// "pictova beautify IN -o OUT [options]": the editor's look applied to an image file through
// the editor's own page and export, without showing a window (a private X server is started
// when no display can be reached). The user's settings file is only read. argv[0] is the
// command's own name. Exit status: 0 written, 1 failed, 2 bad arguments.
int runBeautifyCommand(int argc, char** argv);

inline constexpr int BEAUTIFY_EXIT_WRITTEN = 0;
inline constexpr int BEAUTIFY_EXIT_FAILED = 1;
inline constexpr int BEAUTIFY_EXIT_USAGE = 2;

}  // namespace pictova
