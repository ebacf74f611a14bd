// Replays the seed corpus of the command-arguments fuzz target (and every finding added to it).
#include <gtest/gtest.h>

#include "fuzz/command_args/exercise.h"
#include "support/corpus_replay.h"

namespace vemra::app {
namespace {

TEST(CommandArgsCorpus, EveryInputIsReadOrRefusedCleanly) {
  test::replay_corpus("command_args",
                      [](auto bytes) { test::exercise_command_args(test::text(bytes)); });
}

} // namespace
} // namespace vemra::app
