/*
 * Applies the OpenMP thread limit before running the text command.
 */
#include "app/TextCommand.h"
#include "text/OpenMpThreadLimit.h"

int main(int argc, char** argv) {
  pictova::restartWithOpenMpThreadLimit(argv);
  return pictova::runTextCommand(argc, argv);
}
