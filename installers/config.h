#pragma once

// The launcher's configuration: one YAML file, read at the start and at every restart.

#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace orvan {

struct UpdateConf {
  bool RollUpdate = false;        // "rollUpdate"
  bool CleanAfterUpdate = false;  // "cleanAfterUpdate"
  // "restartExitCode": the exit code with which Java asks to be started again, 1 to 255; 0 when
  // the key is absent, and Java's end is then always the launcher's.
  int RestartExitCode = 0;
  bool operator==(const UpdateConf&) const = default;
};

struct ApplicationConf {
  std::string JavaExecutable;                     // "javaExecutable"
  std::vector<std::string> JvmOpts;               // "jvmOpts"
  std::string PlatformBootstrap;                  // "platformBootstrap"
  std::string PlatformUpdateUrl;                  // "platformUpdateUrl"
  std::string ApplicationUpdateUrl;               // "applicationUpdateUrl"
  std::vector<std::string> ApplicationArguments;  // "applicationArguments"
  bool operator==(const ApplicationConf&) const = default;
};

struct AppConf {
  std::string BaseDir;             // "baseDir"
  UpdateConf Update;               // "update"
  ApplicationConf ZuvApplication;  // "zuvApplication"
  bool operator==(const AppConf&) const = default;
};

// Reads the file at path and decodes it. A read failure is returned unchanged ("open PATH: ...");
// a decoding failure reads "in file %q: yaml: ..." with the path quoted.
[[nodiscard]] Error readConf(std::string_view path, AppConf& out);

// Decodes YAML text into conf. Errors start with "yaml: "; on error conf is unspecified.
[[nodiscard]] Error decodeConf(std::string_view yaml, AppConf& conf);

}  // namespace orvan
