// The analysis worker and its commands on a real library: the model files served by an HTTPS
// server on 127.0.0.1 (never the real hub), the tiny model run by the real runtime, and every
// "analysis-progress" and "library-changed" the windows would receive.
#include "app/analysis_worker.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <condition_variable>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "analysis/analysis_store.h"
#include "analysis/fake_embedder.h"
#include "analysis/fetch.h"
#include "analysis/https_server.h"
#include "app/analysis_commands.h"
#include "app/app_state.h"
#include "app/commands.h"
#include "index/library.h"
#include "index/temp_folder.h"
#include "shell/core.h"

namespace vemra::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The bytes come back unchanged because the stream is binary. A file that cannot be opened gives
// an empty string and no error, so a missing fixture shows up later as an empty model or
// tokenizer.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// SHA-256 as hex text. It serves two purposes: the digests that the file table expects of the
// downloads, and a distinct `hash` for each document, made from its name in add_document.
std::string digest_of(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return analysis::sha256_hex(std::span<const std::uint8_t>(d, sizeof d));
}

// The window side of a shell that records every event that reaches the windows.
class RecordingWindows : public shell::WindowSystem {
public:
  // Guards `events`. The fixture's helpers take it as well, so a test can read or clear the list
  // while a run is still going on.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  // Nothing sleeps in a main loop here: wait_for runs the shell's main queue itself, so there is
  // nothing to wake.
  void wake_main_loop() override {}
  void deliver_event(std::string_view event, const std::string& payload) override {
    std::lock_guard lock(mutex);
    // The payload is kept as the text that arrived, so a test can compare it character by
    // character or parse it.
    events.emplace_back(std::string(event), payload);
  }
  vemra::expected<void, std::string> open_window(const shell::WindowSpec&) override { return {}; }
  void destroy_window(const std::string&) override {}
  void close_window(const std::string&) override {}
  void show_window(const std::string&) override {}
  void focus_window(const std::string&) override {}
  void set_window_title(const std::string&, const std::string&) override {}
};

