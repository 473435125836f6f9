// The application's settings and the Git settings the settings window edits. Every setter
// answers the whole updated settings record.
import { invoke } from "../../shell";
import type {
  AvatarProvider,
  BackendMode,
  CommitDateMode,
  CommitPrimaryAction,
  LinuxGraphicsMode,
  LinuxTerminalOption,
  RepoOpenBehaviour,
  RowStriping,
  Settings,
  ThemeBundle,
  ThemeMode,
  UnreadConfig,
} from "./app-types";
import type { ExternalDiffTool, OperationResult } from "./types";

export const getSettings = () => invoke<Settings>("get_settings");

/** The settings file whose values could not be read, or null when they were. */
export const getUnreadConfig = () => invoke<UnreadConfig | null>("get_unread_config");

export const setBackendMode = (mode: BackendMode) => invoke<Settings>("set_backend_mode", { mode });

export const setShowResultLog = (showResultLog: boolean) => invoke<Settings>("set_show_result_log", { showResultLog });

export const setThemeMode = (themeMode: ThemeMode) => invoke<Settings>("set_theme_mode", { themeMode });

/** The desktop's appearance, "dark" or "light", where the page cannot tell it. */
export const getSystemThemeHint = () => invoke<string>("get_system_theme_hint");

/** The light and dark themes of the theme files. */
export const getThemeBundle = () => invoke<ThemeBundle>("get_theme_bundle");

/** Widths in pixels. */
export const setPanelLayout = (leftPaneWidth: number, rightPaneWidth: number) =>
  invoke<Settings>("set_panel_layout", { leftPaneWidth, rightPaneWidth });

export const setConfirmRevert = (confirmRevert: boolean) => invoke<Settings>("set_confirm_revert", { confirmRevert });

export const setCommitPrimaryAction = (commitPrimaryAction: CommitPrimaryAction) =>
  invoke<Settings>("set_commit_primary_action", { commitPrimaryAction });

export const setUpdateEndpoint = (updateEndpoint: string) =>
  invoke<Settings>("set_update_endpoint", { updateEndpoint });

export const getLinuxTerminalOptions = () => invoke<LinuxTerminalOption[]>("get_linux_terminal_options");

export const getConfigFilePath = () => invoke<string | null>("get_config_file_path");

export const getConfigFolderPath = () => invoke<string | null>("get_config_folder_path");

export const getGlobalDiffToolPath = (tool: ExternalDiffTool) =>
  invoke<string | null>("get_global_diff_tool_path", { tool });

/** Why the tool cannot be started here (not installed), or null. */
export const getDiffToolProblem = (tool: ExternalDiffTool) => invoke<string | null>("get_diff_tool_problem", { tool });

export const setGlobalDiffTool = (tool: ExternalDiffTool, toolPath: string | null = null) =>
  invoke<OperationResult>("set_global_diff_tool", { tool, toolPath });

export const setUiTextScale = (uiTextScale: number) => invoke<Settings>("set_ui_text_scale", { uiTextScale });

export const setWrapDiffLines = (wrapDiffLines: boolean) => invoke<Settings>("set_wrap_diff_lines", { wrapDiffLines });

export const setRowStriping = (rowStriping: RowStriping) => invoke<Settings>("set_row_striping", { rowStriping });

export const setEnableLocalCopy = (enableLocalCopy: boolean) =>
  invoke<Settings>("set_enable_local_copy", { enableLocalCopy });

export const setPersistentErrorToasts = (persistentErrorToasts: boolean) =>
  invoke<Settings>("set_persistent_error_toasts", { persistentErrorToasts });

export const setErrorToastClearDelayMs = (errorToastClearDelayMs: number) =>
  invoke<Settings>("set_error_toast_clear_delay_ms", { errorToastClearDelayMs });

export const setAvatarProvider = (avatarProvider: AvatarProvider) =>
  invoke<Settings>("set_avatar_provider", { avatarProvider });

export const setTryPlatformFirst = (tryPlatformFirst: boolean) =>
  invoke<Settings>("set_try_platform_first", { tryPlatformFirst });

export const setDefaultCloneDir = (defaultCloneDir: string) =>
  invoke<Settings>("set_default_clone_dir", { defaultCloneDir });

/** An empty text returns to the automatic lookup; any other must name an existing file. */
export const setGitExecutablePath = (gitExecutablePath: string) =>
  invoke<Settings>("set_git_executable_path", { gitExecutablePath });

export const setCommitDateMode = (commitDateMode: CommitDateMode) =>
  invoke<Settings>("set_commit_date_mode", { commitDateMode });

export const setCommitMessageRecommendedLength = (commitMessageRecommendedLength: number) =>
  invoke<Settings>("set_commit_message_recommended_length", { commitMessageRecommendedLength });

export const setPushFollowTags = (pushFollowTags: boolean) =>
  invoke<Settings>("set_push_follow_tags", { pushFollowTags });

export const setAutoFetchIntervalMinutes = (autoFetchIntervalMinutes: number) =>
  invoke<Settings>("set_auto_fetch_interval_minutes", { autoFetchIntervalMinutes });

export const setAutoCheckForUpdatesOnLaunch = (autoCheckForUpdatesOnLaunch: boolean) =>
  invoke<Settings>("set_auto_check_for_updates_on_launch", { autoCheckForUpdatesOnLaunch });

export const setAutoInstallUpdates = (autoInstallUpdates: boolean) =>
  invoke<Settings>("set_auto_install_updates", { autoInstallUpdates });

