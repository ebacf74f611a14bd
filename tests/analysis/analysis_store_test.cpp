// The analysis store on a real library file, and the tagging pass over it with a fake embedder.
#include "analysis/analysis_store.h"

#include <gtest/gtest.h>

#include "analysis/fake_embedder.h"
#include "analysis/tagging_pass.h"
#include "index/library_file.h"

namespace vemra::analysis {
namespace {

// Checks the document queue, the stored categories, the settings and the vector cache by running
// the store on a real library database, with the tagging pass driven by a fake embedder that
// records its calls. Tests insert rows through add_file or plain SQL, run pass() or one store
// function, then read the result back through the store and through SQL, so the flag and the rows
// are checked apart from the API. GoogleTest builds a new fixture for each test, so the database,
// the recorded calls, the progress list and the cancel flag start afresh.
class StoreTest : public testing::Test {
protected:
  // add_file gives its rows folder_id 1, so this folder has to exist before the first document is
  // added.
  StoreTest() { db.exec("INSERT INTO folders (id, path) VALUES (1, '/docs')"); }

  // A document row; extract "ok" with text gets a content row.
  std::int64_t add_file(const std::string& name, std::optional<std::string> hash,
                        std::optional<std::string> extract, std::optional<std::string> text = {},
                        const std::string& state = "ok") {
    // Values are spliced into the SQL without escaping, so test names, hashes and texts must not
    // contain a single quote. An absent value becomes the bare word NULL, not a quoted string.
    auto quote = [](const std::optional<std::string>& v) {
      return v ? "'" + *v + "'" : std::string("NULL");
    };
    // autotagged is left to its column default, which the tests rely on to mean "still waiting".
    db.exec("INSERT INTO files (folder_id, path, name, size, kind, modified, hash, state, extract) "
            "VALUES (1, '/docs/" +
            name + "', '" + name + "', 10, 'text', 0, " + quote(hash) + ", '" + state + "', " +
            quote(extract) + ")");
    // Relies on the row just inserted having the largest id, which holds while the database
    // assigns the ids itself.
    const std::int64_t id = db.number("SELECT max(id) FROM files");
    if (text)
      db.exec("INSERT INTO content (file_id, text) VALUES (" + std::to_string(id) + ", '" + *text +
              "')");
    return id;
  }

  // A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns
  // a value. The test still fails then, even where it expects the empty list returned here.
  std::vector<std::pair<std::string, float>> tags_of(std::int64_t id) {
    auto rows = file_auto_tags(lib(), id);
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<std::pair<std::string, float>>{};
  }

  // Runs one pass with the fixture's members. Progress is appended and not cleared between passes,
  // so a test that checks it exactly must do so before its next pass.
  vemra::expected<std::uint32_t, AppError> pass() {
    return tag_pending_files(
        lib(), embedder, prototypes, cancel,
        [&](std::uint32_t done, std::uint32_t total) { progress.emplace_back(done, total); });
  }

  index::Library& lib() { return db.library(); }

