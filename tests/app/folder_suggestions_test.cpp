// Folder suggestions and surveys on a temporary home with XDG user directories: which folders
// are proposed, in which order and under which names, which are left out for overlapping a
// library folder, and the survey of one folder, through the dispatcher and against the survey the
// commands wrap.
#include "app/folder_suggestions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "app/library_commands.h"
#include "index/folders.h"
#include "index/survey.h"
#include "platform/linux_file_system.h"

namespace vemra::app {
namespace {

namespace fs = std::filesystem;

class FolderSuggestions : public testing::Test {
protected:
  FolderSuggestions() { state = app.state(); }

  fs::path home() const { return app.home(); }
  std::string dir(const std::string& relative) {
    fs::create_directories(home() / relative);
    return (home() / relative).string();
  }
  void file(const std::string& relative, const std::string& content = "x") {
    fs::create_directories((home() / relative).parent_path());
    std::ofstream(home() / relative) << content;
  }
  void user_dirs(const std::string& text) {
    fs::create_directories(app.temp() / "xdg-config");
    std::ofstream(app.temp() / "xdg-config" / "user-dirs.dirs") << text;
  }
  // The entries of a folder in listing order, as full paths.
  std::vector<std::string> listing(const std::string& relative) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(home() / relative))
      out.push_back(entry.path().string());
    return out;
  }
  std::vector<std::string> names(const std::vector<FolderCandidate>& list) {
    std::vector<std::string> out;
    for (const FolderCandidate& c : list)
      out.push_back(c.name);
    return out;
  }

  test::AppFixture app;
  std::shared_ptr<AppState> state;
};

TEST_F(FolderSuggestions, CandidatesComeInOrderWhereTheyAreFolders) {
  dir("Documents");
  dir("Desktop");
  dir("OneDrive/Downloads");
  dir("OneDrive - Contoso");
  dir("onedrive-lowercase");
  file("OneDrive.txt"); // named like a root, but no folder
  dir("Library/CloudStorage/Dropbox");
  dir("Library/CloudStorage/GoogleDrive-ann@example.com");
  file("Documents/a.pdf");
  file("Documents/b.docx");
  file("Documents/~$b.docx");
  // Downloads inside OneDrive is proposed as well as OneDrive itself.
  user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/OneDrive/Downloads\"\n");

  std::vector<FolderCandidate> want = {{"Documents", dir("Documents")},
                                       {"Desktop", dir("Desktop")},
                                       {"Downloads", dir("OneDrive/Downloads")}};
  for (const std::string& entry : listing("")) {
    if (fs::path(entry).filename().string().rfind("OneDrive", 0) == 0 && fs::is_directory(entry))
      want.push_back({fs::path(entry).filename().string(), entry});
  }
  for (const std::string& entry : listing("Library/CloudStorage"))
    want.push_back({fs::path(entry).filename().string(), entry});
  auto got = folder_candidates();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].path, want[i].path);
  }

  // Through the command: every candidate surveyed, as survey_candidates makes them.
  EXPECT_EQ(app.invoke("suggest_folders", "{}"),
            test::ok_json(survey_candidates(got, {}, platform::linux_file_system())));
  const std::string answer = app.invoke("suggest_folders", "{}");
  EXPECT_NE(answer.find(R"("name":"Documents","cloud":false,"documents":2,"onlineOnly":0,)"
                        R"("onlineOnlyBytes":0,"capped":false,"unreadable":false})"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"("name":"Downloads","cloud":true,)"), std::string::npos);

  // The iCloud root only where it exists, named for the service.
  dir("Library/Mobile Documents/com~apple~CloudDocs");
  got = folder_candidates();
  EXPECT_EQ(got.back().name, "iCloud Drive");
  EXPECT_EQ(got.back().path, (home() / "Library/Mobile Documents/com~apple~CloudDocs").string());
}

