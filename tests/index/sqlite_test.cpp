/*
 * Exercises the SQLite wrapper against a real database file: binding and reading values, error
 * texts, the two statement stores, transactions, row loops, identifier quoting and stopping a
 * running statement. The fixture opens a fresh database with one table, t, for each test, so row
 * counts start from zero. Calls hand back a result that is either a value or an error, so tests
 * check the result first and then read through it. Statements from the stores come as leases, and
 * much of what is tested is what happens when a lease ends, by scope or at the end of an
 * expression.
 */
#include "index/sqlite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "index/temp_folder.h"

namespace vemra::index {
namespace {

class SqliteTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = Connection::open((folder / "t.db").string());
    ASSERT_TRUE(opened) << opened.error().text;
    conn.emplace(std::move(*opened));
    ASSERT_TRUE(conn->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"));
  }

  // Reads the first column of the first row, whatever the query is, so it serves for a single
  // value as well as for a count. A query without rows fails the test at expect_row.
  std::int64_t count(const std::string& sql) {
    auto stmt = conn->prepare(sql);
    EXPECT_TRUE(stmt);
    EXPECT_TRUE(stmt->expect_row());
    return stmt->column_int64(0);
  }

  // Declared before the connection, so it is destroyed after it: the database is closed before its
  // folder goes.
  test::TempFolder folder;
  std::optional<Connection> conn;
  // Stays false for the whole test. interrupt_when refers to the flag it is given, so this one can
  // take the place of a flag that is about to go out of scope.
  const std::atomic<bool> no_stop{false};
};

TEST_F(SqliteTest, BindsAndReadsEveryValueType) {
  auto insert = conn->prepare("INSERT INTO t (id, v) VALUES (?1, ?2)");
  ASSERT_TRUE(insert);
  std::optional<std::string> none;
  // 1 << 40 is 1099511627776, too large for 32 bits, so a value narrowed on the way in or out
  // would show.
  ASSERT_TRUE(insert->bind_all(1, std::int64_t{1} << 40));
  ASSERT_TRUE(insert->run());
  // SQLite refuses new bindings on a statement that has been stepped and not reset, hence a reset
  // between runs.
  insert->reset();
  ASSERT_TRUE(insert->bind_all(2, 2.5));
  ASSERT_TRUE(insert->run());
  insert->reset();
  // The length 3 is needed: read as a C string, the literal would end at the NUL and hold only
  // "a".
  ASSERT_TRUE(insert->bind_all(3, std::string("a\0b", 3)));
  ASSERT_TRUE(insert->run());
  insert->reset();
  ASSERT_TRUE(insert->bind_all(4, none));
  ASSERT_TRUE(insert->run());
  // id is an INTEGER PRIMARY KEY and so the rowid itself. changes() counts the last insert alone,
  // so it gives 1 after four inserts.
  EXPECT_EQ(conn->last_insert_rowid(), 4);
  EXPECT_EQ(conn->changes(), 1);

  auto select = conn->prepare("SELECT v FROM t ORDER BY id");
  ASSERT_TRUE(select);
  // The star takes the value out of the result: true for a row, false at the end. A failed step is
  // an error, not false.
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(select->column_int64(0), std::int64_t{1} << 40);
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(select->column_double(0), 2.5);
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(select->column_text(0), std::string("a\0b", 3));
  ASSERT_TRUE(*select->step());
  EXPECT_TRUE(select->column_is_null(0));
  EXPECT_EQ(select->column_opt_text(0), std::nullopt);
  EXPECT_EQ(select->column_opt_int64(0), std::nullopt);
  EXPECT_FALSE(*select->step());
}

TEST_F(SqliteTest, FailureTexts) {
  struct Case {
    const char* name;
    std::string sql;
    std::string text;
  };
  ASSERT_TRUE(conn->exec("INSERT INTO t (id, v) VALUES (1, 'x')"));
  // Offsets count from the start of the failing statement, not of the batch. In "SELECT 1; SELECT
  // nocol FROM t" the name stands at 17 in the whole text, but at 7 in the second statement, which
  // is also the only one quoted.
  const Case cases[] = {
      {"syntax error with position", "SELEC 1",
       "near \"SELEC\": syntax error in SELEC 1 at offset 0"},
      {"unknown column with position", "SELECT nocol FROM t",
       "no such column: nocol in SELECT nocol FROM t at offset 7"},
      {"position in a later statement of a batch", "SELECT 1; SELECT nocol FROM t",
       "no such column: nocol in SELECT nocol FROM t at offset 7"},
      {"no position", "SELECT x FROM nowhere", "no such table: nowhere"},
      {"constraint", "INSERT INTO t (id, v) VALUES (1, 'y')", "UNIQUE constraint failed: t.id"},
  };
  for (const auto& c : cases) {
    auto done = conn->exec(c.sql);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().kind, AppError::Kind::Database) << c.name;
    EXPECT_EQ(done.error().text, c.text) << c.name;
  }
  EXPECT_EQ(conn->prepare("SELECT 1; SELECT 2").error().text, "Multiple statements provided");
  // Empty statements and comments after the first statement are skipped in the search for a second
  // one; alone, as in the next check, they are accepted.
  EXPECT_EQ(conn->prepare("SELECT 1; ; /* c */ ; SELECT 2").error().text,
            "Multiple statements provided");
  EXPECT_TRUE(conn->prepare("SELECT 1; -- a comment\n ; "));
  EXPECT_EQ(sqlite_error_text(nullptr, SQLITE_NOMEM), "Error code 7: out of memory");
  // A connection with no failure of its own has no message to give.
  EXPECT_EQ(sqlite_error_text(conn->raw(), SQLITE_IOERR_READ), "Error code 266: disk I/O error");
  auto none = conn->prepare("SELECT v FROM t WHERE id = 99");
  ASSERT_TRUE(none);
  // Where step() reports a missing row as false, expect_row() makes it an error.
  EXPECT_EQ(none->expect_row().error().text, "Query returned no rows");
}

