// A back end for the settings window's tests: a settings record and a global Git configuration
// that the getters read and the setters change, as the real commands do, with every call recorded.
import type { LinuxTerminalOption, Settings } from "../../shared/backend";
import type { AiConfigurationView } from "../../shared/backend/ai-types";
import { DEFAULT_SETTINGS } from "../../shared/settings-store";
import { installAnsweringBackend, type Answer } from "../../shell/fake-backend";

/** An AI configuration with AI off and nothing stored, as a fresh installation reads. */
export function aiView(overrides: Partial<AiConfigurationView> = {}): AiConfigurationView {
  return {
    chatGptAccount: null,
    chatGptError: null,
    enabled: false,
    selectedProfileId: "",
    profiles: [],
    provider: "Disabled",
    endpoint: "",
    model: "",
    commitMessageModel: "",
    reasoningPreference: "Automatic",
    effortCapability: { status: "unknown" },
    commitContextLimitKib: 24,
    conflictContextLimitKib: 48,
    commitMessageMaxTokens: 512,
    conflictResolutionMaxTokens: 4096,
    commitMessagePrompt: "",
    conflictResolutionPrompt: "",
    includeCommitHistory: true,
    hasApiKey: false,
    credentialManagedByEnvironment: false,
    configured: false,
    sources: {},
    environmentFields: [],
    consentRequired: true,
    ...overrides,
  };
}

// Each Settings setter: its command, the argument it reads, the field it stores.
const settingSetters: Record<string, [string, keyof Settings]> = {
  set_backend_mode: ["mode", "backendMode"],
  set_show_result_log: ["showResultLog", "showResultLog"],
  set_theme_mode: ["themeMode", "themeMode"],
  set_ui_text_scale: ["uiTextScale", "uiTextScale"],
  set_wrap_diff_lines: ["wrapDiffLines", "wrapDiffLines"],
  set_row_striping: ["rowStriping", "rowStriping"],
  set_enable_local_copy: ["enableLocalCopy", "enableLocalCopy"],
  set_persistent_error_toasts: ["persistentErrorToasts", "persistentErrorToasts"],
  set_error_toast_clear_delay_ms: ["errorToastClearDelayMs", "errorToastClearDelayMs"],
  set_avatar_provider: ["avatarProvider", "avatarProvider"],
  set_try_platform_first: ["tryPlatformFirst", "tryPlatformFirst"],
  set_default_clone_dir: ["defaultCloneDir", "defaultCloneDir"],
  set_git_executable_path: ["gitExecutablePath", "gitExecutablePath"],
  set_commit_date_mode: ["commitDateMode", "commitDateMode"],
  set_commit_message_recommended_length: ["commitMessageRecommendedLength", "commitMessageRecommendedLength"],
  set_push_follow_tags: ["pushFollowTags", "pushFollowTags"],
  set_auto_fetch_interval_minutes: ["autoFetchIntervalMinutes", "autoFetchIntervalMinutes"],
  set_auto_check_for_updates_on_launch: ["autoCheckForUpdatesOnLaunch", "autoCheckForUpdatesOnLaunch"],
  set_auto_install_updates: ["autoInstallUpdates", "autoInstallUpdates"],
  set_update_endpoint: ["updateEndpoint", "updateEndpoint"],
  set_gpg_keyserver_verification_enabled: ["enabled", "gpgKeyserverVerificationEnabled"],
  set_linux_graphics_mode: ["mode", "linuxGraphicsMode"],
  set_linux_terminal_emulator: ["linuxTerminalEmulator", "linuxTerminalEmulator"],
  set_linux_terminal_custom_command: ["linuxTerminalCustomCommand", "linuxTerminalCustomCommand"],
  set_repo_open_behaviour: ["repoOpenBehaviour", "repoOpenBehaviour"],
};

// Each global Git getter and setter: the key it reads or writes, the argument of the setter.
const gitKeys: Record<string, [string, string]> = {
  default_branch: ["init.defaultBranch", "defaultBranch"],
  pull_rebase: ["pull.rebase", "pullRebase"],
  pull_ff: ["pull.ff", "pullFf"],
  pull_autostash: ["pull.autostash", "pullAutostash"],
  fetch_prune: ["fetch.prune", "fetchPrune"],
  submodule_recurse: ["submodule.recurse", "submoduleRecurse"],
  push_default: ["push.default", "pushDefault"],
  push_auto_setup_remote: ["push.autoSetupRemote", "pushAutoSetupRemote"],
  core_editor: ["core.editor", "coreEditor"],
  core_autocrlf: ["core.autocrlf", "coreAutocrlf"],
  credential_helper: ["credential.helper", "credentialHelper"],
  gpg_program: ["gpg.program", "gpgProgram"],
};