TEST_F(FolderSuggestions, FoldersOverlappingTheLibraryAreNotProposed) {
  dir("Documents");
  dir("Desktop");
  dir("Dl/Sub");
  dir("OneDrive");
  user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n");
  EXPECT_EQ(names(folder_candidates()),
            (std::vector<std::string>{"Documents", "Desktop", "Downloads", "OneDrive"}));
  // The Documents folder itself, a folder inside Downloads, and Desktop in other letter case.
  for (const std::string& folder : {dir("Documents"), dir("Dl/Sub"), (home() / "DESKTOP").string()})
    ASSERT_TRUE(index::insert_folder(*state->db, folder, true));
  const std::string answer = app.invoke("suggest_folders", "{}");
  EXPECT_EQ(answer, test::ok_json(std::vector<FolderSuggestion>{
                        {dir("OneDrive"), "OneDrive", true, index::Survey{}}}));
}

// A home entry that could not be read ended the whole listing, and the cloud roots after it were
// never proposed. A failed read of a directory cannot be made on a sound file system, so the
// listing's reads are given here.
TEST(ListedNames, AReadThatFailsIsSkippedAndTheListingGoesOn) {
  using Kind = ListingRead::Kind;
  const ListingRead entry_a{Kind::Entry, "OneDrive"};
  const ListingRead entry_b{Kind::Entry, "OneDrive - Firm"};
  const ListingRead failed{Kind::Failed, {}};
  const ListingRead end{Kind::End, {}};
  struct Case {
    const char* name;
    std::vector<ListingRead> reads;
    std::vector<std::string> names;
  };
  const std::vector<ListingRead> failing(kListingFailuresInARow, failed);
  std::vector<ListingRead> failing_then_entry = failing;
  failing_then_entry.insert(failing_then_entry.begin(), entry_a);
  failing_then_entry.push_back(entry_b);
  const Case cases[] = {
      {"no failure", {entry_a, entry_b, end}, {"OneDrive", "OneDrive - Firm"}},
      {"one failure between", {entry_a, failed, entry_b, end}, {"OneDrive", "OneDrive - Firm"}},
      {"failures first", {failed, failed, entry_b, end}, {"OneDrive - Firm"}},
      {"reads that keep failing end it", failing_then_entry, {"OneDrive"}},
      {"nothing", {end}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t next = 0;
    // Past its reads the listing keeps failing, as a broken directory would.
    auto read = [&] { return next < c.reads.size() ? c.reads[next++] : failed; };
    EXPECT_EQ(listed_names(read), c.names);
  }
}

TEST_F(FolderSuggestions, AKnownFolderNamedTwiceIsProposedOnce) {
  dir("Same");
  user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Same\"\nXDG_DESKTOP_DIR=\"$HOME/Same/\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Missing\"\n");
  auto got = folder_candidates();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "Documents");
}

TEST_F(FolderSuggestions, OverlapAndCloudRules) {
  struct Overlap {
    const char* a;
    const char* b;
    bool want;
  };
  const Overlap overlaps[] = {
      {"/home/ann/Documents", "/home/ann/Documents", true},
      {"/home/ann/Documents", "/home/ann/Documents/Tax", true},
      {"/home/ann/Documents/Tax", "/home/ann/Documents", true},
      {"/home/ann/documents/", "/home/ann/DOCUMENTS", true},
      {"/home/ann/ÉTÉ", "/home/ann/été/x", true},
      {"/home/ann/Doc", "/home/ann/Documents", false},
      {"/home/ann/Documents", "/home/bob/Documents", false},
  };
  for (const Overlap& c : overlaps) {
    SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
    EXPECT_EQ(paths_overlap(c.a, c.b), c.want);
  }
  EXPECT_TRUE(looks_like_cloud_folder("/home/ann/DropBox (Work)"));
  EXPECT_TRUE(looks_like_cloud_folder("/mnt/My GOOGLE Drive/papers"));
  EXPECT_TRUE(looks_like_cloud_folder("/home/ann/Library/CloudStorage/x"));
  EXPECT_FALSE(looks_like_cloud_folder("/home/ann/Documents"));
  EXPECT_FALSE(looks_like_cloud_folder("/home/ann/googledrive"));
}

