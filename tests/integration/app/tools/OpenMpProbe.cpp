// Starts as the program does, then prints the OpenMP runtime's thread limit ("thread limit N")
// and runs env(1): the environment that every program ours starts gets.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "text/OpenMpThreadLimit.h"

int main(int, char** argv) {
  pictova::restartWithOpenMpThreadLimit(argv);
  std::printf("thread limit %d\n", pictova::openMpThreadLimit());
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    execl("/usr/bin/env", "env", nullptr);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
