// extract_file on real files, and its reader thread: the size limit, the time limit, readers that
// hang, throw or run out of memory.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include "base/deadline.h"
#include "extract/extract.h"
#include "extract/extraction_printer.h"
#include "index/temp_folder.h"

namespace vemra::extract {
namespace {

using namespace std::chrono_literals;

// Runs extract_file, and extract_file_with where a test supplies its own reader, on small files
// written to a temporary folder. Many cases compare the whole Extraction, so a stray title, page
// count or message fails them as well as wrong text. Limits start from kApplicationLimits, and a
// test changes just the one it is about. A supplied reader may still be running when the call
// returns, so what it shares with the test is held through a shared pointer or a shared future.
std::filesystem::path write_file(const test::TempFolder& folder, const std::string& name,
                                 const std::string& content) {
  std::filesystem::path path = folder / name;
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the file
  // is complete before its path is handed to a reader.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

ExtractLimits limits_with(std::chrono::nanoseconds time_limit) {
  ExtractLimits limits = kApplicationLimits;
  limits.time_limit = time_limit;
  return limits;
}

TEST(ExtractFile, PlainTextAndMarkdownFiles) {
  test::TempFolder folder;
  struct Case {
    const char* name;
    const char* file;
    // A std::string, because the UTF-16 rows hold zero bytes. They are built with an explicit
    // length of 6 (two bytes of mark, two for each letter); a plain literal would end at the first
    // zero.
    std::string content;
    Extraction expected;
  };
  // Emptiness is judged by kind: an empty .txt has no text, an empty .pdf is corrupt, and k.PDF
  // gets the same answer as h.pdf. The bytes E9 and 80 in e.markdown do not form valid UTF-8, so
  // they are read as windows-1252.
  const Case cases[] = {
      {"utf-8", "a.txt", "  Hello w\xC3\xB6rld\n", {"Hello w\u00F6rld", {}, Outcome::ok(), {}}},
      {"utf-8 with mark", "b.md", "\xEF\xBB\xBF# Notes\n", {"# Notes", {}, Outcome::ok(), {}}},
      {"utf-16le", "c.txt", std::string("\xFF\xFEH\0i\0", 6), {"Hi", {}, Outcome::ok(), {}}},
      {"utf-16be", "d.txt", std::string("\xFE\xFF\0H\0i", 6), {"Hi", {}, Outcome::ok(), {}}},
      {"windows-1252", "e.markdown", "caf\xE9 \x80", {"caf\u00E9 \u20AC", {}, Outcome::ok(), {}}},
      {"empty text file", "f.txt", "", Extraction::failed(Outcome::no_text())},
      {"punctuation only", "g.md", "--- *** ---\n", Extraction::failed(Outcome::no_text())},
      {"empty file of another kind", "h.pdf", "",
       Extraction::failed(Outcome::corrupt("the file is empty"))},
      {"a kind with a signature but none", "i.docx", "not a zip",
       Extraction::failed(Outcome::corrupt("the file's contents do not match its type"))},
      {"unknown kind", "j.bin", "data", Extraction::failed(Outcome::unsupported())},
      {"extension in capitals", "k.PDF", "",
       Extraction::failed(Outcome::corrupt("the file is empty"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_file(write_file(folder, c.file, c.content), kApplicationLimits), c.expected)
        << c.name;
  }
}

// max_bytes is the largest size still accepted: ten bytes pass a limit of 10, while eleven are
// refused without any text instead of being cut to fit.
TEST(ExtractFile, SizeLimitIsInclusive) {
  test::TempFolder folder;
  ExtractLimits limits = kApplicationLimits;
  limits.max_bytes = 10;
  EXPECT_EQ(extract_file(write_file(folder, "ten.txt", "0123456789"), limits).status,
            Outcome::ok());
  EXPECT_EQ(extract_file(write_file(folder, "eleven.txt", "0123456789a"), limits),
            Extraction::failed(Outcome::too_large()));
}

TEST(ExtractFile, TextIsCutToTheCharacterLimit) {
  test::TempFolder folder;
  ExtractLimits limits = kApplicationLimits;
  // Four characters, not bytes: the result holds two letters of two bytes, a "t" and a blank, six
  // bytes in all. The blank left at the end by the cut stays.
  limits.max_chars = 4;
  EXPECT_EQ(extract_file(write_file(folder, "a.txt", "\xC3\xA9t\xC3\xA9 long"), limits).text,
            "\u00E9t\u00E9 ");
}

TEST(ExtractFile, FilesThatCannotBeOpenedOrRead) {
  test::TempFolder folder;
  EXPECT_EQ(extract_file(folder / "gone.txt", kApplicationLimits),
            Extraction::failed(
                Outcome::corrupt("the file could not be opened (it is not there any more)")));
  // A folder has metadata but cannot be read as a file.
  std::filesystem::create_directory(folder / "folder.txt");
  EXPECT_EQ(extract_file(folder / "folder.txt", kApplicationLimits),
            Extraction::failed(Outcome::corrupt(
                "the file could not be read (it may be locked by another program)")));
  // A named pipe without a writer: refused at once, not waited on until the time limit.
  ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
  // The long limit tells the two outcomes apart: a reader that blocked on the pipe would come back
  // after a minute as TooLarge, not with this message.
  EXPECT_EQ(extract_file(folder / "pipe.txt", limits_with(60s)),
            Extraction::failed(Outcome::corrupt(
                "the file could not be read (it may be locked by another program)")));
}

TEST(ExtractFile, ReadsOnAThreadNamedVemraExtract) {
  test::TempFolder folder;
  auto name_reader = [](const std::filesystem::path&, const ExtractLimits&) {
    // Linux thread names have at most 15 characters and a terminator, so the buffer is ample; the
    // expected name has 13.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return Extraction{name, {}, Outcome::ok(), {}};
  };
  EXPECT_EQ(
      extract_file_with(write_file(folder, "a.txt", "x"), kApplicationLimits, name_reader).text,
      "vemra-extract");
}

// A reader that would loop forever, were it not for the deadline that every reader polls: the
// caller gets TooLarge at the limit, and the abandoned thread ends on its own soon after.
TEST(ExtractFile, AbandonedReaderEndsAtItsDeadline) {
  test::TempFolder folder;
  // A promise cannot be copied, so the lambda holds it through a shared_ptr, which also keeps it
  // alive for a thread that finishes after the call has returned.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> thread_ended = ended->get_future();
  auto endless_reader = [ended](const std::filesystem::path&, const ExtractLimits&) {
    DeadlinePoll poll(64);
    while (!poll.passed()) {
    }
    // Reached only once the poll has reported the deadline as passed. The result returned next
    // says Ok, yet the caller must still see TooLarge.
    ended->set_value();
    return Extraction{"late text", {}, Outcome::ok(), {}};
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(extract_file_with(write_file(folder, "a.txt", "x"), limits_with(200ms), endless_reader),
            Extraction::failed(Outcome::too_large()));
  // Guards against giving up early. The clock was started before the file was written, which can
  // only lengthen the measured time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  // Ten seconds is slack for a busy machine; the wait ends as soon as the promise is set.
  EXPECT_EQ(thread_ended.wait_for(10s), std::future_status::ready);
}

// A reader that ignores the deadline keeps its thread, but the next file is not held up by it.
TEST(ExtractFile, NextCallIsNotDelayedByAHungReader) {
  test::TempFolder folder;
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto hung_reader = [released](const std::filesystem::path&, const ExtractLimits&) {
    released.wait();
    return Extraction{"late", {}, Outcome::ok(), {}};
  };
  const auto path = write_file(folder, "a.txt", "words");
  EXPECT_EQ(extract_file_with(path, limits_with(100ms), hung_reader),
            Extraction::failed(Outcome::too_large()));
  // Started after the first call, so the 100 ms spent on the hung reader are not counted.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(extract_file(path, limits_with(10s)).text, "words");
  // The bound lies below the second call's own 10 s limit, so a call that waited for the hung
  // reader until its limit would fail here too.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // Released only after the checks: the first reader has to be blocked still while the second file
  // is read.
  release->set_value();
}

TEST(ExtractFile, ReaderThatFailsUnexpectedlyEndsOnlyItsReading) {
  test::TempFolder folder;
  const auto path = write_file(folder, "a.txt", "x");
  // One result for all three cases: the message is fixed and carries nothing of what was thrown.
  const Extraction stopped =
      Extraction::failed(Outcome::corrupt("the reader stopped unexpectedly on this file"));
  struct Case {
    const char* name;
    ReaderBody body;
  };
  // An exception that leaves a std::thread's function ends the whole program, so each kind has to
  // be caught on the reader thread. The thrown 42 does not derive from std::exception, and a
  // handler for that type alone would miss it.
  const Case cases[] = {
      {"throws a runtime error",
       [](const std::filesystem::path&, const ExtractLimits&) -> Extraction {
         throw std::runtime_error("reader fault");
       }},
      {"runs out of memory",
       [](const std::filesystem::path&, const ExtractLimits&) -> Extraction {
         // Thrown by hand, so memory is not really short while the failure result is built.
         throw std::bad_alloc();
       }},
      {"throws something that is no exception",
       [](const std::filesystem::path&, const ExtractLimits&) -> Extraction { throw 42; }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_file_with(path, kApplicationLimits, c.body), stopped) << c.name;
  }
  // And the next file is read as usual.
  EXPECT_EQ(extract_file(path, kApplicationLimits).status, Outcome::ok());
}

TEST(ExtractFile, LimitBeyondTheClockWaitsWithoutLimit) {
  test::TempFolder folder;
  // The largest nanosecond count is about 292 years. Added to the present clock reading it would
  // overflow, and a deadline that wrapped into the past would end the reading at once instead of
  // giving "abc".
  EXPECT_EQ(
      extract_file(write_file(folder, "a.txt", "abc"), limits_with(std::chrono::nanoseconds::max()))
          .text,
      "abc");
}

} // namespace
} // namespace vemra::extract