TEST_F(FolderSuggestions, SurveyOfOneFolder) {
  const std::string papers = dir("My Papers");
  file("My Papers/a.pdf");
  file("My Papers/deeper/b.odt");
  file("My Papers/c.unknown");
  const std::string big = dir("Big");
  for (int i = 0; i <= 20'000; ++i) {
    const std::string name = big + "/" + std::to_string(i) + ".txt";
    ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644));
  }
  const auto& files = platform::linux_file_system();
  struct Case {
    std::string path;
    std::string name;
  };
  const Case cases[] = {
      {papers, "My Papers"},
      {papers + "/", "My Papers"},
      {(home() / "nowhere").string(), "nowhere"},
      {papers + "/deeper/..", papers + "/deeper/.."},
      {(home() / "Dropbox stuff").string(), "Dropbox stuff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FolderSuggestion want{c.path, c.name, looks_like_cloud_folder(c.path),
                          index::survey_folder(c.path, index::kSurveyEntryLimit, files)};
    EXPECT_EQ(app.invoke("survey", R"({"path":)" + shell::json_string(c.path) + "}"),
              test::ok_json(want));
  }
  EXPECT_EQ(app.invoke("survey", R"({"path":)" + shell::json_string(papers) + "}"),
            R"({"ok":{"path":)" + shell::json_string(papers) +
                R"(,"name":"My Papers","cloud":false,"documents":2,"onlineOnly":0,)"
                R"("onlineOnlyBytes":0,"capped":false,"unreadable":false}})");
  // More entries than a survey looks at: the counts are lower bounds.
  const std::string capped = app.invoke("survey", R"({"path":)" + shell::json_string(big) + "}");
  EXPECT_NE(capped.find(R"(,"name":"Big","cloud":false,"documents":)"), std::string::npos);
  EXPECT_NE(capped.find(R"("capped":true,"unreadable":false)"), std::string::npos) << capped;
  EXPECT_EQ(app.invoke("survey", R"({"path":"/no/such/folder"})"),
            R"({"ok":{"path":"/no/such/folder","name":"folder","cloud":false,"documents":0,)"
            R"("onlineOnly":0,"onlineOnlyBytes":0,"capped":false,"unreadable":true}})");
}

// Before, a relative path was surveyed from the process's working folder, a path with a NUL only up
// to the NUL (another folder than the one named), and one of any length was walked: add_folder
// refused them, and survey answered counts for them all the same.
TEST_F(FolderSuggestions, SurveyRefusesThePathsThatAddFolderRefuses) {
  const std::string papers = dir("Papers");
  file("Papers/a.pdf");
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "A library folder needs a path."},
      {"relative", "Papers", "Vemra needs the full path of a folder, and Papers is not one."},
      {"\"..\" alone", "..", "Vemra needs the full path of a folder, and .. is not one."},
      {"from here", "./Papers", "Vemra needs the full path of a folder, and ./Papers is not one."},
      {"a NUL inside", papers + std::string(1, '\0') + "/more", std::string(kNulInFolderPathText)},
      {"4,097 bytes", "/" + std::string(4096, 'a'), std::string(kLongFolderPathText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app.invoke("survey", R"({"path":)" + shell::json_string(c.path) + "}"),
              test::err_message(c.message));
  }
}

// survey asks nothing of the library, so it answers while start-up still holds the state back.
TEST(SurveyBeforeStartUp, AnswersWithoutTheState) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  shell::HttpShellOptions options;
  options.before_setup = [gate] { gate.wait(); };
  test::AppFixture app(nullptr, options);
  EXPECT_EQ(app.invoke("survey", R"({"path":"/no/such/folder"})").rfind(R"({"ok":{"path":)", 0),
            0u);
  EXPECT_EQ(
      app.invoke("suggest_folders", "{}"),
      R"({"err":"state not managed for field `state` on command `suggest_folders`: Vemra is still starting"})");
  release.set_value();
  EXPECT_TRUE(app.state());
}

} // namespace
} // namespace vemra::app
