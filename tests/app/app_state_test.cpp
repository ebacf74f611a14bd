// The managed state's records: Activity and its four updates with the event each sends, and the
// analysis state as the constructor leaves it.
#include "app/app_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/core.h"

namespace vemra::app {
namespace {

// The window side of a shell that only records what reaches the windows.
class RecordingWindows : public shell::WindowSystem {
public:
  // Name and payload of each delivered event, in order of delivery. It has no lock, because the
  // fixture takes events in by running the main queue on the test's own thread, also when other
  // threads made the updates.
  std::vector<std::pair<std::string, std::string>> events;
  void wake_main_loop() override {}
  void deliver_event(std::string_view event, const std::string& payload) override {
    events.emplace_back(std::string(event), payload);
  }
  vemra::expected<void, std::string> open_window(const shell::WindowSpec&) override { return {}; }
  void destroy_window(const std::string&) override {}
  void close_window(const std::string&) override {}
  void show_window(const std::string&) override {}
  void focus_window(const std::string&) override {}
  void set_window_title(const std::string&, const std::string&) override {}
};

class ActivityTest : public testing::Test {
protected:
  // The body runs before the members are destroyed, so the core is shut down while windows, which
  // it was created with, still exists.
  ~ActivityTest() override { core->shutdown(); }

  // The payloads of the "activity-progress" events delivered since the last call.
  std::vector<std::string> delivered() {
    // Since wake_main_loop does nothing here, the test has to run the queue itself before it looks
    // at what was sent.
    core->run_main_queue();
    std::vector<std::string> out;
    for (const auto& [name, payload] : windows.events) {
      EXPECT_EQ(name, "activity-progress");
      out.push_back(payload);
    }
    // Without this the next call would return the old payloads again, and the check for one
    // payload per step would fail.
    windows.events.clear();
    return out;
  }

  // Declared before core because core's initializer takes it: members are initialized in this
  // order and destroyed in reverse.
  RecordingWindows windows;
  std::shared_ptr<shell::Core> core =
      shell::Core::create(shell::Context{}, shell::Hooks{}, windows);
  shell::AppHandle app = core->handle();
  SharedActivity activity;
};

// The steps share one record and build on each other, so their order matters. Each payload is the
// whole record after the step, not just the field that changed.
TEST_F(ActivityTest, EachUpdateChangesTheRecordAndSendsACopy) {
  struct Step {
    const char* name;
    std::function<void()> update;
    const char* payload;
  };
  // The scan count stops at 0, so finishing with none running sends 0. Progress that has reached
  // or passed its total is stored as 0 of 0: 3 of 10 is kept, while 10 of 10 and 12 of 10 both
  // clear the counters. An error outlasts progress and finished scans until the next scan_started
  // sets it to null.
  const Step steps[] = {
      {"finished at 0 stays 0", [&] { scan_finished(activity, app); },
       R"({"scanning":0,"readDone":0,"readTotal":0,"error":null})"},
      {"two scans started", [&] { scan_started(activity, app); },
       R"({"scanning":1,"readDone":0,"readTotal":0,"error":null})"},
      {"second scan", [&] { scan_started(activity, app); },
       R"({"scanning":2,"readDone":0,"readTotal":0,"error":null})"},
      {"0 of 10", [&] { report_progress(activity, app, 0, 10); },
       R"({"scanning":2,"readDone":0,"readTotal":10,"error":null})"},
      {"3 of 10", [&] { report_progress(activity, app, 3, 10); },
       R"({"scanning":2,"readDone":3,"readTotal":10,"error":null})"},
      {"an error keeps the counters",
       [&] { report_error(activity, app, "Vemra could not read /x"); },
       R"({"scanning":2,"readDone":3,"readTotal":10,"error":"Vemra could not read /x"})"},
      {"10 of 10 is none", [&] { report_progress(activity, app, 10, 10); },
       R"({"scanning":2,"readDone":0,"readTotal":0,"error":"Vemra could not read /x"})"},
      {"one scan phase ends", [&] { scan_finished(activity, app); },
       R"({"scanning":1,"readDone":0,"readTotal":0,"error":"Vemra could not read /x"})"},
      {"12 of 10 is none", [&] { report_progress(activity, app, 12, 10); },
       R"({"scanning":1,"readDone":0,"readTotal":0,"error":"Vemra could not read /x"})"},
      {"0 of 0 is none", [&] { report_progress(activity, app, 0, 0); },
       R"({"scanning":1,"readDone":0,"readTotal":0,"error":"Vemra could not read /x"})"},
      {"the other phase ends", [&] { scan_finished(activity, app); },
       R"({"scanning":0,"readDone":0,"readTotal":0,"error":"Vemra could not read /x"})"},
      {"a new scan clears the error", [&] { scan_started(activity, app); },
       R"({"scanning":1,"readDone":0,"readTotal":0,"error":null})"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.update();
    // Comparing with a list of one also checks the number of events: an update that sent none, or
    // two, would fail here.
    EXPECT_EQ(delivered(), std::vector<std::string>{step.payload});
  }
  EXPECT_EQ(activity_snapshot(activity).scanning, 1u);
}

TEST_F(ActivityTest, UpdatesFromManyThreadsEachSendAConsistentCopy) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        scan_started(activity, app);
      for (int i = 0; i < 50; ++i)
        scan_finished(activity, app);
    });
  }
  for (auto& t : threads)
    t.join();
  // Four threads make 50 starts and 50 finishes each, so 4 x 100 = 400 events are due; none may be
  // merged or dropped.
  EXPECT_EQ(delivered().size(), 400u);
  // Each thread finishes only after its own 50 starts, so in no interleaving is there a finish
  // without a start to match. The stop at 0 never swallows one, and 200 starts less 200 finishes
  // leave 0.
  EXPECT_EQ(activity_snapshot(activity), Activity{});
}

TEST_F(ActivityTest, AFailedSendLeavesTheRecordChanged) {
  // The fixture's destructor calls shutdown again after this, so a second call has to be harmless.
  core->shutdown();
  scan_started(activity, app);
  EXPECT_EQ(activity_snapshot(activity).scanning, 1u);
}

TEST(AnalysisState, StartsOffWithTheModelFolderUnderTheDataFolder) {
  AnalysisState state("/data/vemra");
  EXPECT_EQ(state.model_dir, std::filesystem::path("/data/vemra/models/minilm"));
  EXPECT_EQ(state.status(), AnalysisReport{});
  EXPECT_EQ(state.status().phase, "off");
  EXPECT_FALSE(state.status().message);
  EXPECT_FALSE(state.running.load());
  // The second report replaces the first as a whole: 10 becomes 90 and the message "x" is gone
  // instead of being carried over.
  state.store_status(AnalysisReport{phase::kTagging, 10, 90, "x"});
  state.store_status(AnalysisReport{phase::kIdle, 90, 90, std::nullopt});
  EXPECT_EQ(state.status(), (AnalysisReport{phase::kIdle, 90, 90, std::nullopt}));
}

TEST(AppState, StartsZeroedWithAClearStopFlag) {
  // The null first argument will do because nothing below goes through it.
  AppState state(nullptr, "/data/vemra");
  EXPECT_EQ(state.data_dir, std::filesystem::path("/data/vemra"));
  EXPECT_EQ(state.analysis->model_dir, std::filesystem::path("/data/vemra/models/minilm"));
  EXPECT_EQ(activity_snapshot(*state.activity), Activity{});
  EXPECT_FALSE(state.cancel->load());
  EXPECT_TRUE(state.watchers.by_folder.empty());
}

} // namespace
} // namespace vemra::app
