// The real launcher, started as a user's shell or shortcut starts it, on a configuration file
// written here, starting the fake Java program, which reports what it received.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cmdline.h"
#include "e2e_fixture.h"
#include "platform/fs.h"

namespace orvan::testing {
namespace {

using LaunchE2E = LauncherTest;

// Checks one plain launch from two sides: the launcher's own captured output, and the report in
// which the fake Java lists what arrived. The output alone would not prove the arguments, since
// the bracketed list is just the launcher's account of what it is about to start.
TEST_F(LaunchE2E, RunLineAndTheFiveFixedArguments) {
  const Conf c = baseConf();
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  // The child's output continues the "run" line, which has no line break.
  EXPECT_EQ("read conf " + confPath + "\nrun " + c.javaExecutable + " [-jar boot.jar " + c.baseDir +
                " https://platform.example/update https://app.example/update]" + "[java out]\n",
            r.out);
  EXPECT_EQ("[java err]\n", r.err);
  Report rep = report();
  ASSERT_TRUE(rep.present);
  // The first entry is the program name as the child sees it, so the five fixed arguments sit at
  // indexes 1 to 5. Later tests rely on the same numbering.
  const std::vector<std::string> want = {c.javaExecutable,
                                         "-jar",
                                         "boot.jar",
                                         c.baseDir,
                                         "https://platform.example/update",
                                         "https://app.example/update"};
  EXPECT_EQ(want, rep.args);
#ifdef _WIN32
  // The raw command line is a stricter check than the parsed arguments, because different quoting
  // can parse to the same list. The executable and BaseDir go through quoteWindowsArg because
  // their paths may hold spaces; the other words are expected bare.
  EXPECT_EQ(quoteWindowsArg<char>(c.javaExecutable) + " -jar boot.jar " +
                quoteWindowsArg<char>(c.baseDir) +
                " https://platform.example/update https://app.example/update",
            rep.values["cmdline"]);
#endif
}

// Each case edits a fresh base configuration and compares the child's argument list with one
// assembled here from the same fields. On Windows a fragment of the raw command line is checked as
// well, which pins the quoting itself.
TEST_F(LaunchE2E, ArgumentsPassByteExact) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer. It takes the
    // configuration by value and returns it, so an edit made for one case cannot reach the next.
    Conf (*edit)(Conf);
    std::string cmdlinePart;  // Windows: this text appears on the child's raw command line
  } cases[] = {
      {"empty PlatformUpdateUrl keeps its place",
       [](Conf c) {
         // The value travels as text, so a drive path serves on POSIX too. Without the pair of
         // quotes for the empty URL, the application URL would move from index 5 to index 4.
         c.baseDir = R"(C:\base)";
         c.platformUpdateUrl = "";
         return c;
       },
       R"( -jar boot.jar C:\base "" https://app.example/update)"},
      {"BaseDir with a space and a trailing backslash",
       [](Conf c) {
         // The space forces quotes around the value, and then the final backslash must be doubled:
         // a single one would escape the closing quote, and the words after it would run into this
         // argument.
         c.baseDir = R"(C:\my base\)";
         return c;
       },
       R"( "C:\my base\\" )"},
      {"quotes, backslashes, tabs, empty and non-ASCII arguments",
       [](Conf c) {
         c.jvmOpts = {R"(-Dq="x y")", R"(a\"b)", "tab\there", "", R"(trail\)", "-Xmx64m"};
         c.applicationArguments = {R"(say "hi")", R"(\\server\share\)", "\xc3\xa9 \xe6\x97\xa5",
                                   R"(\")", "--last"};
         return c;
       },
       R"( "-Dq=\"x y\"" a\\\"b "tab	here" "" trail\ -Xmx64m -jar )"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Conf c = k.edit(baseConf());
    const std::string confPath = writeConf(c);
    RunResult r = launchConf(confPath);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
    Report rep = report();
    ASSERT_TRUE(rep.present);
    // Rebuilds the order the launcher must keep: program, JVM options, -jar and the bootstrap,
    // base directory, the two update URLs, then the application's arguments. JVM options have to
    // precede -jar, since java hands whatever follows the jar to the application.
    std::vector<std::string> want = {c.javaExecutable};
    want.insert(want.end(), c.jvmOpts.begin(), c.jvmOpts.end());
    want.insert(want.end(), {"-jar", c.platformBootstrap, c.baseDir, c.platformUpdateUrl,
                             c.applicationUpdateUrl});
    want.insert(want.end(), c.applicationArguments.begin(), c.applicationArguments.end());
    EXPECT_EQ(want, rep.args);
#ifdef _WIN32
    EXPECT_NE(std::string::npos, rep.values["cmdline"].find(k.cmdlinePart))
        << rep.values["cmdline"];
#endif
  }
}

// The launcher must end with the child's own status, whether the child exits normally or crashes.
// The configuration is the same for each case; what the fake Java does is chosen through an
// environment variable that the launcher passes on.
TEST_F(LaunchE2E, ExitCodePassesThrough) {
  struct Case {
    const char* name;
    const char* var;
    const char* value;
    // Unsigned and 32 bits wide, so that Windows statuses with the high bit set, such as
    // 0x80000000, compare without a sign change.
    std::uint32_t want;
  } cases[] = {
      {"three", "FAKE_JAVA_EXIT", "3", 3},
      {"zero", "FAKE_JAVA_EXIT", "0", 0},
      {"minus one", "FAKE_JAVA_EXIT", "0xFFFFFFFF", kStatusMinusOne},
#ifdef _WIN32
      {"high bit only", "FAKE_JAVA_EXIT", "0x80000000", 0x80000000u},
      {"access violation", "FAKE_JAVA_CRASH", "1", 0xC0000005u},
#else
      {"ended by SIGSEGV: 128 + 11", "FAKE_JAVA_CRASH", "1", 139},
#endif
  };
  const Conf c = baseConf();
  const std::string confPath = writeConf(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RunResult r = launchConf(confPath, {{k.var, k.value}});
    ASSERT_RAN(r);
    EXPECT_EQ(k.want, r.exitCode);
    EXPECT_TRUE(report().present);
  }
}

// A failure before the start must give the status for minus one, a "run error" line on standard
// output, nothing on standard error, and no report. The word after "run error" tells the stage:
// "find" for the search, "start" for the system's refusal to start what was named.
TEST_F(LaunchE2E, ProgramMissingOrRefusedIsAFailure) {
  const std::string emptyBin = makeDir("empty-bin");
  const std::string work = makeDir("work");
  // The program really exists here, in a directory below the working directory. A relative PATH
  // entry therefore does find it, and the expected result is a refusal that names the match, not
  // "program not found".
  plantJava("work/rel", std::string("fjava") + kExeSuffix);
  // On Windows this path already fails in the search, which has to look for the file. On POSIX a
  // name with a slash is used as written, so the error comes from the start and carries the
  // system's own text.
  const std::string missingPath = dir.sub("nothing/java") + kExeSuffix;
  struct Case {
    std::string name;
    std::string javaExecutable;
    std::string path;  // PATH
    std::string error;
    // Relative PATH entries are resolved against this directory. With "rel" and the default
    // directory the match is rel/fjava; the case with an empty PATH entry, which POSIX reads as
    // the current directory, has to run inside work/rel to get ./fjava.
    std::string cwd = "";  // empty: work
  } cases[] = {
      {"empty JavaExecutable", "", emptyBin, "find : program not found"},
      {"bare name on no PATH entry", "no-such-java", emptyBin,
       "find no-such-java: program not found"},
#ifdef _WIN32
      {"missing path", missingPath, emptyBin, "find " + missingPath + ": program not found"},
      {"found only through a relative PATH entry", "fjava", "rel",
       R"(find fjava: refused, found only through a relative PATH entry (rel\fjava.exe))"},
#else
      {"missing path", missingPath, emptyBin,
       "start " + missingPath + ": No such file or directory"},
      {"found only through a relative PATH entry", "fjava", "rel",
       "find fjava: refused, found only through an empty or relative PATH entry (rel/fjava)"},
      {"found only through an empty PATH entry", "fjava", "/nonexistent::",
       "find fjava: refused, found only through an empty or relative PATH entry (./fjava)",
       dir.sub("work/rel")},
#endif
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Conf c = baseConf();
    c.javaExecutable = k.javaExecutable;
    const std::string confPath = writeConf(c);
    RunOptions o;
    o.args = {confPath};
    o.cwd = k.cwd.empty() ? work : k.cwd;
    // PATH is replaced as a whole, so a program installed on the test machine cannot satisfy the
    // search.
    o.env = {{"PATH", k.path}};
    RunResult r = launch(o);
    ASSERT_RAN(r);
    EXPECT_EQ(kStatusMinusOne, r.exitCode);
    // The "run" line has no line break of its own. After a failure the launcher must end it before
    // the error, hence the leading break here, while in a successful launch the child's output
    // follows directly.
    EXPECT_EQ(expectedHead(confPath, c) + "\nrun error " + k.error + "\n", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_FALSE(report().present);
  }
}

// The file exists and may be executed, so the search accepts it and the refusal comes from the
// system at the start. The message must pass on the system's reason for that refusal.
TEST_F(LaunchE2E, ProgramTheSystemCannotStartIsAFailure) {
  const std::string bad = dir.sub("bin/not-a-program") + kExeSuffix;
  test::makeDirs(dir.sub("bin"));
  test::writeFile(bad, "this is no program\n");
  // Without execute permission POSIX would answer "Permission denied", and the test would not
  // reach the check of the file's format.
  std::filesystem::permissions(fsPath(bad), std::filesystem::perms::owner_all);
  Conf c = baseConf();
  c.javaExecutable = bad;
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  const std::string head = expectedHead(confPath, c) + "\nrun error start " + bad + ": ";
#ifdef _WIN32
  // The system's own description, whose words differ between Windows and Wine.
  ASSERT_EQ(head, r.out.substr(0, head.size()));
  // What follows the known prefix is the system's text, with the launcher's line break at its end.
  const std::string description = r.out.substr(head.size());
  // One line ending in the only line break, with any insert filled in.
  EXPECT_GT(description.size(), 1u);
  EXPECT_EQ(description.size() - 1, description.find('\n')) << description;
  EXPECT_EQ(std::string::npos, description.find("%1")) << description;
  // The description of the system's refusal itself (a program file it cannot run), not of
  // another call's outcome.
  bool known = false;
  for (std::uint32_t code : {11u /* ERROR_BAD_FORMAT */, 193u /* ERROR_BAD_EXE_FORMAT */,
                             216u /* ERROR_EXE_MACHINE_TYPE_MISMATCH */}) {
    std::string text = platform::systemErrorText(code);
    // Some system messages hold the placeholder %1 for the program's name. The launcher is
    // expected to have filled it in, so the same replacement is made here before comparing; a text
    // without the placeholder is compared as it is.
    if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, bad);
    known = known || description == text + "\n";
  }
  EXPECT_TRUE(known) << description;
#else
  // The text is that of ENOEXEC. A start that falls back to a shell for such a file, as execvp
  // does, would run it as a script and not show this error.
  EXPECT_EQ(head + "Exec format error\n", r.out);
#endif
  EXPECT_FALSE(report().present);
}

#ifdef _WIN32
// A bare name found in the current directory is accepted if PATH leads to that same file.
// Otherwise whoever can write to the working directory could decide which program runs, so the
// launcher reports a refusal, with different words when PATH finds nothing and when it finds
// another file.
TEST_F(LaunchE2E, ProgramInTheCurrentDirectoryOnlyWhenPathFindsIt) {
  const std::string emptyBin = makeDir("empty-bin");
  const std::string work = makeDir("work");
  plantJava("work", "fjava.exe");
  // A second copy under the same name: equal content is not enough, the file found through PATH
  // must be the very one in the current directory.
  const std::string otherBin = makeDir("other-bin");
  plantJava("other-bin", "fjava.exe");
  Conf c = baseConf();
  c.javaExecutable = "fjava";
  const std::string confPath = writeConf(c);
  struct Case {
    const char* name;
    // A value sets the variable for the launcher, and std::nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string error;  // empty: it runs
  } cases[] = {
      {"refused",
       {{"PATH", emptyBin}},
       R"(find fjava: refused, found only in the current directory (.\fjava.exe))"},
      {"PATH finds the same file", {{"PATH", emptyBin + ";" + work}}, ""},
      {"PATH finds another file",
       {{"PATH", emptyBin + ";" + otherBin}},
       R"(find fjava: refused, found in the current directory (.\fjava.exe), and PATH finds another file)"},
      {"current directory not searched",
       {{"PATH", emptyBin}, {"NoDefaultCurrentDirectoryInExePath", ""}},
       "find fjava: program not found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Running and refused cases alternate, and a report left by an earlier run would make a
    // refused start look like a successful one.
    forgetReport();
    RunOptions o;
    o.args = {confPath};
    o.cwd = work;
    o.env = k.env;
    RunResult r = launch(o);
    ASSERT_RAN(r);
    if (k.error.empty()) {
      EXPECT_EQ(0u, r.exitCode);
      EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
      Report rep = report();
      ASSERT_TRUE(rep.present);
      ASSERT_FALSE(rep.args.empty());
      // The child sees the name as configured, not the path that the search resolved it to.
      EXPECT_EQ("fjava", rep.args[0]);
    } else {
      EXPECT_EQ(kStatusMinusOne, r.exitCode);
      EXPECT_EQ(expectedHead(confPath, c) + "\nrun error " + k.error + "\n", r.out);
      EXPECT_FALSE(report().present);
    }
  }
}
#endif

// Covers the accepted ways of naming the program. The directory name holds a space, so a search
// result that was not kept whole would fail to start.
TEST_F(LaunchE2E, ProgramFoundByItsSearchRules) {
  const std::string bin = makeDir("bin dir");
  const std::string planted = plantJava("bin dir", std::string("fjava") + kExeSuffix);
  struct Case {
    std::string name;
    std::string javaExecutable;
  } cases[] = {
      {"bare name along PATH", "fjava"},
#ifdef _WIN32
      {"path without its extension finds the .exe", bin + "\\fjava"},
      {"bare name with its extension", "fjava.exe"},
#else
      {"path used as written", planted},
#endif
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forgetReport();
    Conf c = baseConf();
    c.javaExecutable = k.javaExecutable;
    const std::string confPath = writeConf(c);
    // PATH holds just the planted directory, and the exit code 5 shows that the planted program
    // ran, since an ordinary success would give 0.
    RunResult r = launchConf(confPath, {{"PATH", bin}, {"FAKE_JAVA_EXIT", "5"}});
    ASSERT_RAN(r);
    EXPECT_EQ(5u, r.exitCode);
    EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
    Report rep = report();
    ASSERT_TRUE(rep.present);
    ASSERT_FALSE(rep.args.empty());
    EXPECT_EQ(k.javaExecutable, rep.args[0]);
  }
}

// The child must get an empty input, the launcher's environment and working directory, and no
// stray handle. Two of these are shown by something being absent, so the test first proves that
// the fake Java can detect them.
TEST_F(LaunchE2E, ChildGetsNullInputEnvironmentDirectoryAndNoOtherHandles) {
  const std::string work = makeDir("work");
  // First the probe and the input themselves: the fake Java started directly receives them.
  RunOptions direct;
  direct.captureDir = dir.path();
  direct.probeHandle = true;
  direct.stdinText = "12345";
  direct.env = {{"FAKE_JAVA_REPORT", reportPath()}};
  ASSERT_RAN(runProgram(ORVAN_FAKE_JAVA_PATH, direct));
  // These two are the control: "open" shows that an inherited handle is noticed, and "5" is the
  // number of bytes read from "12345". Without them, "closed" and "0" below could also come from a
  // probe that detects nothing.
  ASSERT_EQ("open", report().values["probe"]);
  ASSERT_EQ("5", report().values["stdin"]);

  const std::string confPath = writeConf(baseConf());
  RunOptions o;
  o.args = {confPath};
  o.cwd = work;
  o.probeHandle = true;
  // The launcher's own input holds data, which the child must not see: it reads the null device.
  o.stdinText = "input for the launcher, not for Java\n";
  o.env = {{"FAKE_JAVA_MARKER", "m \xc3\xbc"}};
  RunResult r = launch(o);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  Report rep = report();
  ASSERT_TRUE(rep.present);
  EXPECT_EQ("closed", rep.values["probe"]);
  EXPECT_EQ("0", rep.values["stdin"]);
  // The equals sign marks a variable that is set, as opposed to the word "unset" in the report.
  // The non-ASCII letter also checks that the value keeps its encoding on the way.
  EXPECT_EQ("=m \xc3\xbc", rep.values["env:FAKE_JAVA_MARKER"]);
  // One directory can have several spellings, for instance through a symbolic link, so both sides
  // are resolved before they are compared.
  EXPECT_EQ(std::filesystem::canonical(fsPath(work)),
            std::filesystem::canonical(fsPath(rep.values["cwd"])));
}

#ifdef _WIN32
// Starts the launcher without SYSTEMROOT and expects the child to have it. The direct start first
// finds out whether the system itself restores the variable, because then the launcher's part
// could not be told apart.
TEST_F(LaunchE2E, SystemRootAddedWhenMissing) {
  RunOptions direct;
  direct.captureDir = dir.path();
  direct.env = {{"FAKE_JAVA_REPORT", reportPath()}, {"SYSTEMROOT", std::nullopt}};
  ASSERT_RAN(runProgram(ORVAN_FAKE_JAVA_PATH, direct));
  if (report().values["env:SYSTEMROOT"] != "unset") {
    GTEST_SKIP() << "this system (Wine) puts SYSTEMROOT back into every new process itself, so "
                    "the launcher's addition cannot show; ChildEnvironmentBlock covers it";
  }
  // The Windows directory, which the test's own SYSTEMROOT names.
  const char* windows = std::getenv("SYSTEMROOT");
  ASSERT_TRUE(windows != nullptr && *windows != '\0');
  const std::string confPath = writeConf(baseConf());
  RunResult r = launchConf(confPath, {{"SYSTEMROOT", std::nullopt}});
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  Report rep = report();
  ASSERT_TRUE(rep.present);
  EXPECT_EQ(std::string("=") + windows, rep.values["env:SYSTEMROOT"]);
}
#endif

// The system's start functions take strings that end at the first NUL, so such an argument would
// arrive cut short. The launcher must refuse it and name its position, counted with the program as
// 0.
TEST_F(LaunchE2E, ArgumentWithANulCharacterIsRefused) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    Conf (*edit)(Conf);
    int position;
  } cases[] = {
      {"in a JVM option",
       [](Conf c) {
         // The s suffix keeps the full length of the literal; as a plain C string the value would
         // end after "before".
         c.jvmOpts = {"before\0after"s, "next"};
         return c;
       },
       1},
      {"in an application argument, after the five fixed ones",
       [](Conf c) {
         c.jvmOpts = {"-Xmx64m"};
         // Position 8 comes from the program at 0, -Xmx64m at 1, -jar and the bootstrap at 2 and
         // 3, BaseDir at 4, the URLs at 5 and 6, --ok at 7, and then this argument.
         c.applicationArguments = {"--ok", "\0"s};
         return c;
       },
       8},
      {"in the program name",
       [](Conf c) {
         c.javaExecutable += "\0.exe"s;
         return c;
       },
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Conf c = k.edit(baseConf());
    const std::string confPath = writeConf(c);
    RunResult r = launchConf(confPath);
    ASSERT_RAN(r);
    EXPECT_EQ(kStatusMinusOne, r.exitCode);
    EXPECT_EQ(expectedHead(confPath, c) + "\nrun error start " + c.javaExecutable + ": argument " +
                  std::to_string(k.position) + " contains a NUL character\n",
              r.out);
    EXPECT_FALSE(report().present);
  }
}

#ifdef _WIN32
TEST_F(LaunchE2E, CommandLineLongerThanTheSystemTakesIsRefused) {
  // The longest line that CreateProcessW takes has 32,766 characters (32,767 with its
  // terminating NUL). Wine would start a longer one, cut, so the launcher checks it itself.
  const Conf base = baseConf();
  // The configuration is built a second time in the launcher's own form, so that buildCommandArgs
  // and joinWindowsCommandLine can measure the line exactly. The two empty lists stand where the
  // JVM options and the application's arguments go.
  AppConf conf;
  conf.BaseDir = base.baseDir;
  conf.ZuvApplication = {base.javaExecutable,       {},
                         base.platformBootstrap,    base.platformUpdateUrl,
                         base.applicationUpdateUrl, {}};
  std::vector<std::string> words = {base.javaExecutable};
  for (const std::string& arg : buildCommandArgs(conf)) words.push_back(arg);
  // The line with one more argument of n letters.
  const size_t head = joinWindowsCommandLine(words).size() + 1;
  // The subtraction below is unsigned: a head longer than the wanted length would wrap around to a
  // huge argument.
  ASSERT_LT(head, 32766u);
  for (size_t length : {size_t{32766}, size_t{32767}, size_t{40000}}) {
    SCOPED_TRACE(length);
    forgetReport();
    Conf c = base;
    // The letter x needs no quoting, so each one adds exactly one character. The head already
    // counts the separating space, and the whole line comes to the wanted length.
    c.applicationArguments = {std::string(length - head, 'x')};
    const std::string confPath = writeConf(c);
    RunResult r = launchConf(confPath);
    ASSERT_RAN(r);
    if (length <= 32766) {
      EXPECT_EQ(0u, r.exitCode);
      Report rep = report();
      ASSERT_TRUE(rep.present);
      EXPECT_EQ(length, rep.values["cmdline"].size());
      // The program, the five fixed arguments and the long one, which is therefore at index 6.
      ASSERT_EQ(7u, rep.args.size());
      EXPECT_EQ(c.applicationArguments[0], rep.args[6]);
    } else {
      EXPECT_EQ(kStatusMinusOne, r.exitCode);
      EXPECT_EQ(expectedHead(confPath, c) + "\nrun error start " + c.javaExecutable +
                    ": command line of " + std::to_string(length) +
                    " characters exceeds the system's limit of 32767\n",
                r.out);
      EXPECT_FALSE(report().present);
    }
  }
}

// Batch files are refused when they are the match, and passed over when a real program can still
// be found. Besides the messages, the test checks for the file that a batch file would leave
// behind if it ran.
TEST_F(LaunchE2E, BatchFileIsNeverStarted) {
  // A batch file would run through cmd.exe, which reads the command line again: the "&" in the
  // address below would start "echo" as a second command.
  const std::string shims = makeDir("shims");
  const std::string jdk = makeDir("jdk");
  const std::string both = makeDir("both");
  // In a batch file %~dp0 stands for the directory of the script itself, so the trace lands beside
  // it whatever the working directory is. That is why the check at the end looks in "shims" and
  // "both".
  const std::string batch = "@echo INJECTED> \"%~dp0injected.txt\"\r\n";
  for (const char* name :
       {"shims/fjava.cmd", "shims/run.BAT", "both/fjava.bat", "both/fjava.cmd"}) {
    test::writeFile(dir.sub(name), batch);
  }
  plantJava("jdk", "fjava.exe");
  plantJava("both", "fjava.exe");
  const std::string runBat = dir.sub("shims/run.BAT");
  struct Case {
    std::string name;
    std::string javaExecutable;
    EnvChanges env;
    std::string error;  // empty: the fake Java runs
  } cases[] = {
      {"the only match on PATH",
       "fjava",
       {{"PATH", shims}},
       "find fjava: refused, a batch file (" + shims +
           "\\fjava.cmd): cmd.exe would read its arguments again"},
      {"named by its path",
       runBat,
       {{"PATH", jdk}},
       "find " + runBat + ": refused, a batch file (" + runBat +
           "): cmd.exe would read its arguments again"},
      {"named by its path without the extension",
       shims + "\\run",
       {{"PATH", jdk}},
       "find " + shims + "\\run: refused, a batch file (" + shims +
           "\\run.bat): cmd.exe would read its arguments again"},
      {"a shim directory earlier on PATH does not hide the program",
       "fjava",
       {{"PATH", shims + ";" + jdk}},
       ""},
      {"batch files earlier in PATHEXT are passed over",
       "fjava",
       {{"PATH", both}, {"PATHEXT", ".BAT;.CMD;.EXE"}},
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forgetReport();
    Conf c = baseConf();
    c.javaExecutable = k.javaExecutable;
    c.platformUpdateUrl = "https://u.example.com/p?a=1&echo=INJECTED";
    const std::string confPath = writeConf(c);
    RunOptions o;
    o.args = {confPath};
    // An empty directory, so that the current directory adds no match of its own to the search.
    o.cwd = makeDir("work");
    o.env = k.env;
    RunResult r = launch(o);
    ASSERT_RAN(r);
    if (k.error.empty()) {
      EXPECT_EQ(0u, r.exitCode);
      EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
      Report rep = report();
      ASSERT_TRUE(rep.present);
      ASSERT_EQ(6u, rep.args.size());
      // Index 4 is the platform URL, after the program, -jar, the bootstrap and BaseDir. It must
      // arrive with its "&" as one argument.
      EXPECT_EQ(c.platformUpdateUrl, rep.args[4]);
    } else {
      EXPECT_EQ(kStatusMinusOne, r.exitCode);
      EXPECT_EQ(expectedHead(confPath, c) + "\nrun error " + k.error + "\n", r.out);
      EXPECT_FALSE(report().present);
    }
    for (const char* d : {"shims", "both"}) {
      EXPECT_FALSE(test::pathExists(dir.sub(std::string(d) + "/injected.txt"))) << d;
    }
  }
}

TEST_F(LaunchE2E, ExtensionsAreAddedOnlyToANameWithout) {
  // "fjava" beside "fjava.exe" is not a program: trying the name as written first would start it
  // (and fail), so the .exe must be the one found.
  const std::string bin = makeDir("bin");
  plantJava("bin", "fjava.exe");
  test::writeFile(dir.sub("bin/fjava"), "not a program\n");
  Conf c = baseConf();
  c.javaExecutable = "fjava";
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath, {{"PATH", bin}, {"FAKE_JAVA_EXIT", "4"}});
  ASSERT_RAN(r);
  EXPECT_EQ(4u, r.exitCode);
  EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
  EXPECT_TRUE(report().present);
}

TEST_F(LaunchE2E, ProgramDeeperThanMaxPathIsFoundAndStarted) {
  // Beyond MAX_PATH Windows finds and starts a program only through its \\?\ form, which the
  // launcher uses for the probes and the start; the conversion itself is checked by
  // ExtendLongPath and SystemPath.
  std::string rel = "deep";
  // Six directory names of 50 letters add 306 characters with their separators, which passes the
  // 260 of MAX_PATH however short the temporary directory is. Each single name stays well below
  // the file system's own limit.
  for (int i = 0; i < 6; ++i) rel += "/" + std::string(50, static_cast<char>('a' + i));
  const std::string planted = plantJava(rel, "fjava.exe");
  ASSERT_GT(planted.size(), 300u);
  // Whether this system starts a program that deep at all, given its \\?\ form.
  RunOptions direct;
  direct.captureDir = dir.path();
  const std::string directFailure = runProgram(R"(\\?\)" + planted, direct).failure;

  // Drops the four characters of ".exe", so the second round also needs the search to add the
  // extension at this depth.
  const std::string withoutExtension = planted.substr(0, planted.size() - 4);
  for (const std::string& name : {planted, withoutExtension}) {
    SCOPED_TRACE(name.size());
    forgetReport();
    Conf c = baseConf();
    c.javaExecutable = name;
    const std::string confPath = writeConf(c);
    RunResult r = launchConf(confPath, {{"FAKE_JAVA_EXIT", "6"}});
    ASSERT_RAN(r);
    if (!directFailure.empty()) {
      // The search found it (the error is the start's, not the search's), which is all that
      // such a system can show.
      const std::string head = expectedHead(confPath, c) + "\nrun error start " + name + ": ";
      EXPECT_EQ(head, r.out.substr(0, head.size()));
      continue;
    }
    EXPECT_EQ(6u, r.exitCode);
    EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
    Report rep = report();
    ASSERT_TRUE(rep.present);
    ASSERT_FALSE(rep.args.empty());
    EXPECT_EQ(name, rep.args[0]);
  }
  // Skipping comes after the loop, so the search is still checked for both names on a system that
  // cannot start the program.
  if (!directFailure.empty()) {
    GTEST_SKIP() << "this system (Wine) starts no program deeper than MAX_PATH, in any form ("
                 << directFailure << "); only the search could be shown";
  }
}
#else
TEST_F(LaunchE2E, LongArgumentsPassWhole) {
  // POSIX has no command-line limit of its own that a configuration reaches.
  Conf c = baseConf();
  // The same length that the Windows test expects to be refused must go through complete here.
  c.applicationArguments = {std::string(40000, 'x')};
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  Report rep = report();
  ASSERT_TRUE(rep.present);
  ASSERT_EQ(7u, rep.args.size());
  EXPECT_EQ(c.applicationArguments[0], rep.args[6]);
}
#endif

// Without standard handles there is no output to compare, so the evidence is the child's exit
// code, 7, together with its report.
TEST_F(LaunchE2E, StartedWithNoStandardHandlesStillStartsTheChild) {
  // Under Wine a process started without standard handles is handed working ones anyway, so
  // here this shows only that such a start goes through; the handle list that a real Windows
  // would refuse is covered by the InheritedHandleList tests.
  const std::string confPath = writeConf(baseConf());
  RunOptions o;
  o.args = {confPath};
  o.noStdHandles = true;
  o.env = {{"FAKE_JAVA_EXIT", "7"}};
  RunResult r = launch(o);
  ASSERT_RAN(r);
  EXPECT_EQ(7u, r.exitCode);
  EXPECT_TRUE(report().present);
}

// The names mix characters of two, three and four bytes in UTF-8. The four-byte one needs a
// surrogate pair in UTF-16, which a conversion handling just single units would break. The path
// must survive being opened and echoed, and BaseDir being read and passed on.
TEST_F(LaunchE2E, NonAsciiConfigurationPathIsEchoedAndRead) {
  Conf c = baseConf();
  c.baseDir = dir.sub("b\xc3\xa4se \xe6\x97\xa5\xe6\x9c\xac");
  const std::string confPath =
      writeConf(c, "k\xc3\xb5nf \xc3\xbc \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80/launcher.yaml");
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
  Report rep = report();
  ASSERT_TRUE(rep.present);
  ASSERT_EQ(6u, rep.args.size());
  EXPECT_EQ(c.baseDir, rep.args[3]);
}

TEST_F(LaunchE2E, NoArgumentGivesUsageAndMinusOne) {
  RunResult r = launch(RunOptions{});
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  // The usage line names the program by its file name, which a branded build changes.
  EXPECT_EQ(std::string("usage: ") + ORVAN_LAUNCHER_NAME + " <configuration file path>\n", r.out);
  EXPECT_FALSE(report().present);
}

// A vendor's exe (or a copy renamed by hand) names itself in its usage line.
TEST_F(LaunchE2E, UsageNamesALauncherByItsOwnFileName) {
#ifdef _WIN32
  // The upper-case extension checks that it is removed from the name whatever its case.
  const std::string renamed = dir.sub("Acme Studio.EXE");
#else
  const std::string renamed = dir.sub("Acme Studio");
#endif
  // copy_file carries the permissions over too, so the copy can be executed on POSIX.
  std::filesystem::copy_file(test::fsPath(ORVAN_LAUNCHER_PATH), test::fsPath(renamed));
  RunResult r = launch(RunOptions{}, renamed);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ("usage: Acme Studio <configuration file path>\n", r.out);
  EXPECT_FALSE(report().present);
}

TEST_F(LaunchE2E, SecondArgumentIsIgnored) {
  const Conf c = baseConf();
  const std::string confPath = writeConf(c);
  RunOptions o;
  // The second file is not created here, so an attempt to read it as a configuration would fail.
  o.args = {confPath, dir.sub("other.yaml")};
  RunResult r = launch(o);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
  Report rep = report();
  ASSERT_TRUE(rep.present);
  // Six entries, the program and its five fixed arguments, show that the extra path was not handed
  // on to the child either.
  EXPECT_EQ(6u, rep.args.size());
}

}  // namespace
}  // namespace orvan::testing
