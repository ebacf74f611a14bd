// Writes that fail part-way leave the library as it was: every step and every commit of a scan
// batch, of storing an extraction, of an undo replay and of a tag action is made to fail in turn
// (the wrapper's injected faults), and each failure must leave every table of the library as it
// was before the operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extract/extraction.h"
#include "index/extraction_pass.h"
#include "index/scan_batch.h"
#include "index/sqlite.h"
#include "index/tag_library.h"
#include "index/tags.h"
#include "index/undo.h"

namespace vemra::index {
namespace {

using test_support::TagLibrary;
using Outcome = vemra::expected<void, AppError>;

// Every row of every table of the main database (the full-text index's own tables included),
// each table's rows sorted.
std::map<std::string, std::vector<std::string>> library_tables(Library& library) {
  auto conn = library.lock();
  std::vector<std::string> names;
  auto listed = conn->prepare("SELECT name FROM main.sqlite_master WHERE type = 'table'");
  EXPECT_TRUE(listed);
  EXPECT_TRUE(for_each_row(*listed, [&](Statement& row) { names.push_back(row.column_text(0)); }));
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& name : names) {
    auto stmt = conn->prepare("SELECT * FROM main." + quote_identifier(name));
    EXPECT_TRUE(stmt) << name;
    std::vector<std::string>& rows = out[name];
    EXPECT_TRUE(for_each_row(*stmt, [&](Statement& row) {
      std::string line;
      for (int i = 0; i < row.column_count(); ++i)
        line += (row.column_is_null(i) ? std::string("NULL") : "'" + row.column_text(i)) + "|";
      rows.push_back(std::move(line));
    }));
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

struct Scenario {
  const char* name;
  // Puts the library in place before the operation (files, tags, earlier steps).
  std::function<void(TagLibrary&)> prepare;
  // The operation under test.
  std::function<Outcome(TagLibrary&)> run;
};

// For n = 1, 2, ...: a fresh library, the nth step (or commit) of the operation made to fail. A
// failed operation must leave every table as it was; the walk ends once the operation runs to its
// end without reaching the fault. Returns how many failures were checked.
int check_each_fault(const Scenario& scenario, bool commits) {
  int failures = 0;
  for (std::uint64_t n = 1; n < 2000; ++n) {
    TagLibrary lib;
    scenario.prepare(lib);
    const auto before = library_tables(lib.library());
    if (commits)
      InjectedFaults::fail_commit(n);
    else
      InjectedFaults::fail_step(n);
    const Outcome outcome = scenario.run(lib);
    const bool reached = !InjectedFaults::pending();
    InjectedFaults::clear();
    if (!reached) {
      EXPECT_TRUE(outcome) << scenario.name
                           << ": fails without a fault: " << app_error_display(outcome.error());
      return failures;
    }
    if (outcome)
      continue; // the fault fell where the operation does not depend on it
    ++failures;
    EXPECT_EQ(library_tables(lib.library()), before)
        << scenario.name << ": fault at " << (commits ? "commit " : "step ") << n << " ("
        << app_error_display(outcome.error()) << ")";
  }
  ADD_FAILURE() << scenario.name << ": the walk did not end";
  return failures;
}

ScanChange upsert(const std::string& path, std::optional<std::string> hash) {
  return {ScanChange::Upsert{1, path, path.substr(path.rfind('/') + 1), 2048, DocKind::Pdf, 50, 100,
                             std::move(hash), Availability::Ok}};
}

std::int64_t first_tag(TagLibrary& lib) {
  return lib.count("SELECT id FROM tags ORDER BY id LIMIT 1");
}

std::vector<std::int64_t> all_files(TagLibrary& lib) {
  std::vector<std::int64_t> ids;
  for (const std::string& id : lib.rows("SELECT id FROM files ORDER BY id"))
    ids.push_back(std::stoll(id));
  return ids;
}

void two_files_and_a_tag(TagLibrary& lib) {
  lib.add_file("a.txt");
  lib.add_file("b.txt");
  ASSERT_TRUE(tag_create(lib.library(), "tax"));
}

void two_tagged_files(TagLibrary& lib) {
  two_files_and_a_tag(lib);
  ASSERT_TRUE(tag_attach(lib.library(), all_files(lib), first_tag(lib)));
}

Outcome undo_once(TagLibrary& lib) {
  auto undone = undo_last(lib.library());
  if (!undone)
    return vemra::unexpected(std::move(undone).error());
  return {};
}

const Scenario kScenarios[] = {
    {"scan batch", [](TagLibrary& lib) { lib.add_file("old.txt"); },
     [](TagLibrary& lib) -> Outcome {
       std::vector<ScanChange> batch;
       batch.push_back(upsert("/1/new.pdf", std::string(64, 'a')));
       batch.push_back(upsert("/1/old.txt", std::string(64, 'b')));
       batch.push_back({ScanChange::SetState{1, Availability::Missing}});
       batch.push_back(upsert("/1/third.pdf", std::nullopt));
       return apply_scan_batch(lib.library(), std::move(batch));
     }},
    {"store of an extraction", [](TagLibrary& lib) { lib.add_file("a.txt"); },
     [](TagLibrary& lib) -> Outcome {
       const PendingFile file{1, "/1/a.txt", 10, 0, std::nullopt};
       const extract::Extraction read{"the words of the document", "A title",
                                      extract::Outcome::ok(), 3};
       return store_extraction(lib.library(), file, read);
     }},
    {"tag attach", two_files_and_a_tag,
     [](TagLibrary& lib) { return tag_attach(lib.library(), all_files(lib), first_tag(lib)); }},
    // The tag is made in the links' transaction: a failure takes it back with them.
    {"tagging under a new name", two_files_and_a_tag,
     [](TagLibrary& lib) -> Outcome {
       std::vector<std::int64_t> ids = all_files(lib);
       ids.push_back(999); // no longer in the library: left out
       auto tagged = tag_files(lib.library(), ids, "receipts");
       if (!tagged)
         return vemra::unexpected(std::move(tagged).error());
       return {};
     }},
    {"tag detach", two_tagged_files,
     [](TagLibrary& lib) { return tag_detach(lib.library(), all_files(lib), first_tag(lib)); }},
    {"tag rename", two_tagged_files,
     [](TagLibrary& lib) { return tag_rename(lib.library(), first_tag(lib), "taxes"); }},
    {"tag delete", two_tagged_files,
     [](TagLibrary& lib) { return tag_delete(lib.library(), first_tag(lib)); }},
    {"undo replay", two_tagged_files, undo_once},
    {"redo replay",
     [](TagLibrary& lib) {
       two_tagged_files(lib);
       ASSERT_TRUE(undo_last(lib.library()));
     },
     [](TagLibrary& lib) -> Outcome {
       auto redone = redo_last(lib.library());
       if (!redone)
         return vemra::unexpected(std::move(redone).error());
       return {};
     }},
};

TEST(Rollback, AFailedStepLeavesTheLibraryAsItWas) {
  for (const Scenario& scenario : kScenarios) {
    // Every operation here writes, so some step of it must be able to fail it.
    EXPECT_GT(check_each_fault(scenario, false), 0) << scenario.name;
  }
}

TEST(Rollback, AFailedCommitLeavesTheLibraryAsItWas) {
  for (const Scenario& scenario : kScenarios) {
    EXPECT_GT(check_each_fault(scenario, true), 0) << scenario.name;
  }
}

TEST(InjectedFaults, FailTheNthStepOnceWithTheirText) {
  TagLibrary lib;
  auto conn = lib.library().lock();
  auto stmt = conn->prepare("SELECT 1");
  ASSERT_TRUE(stmt);
  InjectedFaults::fail_step(2);
  EXPECT_TRUE(stmt->step());
  stmt->reset();
  auto failed = stmt->step();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), AppError::database(std::string(kInjectedFaultText)));
  EXPECT_FALSE(InjectedFaults::pending());
  stmt->reset();
  EXPECT_TRUE(stmt->step());
}

} // namespace
} // namespace vemra::index