// The test thread plays the application's main loop while the analysis runs on a detached worker
// thread. Events reach `windows` when the test runs the main queue, so the tests wait through
// wait_for rather than by sleeping. A test changes what a run does by putting another set into
// `services` before it starts the run.
class AnalysisWorkerTest : public testing::Test {
protected:
  AnalysisWorkerTest() {
    model_bytes = read_file(test::analysis_fixture("tiny.onnx"));
    tokenizer_bytes = read_file(test::analysis_fixture("tokenizer.json"));
    auto& r = server.routes();
    // Holds the answer back while the gate is closed, which keeps a run inside its download for as
    // long as a test needs. The limit of 30 seconds lets the handler end even if the gate is never
    // opened; the model is then sent all the same.
    r.Get("/model", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::unique_lock lock(gate_mutex);
        gate_cv.wait_for(lock, std::chrono::seconds(30), [this] { return gate_open; });
      }
      res.set_content(model_bytes, "application/octet-stream");
    });
    r.Get("/tokenizer", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(tokenizer_bytes, "application/json");
    });
    // The server has to run before make_services, which asks it for the addresses of both files.
    server.start();

    auto opened = index::open_library(data / "vemra.db");
    // A constructor cannot use the ASSERT macros, so a failed set-up throws and the test body does
    // not run.
    if (!opened)
      throw std::runtime_error(app_error_display(opened.error()));
    state = std::make_shared<AppState>(*opened, data.path());
    // add_document puts its files into this folder by the fixed id 1.
    if (!db().lock()->exec("INSERT INTO folders (id, path) VALUES (1, '/docs')"))
      throw std::runtime_error("no folder");
    services = make_services();
  }
  ~AnalysisWorkerTest() override {
    // The order matters. Opening the gate frees a download that is still held, then the wait lets
    // the worker end, and the shell is shut down after that. The worker's thread is detached and
    // cannot be joined, yet it uses members of this fixture, so `running` is the sign that they
    // may go.
    open_gate();
    wait_for([&] { return !state->analysis->running.load(); });
    core->shutdown();
  }

  // Builds a fresh set on each call, so a test can change its own copy without touching the set in
  // use. The addresses and digests are written into fixture members first, since the table built
  // from them refers to those.
  std::shared_ptr<AnalysisServices> make_services() {
    auto s = std::make_shared<AnalysisServices>();
    model_url = server.url("/model");
    tokenizer_url = server.url("/tokenizer");
    model_digest = digest_of(model_bytes);
    tokenizer_digest = digest_of(tokenizer_bytes);
    // The table holds views: the texts live in the fixture.
    s->files = {{"model.onnx", model_url, model_digest, model_bytes.size()},
                {"tokenizer.json", tokenizer_url, tokenizer_digest, tokenizer_bytes.size()}};
    analysis::FetchOptions options;
    // The CA file that belongs to the test server, so that the fetch can check the certificate of
    // 127.0.0.1.
    options.ca_file = test::HttpsServer::ca_file();
    s->fetch = analysis::make_fetch(options);
    s->load_model = [](const fs::path& folder)
        -> vemra::expected<std::unique_ptr<analysis::Embedder>, std::string> {
      auto model = analysis::load_model(folder);
      if (!model)
        return vemra::unexpected(model.error());
      // The loaded model is handed on as a plain Embedder, which is what lets other tests put a
      // FakeEmbedder in its place.
      return std::unique_ptr<analysis::Embedder>(std::move(*model));
    };
    s->start_thread = [](std::function<void()> body) -> vemra::expected<void, std::string> {
      // No one joins this thread; the destructor waits for `running` to clear instead.
      std::thread(std::move(body)).detach();
      return {};
    };
    // A pointer to the fixture's one cache, shared by all sets made here, so it has to outlive
    // them.
    s->verification = &verification;
    return s;
  }

  index::Library& db() { return *state->db; }
  // Takes `services` as it is at the moment of the call: assign a changed set first, then ask for
  // the context.
  AnalysisContext context() {
    return AnalysisContext{state->analysis, state->db, state->cancel, app, services};
  }

  // Adds a document that waits for analysis and returns its id. Text is stored for the extract
  // state "ok" alone; with "no_text", say, the file has no content row. Name and text are placed
  // between SQL quotes as they are, so they must not hold a single quote.
  std::int64_t add_document(const std::string& name, const std::string& text,
                            const std::string& extract = "ok") {
    auto conn = db().lock();
    auto r = conn->exec("INSERT INTO files (folder_id, path, name, size, kind, modified, hash, "
                        "state, extract) VALUES (1, '/docs/" +
                        name + "', '" + name + "', 10, 'text', 0, '" + digest_of(name) +
                        "', 'ok', '" + extract + "')");
    EXPECT_TRUE(r.has_value());
    // Read before the next insert, which may change the connection's last row id.
    const std::int64_t id = conn->last_insert_rowid();
    if (extract == "ok")
      r = conn->exec("INSERT INTO content (file_id, text) VALUES (" + std::to_string(id) + ", '" +
                     text + "')");
    EXPECT_TRUE(r.has_value());
    return id;
  }

  // Writes the setting straight into the library and starts no run, unlike set_analysis, so a test
  // can prepare its documents and services first and then call start_analysis itself.
  void switch_on() { ASSERT_TRUE(analysis::set_setting(db(), "analysis", "on").has_value()); }

  void open_gate() {
    {
      // The flag changes under the mutex so that a handler between its check and its sleep cannot
      // miss the notification.
      std::lock_guard lock(gate_mutex);
      gate_open = true;
    }
    gate_cv.notify_all();
  }

  // Waits (pumping the shell's main queue) until the condition holds; fails after a minute.
  void wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
      // The queue is run before the check because the condition often depends on events that are
      // delivered here. 6000 rounds of 10 ms make the minute.
      core->run_main_queue();
      if (done())
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This marks the test as failed but does not stop it: the caller goes on with its next line.
    ADD_FAILURE() << "the worker did not get there";
  }

  // `ended` keeps its value, so reset it to 0 as well when another run follows. After one run it
  // is 1; with the list emptied, the next run brings the count to 1 again, which is not above 1,
  // and wait_for_run_end would time out.
  void clear_events() {
    std::lock_guard lock(windows.mutex);
    windows.events.clear();
  }

  std::size_t count(const std::string& name) {
    std::lock_guard lock(windows.mutex);
    std::size_t n = 0;
    for (const auto& e : windows.events)
      n += e.first == name;
    return n;
  }

  // Waits for the next end of a run (its "library-changed").
  void wait_for_run_end() {
    // Compares with the count stored by the previous call, not with the count now, so a run that
    // ended before this call is still noticed. Two ends that arrive together are taken as one.
    const std::size_t seen = ended;
    wait_for([&] { return count("library-changed") > seen; });
    ended = count("library-changed");
  }

  std::vector<json> progress_events() {
    std::lock_guard lock(windows.mutex);
    std::vector<json> out;
    for (const auto& [name, payload] : windows.events) {
      if (name == "analysis-progress")
        out.push_back(json::parse(payload));
    }
    return out;
  }
  // The last "analysis-progress" as the windows received it.
  std::string last_progress_payload() {
    std::lock_guard lock(windows.mutex);
    for (auto it = windows.events.rbegin(); it != windows.events.rend(); ++it) {
      if (it->first == "analysis-progress")
        return it->second;
    }
    return {};
  }

  // Shortens each report to its phase and numbers, such as "tagging 10/25", in order of arrival,
  // so that one comparison covers the whole course of a run.
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const json& e : progress_events())
      out.push_back(e["phase"].get<std::string>() + " " + std::to_string(e["done"].get<int>()) +
                    "/" + std::to_string(e["total"].get<int>()));
    return out;
  }

  // Returns the first column of the first row; a query that gives no row fails the test.
  std::int64_t number(const std::string& sql) {
    auto conn = db().lock();
    auto stmt = conn->prepare(sql);
    EXPECT_TRUE(stmt.has_value());
    EXPECT_TRUE(stmt->step().value());
    return stmt->column_int64(0);
  }

  std::string model_bytes;
  std::string tokenizer_bytes;
  std::string model_url;
  std::string tokenizer_url;
  // A member, like `zero_digest` below, because the file table holds views and the text must live
  // as long as the services that use it.
  std::string missing_url;
  std::string model_digest;
  std::string tokenizer_digest;
  const std::string zero_digest = std::string(64, '0');
  std::mutex gate_mutex;
  std::condition_variable gate_cv;
  // Open by default, so a download is held only in a test that closes the gate beforehand.
  bool gate_open = true;
  test::HttpsServer server;
  test::TempFolder data;
  analysis::VerificationCache verification;
  RecordingWindows windows;
  // Declared after `windows`, which it refers to, so the windows are built first and destroyed
  // last.
  std::shared_ptr<shell::Core> core =
      shell::Core::create(shell::Context{}, shell::Hooks{}, windows);
  shell::AppHandle app = core->handle();
  std::shared_ptr<AppState> state;
  std::shared_ptr<AnalysisServices> services;
  std::size_t ended = 0;
};

