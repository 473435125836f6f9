/*
 * Joins four constant pieces of TOML and three default strings into one text. Each piece but the
 * last stops just after an opening quote, and the piece that follows begins with the closing one,
 * so they fit together only in the order in which config_template() appends them. The update
 * endpoint and the two AI prompts come from their constants; the other values are typed out here,
 * and nothing but care keeps them equal to the defaults of the record.
 */
#include "settings/config_template.h"

#include <string_view>

#include "settings/ai/ai_extension_settings.h"
#include "settings/settings.h"

namespace pelmor::settings {
namespace {

// These keys stand before any table header, so TOML puts them in the root table. An enumeration
// value has to be spelled exactly as its description names it, "GitCliOnly" but "commitAndPush",
// and a number has to match the initialiser in Settings, such as 8000 for errorToastClearDelayMs.
// The supported text scales, the minimum of 1000 and the fetch intervals repeat what the
// normalising functions in settings.cpp accept, so a change there needs one here. The raw string
// ends right after the quote that opens updateEndpoint's value.
constexpr std::string_view before_update_endpoint = R"(# Backend used for Git operations.
# "Default" tries the preferred backend first, then falls back when needed.
# "GitCliOnly" always uses the system Git CLI.
backendMode = "Default"

# Whether to show the result log by default at launch
showResultLog = false

# UI theme mode.
# "System" follows the operating system preference.
# "Light" uses the light theme.
# "Dark" uses the dark theme.
# Edit themes/light.toml and themes/dark.toml in the config folder to customise colours.
themeMode = "System"

# UI text scale.
# Supported values: 0.9, 1.0, 1.1, 1.2, 1.3.
uiTextScale = 1.0

# Whether to wrap long lines in diff views.
wrapDiffLines = false

# Experimental: enable Local Copy in the Clone window and CLI.
enableLocalCopy = false

# Whether error messages stay open until dismissed.
persistentErrorToasts = false

# Error message auto-close delay in milliseconds when errors are not kept open.
# Minimum: 1000.
errorToastClearDelayMs = 8000

# Width of the left pane in pixels.
leftPaneWidth = 300

# Width of the right pane in pixels.
rightPaneWidth = 420

# Whether to show a confirmation dialogue before reverting changes.
confirmRevert = true

# Avatar provider for commit authors.
# "Off" disables author avatars.
# "Libravatar" fetches avatars from the Libravatar service.
avatarProvider = "Libravatar"

# Whether to try the platform-specific avatar source (GitHub) before Libravatar.
tryPlatformFirst = true

# Default directory for cloning repositories. Leave empty to use the system default.
defaultCloneDir = ""

# Which date to show in the commit log.
# "AuthorDate" shows the date the commit was authored.
# "CommitterDate" shows the date the commit was committed.
commitDateMode = "AuthorDate"

# Primary action for the commit button.
# "commit" commits staged changes.
# "commitAndPush" commits and then pushes in one step.
commitPrimaryAction = "commit"

# Recommended maximum length for the first line of a commit message.
# Set to 0 to disable the length check.
commitMessageRecommendedLength = 72

# Whether to automatically push tags when pushing commits.
pushFollowTags = false

# Fetch remotes periodically while a repository window is focused.
# Use 0 to disable, or 5, 10, 30, or 60 minutes.
autoFetchIntervalMinutes = 0

# Whether to check for application updates on launch.
autoCheckForUpdatesOnLaunch = true

# Whether to automatically install updates when available.
autoInstallUpdates = false

# URL for checking application updates.
updateEndpoint = ")";

// The leading quote closes updateEndpoint. The root table ends at the [extensions.ai] header: a
// new root setting has to go above it, since a key placed below would belong to the AI block.
// Parentheses are fine in the raw text unless a closing one is followed directly by a quote, which
// would end the literal early.
constexpr std::string_view before_commit_prompt = R"("

# Graphics mode for Linux. Takes effect on the next launch.
# "Auto" applies workarounds only when needed (recommended for most systems).
# "Safe" forces X11 and software rendering for compatibility.
# "Native" applies no overrides; uses full hardware acceleration.
linuxGraphicsMode = "Auto"

# Terminal emulator for Linux repository opens.
# Use "auto", "custom", or a known terminal ID such as "ghostty" or "gnome-terminal".
linuxTerminalEmulator = "auto"

# Custom Linux terminal command. Used only when linuxTerminalEmulator is "custom".
# Use {path} where the repository path should be inserted.
linuxTerminalCustomCommand = ""

# Behaviour when opening a repository.
# "Ask" prompts for which window to use.
# "ExistingWindow" opens the repository in the current window.
# "NewWindow" opens the repository in a new window.
repoOpenBehaviour = "Ask"

# Optional Git executable path. Leave blank to use Pelmor's automatic lookup.
gitExecutablePath = ""

# Whether Pelmor may fetch missing GPG public keys through your GnuPG keyserver configuration.
gpgKeyserverVerificationEnabled = false

# Bundled experimental AI extension. New installations start with it disabled.
[extensions.ai]
enabled = false
selectedProfileId = ""
profiles = []

# Maximum context sent in each AI commit-message request, in KiB.
# Larger staged diffs use bounded chunks and summaries, up to 1024 KiB total.
# Values are limited to the range 8-1024.
commitContextLimitKib = 24

# Maximum conflict context sent for AI conflict resolution, in KiB.
# Values are limited to the range 8-1024.
conflictContextLimitKib = 48

# Maximum provider output for AI commit messages, in tokens.
# Values are limited to the range 1-65536.
commitMessageMaxTokens = 512

# Maximum provider output for AI conflict resolution, in tokens.
# Values are limited to the range 1-65536.
conflictResolutionMaxTokens = 4096

# Instructions used to generate commit messages. Pelmor adds the active subject limit separately.
commitMessagePrompt = ")";

// Still inside [extensions.ai], as no further header follows. The first quote closes
// commitMessagePrompt, the last one opens conflictResolutionPrompt.
constexpr std::string_view before_conflict_prompt = R"("

# Instructions used to resolve conflicts. Pelmor keeps the structured response schema fixed.
conflictResolutionPrompt = ")";

// Closes conflictResolutionPrompt and completes the AI table. The empty collections are written
// inline, as [] and {}, so that their keys and comment lines are there from the start.
constexpr std::string_view after_conflict_prompt = R"("

# Include recent commit messages when generating commit-message suggestions.
includeCommitHistory = true

# Repository-relative glob patterns that are never included in AI context.
globalExclusions = []

# Provider destinations approved after Pelmor shows its first-use privacy notice.
consentedDestinations = []

# Per-repository AI policies are added here after they are configured in Pelmor.
repositoryPolicies = {}
)";

}  // namespace

// The three defaults are plain ASCII without quotes or backslashes, so they stand in the basic
// strings as they are.
std::string config_template() {
  std::string text(before_update_endpoint);
  // Goes in unescaped, directly behind the open quote, like the two prompts below. A basic string
  // must also end on the line it starts on, so a default with a line break would have to be
  // escaped first.
  text.append(default_update_endpoint);
  text.append(before_commit_prompt);
  text.append(ai::default_commit_message_prompt);
  text.append(before_conflict_prompt);
  text.append(ai::default_conflict_resolution_prompt);
  text.append(after_conflict_prompt);
  return text;
}

}  // namespace pelmor::settings