TEST_F(SqliteTest, NestedUseOfACachedStatementGetsItsOwnStatement) {
  ASSERT_TRUE(conn->exec("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
  const std::string sql = "SELECT v FROM t WHERE id >= ?1 ORDER BY id";
  auto outer = conn->prepare_cached(sql);
  ASSERT_TRUE(outer);
  ASSERT_TRUE((*outer)->bind_int64(1, 1));
  ASSERT_TRUE(*(*outer)->step());
  EXPECT_EQ((*outer)->column_text(0), "a");
  {
    auto inner = conn->prepare_cached(sql);
    ASSERT_TRUE(inner);
    // With one shared statement, the inner binding and step would disturb the outer loop's
    // position.
    EXPECT_NE((*inner)->raw(), (*outer)->raw());
    ASSERT_TRUE((*inner)->bind_int64(1, 3));
    ASSERT_TRUE(*(*inner)->step());
    EXPECT_EQ((*inner)->column_text(0), "c");
  }
  EXPECT_TRUE(conn->cache().contains(sql));
  // The outer statement goes on from where it was, with its own binding.
  ASSERT_TRUE(*(*outer)->step());
  EXPECT_EQ((*outer)->column_text(0), "b");
}

TEST_F(SqliteTest, ReleasedLeaseIsResetAndClearedAndReused) {
  ASSERT_TRUE(conn->exec("INSERT INTO t (id, v) VALUES (1, 'a')"));
  // The second column shows whether an old binding is left: with the 5 still bound it would be 0,
  // with the binding cleared it is 1.
  const std::string sql = "SELECT count(*), ?1 IS NULL FROM t";
  sqlite3_stmt* first = nullptr;
  {
    auto lease = conn->prepare_cached(sql);
    ASSERT_TRUE(lease);
    ASSERT_TRUE((*lease)->bind_int64(1, 5));
    ASSERT_TRUE(*(*lease)->step()); // left mid-run
    first = (*lease)->raw();
  }
  auto again = conn->prepare_cached(sql);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->raw(), first);
  // Stepped without binding anything, so that a leftover value could be seen.
  ASSERT_TRUE(*(*again)->step());
  EXPECT_EQ((*again)->column_int64(1), 1); // the binding was cleared
}

TEST_F(SqliteTest, CacheKeepsSixteenAndDropsTheLeastRecentlyUsed) {
  auto sql = [](int i) { return "SELECT " + std::to_string(i); };
  // Each lease is a temporary that ends with its statement, so every query is back in the cache
  // before the next is prepared.
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(conn->prepare_cached(sql(i)));
  EXPECT_EQ(conn->cache().size(), 16u);
  ASSERT_TRUE(conn->prepare_cached(sql(0))); // 0 is now the most recent, 1 the least
  ASSERT_TRUE(conn->prepare_cached(sql(16)));
  EXPECT_EQ(conn->cache().size(), 16u);
  EXPECT_TRUE(conn->cache().contains(sql(0)));
  EXPECT_FALSE(conn->cache().contains(sql(1)));
  EXPECT_TRUE(conn->cache().contains(sql(16)));
}

TEST_F(SqliteTest, EvictionNeverFinalizesALeasedStatement) {
  auto held = conn->prepare_cached("SELECT ?1");
  ASSERT_TRUE(held);
  ASSERT_TRUE((*held)->bind_text(1, "kept"));
  // Forty other queries are more than the sixteen the cache keeps, so the held statement would be
  // the oldest and the first to go if leases did not protect it.
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(conn->prepare_cached("SELECT " + std::to_string(i)));
  ASSERT_TRUE(*(*held)->step());
  EXPECT_EQ((*held)->column_text(0), "kept");
}

// The write statements that run once per item stay prepared in a store of their own: reusing
// them neither prepares again nor pushes the frequent queries out of their cache.
TEST_F(SqliteTest, KeptStatementsAreReusedApartFromTheFrequentQueries) {
  // Fills the cache to its limit, so that a single further entry would push out "SELECT 0".
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(conn->prepare_cached("SELECT " + std::to_string(i)));
  const std::string insert = "INSERT INTO t (v) VALUES (?1)";
  sqlite3_stmt* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto kept = conn->prepare_kept(insert);
    ASSERT_TRUE(kept);
    if (first == nullptr)
      first = (*kept)->raw();
    EXPECT_EQ((*kept)->raw(), first) << "run " << i;
    ASSERT_TRUE((*kept)->bind_int64(1, i));
    ASSERT_TRUE((*kept)->run());
  }
  EXPECT_EQ(count("SELECT count(*) FROM t"), 3);
  EXPECT_EQ(conn->cache().size(), 16u);
  EXPECT_TRUE(conn->cache().contains("SELECT 0"));
  EXPECT_FALSE(conn->cache().contains(insert));
  EXPECT_TRUE(conn->kept().contains(insert));

  // A kept statement that failed is reset and works again on its next lease.
  ASSERT_TRUE(conn->exec("CREATE UNIQUE INDEX t_v ON t(v)"));
  {
    auto kept = conn->prepare_kept(insert);
    ASSERT_TRUE(kept);
    // The loop above stored 0, 1 and 2, so 0 breaks the new unique index, while the 7 below does
    // not.
    ASSERT_TRUE((*kept)->bind_int64(1, 0));
    EXPECT_FALSE((*kept)->run());
  }
  auto kept = conn->prepare_kept(insert);
  ASSERT_TRUE(kept);
  ASSERT_TRUE((*kept)->bind_int64(1, 7));
  EXPECT_TRUE((*kept)->run());
}

