// Replays the search-terms fuzz corpus: every saved search text keeps FTS5 and SQLite content.
#include <gtest/gtest.h>

#include "fuzz/search_terms/search_terms_check.h"
#include "support/corpus_replay.h"

namespace vemra::index {
namespace {

TEST(SearchTermsCorpus, EverySavedTextIsAccepted) {
  vemra::test::replay_corpus("search_terms", [](auto bytes) {
    EXPECT_EQ(test::check_search_text(vemra::test::text(bytes)), "");
  });
}

} // namespace
} // namespace vemra::index
