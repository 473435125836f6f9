/*
 * Turns the text of a failed git run, or a library's chain of causes, into a category, a summary,
 * suggested actions and a confidence. Both interpret functions pass their text through
 * classify_message, which walks one ordered table of phrases, and both end in
 * build_interpretation, which adds the wording and redacts the raw text. The library path has a
 * step between: when the rules end in `other`, classify_chain looks at the I/O kinds and library
 * classes instead. append_auth_help stands apart, with phrase tests of its own that use neither
 * the table nor the categories.
 */
#include "error_interpretation.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "support/ascii_characters.h"
#include "support/unicode_case.h"
#include "text_trim.h"
#include "url_redaction.h"

namespace pelmor::git {

namespace {

using Category = GitErrorCategory;

// A rule holds when the operation matches (if it names one), the message contains one of
// `any_of`, and (if given) also one of `and_any_of`.
struct Rule {
  // Empty when the rule holds for any operation, including an absent one.
  std::string_view operation;
  std::vector<std::string_view> any_of;
  // Empty when a phrase from `any_of` is enough by itself.
  std::vector<std::string_view> and_any_of;
  Category category;
  float confidence;
};

// Tested in order; the first that holds decides. Texts are lower case.
const std::vector<Rule>& rules() {
  // Built on first use and shared by later calls. Specific phrases have to stay above general
  // ones: "Unable to create '.git/index.lock': Permission denied" is an index_lock because that
  // rule comes before the plain "permission denied" one. A phrase with an upper-case letter would
  // never match, since the message is lowered before the search.
  static const std::vector<Rule> table = {
      {"delete-branch", {"not fully merged"}, {}, Category::unmerged_branch_delete, 0.95f},
      {{},
       {"non-fast-forward", "fetch first", "tip of your current branch is behind"},
       {},
       Category::non_fast_forward,
       0.95f},
      {{}, {"[rejected]"}, {"push"}, Category::non_fast_forward, 0.95f},
      {{}, {"no upstream branch"}, {}, Category::no_upstream, 0.95f},
      {{},
       {"upstream branch of your current branch does not match", "has no such ref was fetched",
        "couldn't find remote ref", "could not find remote ref", "upstream is gone", "remote ref does not exist",
        "no such ref", "no such remote ref"},
       {},
       Category::upstream_missing,
       0.9f},
      {{}, {"remote branch"}, {"not found", "does not exist", "missing"}, Category::upstream_missing, 0.9f},
      {{},
       {"could not resolve host", "failed to connect", "connection timed out", "network is unreachable",
        "connection reset", "operation timed out", "temporary failure in name resolution", "name or service not known",
        "could not resolve hostname", "couldn't connect to server"},
       {},
       Category::network,
       0.85f},
      // git follows this with "Could not read from remote repository" and a word on access rights,
      // but it was answered: there is no repository at that address.
      {{}, {"does not appear to be a git repository"}, {}, Category::remote_missing, 0.9f},
      {{},
       {"authentication failed", "could not read from remote repository", "permission denied (publickey)",
        "permission to ", "repository not found", "terminal prompts disabled", "could not read username",
        "could not read password", "invalid username or password", "http basic: access denied",
        "the requested url returned error: 401", "the requested url returned error: 403", "not authorised to push",
        "not authorized to push", "not allowed to push", "write access to repository not granted"},
       {},
       Category::auth,
       0.9f},
      {{},
       {"you have unmerged paths", "fix conflicts and then commit the result", "resolve all conflicts manually",
        "merge is in progress", "rebase in progress", "cherry-pick is already in progress",
        "revert is already in progress", "you need to resolve your current index first"},
       {},
       Category::conflict_in_progress,
       0.9f},
      // A full disk fails git's lock and temporary files too ("unable to create ...: No space left
      // on device"); the lock is not what is wrong then, and git's own line says what is.
      {{}, {"no space left on device", "disk quota exceeded"}, {}, Category::other, 0.85f},
      {{},
       {"index.lock", "unable to create", "could not lock config file", "cannot lock ref", "failed to lock",
        "lock file already exists"},
       {},
       Category::index_lock,
       0.85f},
      {{}, {"is outside repository", "is beyond a symbolic link"}, {}, Category::invalid_input, 0.85f},
      {{}, {"detected dubious ownership"}, {}, Category::permission, 0.85f},
      {{},
       {"not a git repository", "bad revision", "ambiguous argument", "needed a single revision",
        "your local changes would be overwritten", "please commit your changes or stash them"},
       {},
       Category::repo_state,
       0.75f},
      {{},
       {"permission denied", "access is denied", "read-only file system", "operation not permitted"},
       {},
       Category::permission,
       0.75f},
  };
  return table;
}

// The confidence of a message that no rule explains, well below the 0.75 of the least certain
// rule.
constexpr float fallback_confidence = 0.2f;
// Message rules were written for git's wording; from the library they are a little less certain.
constexpr float library_rule_discount = 0.15f;
// Keeps a discounted confidence above zero, so that even a pure guess from the library still
// carries some weight.
constexpr float library_confidence_floor = 0.1f;
// An I/O kind is a typed value rather than a phrase, yet it ranks just below the 0.85 of the
// network message rule.
constexpr float library_network_confidence = 0.8f;
constexpr float library_class_confidence = 0.7f;

bool contains_any(std::string_view text, const std::vector<std::string_view>& needles) {
  return std::ranges::any_of(needles, [text](std::string_view needle) { return text.find(needle) != text.npos; });
}

// The views point at string literals, so an Explanation can be returned and copied freely;
// build_interpretation turns them into owned strings.
struct Explanation {
  std::string_view summary;
  std::vector<std::string_view> actions;
};

Explanation explain(Category category, std::optional<std::string_view> operation) {
  // An absent operation compares unequal to "push" and so gets the general wording.
  const bool push = operation == "push";
  switch (category) {
    case Category::auth:
      return {"Git could not authenticate with the remote.", {"fix-auth-ssh", "fix-auth-https", "retry"}};
    case Category::network:
      return {"Git could not reach the remote.", {"check-network", "retry"}};
    case Category::non_fast_forward:
      return {push ? "Push was rejected because the remote branch has new commits."
                   : "The remote branch has new commits that are not present locally.",
              {"fetch", "review", "integrate"}};
    case Category::no_upstream:
      return {push ? "This branch does not have an upstream yet." : "This branch does not have an upstream configured.",
              {"set-upstream"}};
    case Category::upstream_missing:
      return {"The configured upstream branch is missing or no longer matches this branch.",
              {"fetch", "repair-upstream"}};
    case Category::conflict_in_progress:
      return {"A merge, rebase, cherry-pick, or revert needs attention first.",
              {"resolve-conflicts", "continue-sequencer", "abort-sequencer"}};
    case Category::index_lock:
      return {"Git could not lock the repository index.", {"unlock-index", "retry"}};
    case Category::repo_state:
      return {"The repository state blocks this operation.", {"review"}};
    case Category::unmerged_branch_delete:
      return {"PELMOR_ERROR_UNMERGED_BRANCH_DELETE", {"force-delete-branch"}};
    case Category::invalid_input:
      return {"Git rejected the supplied input.", {"review"}};
    case Category::tool_unavailable:
      return {"The Git executable or a required Git tool is unavailable.", {"open-settings-git-executable"}};
    case Category::permission:
      return {"Git does not have permission to read or write a required path.", {"review", "retry"}};
    case Category::remote_missing:
      return {"Git found no repository at the remote's address.", {"review"}};
    // Leaves the switch for the general text below. Without a default label, a compiler can warn
    // when a new category has no case here.
    case Category::other:
      break;
  }
  return {"Git failed before the operation could complete.", {"review", "retry"}};
}

// Gives nothing for `unmapped`, which lets classify_chain move on to the next cause instead of
// settling on `other` too early.
std::optional<Category> category_of_library_class(LibraryErrorClass library_class) {
  switch (library_class) {
    case LibraryErrorClass::authentication:
      return Category::auth;
    case LibraryErrorClass::permission:
      return Category::permission;
    case LibraryErrorClass::repository_state:
      return Category::repo_state;
    case LibraryErrorClass::unmapped:
      break;
  }
  return std::nullopt;
}

// The interpretation of a chain that no message rule explains.
MessageClass classify_chain(const FailureChain& chain) {
  // The whole chain is searched for a network error before any library class is considered, so a
  // timeout deep in the chain outranks an authentication class on the outermost cause. The kind
  // `other` does not count, as it says nothing about the network.
  const bool network = std::ranges::any_of(
      chain, [](const FailureCause& cause) { return cause.io_kind && *cause.io_kind != IoErrorKind::other; });
  if (network) return {Category::network, library_network_confidence};
  // The chain runs from the outermost cause inwards, so the outermost class that maps to a
  // category wins.
  for (const auto& cause : chain) {
    if (auto category = category_of_library_class(cause.library_class)) return {*category, library_class_confidence};
  }
  // The discount alone would give 0.2 - 0.15 = 0.05; the floor raises it to 0.1.
  return {Category::other, std::max(fallback_confidence - library_rule_discount, library_confidence_floor)};
}

}  // namespace

MessageClass classify_message(std::optional<std::string_view> operation, std::string_view message) {
  // Lowered once for all rules. Only ASCII letters change, which is enough for the phrases in the
  // table.
  const std::string lowered = support::ascii_lowered(message);
  for (const auto& rule : rules()) {
    // An absent operation is unequal to any named one, so rules tied to an operation are skipped
    // for it.
    if (!rule.operation.empty() && operation != rule.operation) continue;
    if (!contains_any(lowered, rule.any_of)) continue;
    if (!rule.and_any_of.empty() && !contains_any(lowered, rule.and_any_of)) continue;
    // Later rules are not weighed against this one, even when they have a higher confidence. "!
    // [rejected] main -> main (fetch first)" stops at the "fetch first" rule whatever the
    // operation is.
    return {rule.category, rule.confidence};
  }
  return {Category::other, fallback_confidence};
}

InterpretedGitError build_interpretation(GitErrorCategory category, GitBackendSource backend,
                                         std::optional<std::string_view> operation, std::string_view raw_message,
                                         float confidence) {
  // The operation affects only the wording here; the category has already been decided by the
  // caller.
  const Explanation explanation = explain(category, operation);
  // Both interpret functions build their result here, so the raw text of either one goes through
  // redact_url_passwords. Classification happens earlier, on the text as it came in.
  return {
      .category = category,
      .summary = std::string(explanation.summary),
      .suggested_actions = {explanation.actions.begin(), explanation.actions.end()},
      .confidence = std::clamp(confidence, 0.0f, 1.0f),
      .backend = backend,
      .raw_message = redact_url_passwords(raw_message),
      .operation = operation ? std::optional<std::string>(*operation) : std::nullopt,
  };
}

InterpretedGitError interpret_cli_error(std::optional<std::string_view> operation, std::string_view stderr_text,
                                        std::optional<int> status) {
  std::string raw_message(stderr_text);
  // Blank standard error with status 128 becomes "Git exited with status 128."; "fatal: x" becomes
  // "fatal: x" with "(exit status 128)" on a second line. Without a status the text stays as git
  // wrote it.
  if (status && trim(stderr_text).empty()) {
    raw_message = fmt::format("Git exited with status {}.", *status);
  } else if (status) {
    raw_message = fmt::format("{}\n(exit status {})", stderr_text, *status);
  }
  // Classifies git's own text, not raw_message, so the added status line can never match a rule.
  const MessageClass found = classify_message(operation, stderr_text);
  return build_interpretation(found.category, GitBackendSource::GitCli, operation, trim(raw_message), found.confidence);
}

std::string gix_error_message(const FailureChain& chain) {
  std::vector<std::string_view> texts;
  for (const auto& cause : chain) {
    // Wrapping errors often repeat the text of their cause. The texts "a", "", "b", "a" give "a:
    // b"; only exact repeats are dropped, not a text contained in a longer one.
    if (cause.text.empty() || std::ranges::find(texts, cause.text) != texts.end()) continue;
    texts.push_back(cause.text);
  }
  return fmt::format("{}", fmt::join(texts, ": "));
}

InterpretedGitError interpret_gix_error(std::optional<std::string_view> operation, const FailureChain& chain) {
  const std::string message = gix_error_message(chain);
  MessageClass found = classify_message(operation, message);
  // A rule that itself answers `other`, such as the one for a full disk, leads here as well, and
  // its confidence is replaced by that of the chain.
  if (found.category == Category::other) {
    found = classify_chain(chain);
  } else {
    // A rule of 0.95 counts as 0.8 here, and the least certain one, 0.75, as 0.6.
    found.confidence = std::max(found.confidence - library_rule_discount, library_confidence_floor);
  }
  return build_interpretation(found.category, GitBackendSource::RepositoryLibrary, operation, message,
                              found.confidence);
}

std::string append_auth_help(std::string_view stderr_text) {
  // The lowered copy serves the searches only; the returned text keeps git's own spelling.
  const std::string lowered = support::unicode_lower_case(stderr_text);
  auto has = [&lowered](std::string_view needle) { return lowered.find(needle) != std::string::npos; };
  // The remote answered that it has no such repository: no credentials would change that.
  if (has("does not appear to be a git repository")) return std::string(stderr_text);
  // At most one hint is chosen. SSH is tested first, so a text that matches both the SSH and the
  // HTTPS phrases gets the SSH advice.
  std::string_view hint;
  if (has("permission denied (publickey)") || has("could not read from remote repository") ||
      (has("ssh") && has("permission denied"))) {
    hint = "Authentication hint: SSH auth failed. Check your key setup (`ssh-add -l`), SSH agent, and remote URL.";
  } else if (has("could not read username") || has("authentication failed") || has("http basic") ||
             has("access denied") || has("403")) {
    hint =
        "Authentication hint: HTTPS auth failed. Check your credential helper/token (`git config --global "
        "credential.helper`, `gh auth status`).";
  } else if (has("no such device or address") || has("credential")) {
    // Reached only when the HTTPS phrases are absent: "could not read Username for ...: No such
    // device or address" has already taken the hint above.
    hint =
        "Authentication hint: Credential helper may be missing or misconfigured. Verify `git config --show-origin "
        "--get-all credential.helper`.";
  }
  if (hint.empty()) return std::string(stderr_text);
  return fmt::format("{}\n{}", stderr_text, hint);
}

}  // namespace pelmor::git
