// The capture command on its own, so tests and benchmarks can run it before the main program
// routes "pictova capture" to it.
#include "app/CaptureCommand.h"
#include "capture/x11/X11DisplayHandle.h"

int main(int argc, char** argv) {
  pictova::x11::initThreads();
  return pictova::runCaptureCommand(argc, argv);
}
