#pragma once

// Readable failure output for the configuration record in tests.

#include <ostream>
#include <string>
#include <vector>

#include "config.h"
#include "quote.h"

namespace orvan {

inline void printList(const std::vector<std::string>& list, std::ostream* os) {
  *os << "[";
  for (std::size_t i = 0; i < list.size(); ++i) *os << (i ? ", " : "") << quoteText(list[i]);
  *os << "]";
}

inline void PrintTo(const AppConf& c, std::ostream* os) {
  const ApplicationConf& a = c.ZuvApplication;
  *os << "{BaseDir " << quoteText(c.BaseDir) << ", RollUpdate " << c.Update.RollUpdate
      << ", CleanAfterUpdate " << c.Update.CleanAfterUpdate << ", RestartExitCode "
      << c.Update.RestartExitCode << ", JavaExecutable " << quoteText(a.JavaExecutable)
      << ", JvmOpts ";
  printList(a.JvmOpts, os);
  *os << ", PlatformBootstrap " << quoteText(a.PlatformBootstrap) << ", PlatformUpdateUrl "
      << quoteText(a.PlatformUpdateUrl) << ", ApplicationUpdateUrl "
      << quoteText(a.ApplicationUpdateUrl) << ", ApplicationArguments ";
  printList(a.ApplicationArguments, os);
  *os << "}";
}

}  // namespace orvan
