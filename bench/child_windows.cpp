// The trivial child of the Windows start-up measure: a windowed program that ends at once with
// 0, or, when its first argument is a number of milliseconds, after sleeping that long (so that
// the memory of the program that started it can be read while it waits).

#include <windows.h>

int main(int argc, char** argv) {
  DWORD ms = 0;
  if (argc > 1) {
    for (const char* c = argv[1]; *c >= '0' && *c <= '9'; ++c) ms = ms * 10 + (*c - '0');
  }
  if (ms > 0) Sleep(ms);
  return 0;
}
