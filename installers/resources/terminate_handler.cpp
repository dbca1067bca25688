// The launcher's handler for an uncaught exception, replacing the C++ runtime's verbose one.
//
// The runtime's default handler names the exception on standard error before it aborts. A
// windowed launcher has no standard error to show it on, and writes nothing there itself, yet
// that handler links the runtime's symbol demangler and a printf implementation into the exe:
// about a quarter of its size. Defining the handler here keeps the runtime's from being linked.
// The outcome is the same abnormal end (abort) without the text.

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler();

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