TEST_F(AnalysisWorkerTest, SwitchingOnDownloadsTagsAndReports) {
  const auto a = add_document("a.txt", "Please pay this invoice within 30 days.");
  const auto b = add_document("b.txt", "the cats");
  // Has no text: it is counted and marked as done with the others, but gets no categories and no
  // embedding. That is why 3 files are tagged below and only 2 embeddings exist.
  const auto c = add_document("c.pdf", "", "no_text");

  auto answer = set_analysis(app, *state, true, services);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->enabled);
  wait_for_run_end();

  EXPECT_TRUE(
      analysis::verify_file(state->analysis->model_dir / "model.onnx", services->files[0].sha256));
  EXPECT_TRUE(analysis::verify_file(state->analysis->model_dir / "tokenizer.json",
                                    services->files[1].sha256));
  const std::uint64_t total = model_bytes.size() + tokenizer_bytes.size();
  const std::vector<std::string> expected = {
      "downloading 0/1",
      // One report per file here: each is smaller than the 2,000,000-byte step; the last is the
      // one where done equals total.
      "downloading " + std::to_string(total) + "/" + std::to_string(total),
      "loading 0/0",
      "tagging 3/3",
      "idle 0/0",
  };
  // The whole list is compared, so one report too many fails as well. Three documents give a
  // single tagging report, the one for the last document.
  EXPECT_EQ(phases(), expected);
  // Compared as text, which also fixes the names and the order of the fields. `downloadBytes` is
  // not the size of the small files served here, so it does not follow the table in `services`.
  EXPECT_EQ(last_progress_payload(),
            R"x({"enabled":true,"modelReady":true,"phase":"idle","done":0,"total":0,"pending":0,)x"
            R"x("message":null,"modelName":"paraphrase-multilingual-MiniLM-L12-v2 (Apache 2.0)",)x"
            R"x("downloadBytes":135391039})x");
  EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE autotagged = 1"), 3);
  EXPECT_EQ(number("SELECT COUNT(*) FROM auto_tags WHERE file_id = " + std::to_string(c)), 0);
  // The tiny model's vectors all point much the same way, so every category is close.
  auto labels_a = auto_tags_of(*state, a);
  ASSERT_TRUE(labels_a.has_value());
  EXPECT_FALSE(labels_a->empty());
  auto labels_b = auto_tags_of(*state, b);
  ASSERT_TRUE(labels_b.has_value());
  auto totals = auto_categories(*state);
  ASSERT_TRUE(totals.has_value());
  EXPECT_FALSE(totals->empty());
  EXPECT_EQ(number("SELECT COUNT(*) FROM embeddings"), 2);

  // A fresh run rescores from the cache and downloads nothing.
  clear_events();
  ended = 0;
  auto rerun = rerun_analysis(app, *state, services);
  ASSERT_TRUE(rerun.has_value());
  wait_for_run_end();
  // No "downloading" report, since both files are already in the model folder. The count of 3
  // shows that the rerun took up documents that were already tagged.
  EXPECT_EQ(phases(), (std::vector<std::string>{"loading 0/0", "tagging 3/3", "idle 0/0"}));
  EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE autotagged = 1"), 3);
  EXPECT_EQ(auto_tags_of(*state, a).value(), *labels_a);
}

