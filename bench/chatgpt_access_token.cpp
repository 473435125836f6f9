/*
 * Times how long it takes to get a stored access token for an account planted in a temporary
 * directory. The account and its tokens are written first through Storage, then read back through
 * a separate ChatGptAccounts on the same directory. The calls run on one extra thread, and the
 * results are sorted and printed after it has been joined.
 */
#include "chatgpt_access_token.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/chatgpt/chatgpt_accounts.h"
#include "ai/chatgpt/now.h"

namespace pelmor::bench {

namespace {

namespace fs = std::filesystem;
using namespace ai::chatgpt;

constexpr std::string_view case_name = "ChatGPT access token";

// An account signed in with tokens valid for an hour.
bool plant_account(const Storage& store) {
  // Held until the function returns, so the registry and the tokens are written under one lock.
  const auto lock = store.lock();
  if (!lock) return false;
  // The id ties the steps together: the tokens are saved under it and the benchmark asks for
  // "bench" by name.
  const Registration account{.id = "bench",
                             .label = "bench",
                             .issuer = "https://issuer.example",
                             .subject = "bench",
                             .client_id = "bench-client",
                             .signed_in = true,
                             .session_revision = 1};
  // The filler strings come to 3,000 bytes together, so the tokens have some bulk to store and
  // read back.
  const Tokens tokens{.access_token = std::string(1'500, 'a'),
                      .refresh_token = std::string(300, 'r'),
                      .id_token = std::string(1'200, 'i'),
                      .scopes = std::string(sign_in_scope),
                      .expires_at = now() + 3'600};
  // The registry is written first, and the tokens are not attempted if that fails.
  return store.save_registry(Registry{.host_id = "urn:uuid:bench", .accounts = {account}}) &&
         store.save_tokens(account.id, tokens);
}

}  // namespace

void report_chatgpt_access_token(int rounds) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-chatgpt-{}", ::getpid());
  const fs::path directory = folder / "ai-chatgpt";
  if (!plant_account(Storage(directory))) {
    fmt::print("{:<32} skipped: no keyring (run under tests/ai/api/with_private_keyring.sh)\n", case_name);
    fs::remove_all(folder);
    return;
  }
  ChatGptAccounts accounts(directory);
  const auto client = std::make_shared<const support::HttpClient>(support::HttpClientOptions{});
  std::vector<double> times;
  // This flag and the list of times are written by the thread and read after join, so they need no
  // lock.
  bool failed = false;
  // Off the main thread, as the requests ask for it.
  std::thread([&] {
    for (int call = 0; call < std::max(rounds, 20); ++call) {
      const auto start = std::chrono::steady_clock::now();
      const auto token = accounts.access_token("bench", client);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      // One failed call marks the whole benchmark as failed, though the remaining calls still run.
      failed = failed || !token;
      times.push_back(took.count());
    }
  }).join();
  // Removed after the join, when no call can still be reading the directory.
  fs::remove_all(folder);
  if (failed) {
    fmt::print("{:<32} failed\n", case_name);
    return;
  }
  // The median is taken by index and the best from the front, so the order matters here.
  std::ranges::sort(times);
  fmt::print("{:<32} median {:.2f} ms   best {:.2f} ms   aim 10 ms\n", case_name, times[times.size() / 2],
             times.front());
}

}  // namespace pelmor::bench
