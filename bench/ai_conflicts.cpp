/*
 * Times two operations on the same generated merge text: parsing its conflict regions, and
 * fetching a stored session that holds it. Both go through median_and_best, which ignores what a
 * run returns, so the lambdas leave their outcome in a captured variable that is printed with the
 * times.
 */
#include "ai_conflicts.h"

#include <fmt/format.h>

#include <string>

#include "ai/conflicts/conflict_regions.h"
#include "ai/conflicts/conflict_session_store.h"
#include "median_time.h"

namespace pelmor::bench {

namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

// Regions of a few lines each between runs of ordinary lines, as a large merge leaves them.
std::string conflicted_file() {
  std::string text;
  // The size is tested before each append, so the text ends slightly over the limit rather than
  // exactly on it.
  for (int i = 0; text.size() < mebibyte; ++i) {
    text += fmt::format("    let value_{} = compute({});\n    log(value_{});\n", i, i, i);
    // True for i = 0, 20, 40 and so on, which puts 40 ordinary lines between regions and one
    // region near the very start.
    if (i % 20 == 0) {
      text += fmt::format(
          "<<<<<<< HEAD\n    ours({});\n||||||| base\n    base({});\n=======\n    theirs({});\n"
          ">>>>>>> feature\n",
          i, i, i);
    }
  }
  return text;
}

}  // namespace

void report_conflict_parse(int rounds) {
  const std::string text = conflicted_file();
  std::size_t regions = 0;
  const auto [median, best] = median_and_best(rounds, [&] {
    const auto parsed = ai::parse_conflict_regions(text);
    // A failed parse shows up as 0 regions in the printed line.
    regions = parsed ? parsed->size() : 0;
  });
  fmt::print("{:<32} median {:.2f} ms   best {:.2f} ms   {} regions in {:.1f} MiB (aim 20 ms)\n",
             "conflict region parse", median, best, regions, static_cast<double>(text.size()) / mebibyte);
}

void report_conflict_store_copy(int rounds) {
  ai::ConflictSessionStore store;
  const std::string text = conflicted_file();
  // Without a stored entry the lookups below would time a miss, so a failed insert ends the
  // benchmark.
  if (!store.insert("p", ai::ConflictSession::create("/repo", "f", text, std::string(300, 'i'), {}, store.now()))) {
    fmt::print("{:<32} failed\n", "conflict proposal copy");
    return;
  }
  bool found = false;
  const auto [median, best] = median_and_best(rounds, [&] { found = store.get("p").has_value(); });
  fmt::print("{:<32} median {:.3f} ms   best {:.3f} ms   of a {:.1f} MiB proposal (aim 1 ms){}\n",
             "conflict proposal copy", median, best, static_cast<double>(text.size()) / mebibyte,
             found ? "" : " (not found!)");
}

}  // namespace pelmor::bench
