// The real desktop window for the smoke test under a virtual X server: the application's own
// start-up, shell and front end, with every command invocation and its outcome written to a log
// that the test reads ("invoke <name>", "answer <name> ok|err", and each request of the custom
// scheme with its answer). Once the page has loaded its first
// state it is sent "library-changed", so the log also shows that an event reached it (a second
// round of reloads). Commands the application does not have yet are answered from a small library
// of the committed office fixtures, so that the window shows documents; a command the application
// has is always its own.
//
//   vemra_window_check <log file>
//
// With VEMRA_CHECK_ROWS naming a JSON file of document rows (read from the application's own
// library beforehand, so that their previews exist), those rows are the listed documents and every
// search finds them all.
//
// With VEMRA_CHECK_FRAME_PROBE naming a page of another server on 127.0.0.1, every preview is a
// page that stands in for a hostile document in the preview frame: it reports through the scheme
// whether the command bridge's handler reaches it ("scheme vemra://localhost/probe/handler-present"
// or "handler-absent"), sends the command "frame_probe" through it and reports how that went
// ("probe/answered/<the reply>", "probe/refused"), then takes its frame to the other server's page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/run.h"
#include "shell/webkit_shell.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::mutex log_mutex;
std::FILE* log_file = nullptr;

void log_line(const std::string& line) {
  std::lock_guard lock(log_mutex);
  std::fprintf(log_file, "%s\n", line.c_str());
  std::fflush(log_file);
}

// The office fixtures as a one-folder library.
struct CannedLibrary {
  json folders = json::array();
  json files = json::array();
  json kinds = json::array();

  bool rows_given = false;

  CannedLibrary() {
    if (const char* rows = std::getenv("VEMRA_CHECK_ROWS")) {
      std::ifstream in(rows);
      files = json::parse(in, nullptr, false);
      if (!files.is_array())
        files = json::array();
      rows_given = true;
      std::map<std::string, int> counts;
      for (const json& f : files)
        ++counts[f.value("kind", "Other")];
      for (const auto& [k, n] : counts)
        kinds.push_back({k, n});
      folders.push_back(
          {{"id", 1},
           {"path",
            files.empty() ? "/" : fs::path(files[0].value("path", "/")).parent_path().string()},
           {"fetchCloud", false},
           {"files", files.size()},
           {"unavailable", false}});
      return;
    }
    const fs::path dir = fs::path(VEMRA_FIXTURES_DIR) / "office";
    const std::map<std::string, std::string> kind_of = {
        {".doc", "Word"},    {".docx", "Word"},      {".odt", "OdText"},      {".ott", "OdText"},
        {".rtf", "Rtf"},     {".xls", "Excel"},      {".xlsx", "Excel"},      {".ods", "OdSheet"},
        {".ots", "OdSheet"}, {".ppt", "PowerPoint"}, {".pptx", "PowerPoint"}, {".odp", "OdPres"},
        {".otp", "OdPres"}};
    std::map<std::string, int> counts;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir))
      paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::int64_t id = 1;
    for (const fs::path& p : paths) {
      auto kind = kind_of.find(p.extension().string());
      if (kind == kind_of.end())
        continue;
      std::int64_t modified = 1718000000 + id * 86400 * 9;
      files.push_back({{"id", id},
                       {"path", p.string()},
                       {"size", fs::file_size(p)},
                       {"kind", kind->second},
                       {"created", modified - 3600},
                       {"modified", modified},
                       {"hash", nullptr},
                       {"state", "Ok"},
                       {"extract", "Ok"},
                       {"title", nullptr},
                       {"pages", nullptr},
                       {"copies", 1}});
      ++counts[kind->second];
      ++id;
    }
    for (const char* k : {"Pdf", "Word", "Excel", "PowerPoint", "Text", "Markdown", "Rtf", "OdText",
                          "OdSheet", "OdPres", "Other"}) {
      if (counts.count(k))
        kinds.push_back({k, counts[k]});
    }
    folders.push_back({{"id", 1},
                       {"path", dir.string()},
                       {"fetchCloud", false},
                       {"files", files.size()},
                       {"unavailable", false}});
  }

  // The answer, or null JSON for a command this library does not play.
  std::optional<json> answer(const std::string& name) const {
    if (name == "search_files" && rows_given) {
      json hits = json::array();
      for (const json& f : files)
        hits.push_back({{"file", f}, {"snippet", ""}});
      return hits;
    }
    if (name == "list_folders")
      return folders;
    if (name == "list_files")
      return files;
    if (name == "type_counts")
      return kinds;
    if (name == "date_tree")
      return json::array({{{"year", 2024}, {"count", files.size()}, {"months", json::array()}}});
    if (name == "list_tags" || name == "auto_categories" || name == "folder_tree" ||
        name == "tag_counts" || name == "auto_counts" || name == "cloud_status" ||
        name == "tags_of" || name == "auto_tags_of" || name == "search_files" ||
        name == "suggest_folders")
      return json::array();
    if (name == "undo_state")
      return json{{"undo", nullptr}, {"redo", nullptr}};
    if (name == "analysis_status")
      return json{{"enabled", false},   {"modelReady", false}, {"phase", "off"},
                  {"done", 0},          {"total", 0},          {"pending", 0},
                  {"message", nullptr}, {"modelName", ""},     {"downloadBytes", 0}};
    return std::nullopt;
  }
};