  // Members are built before the constructor's body runs, so the library is already open when the
  // folder row goes in.
  test::LibraryFile db;
  test::FakeEmbedder embedder;
  // Every document vector scores above 0.4 with "invoice" (all ones) and not with "tax".
  std::vector<Prototype> prototypes = {
      Prototype{std::vector<float>(test::FakeEmbedder::kDims, 1.0f), "invoice"},
      Prototype{std::vector<float>(test::FakeEmbedder::kDims, -1.0f), "tax"}};
  // Handed to the pass by the fixture; a test sets it before calling pass() to cancel.
  std::atomic<bool> cancel{false};
  // The (done, total) pairs in the order the pass reported them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
};

TEST_F(StoreTest, TheQueueHoldsReadAvailableUntaggedDocumentsInIdOrder) {
  const auto a = add_file("a.txt", "h1", "ok", "alpha");
  add_file("unread.txt", "h2", std::nullopt);
  // Reading this document has finished without finding text. It still belongs in the queue, so
  // that the pass can mark it as done.
  const auto c = add_file("empty.txt", std::nullopt, "no_text");
  add_file("gone.txt", "h3", "ok", "gone", "missing");
  const auto e = add_file("tagged.txt", "h4", "ok", "tagged");
  // Only the flag sets this row apart from a.txt, so the flag alone must keep it out.
  db.exec("UPDATE files SET autotagged = 1 WHERE id = " + std::to_string(e));
  auto queue = autotag_queue(lib());
  ASSERT_TRUE(queue.has_value());
  // Two of the five rows are left: the unread, the missing and the already tagged ones drop out. A
  // missing hash comes through as an empty optional, not as an empty string.
  EXPECT_EQ(*queue, (std::vector<PendingFile>{{a, "h1", true}, {c, std::nullopt, false}}));
  EXPECT_EQ(autotag_pending(lib()), 2u);
}

TEST_F(StoreTest, AnEmptyLibraryMakesAPassOfNothing) {
  EXPECT_EQ(autotag_queue(lib())->size(), 0u);
  EXPECT_EQ(pass(), 0u);
  // With nothing waiting, the callback is not even called with (0, 0).
  EXPECT_TRUE(progress.empty());
}

TEST_F(StoreTest, APassTagsEachDocumentOnceAndCachesByHash) {
  const auto a = add_file("a.txt", "same", "ok", "the same words");
  const auto b = add_file("b.txt", "same", "ok", "the same words");
  const auto c = add_file("c.txt", std::nullopt, "ok", "no hash here");
  const auto d = add_file("d.txt", "h4", "no_text");
  // Read successfully, but the text holds no letter or digit, so there is nothing to embed.
  const auto e = add_file("e.txt", "h5", "ok", " ... ");
  // A category left from earlier for a document that now has no text. The pass has to delete it,
  // not just skip the document.
  db.exec("INSERT INTO auto_tags (file_id, category, score) VALUES (" + std::to_string(d) +
          ", 'tax', 0.9)");
  // The total counts documents handled, not embeddings made: the two without usable text are
  // included.
  ASSERT_EQ(pass(), 5u);
  using P = std::pair<std::uint32_t, std::uint32_t>;
  // One report follows each document, with the total fixed at 5 from the start.
  EXPECT_EQ(progress, (std::vector<P>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  // One embedding for the two copies, one for the file without a hash; none for no text.
  EXPECT_EQ(embedder.calls, (std::vector<std::string>{"the same words", "no hash here"}));
  // Only the hash "same" has a cached vector. The file without a hash has no key to be cached
  // under, and the last two documents produced no vector.
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM embeddings"), 1);
  EXPECT_EQ(db.text("SELECT model FROM embeddings"), "fake-model");
  // Both copies get their own category row although they share one embedding. "tax" is missing
  // because its prototype points exactly opposite to "invoice", which turns the sign of the score.
  for (auto id : {a, b, c}) {
    auto tags = tags_of(id);
    ASSERT_EQ(tags.size(), 1u) << id;
    EXPECT_EQ(tags[0].first, "invoice");
  }
  EXPECT_TRUE(tags_of(d).empty()); // its stale row is gone
  EXPECT_TRUE(tags_of(e).empty());
  EXPECT_EQ(autotag_pending(lib()), 0u);
  // All five are marked now, including those without categories, so a second pass finds no work.
  EXPECT_EQ(pass(), 0u);

  // A fresh run rescores from the cache; the file without a hash is embedded again.
  ASSERT_TRUE(reset_auto_tags(lib()).has_value());
  // The reset puts all five back in the queue and deletes their categories but keeps the cached
  // vector, which is what makes the next pass cheap.
  EXPECT_EQ(autotag_pending(lib()), 5u);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM auto_tags"), 0);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM embeddings"), 1);
  ASSERT_EQ(pass(), 5u);
  // Two calls from the first pass plus one now: the two copies are answered from the cache.
  EXPECT_EQ(embedder.calls.size(), 3u);
  EXPECT_EQ(embedder.calls.back(), "no hash here");
}

TEST_F(StoreTest, AnEmbeddingErrorEndsThePassAndKeepsWhatWasStored) {
  const auto a = add_file("a.txt", "h1", "ok", "first");
  const auto b = add_file("b.txt", "h2", "ok", "second");
  // The queue runs in id order, so "first" is embedded and stored before this text fails.
  embedder.fail_on = "second";
  auto result = pass();
  ASSERT_FALSE(result.has_value());
  // The embedder's own message comes last, after the sentence the application puts in front of it.
  EXPECT_EQ(app_error_display(result.error()),
            "Vemra could not work out what kind of document this is: the text could not be "
            "embedded");
  EXPECT_EQ(db.number("SELECT autotagged FROM files WHERE id = " + std::to_string(a)), 1);
  // The failed document stays unmarked, so a later pass tries it again.
  EXPECT_EQ(db.number("SELECT autotagged FROM files WHERE id = " + std::to_string(b)), 0);
  EXPECT_EQ(autotag_pending(lib()), 1u);
}

TEST_F(StoreTest, ACancelBeforeThePassStoresNothing) {
  add_file("a.txt", "h1", "ok", "first");
  cancel.store(true);
  // A cancelled pass is a success with a count of 0, not an error.
  EXPECT_EQ(pass(), 0u);
  EXPECT_TRUE(embedder.calls.empty());
  EXPECT_EQ(autotag_pending(lib()), 1u);
}

TEST_F(StoreTest, StoredCategoriesComeBackHighestFirst) {
  const auto a = add_file("a.txt", "h1", "ok", "text");
  const CategoryScore scores[] = {{"invoice", 0.71f}, {"receipt", 0.66f}};
  ASSERT_TRUE(store_auto_tags(lib(), a, scores).has_value());
  auto tags = tags_of(a);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].first, "invoice");
  // Compared with a tolerance of a few float steps, since the score has been through the database
  // and back.
  EXPECT_FLOAT_EQ(tags[0].second, 0.71f);
  EXPECT_EQ(tags[1].first, "receipt");
  // Storing the categories also marks the document, with no separate call.
  EXPECT_EQ(db.number("SELECT autotagged FROM files WHERE id = " + std::to_string(a)), 1);
  // Replaced as a whole.
  const CategoryScore one[] = {{"tax", 0.5f}};
  ASSERT_TRUE(store_auto_tags(lib(), a, one).has_value());
  EXPECT_EQ(tags_of(a).size(), 1u);
  // An unknown id gives an empty list, not an error.
  EXPECT_TRUE(tags_of(9999).empty());