TEST_F(SqliteTest, TransactionCommitsOrRollsBack) {
  {
    auto tx = Transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->exec("INSERT INTO t (id) VALUES (1)"));
    ASSERT_TRUE(tx->commit());
  }
  {
    auto tx = Transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->exec("INSERT INTO t (id) VALUES (2)"));
  } // left without commit
  // Autocommit is on only when no transaction is open, so this shows that leaving the scope ended
  // it.
  EXPECT_TRUE(conn->autocommit());
  try {
    auto tx = Transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->exec("INSERT INTO t (id) VALUES (3)"));
    throw std::runtime_error("gave up");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(conn->autocommit());
  // The insert of 4 succeeds and must still be undone when the second insert fails; the caller
  // gets the error of that insert.
  auto failed = in_transaction(*conn, [&]() -> DbResult<void> {
    if (auto done = conn->exec("INSERT INTO t (id) VALUES (4)"); !done)
      return done;
    return conn->exec("INSERT INTO t (id) VALUES (1)"); // a duplicate key
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "UNIQUE constraint failed: t.id");
  EXPECT_TRUE(conn->autocommit());
  EXPECT_EQ(count("SELECT count(*) FROM t"), 1);
  // Reads the id of the one row left, not a number of rows: only the committed insert remains.
  EXPECT_EQ(count("SELECT id FROM t"), 1);
}

