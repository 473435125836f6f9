// What the settings window holds while the user edits: the edited values, the values read at load
// that tell whether a global Git value was changed, and the facts of the platform it runs on.
import type {
  AppUpdateChannel,
  AvatarProvider,
  BackendMode,
  CommitDateMode,
  ExternalDiffTool,
  LinuxGraphicsMode,
  LinuxTerminalOption,
  OperationResult,
  RepoOpenBehaviour,
  RowStriping,
  Settings,
  ThemeMode,
} from "../../shared/backend";
import {
  getGlobalCoreAutocrlf,
  getGlobalCoreEditor,
  getGlobalCredentialHelper,
  getGlobalFetchPrune,
  getGlobalPullAutostash,
  getGlobalPullFf,
  getGlobalPullRebase,
  getGlobalPushAutoSetupRemote,
  getGlobalPushDefault,
  getGlobalSubmoduleRecurse,
  setGlobalCoreAutocrlf,
  setGlobalCoreEditor,
  setGlobalCredentialHelper,
  setGlobalFetchPrune,
  setGlobalPullAutostash,
  setGlobalPullFf,
  setGlobalPullRebase,
  setGlobalPushAutoSetupRemote,
  setGlobalPushDefault,
  setGlobalSubmoduleRecurse,
} from "../../shared/backend";
import type { Platform } from "../../shared/platform";
import { DEFAULT_SETTINGS } from "../../shared/settings-store";
import { normalizeTextScale } from "../../shared/text-scale";

export const MINIMUM_ERROR_DELAY_MS = 1000;
export const RESET_PANE_WIDTHS = { left: 300, right: 480 } as const;
export const AUTO_FETCH_MINUTES = [0, 5, 10, 30, 60] as const;

export type SettingsTab = "application" | "git" | "ai";

// The values a global Git select may hold; the empty value leaves the key unset.
const BOOLEAN_CHOICES = ["", "true", "false"] as const;
export const GIT_CONFIG_CHOICES = {
  pullRebase: ["", "false", "true", "merges", "interactive"],
  pullFf: ["", "true", "false", "only"],
  pullAutostash: BOOLEAN_CHOICES,
  fetchPrune: BOOLEAN_CHOICES,
  submoduleRecurse: BOOLEAN_CHOICES,
  pushDefault: ["", "nothing", "current", "upstream", "simple", "matching"],
  pushAutoSetupRemote: BOOLEAN_CHOICES,
  coreAutocrlf: ["", "false", "true", "input"],
} as const satisfies Record<string, readonly string[]>;

/** The ten global keys that share one rule for loading and saving, in the order both run. */
export const GIT_KEYS = [
  { field: "pullRebase", key: "pull.rebase", read: getGlobalPullRebase, write: setGlobalPullRebase },
  { field: "pullFf", key: "pull.ff", read: getGlobalPullFf, write: setGlobalPullFf },
  { field: "pullAutostash", key: "pull.autostash", read: getGlobalPullAutostash, write: setGlobalPullAutostash },
  { field: "fetchPrune", key: "fetch.prune", read: getGlobalFetchPrune, write: setGlobalFetchPrune },
  {
    field: "submoduleRecurse",
    key: "submodule.recurse",
    read: getGlobalSubmoduleRecurse,
    write: setGlobalSubmoduleRecurse,
  },
  { field: "pushDefault", key: "push.default", read: getGlobalPushDefault, write: setGlobalPushDefault },
  {
    field: "pushAutoSetupRemote",
    key: "push.autoSetupRemote",
    read: getGlobalPushAutoSetupRemote,
    write: setGlobalPushAutoSetupRemote,
  },
  { field: "coreEditor", key: "core.editor", read: getGlobalCoreEditor, write: setGlobalCoreEditor },
  { field: "coreAutocrlf", key: "core.autocrlf", read: getGlobalCoreAutocrlf, write: setGlobalCoreAutocrlf },
  {
    field: "credentialHelper",
    key: "credential.helper",
    read: getGlobalCredentialHelper,
    write: setGlobalCredentialHelper,
  },
] as const satisfies readonly {
  field: string;
  key: string;
  read: () => Promise<string | null>;
  write: (value: string) => Promise<OperationResult>;
}[];

