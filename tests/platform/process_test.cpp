/*
 * Runs small real programs through LinuxProcessRunner and checks what comes back: exit code or
 * signal, both captured streams, or the error when the program could not start. A program that ran
 * and failed is still a result; only a failed start is an error. Most tests go through run_ok,
 * which expects the start to succeed and leaves the exit code to the caller.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/file_tree.h"

namespace vemra::platform {
namespace {

using test::FileTree;

// A nonzero exit code passes here. After a failed start the test is marked failed and goes on with
// an empty ProcessExit.
ProcessExit run_ok(const std::vector<std::string>& argv) {
  auto ran = LinuxProcessRunner().run(argv);
  EXPECT_TRUE(ran.has_value()) << (ran ? "" : ran.error().message());
  return ran.value_or(ProcessExit{});
}

TEST(LinuxProcessRunner, CapturesBothStreamsAndTheExitCode) {
  ProcessExit exit =
      run_ok({"/bin/sh", "-c", "printf 'to output'; printf 'to errors' >&2; exit 3"});
  EXPECT_EQ(exit.code, 3);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_FALSE(exit.succeeded());
  EXPECT_EQ(exit.output, "to output");
  EXPECT_EQ(exit.errors, "to errors");

  // A bare name without a slash is looked up on PATH.
  EXPECT_TRUE(run_ok({"true"}).succeeded());
}

TEST(LinuxProcessRunner, ArgumentsReachTheProgramAsGiven) {
  // No shell reads them: quotes, spaces, globs, separators and substitutions stay text.
  std::vector<std::string> args = {"a b", "*", "; rm -rf x", "$(touch y)", "'\"", "", "-n"};
  // printf reuses its format for each further argument, so each one comes out in its own brackets.
  // The empty string shows as [] and would be missed if it were dropped on the way.
  std::vector<std::string> argv = {"printf", "[%s]"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessExit exit = run_ok(argv);
  std::string expected;
  for (const std::string& a : args)
    expected += "[" + a + "]";
  EXPECT_EQ(exit.output, expected);
  EXPECT_TRUE(exit.succeeded());
}

TEST(LinuxProcessRunner, AProgramThatCannotStartIsAnError) {
  FileTree tree;
  // The permission case below relies on this file having no execute bit; its content would run
  // otherwise.
  std::string not_executable = tree.write("script.sh", "#!/bin/sh\nexit 0\n");
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::errc error;
  };
  for (const Case& c : {
           Case{"not on PATH", {"vemra-no-such-program"}, std::errc::no_such_file_or_directory},
           Case{"no such path", {tree.path("missing")}, std::errc::no_such_file_or_directory},
           Case{"not executable", {not_executable}, std::errc::permission_denied},
           Case{"no program at all", {}, std::errc::invalid_argument},
       }) {
    SCOPED_TRACE(c.name);
    auto ran = LinuxProcessRunner().run(c.argv);
    EXPECT_FALSE(ran.has_value());
    // With a result there is no error to read, so the checks below are skipped.
    if (ran)
      continue;
    EXPECT_TRUE(ran.error() == c.error) << ran.error().message();
    EXPECT_FALSE(ran.error().message().empty());
  }
}

TEST(LinuxProcessRunner, ASignalEndIsNoExitCode) {
  // $$ is the shell's own process id, so the shell ends itself by the signal. What it wrote before
  // that must still be captured.
  ProcessExit exit = run_ok({"/bin/sh", "-c", "printf partial >&2; kill -TERM $$"});
  EXPECT_EQ(exit.code, std::nullopt);
  EXPECT_EQ(exit.signal, SIGTERM);
  EXPECT_FALSE(exit.succeeded());
  EXPECT_EQ(exit.errors, "partial");
}

TEST(LinuxProcessRunner, MuchOutputOnEitherStreamNeitherBlocksNorGrowsWithoutEnd) {
  // Standard error fills its pipe long before standard output is written: both must be read
  // as they come, or the child waits for us forever.
  ProcessExit exit = run_ok(
      {"/bin/sh", "-c", "head -c 3000000 /dev/zero >&2; head -c 2500000 /dev/zero; echo end >&2"});
  // The child got to its end although it wrote 3000004 and 2500000 bytes, both above the cap.
  // Output past the cap must therefore still be drained, not left in the pipe.
  EXPECT_TRUE(exit.succeeded());
  EXPECT_EQ(exit.errors.size(), kMaxCapturedBytes);
  EXPECT_EQ(exit.output.size(), kMaxCapturedBytes);
}

TEST(LinuxProcessRunner, TheChildGetsEmptyInputAndNoOtherDescriptor) {
  // A descriptor of ours left inheritable on purpose.
  FileTree tree;
  // Opened without O_CLOEXEC, so it would stay open across an exec unless the runner deals with
  // it.
  int fd = ::open(tree.write("held.txt", "x").c_str(), O_RDONLY);
  // Numbers 0 to 2 are the child's own standard streams and would be open there in any case.
  ASSERT_GE(fd, 3);
  std::string check = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo open || echo closed";
  EXPECT_EQ(run_ok({"/bin/sh", "-c", check}).output, "closed\n");
  ::close(fd);

  // Without arguments cat copies its input until the end, so it returns only because that input
  // ends at once.
  ProcessExit cat = run_ok({"cat"});
  EXPECT_TRUE(cat.succeeded());
  EXPECT_EQ(cat.output, "");
}

} // namespace
} // namespace vemra::platform
