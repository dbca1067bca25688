// The started program of the benchmarks: ends at once with status 0, or, when its first argument
// reads --sleep-ms=N, sleeps N milliseconds first (the launcher puts its JVM options first, so the
// option arrives there through the configuration's jvmOpts). Every other argument is ignored.

#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  constexpr char kSleep[] = "--sleep-ms=";
  if (argc > 1 && std::strncmp(argv[1], kSleep, sizeof kSleep - 1) == 0) {
    const long ms = std::strtol(argv[1] + sizeof kSleep - 1, nullptr, 10);
    const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
  }
  return 0;
}
