/*
 * Checks how a cloud service is recognised from a path, how that and the file's attribute bits
 * give the cloud state, and when the command that frees local space is run. The fixture writes
 * real files to a temporary tree but injects the attribute bits by path, and a fake runner records
 * each command and returns a preset result, so no program is started. Most tests are tables whose
 * rows share the fixture, so what one row sets must be cleared or replaced before the next.
 */
#include "index/cloud.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/linux_file_system.h"
#include "support/file_tree.h"

namespace vemra::index {
namespace {

using platform::InjectedFileAttributes;
using platform::ProcessExit;
using test::FileTree;

// Placeholder bits as a cloud service sets them; any one of the three marks a placeholder.
constexpr std::uint32_t kPlaceholder = platform::kAttributeRecallOnDataAccess;

// Stands in for the "attrib" program, which this machine does not have.
class FakeRunner final : public platform::ProcessRunner {
public:
  // Exit code, signal, standard output and standard error; the default is a run that succeeds and
  // prints nothing. A test can put a failed exit or a start error here.
  vemra::expected<ProcessExit, std::error_code> result = ProcessExit{0, 0, "", ""};
  // Mutable because run() is const. Holds one argument list for each call, in order.
  mutable std::vector<std::vector<std::string>> calls;

  vemra::expected<ProcessExit, std::error_code>
  run(const std::vector<std::string>& argv) const override {
    calls.push_back(argv);
    return result;
  }
};

// The failure text of make_online_only, or a mark of success that no failure text has.
std::string failure_of(const vemra::expected<void, std::string>& made) {
  // The mark matters where a failure has an empty text, as with exit code 5 below: an empty string
  // for success would make the two look alike.
  return made ? std::string("<succeeded>") : made.error();
}

// The rows fix the matching as blind to case and not bound to whole folder names: ICLOUD-export
// counts as iCloud, while Google-Drive and "one drive" match nothing.
TEST(CloudProvider, NamesTheServiceFromThePath) {
  struct Case {
    const char* path;
    std::optional<std::string> provider;
  };
  for (const Case& c : {
           // This path does not contain the word icloud in any case, so the service has to be
           // recognised by another part of it.
           Case{"/home/me/Library/Mobile Documents/com~apple~CloudDocs/a.pdf", "iCloud"},
           Case{"/home/me/iCloudDrive/a.pdf", "iCloud"},
           Case{"/media/archive/ICLOUD-export/a.pdf", "iCloud"},
           Case{"/home/me/OneDrive/Tax/2023.pdf", "OneDrive"},
           Case{"/home/me/OneDrive - Contoso/a.pdf", "OneDrive"},
           Case{"/home/me/DROPBOX/a.pdf", "Dropbox"},
           Case{"/home/me/Google Drive/a.pdf", "Google Drive"},
           Case{"/home/me/GoogleDrive/a.pdf", "Google Drive"},
           // The file name counts as much as the folders.
           Case{"/home/me/Docs/dropbox-invoice.pdf", "Dropbox"},
           // Two services named: the one tested first.
           Case{"/home/me/Dropbox/OneDrive backup/a.pdf", "OneDrive"},
           Case{"/home/me/Google Drive/icloud.pdf", "iCloud"},
           // Bytes that are no text do not hide the service.
           Case{"/home/me/\xff\xfe/Dropbox/a.pdf", "Dropbox"},
           Case{"/home/me/Docs/a.pdf", std::nullopt},
           Case{"/home/me/Google-Drive/a.pdf", std::nullopt},
           Case{"/home/me/one drive/a.pdf", std::nullopt},
       }) {
    EXPECT_EQ(cloud_provider(c.path), c.provider) << c.path;
  }
}

// Gives each test a temporary tree, the real metadata reader, injected attributes and the fake
// runner. file() prepares one path, and services() bundles the parts for the call under test.
class CloudFileTest : public ::testing::Test {
protected:
  // The example paths live below the temporary tree; a path under "gone/" is never written.
  std::string file(const std::string& relative, std::uint32_t bits = 0) {
    std::string full = tree.path(relative);
    // Skipping the write leaves a path that names a file which does not exist; bits can still be
    // injected for it.
    if (relative.rfind("gone/", 0) != 0)
      tree.write(relative, "content");
    // Zero bits set nothing and do not remove bits injected earlier for the same path, hence the
    // clear() calls in the tables.
    if (bits != 0)
      attributes.set(full, bits);
    return full;
  }
  // A null runner stands for a system that has no program to free the space.
  CloudServices services(const platform::ProcessRunner* with) {
    return CloudServices{metadata, attributes, with};
  }

