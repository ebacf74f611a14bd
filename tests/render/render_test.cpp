// `render_file`: the size limit, reading errors, the extension handed to the reader, the
// "vemra-render" thread with its deadline, time-outs, readers that fail, and the cap on readers
// given up on.
#include "render/render.h"

#include <pthread.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/deadline.h"
#include "index/temp_folder.h"
#include "support/enforced_permissions.h"

namespace vemra::render {
namespace {

using Bytes = formats::Bytes;

// A gate the test opens for the readers that wait on it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by `mutex`. It is not set back to false, so a reader that arrives after `release`
  // passes straight through.
  bool open = false;
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    // The condition is checked before sleeping and after each wake-up, so neither an early release
    // nor a spurious wake-up can go wrong.
    changed.wait(lock, [this] { return open; });
  }
};

Document flow_with_note(std::string note) {
  Document d;
  d.notes.push_back(std::move(note));
  return d;
}

// A reader given up on keeps running and still uses the test's locals that it captured by
// reference. A test that abandons readers must call this before those locals go out of scope. The
// loop has no time limit of its own.
void wait_until_no_reader_is_abandoned() {
  while (abandoned_readers() != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class RenderFileTest : public ::testing::Test {
protected:
  std::filesystem::path file(const std::string& name, const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the bytes as given.
    std::ofstream(folder / name, std::ios::binary) << content;
    return folder / name;
  }

  test::TempFolder folder;
};

TEST_F(RenderFileTest, ReadsUpToTheSizeLimitAndNoFurther) {
  RenderOptions options;
  options.max_file_bytes = 10;
  int calls = 0;
  // Takes the place of the real reader, so the test sees only what `render_file_with` does around
  // it.
  ReaderBody body = [&calls](Bytes bytes, std::string, const RenderOptions&) -> RenderResult {
    ++calls;
    return flow_with_note(std::to_string(bytes.size()));
  };
  auto at_limit = render_file_with(file("ten.txt", "0123456789"), options, body);
  ASSERT_TRUE(at_limit.result);
  // The limit is inclusive: a file of 10 bytes is read whole.
  EXPECT_EQ(at_limit.result->notes, std::vector<std::string>{"10"});
  auto over = render_file_with(file("eleven.txt", "0123456789a"), options, body);
  EXPECT_EQ(over.result, vemra::unexpected(RenderError::too_large()));
  EXPECT_FALSE(over.timed_out);
  // The file that was too large did not reach the reader.
  EXPECT_EQ(calls, 1);
}

// The reader gets the file's bytes exactly, whatever its size against the read's room.
TEST_F(RenderFileTest, TheReaderGetsTheWholeFile) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The sizes lie just below, at and just above 1 MiB, with an empty file and one of several MiB
  // plus a remainder, to catch mistakes at the edges of a buffer.
  const std::size_t sizes[] = {0, 1, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 5};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    // The product alone repeats every 256 bytes, so the added block number shifts the pattern from
    // one 4096-byte block to the next: byte 0 is 0 and byte 4096 is 1. A neighbouring block that
    // was repeated or swapped is then noticed.
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      content[i] = static_cast<char>(i * 251 + i / 4096);
    std::string seen;
    ReaderBody body = [&seen](Bytes bytes, std::string, const RenderOptions&) -> RenderResult {
      seen.assign(bytes.begin(), bytes.end());
      return flow_with_note("read");
    };
    auto run = render_file_with(file("sized.bin", content), RenderOptions{}, body);
    ASSERT_TRUE(run.result);
    // Compared as a plain truth value, so a failure does not print megabytes of binary text.
    EXPECT_TRUE(seen == content);
  }
}

