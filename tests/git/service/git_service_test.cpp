/*
 * Checks which of two backends each service call reaches, by giving the service two recorders and
 * comparing their call lists before and after the call. The table of calls is expanded from the
 * operation list, so an operation added there with a service route is tested without a change
 * here. The routing suite runs its tests once per backend mode, and each sets the mode before it
 * calls. The other tests cover a refused pull analysis and a git program path that goes from a
 * config file through the settings store to a process that really runs.
 */
#include "git/service/git_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <type_traits>

#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/operation_list.h"
#include "git_fixture.h"
#include "recording_handler.h"
#include "settings/settings.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// The name is compared with what a recorder noted, and the route decides which recorder should
// have noted it.
struct ServiceCall {
  std::string name;
  OperationRoute route;
  std::function<void(const GitService&)> call;
};

// Every pass-through of the service, called with an empty request.
std::vector<ServiceCall> service_calls() {
  std::vector<ServiceCall> calls;
// An operation may take its argument by const reference; remove_cvref_t leaves the plain type,
// which {} can create empty.
#define PELMOR_SERVICE_CALL_ON(name, Argument, route) \
  calls.push_back({#name, OperationRoute::route,      \
                   [](const GitService& service) { (void)service.name(std::remove_cvref_t<Argument>{}); }});
// The route token of a list entry is pasted onto the macro prefix, so each route needs a macro of
// its own: service_cli with a name foo becomes PELMOR_SERVICE_CALL_service_cli(foo, Argument).
#define PELMOR_SERVICE_CALL_service_active(name, Argument) PELMOR_SERVICE_CALL_ON(name, Argument, service_active)
#define PELMOR_SERVICE_CALL_service_cli(name, Argument) PELMOR_SERVICE_CALL_ON(name, Argument, service_cli)
#define PELMOR_SERVICE_CALL_service_custom(name, Argument) PELMOR_SERVICE_CALL_ON(name, Argument, service_custom)
// Operations on these routes get no row in the table. The empty macros must still exist, or their
// entries in the list would not compile.
#define PELMOR_SERVICE_CALL_command_active(name, Argument)
#define PELMOR_SERVICE_CALL_command_cli(name, Argument)
#define PELMOR_SERVICE_CALL_progress(name, Argument)
#define PELMOR_SERVICE_CALL_not_called(name, Argument)
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) PELMOR_SERVICE_CALL_##route(name, Argument)
#include "git/git_operations.def"
  return calls;
}

class GitServiceRouting : public ::testing::TestWithParam<settings::BackendMode> {
 protected:
  // Both recorders stand before service_ because members are initialised in the order of
  // declaration, and the service is built from them.
  std::shared_ptr<RecordingHandler> in_process_ = std::make_shared<RecordingHandler>();
  std::shared_ptr<RecordingHandler> cli_ = std::make_shared<RecordingHandler>();
  GitService service_{in_process_, cli_};
};

TEST_P(GitServiceRouting, ReadsFollowTheBackendSettingAndEverythingElseRunsGit) {
  service_.settings().set_backend_mode(GetParam());
  const bool in_process_reads = GetParam() == settings::BackendMode::default_mode;
  const auto calls = service_calls();
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(calls.empty());

  for (const auto& call : calls) {
    // The recorders keep their calls through the whole loop, so each row is judged by how the
    // sizes change, not by the sizes themselves.
    const auto before_in_process = in_process_->calls().size();
    const auto before_cli = cli_->calls().size();
    call.call(service_);
    const auto in_process_calls = in_process_->calls();
    const auto cli_calls = cli_->calls();
    if (call.route == OperationRoute::service_custom) {
      // The pull analysis runs the command-line body on the checked path, outside both backends.
      EXPECT_EQ(in_process_calls.size(), before_in_process) << call.name;
      EXPECT_EQ(cli_calls.size(), before_cli) << call.name;
      continue;
    }
    // Only service_active follows the setting: in default_mode the in-process list grows by one
    // and the other stays as it was. A service_cli row expects the reverse in both modes.
    const bool expect_in_process = call.route == OperationRoute::service_active && in_process_reads;
    const auto& reached = expect_in_process ? in_process_calls : cli_calls;
    const auto& untouched = expect_in_process ? cli_calls : in_process_calls;
    // A fatal check, since back() below needs a list that is not empty.
    ASSERT_EQ(reached.size(), (expect_in_process ? before_in_process : before_cli) + 1) << call.name;
    EXPECT_EQ(reached.back(), call.name);
    EXPECT_EQ(untouched.size(), expect_in_process ? before_cli : before_in_process) << call.name;
  }
}

