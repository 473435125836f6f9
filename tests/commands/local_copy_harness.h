/*
 * Builds the JSON requests for a local copy, sends them through a command registry and turns what
 * comes back on the progress channel into values a test can compare. Each request built takes a
 * fresh channel number, and the readers look only at the latest one, so a call's records must be
 * read before the next payload is built. A free function builds the matching error text.
 */
#pragma once
// The local copy command as a page reaches it: the real registry with the clone commands beside
// it, the shared slot and cancel flag managed, the feature turned on, and the records of each
// call's channel read back.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_harness.h"
#include "commands/clone_commands.h"
#include "commands/local_copy_commands.h"
#include "git/service/git_service.h"

namespace pelmor::test {

class LocalCopyHarness {
 public:
  explicit LocalCopyHarness(GitFixture& fixture) : harness(fixture) {
    harness.state.manage(flag);
    harness.state.manage(slot);
    commands::register_local_copy_commands(harness.registry);
    commands::register_clone_commands(harness.registry);
    harness.app_state->settings()->set_enable_local_copy(true);
  }

  nlohmann::json payload(const std::string& source, const std::string& destination, std::string_view copy_mode,
                         std::string_view destination_mode = "dropOnTop",
                         std::optional<std::string> branch = std::nullopt) {
    nlohmann::json request = {{"source", source},
                              {"destination", destination},
                              {"copyMode", copy_mode},
                              {"destinationMode", destination_mode}};
    // Without a branch the key is left out altogether, not sent as null.
    if (branch) request["branch"] = *branch;
    // The increment comes first, so the first payload carries "__CHANNEL__:1" and channel_ stays
    // at 1 for records() to read.
    return {{"request", request}, {"onProgress", "__CHANNEL__:" + std::to_string(++channel_)}};
  }

  Answer copy(const std::filesystem::path& source, const std::filesystem::path& destination, std::string_view copy_mode,
              std::string_view destination_mode = "dropOnTop", std::optional<std::string> branch = std::nullopt) {
    return harness.call("local_copy_repo",
                        payload(source.string(), destination.string(), copy_mode, destination_mode, branch));
  }

  // The records of the last call's channel.
  std::vector<nlohmann::json> records() {
    std::vector<nlohmann::json> parsed;
    // A frame that isn't valid JSON throws here and fails the test.
    for (const std::string& frame : harness.frames(channel_)) parsed.push_back(nlohmann::json::parse(frame));
    return parsed;
  }
  // Its phases, in order.
  std::vector<std::string> phases() {
    std::vector<std::string> names;
    for (const auto& record : records()) {
      // Records of other kinds are skipped, but a record with no "kind" throws.
      if (record.at("kind") == "phase") names.push_back(record.at("phase"));
    }
    return names;
  }

  CommandHarness harness;
  // Initialized before the constructor body hands it to the state; a test can reach the same
  // object here.
  std::shared_ptr<git::CloneCancelFlag> flag = std::make_shared<git::CloneCancelFlag>();
  std::shared_ptr<git::LocalCopyOperation> slot = std::make_shared<git::LocalCopyOperation>();

 private:
  std::uint64_t channel_ = 0;
};

// A LocalCopyError's JSON text.
inline std::string copy_error(std::string_view code, std::optional<std::string> path = std::nullopt,
                              std::optional<std::string> detail = std::nullopt) {
  // ordered_json keeps insertion order, so the text can be compared exactly: code "x" alone gives
  // {"code":"x","path":null,"detail":null}. Filling in a path or detail later keeps its place.
  nlohmann::ordered_json error = {{"code", code}, {"path", nullptr}, {"detail", nullptr}};
  if (path) error["path"] = *path;
  if (detail) error["detail"] = *detail;
  return error.dump();
}

}  // namespace pelmor::test