export interface SettingsWorld {
  settings: Settings;
  /** The global configuration by key; a missing key is unset. */
  git: Record<string, string>;
  diffTool: string;
  diffToolPaths: Record<string, string>;
  fileMode: boolean | null;
  activeGit: string;
  updateChannel: string;
  terminals: LinuxTerminalOption[];
  /** What the file and folder picker answers. */
  picked: string | null;
  /** Commands that fail, with the text they fail with. */
  failing: Record<string, unknown>;
  /** While set, the configuration file cannot be written: setters change memory, then fail so. */
  unwritable?: string;
  /** What `get_ai_configuration` answers, and every AI command `answerAi` leaves alone. */
  ai: AiConfigurationView;
  /** The AI commands' answers; undefined for a command it does not script. */
  answerAi?: Answer;
}

export function makeWorld(overrides: Partial<SettingsWorld> = {}): SettingsWorld {
  return {
    settings: structuredClone({ ...DEFAULT_SETTINGS, updateEndpoint: "https://feed.example/latest.json" }),
    git: {},
    diffTool: "Other",
    diffToolPaths: {},
    fileMode: null,
    activeGit: "/usr/bin/git",
    updateChannel: "SelfManaged",
    terminals: [
      { id: "auto", label: "Auto" },
      { id: "gnome-terminal", label: "GNOME Terminal" },
      { id: "custom", label: "Custom" },
    ],
    picked: null,
    failing: {},
    ai: aiView(),
    ...overrides,
  };
}

function answer(world: SettingsWorld, cmd: string, payload: Record<string, unknown>): unknown {
  if (cmd in world.failing) throw world.failing[cmd];
  const scripted = world.answerAi?.(cmd, payload);
  if (scripted !== undefined) return scripted;
  const setter = settingSetters[cmd];
  if (setter) {
    const [argument, field] = setter;
    world.settings = { ...world.settings, [field]: payload[argument] };
    if (world.unwritable !== undefined) throw world.unwritable;
    return world.settings;
  }
  const git = /^(get|set)_global_(.*)$/.exec(cmd);
  if (git && gitKeys[git[2]]) {
    const [key, argument] = gitKeys[git[2]];
    if (git[1] === "get") return world.git[key] ?? null;
    const value = String(payload[argument]);
    if (value === "") delete world.git[key];
    else world.git[key] = value;
    return { message: `Set git global ${key}=${value}`, output: null, repoPath: null };
  }
  switch (cmd) {
    case "get_settings":
      return world.settings;
    case "get_ai_configuration":
    case "save_ai_configuration":
    case "clear_ai_api_key":
    case "delete_ai_profile":
      return world.ai;
    case "plugin:dialog|open":
      return world.picked;
    case "set_panel_layout":
      world.settings = {
        ...world.settings,
        leftPaneWidth: payload.leftPaneWidth as number,
        rightPaneWidth: payload.rightPaneWidth as number,
      };
      return world.settings;
    case "get_app_update_channel":
      return world.updateChannel;
    case "get_linux_terminal_options":
      return world.terminals;
    case "get_global_diff_tool":
      return world.diffTool;
    case "get_global_diff_tool_path":
      return world.diffToolPaths[payload.tool as string] ?? null;
    case "set_global_diff_tool":
      world.diffTool = payload.tool as string;
      return { message: `Set git global diff.tool=${String(payload.tool)}`, output: null, repoPath: null };
    case "get_global_file_mode":
      return world.fileMode;
    case "set_global_file_mode":
      world.fileMode = payload.fileMode as boolean;
      return { message: `Set git global core.fileMode=${String(payload.fileMode)}`, output: null, repoPath: null };
    case "get_global_gpg_program_path":
      return world.git["gpg.program"] ?? null;
    case "get_active_git_executable_path":
      return world.settings.gitExecutablePath || world.activeGit;
    case "get_active_git_version":
      return "git version 2.39.5";
    case "get_config_file_path":
      return "/home/u/.config/pelmor/config.toml";
    case "get_config_folder_path":
      return "/home/u/.config/pelmor";
    case "get_build_version":
      return "0.15.1";
    case "get_theme_bundle":
      throw "no theme files here";
    case "get_system_theme_hint":
      return "light";
    default:
      return null;
  }
}

/** Installs the back end over `world`; the returned log holds every command the page sent. */
export function installSettingsBackend(world: SettingsWorld) {
  return installAnsweringBackend((cmd, payload) => answer(world, cmd, payload));
}
