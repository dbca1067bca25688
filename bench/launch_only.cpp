// The launcher with parts of its work left out, set beside it to split its start-up cost:
//
//   bench_launch_only launch FILE PROGRAM
//       the same first message (naming FILE) and the same child start, with the record filled
//       from the command line instead of read and decoded;
//   bench_launch_only read FILE PROGRAM
//       the same, and FILE read whole as the launcher reads its configuration, but not decoded.
//
// The launcher minus "read" is the decode of a cold process; "read" minus "launch" is the file
// read; "launch" minus the floor is the launch itself (messages, program lookup, file actions).

#include <string>
#include <string_view>

#include "config.h"
#include "launch.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/fs.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if ((mode != "launch" && mode != "read") || argc != 4) return 2;
  const char* program = argv[3];
  // The launcher's own set-up before it reads anything.
  orvan::platform::installFatalHandlers();
  orvan::platform::suppressErrorDialogs();
  orvan::platform::fillClosedStandardChannels();
  orvan::platform::ignoreBrokenPipe();
  orvan::platform::writeOut(std::string("read conf ") + argv[2] + "\n");
  if (mode == "read") {
    orvan::platform::ByteBuffer bytes;
    if (orvan::platform::readWholeFile(argv[2], bytes)) return 3;
  }
  orvan::AppConf conf;
  conf.ZuvApplication.JavaExecutable = program;
  orvan::platform::exitProcess(orvan::runApplication(conf).status);
}