TEST_F(AnalysisWorkerTest, SwitchingOffDuringADownloadLetsItFinish) {
  add_document("a.txt", "abc");
  // Closed before the run starts, so the switch-off below is sure to fall inside the download.
  gate_open = false;
  ASSERT_TRUE(set_analysis(app, *state, true, services).has_value());
  wait_for([&] { return !progress_events().empty(); }); // "downloading 0/1"
  auto off = set_analysis(app, *state, false, services);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(off->enabled);
  EXPECT_EQ(off->phase, "off");
  open_gate();
  wait_for_run_end();
  for (const json& e : progress_events()) {
    // Lets through the report sent before the switch-off, "downloading 0/1". Any other, even a
    // download report with progress, must say "off".
    if (e["phase"] != "downloading" || e["done"] != 0) {
      EXPECT_EQ(e["phase"], "off") << e.dump();
    }
  }
  EXPECT_TRUE(fs::exists(state->analysis->model_dir / "model.onnx"));
  // The run went on past its download and tagged the document although the switch was already off.
  EXPECT_EQ(number("SELECT autotagged FROM files"), 1);
  EXPECT_EQ(analysis_status(*state, *services).phase, "off");
}

TEST_F(AnalysisWorkerTest, FailedRunsShowTheirTextUntilTheNextRun) {
  add_document("a.txt", "abc");
  switch_on();
  struct Case {
    const char* name;
    std::function<void(AnalysisServices&)> change;
    std::string message_start;
  } cases[] = {
      {"a wrong digest", [this](AnalysisServices& s) { s.files[0].sha256 = zero_digest; },
       "The downloaded file model.onnx was not the expected one, so it was thrown away."},
      {"a 404",
       [this](AnalysisServices& s) {
         // No route answers this path, hence the 404.
         missing_url = server.url("/nothing");
         s.files[1].url = missing_url;
       },
       "The download failed: The requested URL returned error: 404"},
      {"a model the runtime cannot load",
       [this](AnalysisServices& s) {
         // Serves the tokenizer under the model's name. Digest, size and address change together
         // so that the download passes its checks and the failure comes from loading.
         s.files[0].sha256 = s.files[1].sha256;
         s.files[0].size = s.files[1].size; // a longer body than the size is cut off unread
         s.files[0].url = tokenizer_url;
       },
       "Vemra could not load the language model: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without model files; files left in place could spare the run the download
    // that it is meant to fail in.
    fs::remove_all(state->analysis->model_dir);
    auto changed = make_services();
    c.change(*changed);
    services = changed;
    clear_events();
    ended = 0;
    start_analysis(context());
    wait_for_run_end();
    const json last = progress_events().back();
    EXPECT_EQ(last["phase"], "failed");
    // Only the start is compared, because the text after it can come from the runtime.
    EXPECT_TRUE(last["message"].get<std::string>().starts_with(c.message_start)) << last["message"];
    const AnalysisStatus status = analysis_status(*state, *services);
    EXPECT_EQ(status.phase, "failed");
    EXPECT_EQ(status.message, last["message"].get<std::string>());
    EXPECT_FALSE(fs::exists(state->analysis->model_dir / "model.onnx.part"));
    EXPECT_FALSE(fs::exists(state->analysis->model_dir / "tokenizer.json.part"));
  }
  // The next run's first report clears the message.
  services = make_services();
  clear_events();
  ended = 0;
  // The model folder is not emptied this time: the run has to reach "idle" from whatever the
  // failed load left there.
  start_analysis(context());
  wait_for_run_end();
  EXPECT_EQ(progress_events().front()["message"], nullptr);
  EXPECT_EQ(progress_events().back()["phase"], "idle");
}

TEST_F(AnalysisWorkerTest, WithTheSwitchOffNothingStarts) {
  add_document("a.txt", "abc");
  // Set by hand to show what the status does with the switch off: the phase reads "off", while the
  // numbers and the message stay as stored. `pending` comes from the one untagged document.
  state->analysis->store_status(AnalysisReport{phase::kTagging, 4, 9, "left from before"});
  start_analysis(context());
  EXPECT_FALSE(state->analysis->running.load());
  const AnalysisStatus status = analysis_status(*state, *services);
  EXPECT_EQ(status.phase, "off");
  EXPECT_EQ(status.done, 4u);
  EXPECT_EQ(status.total, 9u);
  EXPECT_EQ(status.message, "left from before");
  EXPECT_EQ(status.pending, 1u);
  EXPECT_FALSE(status.model_ready);

  // Rerun with the switch off clears the categories and starts nothing.
  analysis::CategoryScore scores[] = {{"tax", 0.5f}};
  // Id 1 is the document added above, the first in a new library. The stored category gives the
  // rerun something to clear.
  ASSERT_TRUE(analysis::store_auto_tags(db(), 1, scores).has_value());
  auto rerun = rerun_analysis(app, *state, services);
  ASSERT_TRUE(rerun.has_value());
  EXPECT_EQ(rerun->pending, 1u);
  EXPECT_FALSE(state->analysis->running.load());
  EXPECT_EQ(number("SELECT COUNT(*) FROM auto_tags"), 0);
}

// A worker thread that cannot be created used to leave `running` set, so analysis never ran again.
TEST_F(AnalysisWorkerTest, AThreadThatCannotStartIsReportedAndDoesNotBlockTheNext) {
  add_document("a.txt", "abc");
  switch_on();
  auto failing = make_services();
  // Never calls the body it is given, so the failure is settled within start_analysis and can be
  // checked without waiting.
  failing->start_thread = [](std::function<void()>) -> vemra::expected<void, std::string> {
    return vemra::unexpected(std::string("Resource temporarily unavailable (os error 11)"));
  };
  services = failing;
  start_analysis(context());
  EXPECT_FALSE(state->analysis->running.load());
  const AnalysisStatus status = analysis_status(*state, *services);
  EXPECT_EQ(status.phase, "failed");
  EXPECT_EQ(status.message, "Vemra could not start the analysis: Resource temporarily "
                            "unavailable (os error 11)");
  // The report is already queued; running the queue once delivers it.
  core->run_main_queue();
  EXPECT_EQ(progress_events().size(), 1u);

  services = make_services();
  start_analysis(context());
  wait_for_run_end();
  EXPECT_EQ(number("SELECT autotagged FROM files"), 1);
}

// A start request that came between the worker's last look for waiting documents and its clearing
// of `running` used to be lost: those documents waited for the next scan.
TEST_F(AnalysisWorkerTest, AStartDroppedWhileTheWorkerEndedIsTakenUp) {
  switch_on();
  auto fake = make_services();
  fake->load_model =
      [](const fs::path&) -> vemra::expected<std::unique_ptr<analysis::Embedder>, std::string> {
    return std::unique_ptr<analysis::Embedder>(std::make_unique<test::FakeEmbedder>());
  };
  fake->files.clear(); // nothing to download
  services = fake;
  // A worker is ending: its last look found nothing, and it has not cleared `running` yet.
  state->analysis->running.store(true);
  add_document("late.txt", "queued by a scan that just finished");
  start_analysis(context()); // dropped: a worker still runs
  EXPECT_EQ(number("SELECT autotagged FROM files"), 0);
  // Plays the last step of the ending worker. It has to clear `running` and then take up the
  // document whose start was dropped, and the run it starts uses the fake services carried by this
  // context.
  end_analysis_run(context(), {});
  // The ending run's own "library-changed", then that of the run started for the late document.
  wait_for([&] { return count("library-changed") >= 2 && !state->analysis->running.load(); });
  EXPECT_EQ(number("SELECT autotagged FROM files"), 1);
  EXPECT_FALSE(state->analysis->running.load());
}

TEST_F(AnalysisWorkerTest, APassReportsEveryTenthDocumentAndTheLast) {
  switch_on();
  auto fake = make_services();
  fake->load_model =
      [](const fs::path&) -> vemra::expected<std::unique_ptr<analysis::Embedder>, std::string> {
    return std::unique_ptr<analysis::Embedder>(std::make_unique<test::FakeEmbedder>());
  };
  // With no files to fetch, the run begins at "loading".
  fake->files.clear();
  services = fake;
  // 25 is not a multiple of ten, so the report for the last document is separate from those at 10
  // and 20.
  for (int i = 0; i < 25; ++i)
    add_document("d" + std::to_string(i) + ".txt", "text " + std::to_string(i));
  start_analysis(context());
  wait_for_run_end();
  EXPECT_EQ(phases(), (std::vector<std::string>{"loading 0/0", "tagging 10/25", "tagging 20/25",
                                                "tagging 25/25", "idle 0/0"}));
}

TEST_F(AnalysisWorkerTest, CategoryCommandsFollowTheTableAndLeaveOutUnknownKeys) {
  const auto a = add_document("a.txt", "x");
  const auto b = add_document("b.txt", "y");
  EXPECT_EQ(auto_categories(*state).value().size(), 0u);
  {
    auto conn = db().lock();
    // 'retired' stands for a key that is not among the known categories. It has the highest score,
    // 0.9, so its absence below cannot be due to a low one.
    auto r =
        conn->exec("INSERT INTO auto_tags (file_id, category, score) VALUES (" + std::to_string(a) +
                   ", 'tax', 0.5), (" + std::to_string(a) + ", 'invoice', 0.58), (" +
                   std::to_string(a) + ", 'receipt', 0.52), (" + std::to_string(a) +
                   ", 'retired', 0.9), (" + std::to_string(b) + ", 'tax', 0.7)");
    ASSERT_TRUE(r.has_value());
  }
  auto counts = auto_categories(*state);
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ(to_json(*counts).value(),
            R"([{"id":"invoice","name":"Invoice","count":1},{"id":"receipt","name":"Receipt",)"
            R"("count":1},{"id":"tax","name":"Tax","count":2}])");
  // Invoice 0.58, Receipt 0.52, Tax 0.5: from the highest score down, which is also the
  // alphabetical order here.
  EXPECT_EQ(auto_tags_of(*state, a).value(),
            (std::vector<std::string>{"Invoice", "Receipt", "Tax"}));
  // An id that is not in the library gives an empty list, not an error.
  EXPECT_EQ(auto_tags_of(*state, 424242).value(), std::vector<std::string>{});
}

TEST_F(AnalysisWorkerTest, TheCommandsAreInTheTable) {
  // Checks only that the names are registered; no command is run through the table here.
  const CommandTable& table = command_table();
  for (const char* name :
       {"analysis_status", "set_analysis", "rerun_analysis", "auto_categories", "auto_tags_of"})
    EXPECT_TRUE(table.contains(name)) << name;
}

} // namespace
} // namespace vemra::app
