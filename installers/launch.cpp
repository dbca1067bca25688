#include "launch.h"

#include "platform/console.h"
#include "platform/process.h"

namespace orvan {

std::vector<std::string> buildCommandArgs(const AppConf& conf) {
  const ApplicationConf& app = conf.ZuvApplication;
  std::vector<std::string> args(app.JvmOpts);
  args.insert(args.end(), {"-jar", app.PlatformBootstrap, conf.BaseDir, app.PlatformUpdateUrl,
                           app.ApplicationUpdateUrl});
  args.insert(args.end(), app.ApplicationArguments.begin(), app.ApplicationArguments.end());
  return args;
}

std::string formatRunLine(const std::string& executable, const std::vector<std::string>& args) {
  std::string line = "run " + executable + " [";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i];
  }
  line += ']';
  return line;
}

Error checkNoNulCharacter(const std::string& name, const std::vector<std::string>& args) {
  auto refuse = [&](size_t position) {
    return pathError("start", name,
                     "argument " + std::to_string(position) + " contains a NUL character");
  };
  if (name.find('\0') != std::string::npos) return refuse(0);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].find('\0') != std::string::npos) return refuse(i + 1);
  }
  return {};
}

RunEnd runApplication(const AppConf& conf) {
  const std::string& name = conf.ZuvApplication.JavaExecutable;
  const std::vector<std::string> args = buildCommandArgs(conf);
  platform::writeOut(formatRunLine(name, args));

  std::string file;
  RunEnd end;
  // Checked before the search, which would otherwise probe a name cut at its NUL.
  Error err = checkNoNulCharacter(name, args);
  if (!err) err = platform::findProgram(name, file);
  if (!err) err = platform::runProgram(file, name, args, end.java);
  if (err) {
    // A Java that never ran is a failure: reporting 0 would tell the caller the application ran.
    // The "run" line has no line break of its own, so the error begins a new line.
    platform::writeOut("\nrun error " + err.text() + "\n");
    end.status = static_cast<std::uint32_t>(-1);
    return end;
  }
  end.status = end.java.exitCode;
  return end;
}

}  // namespace orvan