  FileTree tree;
  platform::LinuxFileMetadata metadata;
  InjectedFileAttributes attributes;
  FakeRunner runner;
};

// A service in the path is enough for a result, even if the file is gone. Without one, a readable
// file needs a placeholder bit and is then reported under the name "the cloud"; the bit 0x20 is
// none of the three and gives no result.
TEST_F(CloudFileTest, InfoFollowsTheServiceAndThePlaceholderBits) {
  struct Case {
    const char* name;
    const char* relative;
    std::uint32_t bits;
    std::optional<CloudInfo> info; // with a runner; without one, can_free is false
  };
  for (const Case& c : {
           Case{"online-only OneDrive file", "home/me/OneDrive/Tax/2023.pdf", kPlaceholder,
                CloudInfo{"OneDrive", true, true}},
           Case{"local OneDrive copy", "home/me/OneDrive/Tax/2023.pdf", 0,
                CloudInfo{"OneDrive", false, true}},
           Case{"local folder named like a service", "media/archive/ICLOUD-export/a.pdf", 0,
                CloudInfo{"iCloud", false, true}},
           Case{"placeholder of an unknown service", "srv/sync/a.pdf", kPlaceholder,
                CloudInfo{"the cloud", true, true}},
           Case{"recall on open", "srv/sync/b.pdf", platform::kAttributeRecallOnOpen,
                CloudInfo{"the cloud", true, true}},
           Case{"offline", "srv/sync/c.pdf", platform::kAttributeOffline,
                CloudInfo{"the cloud", true, true}},
           Case{"other attribute bits", "srv/sync/d.pdf", 0x20, std::nullopt},
           Case{"local file", "home/me/Docs/a.pdf", 0, std::nullopt},
           Case{"gone, in a service's folder", "gone/Dropbox/a.pdf", 0,
                CloudInfo{"Dropbox", false, true}},
           // Bits reported for a file that cannot be read are not believed.
           Case{"gone, with placeholder bits", "gone/sync/a.pdf", kPlaceholder, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.relative, c.bits);
    EXPECT_EQ(cloud_info(path, services(&runner)), c.info);
    // Without a runner only can_free changes: {"OneDrive", true, true} becomes {"OneDrive", true,
    // false}, and a file with no cloud state still has none.
    std::optional<CloudInfo> here = c.info;
    if (here)
      here->can_free = false;
    EXPECT_EQ(cloud_info(path, services(nullptr)), here);
    // The second row uses the path of the first with no bits; if they were left in place, the
    // local copy would look online-only.
    attributes.clear(path);
  }
}

// A row with a failure text must be turned down before the runner is reached; any other row must
// lead to exactly one command.
TEST_F(CloudFileTest, MakingOnlineOnlyRunsAttribOnlyWhenThereIsLocalSpaceToFree) {
  struct Case {
    const char* name;
    const char* relative;
    std::uint32_t bits;
    std::optional<std::string> failure; // none: attrib runs and succeeds
  };
  for (const Case& c : {
           Case{"online-only OneDrive file", "home/me/OneDrive/Tax/2023.pdf", kPlaceholder,
                std::string(kAlreadyOnlineOnlyText)},
           Case{"local OneDrive copy", "home/me/OneDrive/Tax/2023.pdf", 0, std::nullopt},
           Case{"local folder named like a service", "media/archive/ICLOUD-export/a.pdf", 0,
                std::nullopt},
           Case{"placeholder of an unknown service", "srv/sync/a.pdf", kPlaceholder,
                std::string(kAlreadyOnlineOnlyText)},
           Case{"local file", "home/me/Docs/a.pdf", 0, std::string(kNotCloudText)},
           Case{"gone, in a service's folder", "gone/Dropbox/a.pdf", 0, std::nullopt},
           Case{"a name with spaces is one argument", "home/me/Google Drive/My taxes.pdf", 0,
                std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    // The runner is shared by the rows, and the checks below compare its whole list of calls.
    runner.calls.clear();
    std::string path = file(c.relative, c.bits);
    auto made = make_online_only(path, services(&runner));
    if (c.failure) {
      EXPECT_EQ(failure_of(made), *c.failure);
      EXPECT_TRUE(runner.calls.empty());
    } else {
      EXPECT_TRUE(made.has_value()) << made.error();
      // The path is passed whole as the fourth argument, so "My taxes.pdf" needs no quoting. In
      // Windows attrib, +U sets the unpinned attribute and -P clears the pinned one.
      EXPECT_EQ(runner.calls,
                (std::vector<std::vector<std::string>>{{"attrib", "+U", "-P", path}}));
    }
    attributes.clear(path);
  }
}

TEST_F(CloudFileTest, AttribFailuresAreReportedAsItsOwnText) {
  // The folder name alone makes this a cloud file without placeholder bits, so each row gets as
  // far as the runner and only the handling of its result differs.
  std::string path = file("gone/Dropbox/a.pdf");
  struct Case {
    const char* name;
    vemra::expected<ProcessExit, std::error_code> result;
    std::string failure;
  };
  // In the first row the byte ff becomes the replacement character ef bf bd, and the blanks and
  // line end around the text go. The third row has a no-break space in front and an ideographic
  // space behind. Its literal is split after \xa0 because the d and e of "denied" would otherwise
  // be read as more hex digits.
  for (const Case& c : {
           Case{"exit code 1: standard error, trimmed, bad bytes replaced",
                ProcessExit{1, 0, "ignored output", " \t\xff access denied\r\n"},
                "\xef\xbf\xbd access denied"},
           Case{"exit code 5 with nothing said", ProcessExit{5, 0, "", ""}, ""},
           Case{"white space is trimmed by Unicode's measure",
                ProcessExit{2, 0, "",
                            "\xc2\xa0"
                            "denied\xe3\x80\x80\n"},
                "denied"},
           Case{"ended by a signal", ProcessExit{std::nullopt, 9, "", "killed"}, "killed"},
           Case{"cannot be started",
                vemra::unexpected(std::make_error_code(std::errc::no_such_file_or_directory)),
                std::make_error_code(std::errc::no_such_file_or_directory).message()},
       }) {
    SCOPED_TRACE(c.name);
    runner.result = c.result;
    // Exit code 5 with no output is still a failure, only with an empty text; the exit code is not
    // put into words.
    EXPECT_EQ(failure_of(make_online_only(path, services(&runner))), c.failure);
  }
}

// Linux has no program that frees a cloud file's local copy: nothing runs, and the reason says
// so; the files that need nothing are still told apart as such.
TEST_F(CloudFileTest, WithoutAProgramToFreeSpaceNothingRuns) {
  // One file for each answer: local space that could be freed, a placeholder that has none, and a
  // file outside any cloud folder.
  std::string local = file("home/me/OneDrive/Tax/2023.pdf");
  std::string placeholder = file("home/me/OneDrive/Tax/2024.pdf", kPlaceholder);
  std::string plain = file("home/me/Docs/a.pdf");

  std::string freed = failure_of(make_online_only(local, services(nullptr)));
  EXPECT_EQ(freed, kCannotFreeHereText);
  // Not one of the texts that the application counts as nothing to do.
  EXPECT_EQ(freed.find("already online only"), std::string::npos);
  EXPECT_EQ(freed.find("not in a cloud folder"), std::string::npos);

  // These two answers are the same as with a runner, so the state of the file decides before the
  // absence of a program does.
  EXPECT_EQ(failure_of(make_online_only(placeholder, services(nullptr))), kAlreadyOnlineOnlyText);
  EXPECT_EQ(failure_of(make_online_only(plain, services(nullptr))), kNotCloudText);
  EXPECT_TRUE(runner.calls.empty());
}

} // namespace
} // namespace vemra::index