TEST_P(GitServiceRouting, TheCommandsReadThroughTheChosenBackend) {
  service_.settings().set_backend_mode(GetParam());
  const auto handler = service_.active_read_handler();
  (void)handler->validate_repo_path("/r");
  (void)handler->get_commit_history(CommitHistoryRequest{});
  (void)service_.cli()->get_numstat(NumstatRequest{});

  // get_numstat is asked of cli() directly, so it lands in the command-line recorder in both
  // modes; with git_cli_only that recorder holds all three names in call order.
  const std::vector<std::string> reads = {"validate_repo_path", "get_commit_history"};
  if (GetParam() == settings::BackendMode::default_mode) {
    EXPECT_EQ(in_process_->calls(), reads);
    EXPECT_EQ(cli_->calls(), std::vector<std::string>{"get_numstat"});
  } else {
    EXPECT_TRUE(in_process_->calls().empty());
    EXPECT_EQ(cli_->calls(), (std::vector<std::string>{"validate_repo_path", "get_commit_history", "get_numstat"}));
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, GitServiceRouting,
                         ::testing::Values(settings::BackendMode::default_mode, settings::BackendMode::git_cli_only),
                         [](const auto& row) {
                           // gtest puts this text into the test's name, where only letters, digits
                           // and underscores are allowed.
                           return std::string(row.param == settings::BackendMode::default_mode ? "Default"
                                                                                               : "GitCliOnly");
                         });

// The recorders answer with io_error("recorded"), so getting the invalid_input error shows that
// the refusal did not come from one of them.
TEST(GitService, ThePullAnalysisRefusesABadPathBeforeAnyBackend) {
  auto in_process = std::make_shared<RecordingHandler>();
  auto cli = std::make_shared<RecordingHandler>();
  GitService service(in_process, cli);
  auto analysis = service.analyze_pull(RepoRequest{.repo_path = "  "});
  ASSERT_FALSE(analysis);
  EXPECT_EQ(analysis.error(), invalid_input("Repository path cannot be empty"));
}

class GitServiceStore : public ::testing::Test {
 protected:
  // run_git takes no service, so the configured program is state outside the fixture; without this
  // reset it would stay set for later tests in the process.
  ~GitServiceStore() override { set_configured_git_executable_path(""); }

  // The stream is a temporary, closed at the end of its statement, so a script is complete on disk
  // before it is run.
  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path config() const { return fixture_.root() / "config" / "config.toml"; }

  test::GitFixture fixture_;
  GitService service_;
};

// The store the service holds sets the program every git run uses.
TEST_F(GitServiceStore, TheStoredGitProgramRunsFromTheNextGitOn) {
  // The space in the file name shows that the path reaches the system as one program and is not
  // split into words.
  const fs::path program = fixture_.root() / "bin" / "my git";
  write(program, "#!/bin/sh\necho stored-program \"$@\"\n");
  fs::permissions(program, fs::perms::owner_all);
  // Single quotes make a TOML literal string, so the double quotes and the outer spaces belong to
  // the value.
  write(config(), "gitExecutablePath = ' \"" + program.string() + "\" '\n");

  service_.settings().initialise_config(config());
  // The setting keeps the text as written, yet the run below finds the program, so the quotes and
  // spaces are taken off only for running it.
  EXPECT_EQ(service_.settings().get_settings().git_executable_path, " \"" + program.string() + "\" ");
  auto output = run_git({.kind = GitRunKind::requested, .arguments = {"version"}});
  ASSERT_TRUE(output) << display_text(output.error());
  EXPECT_EQ(*output, "stored-program version");
}

}  // namespace
}  // namespace pelmor::git