// The preview that stands in for a hostile document, taking its frame to `elsewhere` at last.
std::string probe_page(const std::string& elsewhere) {
  return "<!doctype html><meta charset=\"utf-8\"><title>probe</title>"
         "<body style=\"font:16px sans-serif\"><p>A page that is not the application's.</p>"
         "<script>"
         "function report(what){new Image().src='vemra://localhost/probe/'+what;}"
         "var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.vemra;"
         "report(h?'handler-present':'handler-absent');"
         "if(h){try{h.postMessage(JSON.stringify({kind:'invoke',cmd:'frame_probe',args:'{}'}))"
         ".then(function(r){report('answered/'+encodeURIComponent(String(r).slice(0,80)));},"
         "function(){report('refused');});}"
         "catch(e){report('threw');}}"
         "setTimeout(function(){location.href=" +
         json(elsewhere).dump() + ";},1500);</script>";
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vemra_window_check <log file>\n");
    return 2;
  }
  log_file = std::fopen(argv[1], "w");
  if (!log_file)
    return 2;
  static const CannedLibrary canned;
  auto event_sent = std::make_shared<std::once_flag>();

  vemra::shell::Hooks hooks = vemra::app::app_hooks();
  auto real = hooks.invoke;
  hooks.invoke = [real, event_sent](vemra::shell::AppHandle app,
                                    vemra::shell::Invocation& invocation) {
    const std::string name = invocation.command;
    log_line("invoke " + name);
    // The first reload ends with undo_state: then the event goes out, once.
    if (name == "undo_state") {
      std::call_once(*event_sent, [app] {
        std::thread([app] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          app.emit("library-changed", "null");
          log_line("sent library-changed");
        }).detach();
      });
    }
    invocation.reply = vemra::shell::Reply(
        [name, inner = std::make_shared<vemra::shell::Reply>(std::move(invocation.reply))](
            bool ok, std::string json_text) {
          log_line("answer " + name + (ok ? " ok" : " err"));
          if (ok) {
            inner->resolve(std::move(json_text));
          } else {
            inner->reject(std::move(json_text));
          }
        });
    if (!vemra::app::command_table().contains(name)) {
      if (auto value = canned.answer(name)) {
        invocation.reply.resolve(value->dump());
        return true;
      }
    }
    return real(app, invocation);
  };

  // Each request of the custom scheme and its answer: "scheme <uri>", "served <status> <uri>",
  // with "marked" when the page holds a search mark.
  auto real_scheme = hooks.scheme;
  const char* probe = std::getenv("VEMRA_CHECK_FRAME_PROBE");
  const std::string elsewhere = probe ? probe : "";
  hooks.scheme = [real_scheme, elsewhere](vemra::shell::AppHandle app,
                                          vemra::shell::WebRequest request,
                                          vemra::shell::Responder responder) {
    const std::string uri = request.uri;
    log_line("scheme " + uri);
    if (!elsewhere.empty()) {
      if (uri.find("://localhost/probe/") != std::string::npos) {
        responder.respond({204, {}, ""});
        return;
      }
      if (uri.find("://localhost/preview/") != std::string::npos) {
        responder.respond(
            {200, {{"Content-Type", "text/html; charset=utf-8"}}, probe_page(elsewhere)});
        return;
      }
    }
    auto inner = std::make_shared<vemra::shell::Responder>(std::move(responder));
    real_scheme(app, std::move(request),
                vemra::shell::Responder([uri, inner](vemra::shell::WebResponse response) {
                  const bool marked = response.body.find("<mark>") != std::string::npos;
                  log_line("served " + std::to_string(response.status) + " " + uri +
                           (marked ? " marked" : ""));
                  inner->respond(std::move(response));
                }));
  };

  vemra::shell::WebKitShell shell;
  int code = vemra::app::run_with(shell, std::move(hooks));
  std::fclose(log_file);
  return code;
}