  auto totals = category_totals(lib());
  ASSERT_TRUE(totals.has_value());
  // Totals follow the current rows: the replaced invoice and receipt rows no longer count, which
  // leaves one document under "tax".
  EXPECT_EQ(*totals, (std::vector<std::pair<std::string, std::uint32_t>>{{"tax", 1}}));
}

// A scan that reset the document between the pass's queue read and its store keeps it waiting.
TEST_F(StoreTest, ADocumentResetMeanwhileIsNotMarked) {
  const auto a = add_file("a.txt", "h1", "ok", "text");
  // Puts the document in the state of one not read yet, as a scan would.
  db.exec("UPDATE files SET extract = NULL WHERE id = " + std::to_string(a));
  const CategoryScore scores[] = {{"invoice", 0.7f}};
  // The store call still succeeds; only the mark is withheld, so the document is not taken as done
  // on the strength of its old text.
  ASSERT_TRUE(store_auto_tags(lib(), a, scores).has_value());
  EXPECT_EQ(db.number("SELECT autotagged FROM files WHERE id = " + std::to_string(a)), 0);
}

TEST_F(StoreTest, SettingsAreOneRowPerKey) {
  // A key that was never set is a success holding an empty optional, so callers can tell it from a
  // failed read.
  EXPECT_EQ(get_setting(lib(), "analysis").value(), std::optional<std::string>());
  ASSERT_TRUE(set_setting(lib(), "analysis", "on").has_value());
  // Setting the same key again must overwrite the row, neither adding a second one nor failing.
  ASSERT_TRUE(set_setting(lib(), "analysis", "on").has_value());
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM settings"), 1);
  EXPECT_EQ(get_setting(lib(), "analysis").value(), std::optional<std::string>("on"));
  ASSERT_TRUE(set_setting(lib(), "analysis", "off").has_value());
  EXPECT_EQ(get_setting(lib(), "analysis").value(), std::optional<std::string>("off"));
}

TEST_F(StoreTest, VectorsRoundTripAndShortTailsAreIgnored) {
  const float v[] = {1.5f, -0.25f, 3.0e-8f};
  ASSERT_TRUE(cache_embedding(lib(), "h", "m", v).has_value());
  auto back = cached_embedding(lib(), "h", "m");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back.value(),
            (std::optional<std::vector<float>>(std::vector<float>{1.5f, -0.25f, 3.0e-8f})));
  // The hash and the model name together form the key, so a vector from one model is not used for
  // another.
  EXPECT_EQ(cached_embedding(lib(), "h", "other model").value(),
            std::optional<std::vector<float>>());
  // Pins the stored byte order, little-endian 32-bit floats: 1.5 is 0x3FC00000, stored as 00 00 C0
  // 3F, and -0.25 is 0xBE800000, stored as 00 00 80 BE. Changing it would make vectors already
  // cached unreadable.
  EXPECT_EQ(db.text("SELECT hex(substr(vec, 1, 8)) FROM embeddings"), "0000C03F000080BE");

  // The first four bytes are 0x3F800000, which is 1.0; the three left over do not make a float and
  // are dropped.
  const std::uint8_t seven[] = {0, 0, 0x80, 0x3F, 1, 2, 3};
  EXPECT_EQ(decode_vector(seven), std::vector<float>{1.0f});
}

} // namespace
} // namespace vemra::analysis