TEST_F(RenderFileTest, FilesThatCannotBeReadGiveTheirReason) {
  const RenderOptions options;
  auto missing = render_file(folder / "gone.txt", options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(display_text(missing.error()),
            "Vemra could not read this document (the file is not there).");
  // A missing parent folder gives the same reason as a missing file.
  EXPECT_EQ(render_file(folder / "gone" / "deeper.txt", options),
            vemra::unexpected(RenderError::unreadable("the file is not there")));
  // A folder exists but has no bytes to read, so it gets the general reason.
  EXPECT_EQ(render_file(folder.path(), options),
            vemra::unexpected(RenderError::unreadable("the file could not be read")));

  // Mode 0 takes away all permissions, though a process running as root can open such a file all
  // the same. `enforced` lives only around this one render.
  const auto locked = file("locked.txt", "secret");
  ::chmod(locked.c_str(), 0);
  {
    test::EnforcedPermissions enforced;
    EXPECT_EQ(render_file(locked, options),
              vemra::unexpected(
                  RenderError::unreadable("another program has it open, or it cannot be opened")));
  }
  // The real sniffer: an empty file fails there, whatever its name.
  EXPECT_EQ(render_file(file("empty.docx", ""), options),
            vemra::unexpected(RenderError::unreadable("the file is empty")));
}

TEST_F(RenderFileTest, TextMarkdownAndRtfAreRenderedByTheirReaders) {
  auto text = render_file(file("notes.txt", "one line\nanother"), RenderOptions{});
  ASSERT_TRUE(text);
  EXPECT_TRUE(std::holds_alternative<Flow>(text->content));
  auto markdown = render_file(file("notes.MD", "# Heading\n\ntext"), RenderOptions{});
  ASSERT_TRUE(markdown);
  EXPECT_TRUE(std::holds_alternative<Flow>(markdown->content));
  auto rtf = render_file(file("letter.rtf", "{\\rtf1 hi}"), RenderOptions{});
  ASSERT_TRUE(rtf);
  EXPECT_TRUE(std::holds_alternative<Flow>(rtf->content));
}

TEST(IoErrorReason, ThreeReasonsByTheKindOfError) {
  EXPECT_EQ(io_error_reason(ENOENT), "the file is not there");
  EXPECT_EQ(io_error_reason(ENOTDIR), "the file is not there");
  EXPECT_EQ(io_error_reason(EACCES), "another program has it open, or it cannot be opened");
  EXPECT_EQ(io_error_reason(EPERM), "another program has it open, or it cannot be opened");
  EXPECT_EQ(io_error_reason(EIO), "the file could not be read");
  // EBUSY gets the general reason, not the one about another program. That one is kept for the two
  // permission errors.
  EXPECT_EQ(io_error_reason(EBUSY), "the file could not be read");
}

TEST_F(RenderFileTest, TheReaderGetsTheLowerCaseExtensionOnAThreadOfItsOwn) {
  struct Case {
    const char* name;
    const char* extension;
  };
  // The extension is what follows the last dot, in lower case. A dot that begins or ends the name
  // gives none, so ".profile" and "ends." are treated like "README".
  const Case cases[] = {{"REPORT.DOCX", "docx"}, {"archive.tar.GZ", "gz"},
                        {".profile", ""},        {"README", ""},
                        {"ends.", ""},           {"Caf\xC3\xA9.MD", "md"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderBody body = [](Bytes, std::string extension, const RenderOptions&) -> RenderResult {
      // Linux limits a thread name to 16 bytes with its final NUL, and "vemra-render" needs 13.
      char name[16] = {};
      // The call runs inside the reader, so it names the reader's thread and not the test's.
      pthread_getname_np(pthread_self(), name, sizeof name);
      return flow_with_note(extension + "|" + name);
    };
    auto run = render_file_with(file(c.name, "x"), RenderOptions{}, body);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->notes.at(0), std::string(c.extension) + "|vemra-render");
  }
}

TEST_F(RenderFileTest, AReaderThatFailsUnexpectedlyIsReportedAndLaterRendersWork) {
  ReaderBody throws = [](Bytes, std::string, const RenderOptions&) -> RenderResult {
    // An exception that left the thread's function would end the whole process. It has to be
    // caught there and turned into an error for the caller.
    throw std::bad_alloc();
  };
  const auto path = file("a.txt", "x");
  auto run = render_file_with(path, RenderOptions{}, throws);
  EXPECT_EQ(run.result, vemra::unexpected(RenderError::unreadable(
                            "the reader stopped unexpectedly on this file")));
  ReaderBody works = [](Bytes, std::string, const RenderOptions&) -> RenderResult {
    return flow_with_note("fine");
  };
  EXPECT_TRUE(render_file_with(path, RenderOptions{}, works).result);
}

TEST_F(RenderFileTest, ATimedOutReaderIsAbandonedAndSeesItsDeadline) {
  RenderOptions options;
  options.timeout = std::chrono::milliseconds(50);
  // Atomic because the reader's thread writes it while the test's thread is running.
  std::atomic<bool> saw_deadline{false};
  // A reader that polls the deadline, as every reader loop does, and gives up at it.
  ReaderBody polls = [&saw_deadline](Bytes, std::string, const RenderOptions&) -> RenderResult {
    while (!reader_deadline_passed())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    saw_deadline = true;
    // Returning right at the deadline would race the caller's own wait on a loaded machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return flow_with_note("late");
  };
  auto run = render_file_with(file("slow.txt", "x"), options, polls);
  // A time-out is reported with the same error as a file that is too large. Only `timed_out` tells
  // the two apart.
  EXPECT_EQ(run.result, vemra::unexpected(RenderError::too_large()));
  EXPECT_TRUE(run.timed_out);
  // Waits for the reader before its flag is checked. Without this, the check could come too early,
  // and the reader could write to a local that no longer exists.
  wait_until_no_reader_is_abandoned();
  EXPECT_TRUE(saw_deadline);
}

// Abandoned readers used to pile up without limit, each with its thread and buffers; then, with a
// cap of two, every render while two still ran was refused at once as too large.
TEST_F(RenderFileTest, WhileTwoAbandonedReadersRunARenderWaitsForASlotInItsTimeLimit) {
  RenderOptions options;
  options.timeout = std::chrono::milliseconds(20);
  Gate gate;
  // Counts the readers that really began, which shows whether a render got a slot or only waited
  // for one.
  std::atomic<int> started{0};
  ReaderBody hangs = [&](Bytes, std::string, const RenderOptions&) -> RenderResult {
    ++started;
    gate.wait();
    return flow_with_note("late");
  };
  const auto path = file("hangs.txt", "x");
  // Each of these readers hangs at the gate past its 20 ms and is abandoned, so both slots are
  // taken when the loop ends.
  for (int i = 0; i < 2; ++i) {
    auto run = render_file_with(path, options, hangs);
    EXPECT_TRUE(run.timed_out);
  }
  EXPECT_EQ(abandoned_readers(), 2u);
  // No slot frees within its limit: it runs out of time without starting a reader.
  const auto before = std::chrono::steady_clock::now();
  auto refused = render_file_with(path, options, hangs);
  EXPECT_EQ(refused.result, vemra::unexpected(RenderError::too_large()));
  EXPECT_TRUE(refused.timed_out);
  // At least the full 20 ms must pass, which tells a wait for a slot from an immediate refusal.
  EXPECT_GE(std::chrono::steady_clock::now() - before, options.timeout);
  EXPECT_EQ(abandoned_readers(), 2u);
  // The third call timed out without running its reader, so it left no further abandoned reader
  // either.
  EXPECT_EQ(started.load(), 2);

  // One with time to spare waits until the abandoned readers end, then reads.
  RenderOptions patient = options;
  // Long enough that the opened gate, and not this limit, ends the wait.
  patient.timeout = std::chrono::seconds(20);
  RenderRun waited;
  // The call blocks until a slot is free, so it needs a thread of its own while this one opens the
  // gate. `waited` is read only after the join.
  std::thread waiting([&] { waited = render_file_with(path, patient, hangs); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(started.load(), 2) << "no reader starts while both slots are held";
  // Lets both abandoned readers finish, which frees their slots. The waiting render then starts
  // the same reader, which finds the gate already open.
  gate.release();
  waiting.join();
  ASSERT_TRUE(waited.result);
  EXPECT_FALSE(waited.timed_out);
  // The readers use `gate` and `started` by reference, so they must be finished before the test
  // returns.
  wait_until_no_reader_is_abandoned();
  EXPECT_EQ(started.load(), 3);
}

} // namespace
} // namespace vemra::render
