#include "launch.h"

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

std::uint32_t runApplication(const AppConf&) { return 0; }  // TODO(launch): start the child

}  // namespace orvan