export type GitKeyField = (typeof GIT_KEYS)[number]["field"];
export type GitKeyValues = Record<GitKeyField, string>;

/** A global value as its control shows it: absent is empty, and a select's unknown value is empty too. */
export function normaliseGitValue(field: GitKeyField, value: string | null | undefined): string {
  const text = value ?? "";
  const choices: readonly string[] | undefined = (GIT_CONFIG_CHOICES as Record<string, readonly string[]>)[field];
  if (!choices) return text;
  return choices.includes(text) ? text : "";
}

/** The external diff and merge tools offered on a platform, in the order they are listed. */
export function diffToolsFor(platform: Platform): ExternalDiffTool[] {
  const tools: ExternalDiffTool[] = ["Other", "Meld", "VsCode", "VsCodium"];
  if (platform === "linux") tools.push("Kompare");
  if (platform === "windows") tools.push("WinMerge");
  return tools;
}

/** Tools whose executable the user may have to name, on Windows only. */
export function diffToolNeedsPath(platform: Platform, tool: string): boolean {
  return platform === "windows" && (tool === "Meld" || tool === "WinMerge");
}

function wholeNumber(text: string): number | null {
  if (!/^\s*-?\d+\s*$/.test(text)) return null;
  return Number(text);
}

/** The error delay as sent: at least the minimum, the default when the field holds no number. */
export function coerceErrorDelay(text: string): number {
  const value = wholeNumber(text);
  return value === null ? DEFAULT_SETTINGS.errorToastClearDelayMs : Math.max(MINIMUM_ERROR_DELAY_MS, value);
}

/** The subject length as sent: never negative, the default when the field holds no number. */
export function coerceSubjectLength(text: string): number {
  const value = wholeNumber(text);
  return value === null ? DEFAULT_SETTINGS.commitMessageRecommendedLength : Math.max(0, value);
}

/** What a digits-only field keeps of a keystroke: the new text when it is digits, else the old one. */
export function digitsOnly(previous: string, next: string): string {
  return /^\d*$/.test(next) ? next : previous;
}

/** One value per control of the Application and Git tabs. */
export interface SettingsForm extends GitKeyValues {
  repoOpenBehaviour: RepoOpenBehaviour;
  persistentErrorToasts: boolean;
  errorToastClearDelayMs: string;
  linuxTerminalEmulator: string;
  linuxTerminalCustomCommand: string;
  defaultCloneDir: string;
  autoCheckForUpdatesOnLaunch: boolean;
  updateEndpoint: string;
  themeMode: ThemeMode;
  uiTextScale: number;
  avatarProvider: AvatarProvider;
  tryPlatformFirst: boolean;
  wrapDiffLines: boolean;
  commitDateMode: CommitDateMode;
  rowStriping: RowStriping;
  enableLocalCopy: boolean;
  showResultLog: boolean;
  linuxGraphicsMode: LinuxGraphicsMode;
  backendMode: BackendMode;
  gitExecutablePath: string;
  autoFetchIntervalMinutes: number;
  pushFollowTags: boolean;
  commitMessageRecommendedLength: string;
  fileMode: boolean;
  defaultBranch: string;
  diffTool: ExternalDiffTool;
  diffToolPath: string;
  gpgProgram: string;
  gpgKeyserverVerificationEnabled: boolean;
}

/** The values read at load (and again after Save) that edits are compared with. */
export interface LoadedValues extends GitKeyValues {
  diffTool: ExternalDiffTool;
  defaultBranch: string;
  fileMode: boolean;
  gpgProgram: string;
  /** The stored override, empty for the automatic lookup. */
  gitExecutablePath: string;
  gpgKeyserverVerificationEnabled: boolean;
  autoInstallUpdates: boolean;
  updateEndpoint: string;
  /** The application's record as read: Save sends only the values that differ from it. */
  settings: Settings;
}

/** Set when the user types in or picks for a field; cleared when its value is stored or read again. */
export interface EditedFlags {
  gitExecutable: boolean;
  gpgProgram: boolean;
  diffToolPath: boolean;
}

