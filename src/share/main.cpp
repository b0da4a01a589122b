// pictova-share: sends files to Pictova's editor, from a file manager's "Open With" or share
// menu or from a shell. It does no image work itself and links nothing of the program.
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "share/ProgramHandOff.h"
#include "share/ShareLink.h"

namespace {

constexpr const char* kUsage =
    "Usage: pictova-share FILE|URI...\n"
    "\n"
    "Opens each file in Pictova's editor (Pictova is started when it is not running).\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  using pictova::share::ProgramHandOff;
  using pictova::share::ShareLink;
  int first = 1;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("pictova-share %s\n", PICTOVA_VERSION);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--") == 0) first = 2;
  if (first >= argc) {
    std::fputs("pictova-share: no file given (see pictova-share --help)\n", stderr);
    return 2;
  }
  g_autofree gchar* folder = g_get_current_dir();
  int status = 0;
  for (int i = first; i < argc; ++i) {
    const auto url = ShareLink::urlForArgument(argv[i], folder);
    if (!url) {
      std::fprintf(stderr, "pictova-share: '%s' names no file\n", argv[i]);
      status = 1;
      continue;
    }
    std::string error;
    if (!ProgramHandOff::send(ShareLink::forURL(*url), &error)) {
      std::fprintf(stderr, "pictova-share: %s: %s\n", argv[i], error.c_str());
      status = 1;
    }
  }
  return status;
}
