// The capture command on its own, so tests and benchmarks can run it before the main program
// routes "pictova capture" to it.
#include "app/CaptureCommand.h"

int main(int argc, char** argv) { return pictova::runCaptureCommand(argc, argv); }