export interface PlatformFacts {
  platform: Platform;
  updateChannel: AppUpdateChannel;
  terminalOptions: LinuxTerminalOption[];
  diffTools: ExternalDiffTool[];
  configFilePath: string;
  configFolderPath: string;
  buildVersion: string;
  gitVersion: string;
}

export interface SettingsPageData {
  form: SettingsForm;
  loaded: LoadedValues;
  edited: EditedFlags;
  facts: PlatformFacts;
}

const emptyGitKeys: GitKeyValues = {
  pullRebase: "",
  pullFf: "",
  pullAutostash: "",
  fetchPrune: "",
  submoduleRecurse: "",
  pushDefault: "",
  pushAutoSetupRemote: "",
  coreEditor: "",
  coreAutocrlf: "",
  credentialHelper: "",
};

// Fields whose value comes from the global Git configuration or the program lookup, not the record.
type GitOnlyField = "gitExecutablePath" | "fileMode" | "defaultBranch" | "diffTool" | "diffToolPath" | "gpgProgram";

/** The controls of the application's own settings; a field the record leaves out takes its default. */
export function formFromSettings(settings: Partial<Settings>): Omit<SettingsForm, keyof GitKeyValues | GitOnlyField> {
  const value = <K extends keyof Settings>(key: K): Settings[K] => settings[key] ?? DEFAULT_SETTINGS[key];
  return {
    repoOpenBehaviour: value("repoOpenBehaviour"),
    persistentErrorToasts: value("persistentErrorToasts"),
    errorToastClearDelayMs: String(value("errorToastClearDelayMs")),
    linuxTerminalEmulator: value("linuxTerminalEmulator"),
    linuxTerminalCustomCommand: value("linuxTerminalCustomCommand"),
    defaultCloneDir: value("defaultCloneDir"),
    autoCheckForUpdatesOnLaunch: value("autoCheckForUpdatesOnLaunch"),
    updateEndpoint: value("updateEndpoint"),
    themeMode: value("themeMode"),
    uiTextScale: normalizeTextScale(settings.uiTextScale),
    avatarProvider: value("avatarProvider"),
    tryPlatformFirst: value("tryPlatformFirst"),
    wrapDiffLines: value("wrapDiffLines"),
    commitDateMode: value("commitDateMode"),
    rowStriping: value("rowStriping"),
    enableLocalCopy: value("enableLocalCopy"),
    showResultLog: value("showResultLog"),
    linuxGraphicsMode: value("linuxGraphicsMode"),
    backendMode: value("backendMode"),
    autoFetchIntervalMinutes: value("autoFetchIntervalMinutes"),
    pushFollowTags: value("pushFollowTags"),
    commitMessageRecommendedLength: String(value("commitMessageRecommendedLength")),
    gpgKeyserverVerificationEnabled: value("gpgKeyserverVerificationEnabled"),
  };
}

/** What the page shows before its first load: the placeholders mirror these. */
export function initialPageData(platform: Platform): SettingsPageData {
  return {
    form: {
      ...emptyGitKeys,
      ...formFromSettings(DEFAULT_SETTINGS),
      gitExecutablePath: "",
      fileMode: true,
      defaultBranch: "",
      diffTool: "Other",
      diffToolPath: "",
      gpgProgram: "",
    },
    loaded: {
      ...emptyGitKeys,
      diffTool: "Other",
      defaultBranch: "",
      fileMode: true,
      gpgProgram: "",
      gitExecutablePath: "",
      gpgKeyserverVerificationEnabled: false,
      autoInstallUpdates: false,
      updateEndpoint: "",
      settings: DEFAULT_SETTINGS,
    },
    edited: { gitExecutable: false, gpgProgram: false, diffToolPath: false },
    facts: {
      platform,
      updateChannel: "SystemManaged",
      terminalOptions: [
        { id: "auto", label: "" },
        { id: "custom", label: "" },
      ],
      diffTools: diffToolsFor(platform),
      configFilePath: "",
      configFolderPath: "",
      buildVersion: "",
      gitVersion: "",
    },
  };
}