TEST_F(SqliteTest, RowLoopAndOneRowQuery) {
  ASSERT_TRUE(conn->exec("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
  auto stmt = conn->prepare("SELECT id, v FROM t WHERE id >= ?1 AND v <> ?2 ORDER BY id");
  ASSERT_TRUE(stmt);
  std::vector<std::string> seen;
  // The list fills ?1 and ?2 in order. A row reader may return nothing, as here, or a result that
  // can stop the loop, as below.
  ASSERT_TRUE(run_statement(*stmt, {SqlParam{std::int64_t{1}}, SqlParam{std::string("b")}},
                            [&](Statement& row) { seen.push_back(row.column_text(1)); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));

  // The reader's first error ends the loop and is what comes back.
  stmt->reset();
  int rows = 0;
  // The bindings outlast the reset, so two rows match again; a count of 1 therefore shows that the
  // loop stopped early.
  auto stopped = for_each_row(*stmt, [&](Statement&) -> DbResult<void> {
    ++rows;
    return vemra::unexpected(AppError::database("stop"));
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text, "stop");
  EXPECT_EQ(rows, 1);

  auto one = conn->prepare("SELECT v FROM t WHERE id = ?1");
  ASSERT_TRUE(one);
  ASSERT_TRUE(one->bind_list({SqlParam{std::int64_t{2}}}));
  // value() unwraps the result, which holds an optional: a query without a row gives nullopt here
  // and no error.
  EXPECT_EQ(query_row(*one, [](Statement& row) { return row.column_text(0); }).value(), "b");
  one->reset();
  ASSERT_TRUE(one->bind_list({SqlParam{std::int64_t{9}}}));
  EXPECT_EQ(query_row(*one, [](Statement& row) { return row.column_text(0); }).value(),
            std::nullopt);
}

TEST_F(SqliteTest, QuotedIdentifiersStayOneName) {
  struct Case {
    std::string name, quoted;
  };
  for (const Case& c :
       {Case{"files", "\"files\""}, Case{"a\"b", "\"a\"\"b\""},
        Case{"x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\""}, Case{"", "\"\""}}) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    EXPECT_EQ(quote_identifier(c.name), c.quoted) << c.name;
  }
  const std::string odd = "we\"ird name";
  ASSERT_TRUE(conn->exec("CREATE TABLE " + quote_identifier(odd) + " (x)"));
  ASSERT_TRUE(conn->exec("INSERT INTO " + quote_identifier(odd) + " VALUES (7)"));
  EXPECT_EQ(count("SELECT x FROM " + quote_identifier(odd)), 7);
  EXPECT_EQ(count("SELECT COUNT(*) FROM t"), 0);
}

TEST_F(SqliteTest, AnInjectedCommitFailureRollsTheTransactionBack) {
  InjectedFaults::fail_commit(1);
  auto done = in_transaction(*conn, [&] { return conn->exec("INSERT INTO t (v) VALUES (1)"); });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, kInjectedFaultText);
  EXPECT_TRUE(conn->autocommit());
  EXPECT_EQ(count("SELECT COUNT(*) FROM t"), 0);
  // The fault is used up by the one commit it failed. It is not tied to a connection, so one left
  // pending could reach later commits.
  EXPECT_FALSE(InjectedFaults::pending());
  ASSERT_TRUE(in_transaction(*conn, [&] { return conn->exec("INSERT INTO t (v) VALUES (1)"); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM t"), 1);
}

struct StopCase {
  const char* name;
  Connection::StopCuts cuts;
  bool in_transaction;
  // Whether the long statement is expected to be interrupted once the flag is set.
  bool cut;
};

TEST_F(SqliteTest, InterruptWhenCutsTheStatementsItNames) {
  using Cuts = Connection::StopCuts;
  const std::vector<StopCase> cases = {
      {"everything, outside a transaction", Cuts::Everything, false, true},
      {"everything, inside a transaction", Cuts::Everything, true, true},
      {"outside transactions, outside one", Cuts::OutsideTransactions, false, true},
      {"outside transactions, inside one", Cuts::OutsideTransactions, true, false},
  };
  // Long enough to be looked at many times; a few steps of the machine are never looked at.
  const std::string long_count =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "SELECT count(*) FROM n";
  for (const StopCase& c : cases) {
    std::atomic<bool> stop{false};
    conn->interrupt_when(stop, c.cuts);
    // With the flag still false, the watched statement must run to its end.
    EXPECT_EQ(count(long_count), 100000) << c.name;
    stop = true;
    if (c.in_transaction) {
      // Opened with the flag already set, so the long statement starts inside a transaction that
      // is under the stop rule being tested.
      ASSERT_TRUE(conn->exec("BEGIN DEFERRED")) << c.name;
    }
    auto stmt = conn->prepare(long_count);
    ASSERT_TRUE(stmt) << c.name;
    auto ran = stmt->expect_row();
    EXPECT_EQ(ran.has_value(), !c.cut) << c.name;
    if (!ran) {
      EXPECT_EQ(ran.error().text, "interrupted") << c.name;
    }
    EXPECT_EQ(count("SELECT 1"), 1) << c.name << ": a short statement is never looked at";
    if (c.in_transaction) {
      // An interrupted read leaves the explicit transaction open, so it still has to be ended
      // here, or the next case would start inside it.
      ASSERT_TRUE(conn->exec("COMMIT")) << c.name;
    }
    // The flag is local to this pass of the loop, so the connection must be given another before
    // it is destroyed.
    conn->interrupt_when(no_stop, c.cuts);
  }
}

TEST(Connection, OpeningInAMissingFolderNamesThePath) {
  test::TempFolder folder;
  // SQLite creates a missing database file but not the folders above it, so this open must fail.
  std::string path = (folder / "no" / "such" / "vemra.db").string();
  auto opened = Connection::open(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "unable to open database file: " + path);
}

} // namespace
} // namespace vemra::index