export const setGpgKeyserverVerificationEnabled = (enabled: boolean) =>
  invoke<Settings>("set_gpg_keyserver_verification_enabled", { enabled });

export const setLinuxGraphicsMode = (mode: LinuxGraphicsMode) => invoke<Settings>("set_linux_graphics_mode", { mode });

export const setLinuxTerminalEmulator = (linuxTerminalEmulator: string) =>
  invoke<Settings>("set_linux_terminal_emulator", { linuxTerminalEmulator });

/** Only stored: the launcher reads it when it starts a terminal. */
export const setLinuxTerminalCustomCommand = (linuxTerminalCustomCommand: string) =>
  invoke<Settings>("set_linux_terminal_custom_command", { linuxTerminalCustomCommand });

export const setRepoOpenBehaviour = (repoOpenBehaviour: RepoOpenBehaviour) =>
  invoke<Settings>("set_repo_open_behaviour", { repoOpenBehaviour });

/** The Git executable in use: the pinned one, else the one found on the search path. */
export const getActiveGitExecutablePath = () => invoke<string | null>("get_active_git_executable_path");

export const getActiveGitVersion = () => invoke<string | null>("get_active_git_version");

// The user's global Git configuration. Each getter answers the value as Git stores it, or null when
// the key is unset; each setter writes one key (an empty text unsets it) and answers what it did.

export const getGlobalDiffTool = () => invoke<string | null>("get_global_diff_tool");
export const getGlobalDefaultBranch = () => invoke<string | null>("get_global_default_branch");
export const getGlobalFileMode = () => invoke<boolean | null>("get_global_file_mode");
export const getGlobalPullRebase = () => invoke<string | null>("get_global_pull_rebase");
export const getGlobalPullFf = () => invoke<string | null>("get_global_pull_ff");
export const getGlobalPullAutostash = () => invoke<string | null>("get_global_pull_autostash");
export const getGlobalFetchPrune = () => invoke<string | null>("get_global_fetch_prune");
export const getGlobalSubmoduleRecurse = () => invoke<string | null>("get_global_submodule_recurse");
export const getGlobalPushDefault = () => invoke<string | null>("get_global_push_default");
export const getGlobalPushAutoSetupRemote = () => invoke<string | null>("get_global_push_auto_setup_remote");
export const getGlobalCoreEditor = () => invoke<string | null>("get_global_core_editor");
export const getGlobalCoreAutocrlf = () => invoke<string | null>("get_global_core_autocrlf");
export const getGlobalCredentialHelper = () => invoke<string | null>("get_global_credential_helper");

export const setGlobalDefaultBranch = (defaultBranch: string) =>
  invoke<OperationResult>("set_global_default_branch", { defaultBranch });
export const setGlobalFileMode = (fileMode: boolean) => invoke<OperationResult>("set_global_file_mode", { fileMode });
export const setGlobalPullRebase = (pullRebase: string) =>
  invoke<OperationResult>("set_global_pull_rebase", { pullRebase });
export const setGlobalPullFf = (pullFf: string) => invoke<OperationResult>("set_global_pull_ff", { pullFf });
export const setGlobalPullAutostash = (pullAutostash: string) =>
  invoke<OperationResult>("set_global_pull_autostash", { pullAutostash });
export const setGlobalFetchPrune = (fetchPrune: string) =>
  invoke<OperationResult>("set_global_fetch_prune", { fetchPrune });
export const setGlobalSubmoduleRecurse = (submoduleRecurse: string) =>
  invoke<OperationResult>("set_global_submodule_recurse", { submoduleRecurse });
export const setGlobalPushDefault = (pushDefault: string) =>
  invoke<OperationResult>("set_global_push_default", { pushDefault });
export const setGlobalPushAutoSetupRemote = (pushAutoSetupRemote: string) =>
  invoke<OperationResult>("set_global_push_auto_setup_remote", { pushAutoSetupRemote });
export const setGlobalCoreEditor = (coreEditor: string) =>
  invoke<OperationResult>("set_global_core_editor", { coreEditor });
export const setGlobalCoreAutocrlf = (coreAutocrlf: string) =>
  invoke<OperationResult>("set_global_core_autocrlf", { coreAutocrlf });
export const setGlobalCredentialHelper = (credentialHelper: string) =>
  invoke<OperationResult>("set_global_credential_helper", { credentialHelper });

// The AI limits and prompts; the back end clamps a limit to its range and gives a blank prompt
// its default.
export const setAiCommitContextLimitKib = (aiCommitContextLimitKib: number) =>
  invoke<Settings>("set_ai_commit_context_limit_kib", { aiCommitContextLimitKib });

export const setAiConflictContextLimitKib = (aiConflictContextLimitKib: number) =>
  invoke<Settings>("set_ai_conflict_context_limit_kib", { aiConflictContextLimitKib });

export const setAiCommitMessageMaxTokens = (aiCommitMessageMaxTokens: number) =>
  invoke<Settings>("set_ai_commit_message_max_tokens", { aiCommitMessageMaxTokens });

export const setAiConflictResolutionMaxTokens = (aiConflictResolutionMaxTokens: number) =>
  invoke<Settings>("set_ai_conflict_resolution_max_tokens", { aiConflictResolutionMaxTokens });

export const setAiCommitMessagePrompt = (aiCommitMessagePrompt: string) =>
  invoke<Settings>("set_ai_commit_message_prompt", { aiCommitMessagePrompt });

export const setAiConflictResolutionPrompt = (aiConflictResolutionPrompt: string) =>
  invoke<Settings>("set_ai_conflict_resolution_prompt", { aiConflictResolutionPrompt });
