// The floor for starting a program from another one: starts argv[1] with the remaining
// arguments, waits for it and ends with its exit status. It inherits everything, writes nothing
// and reads no configuration: the cost of one more process in the chain, nothing else.

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) return 127;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 126;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
