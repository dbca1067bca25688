// The launcher without its configuration file: the same messages and the same child start, with
// the record filled from the command line instead of read and decoded. Set beside the launcher, it
// splits the launcher's start-up cost into the configuration read and everything else.
//
//   bench_launch_only PROGRAM

#include <string>

#include "config.h"
#include "launch.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  orvan::AppConf conf;
  conf.ZuvApplication.JavaExecutable = argv[1];
  orvan::platform::writeOut(std::string("read conf ") + argv[1] + "\n");
  orvan::platform::exitProcess(orvan::runApplication(conf));
}
