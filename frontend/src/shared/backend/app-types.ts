// The records of the settings, update and window commands, with the back end's camelCase keys.
import type { BackendMode, ThemeMode } from "../stored-preferences";
import type { LocalCopyDestinationMode, LocalCopyMode } from "./types";

export type { BackendMode, ThemeMode };

export type CommitPrimaryAction = "commit" | "commitAndPush";
export type RepoOpenBehaviour = "Ask" | "NewWindow" | "ExistingWindow";
export type RowStriping = "Off" | "Subtle" | "Strong";
export type CommitDateMode = "AuthorDate" | "CommitterDate";
export type AvatarProvider = "Off" | "Libravatar";
export type LinuxGraphicsMode = "Auto" | "Safe" | "Native";

/** The whole settings record that `get_settings` and every setter answer. */
export interface Settings {
  themeMode: ThemeMode;
  uiTextScale: number;
  backendMode: BackendMode;
  showResultLog: boolean;
  leftPaneWidth: number;
  rightPaneWidth: number;
  confirmRevert: boolean;
  persistentErrorToasts: boolean;
  errorToastClearDelayMs: number;
  autoCheckForUpdatesOnLaunch: boolean;
  autoInstallUpdates: boolean;
  updateEndpoint: string;
  repoOpenBehaviour: RepoOpenBehaviour;
  enableLocalCopy: boolean;
  commitPrimaryAction: CommitPrimaryAction;
  commitMessageRecommendedLength: number;
  pushFollowTags: boolean;
  wrapDiffLines: boolean;
  rowStriping: RowStriping;
  commitDateMode: CommitDateMode;
  gitExecutablePath: string;
  autoFetchIntervalMinutes: number;
  gpgKeyserverVerificationEnabled: boolean;
  avatarProvider: AvatarProvider;
  tryPlatformFirst: boolean;
  defaultCloneDir: string;
  linuxGraphicsMode: LinuxGraphicsMode;
  linuxTerminalEmulator: string;
  linuxTerminalCustomCommand: string;
  extensions: {
    ai: { globalExclusions: string[]; usageHistory: unknown[]; [key: string]: unknown };
    [key: string]: unknown;
  };
}

export interface LinuxTerminalOption {
  id: string;
  label: string;
}

// Updates

export type AppUpdateChannel = "SelfManaged" | "MicrosoftStore" | "SystemManaged";

export interface AvailableUpdate {
  currentVersion: string;
  version: string;
  /** Seconds since 1970-01-01 UTC. */
  date: number | null;
  body: string | null;
}

export type UpdateDownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

// Windows and start-up

export interface SubWindowOptions {
  label: string;
  title: string;
  path: string;
  width: number;
  height: number;
  resizable: boolean;
  showImmediately: boolean;
}

// Type aliases rather than interfaces, so that they also fit a plain record of options.
export type CloneStartupOptions = {
  repoUrl?: string;
  destination?: string;
  branch?: string;
  startClone?: boolean;
};

export type LocalCopyStartupOptions = {
  source?: string;
  destination?: string;
  copyMode?: LocalCopyMode;
  destinationMode: LocalCopyDestinationMode;
  branch?: string;
  startCopy?: boolean;
};

export type CloneWindowStartupOptions =
  | { operationMode: "clone"; options: CloneStartupOptions }
  | { operationMode: "copy"; options: LocalCopyStartupOptions };

export interface ShellStartupAction {
  action: "openRepo" | "cloneRepo" | "localCopyRepo" | "initialiseRepo";
  path: string;
  routing?: "newWindow" | "reuseWindow";
  windowOptions?: CloneWindowStartupOptions;
}

/** Why this process runs without the other instances: its configuration folder and the reason. */
export interface CoordinationNotice {
  folder: string;
  reason: string;
}

/** A settings file whose values could not be read, and why: the settings in force are the defaults. */
export interface UnreadConfig {
  path: string;
  reason: string;
}

export interface RecentRepositoriesSyncRequest {
  paths: string[];
  categoryLabel: string;
  accessedPath?: string | null;
  linuxSeedPaths: string[];
}

/** One theme of the theme files, as `get_theme_bundle` answers it. */
export interface ThemeDefinition {
  name: string;
  /** The appearance it is made for: "light" or "dark". */
  mode: string;
  font: {
    uiFamily: string;
    monoFamily: string;
    regularWeight: string;
    mediumWeight: string;
    semiboldWeight: string;
    boldWeight: string;
  };
  background: {
    base: string;
    surface: string;
    elevated: string;
    hover: string;
    subtle: string;
    rowAlternate: string;
    rowAlternateStrong: string;
  };
  border: { default: string; subtle: string };
  text: { primary: string; secondaryStrong: string; secondary: string; muted: string; onAccent: string };
  accent: {
    default: string;
    hover: string;
    dim: string;
    selectionBg: string;
    selectionBorder: string;
    focusRing: string;
  };
  semantic: { green: string; greenDim: string; red: string; redDim: string; yellow: string };
  diff: { addBg: string; addText: string; addBorder: string; delBg: string; delText: string; delBorder: string };
  shadow: { popover: string; dialog: string };
}

export interface ThemeBundle {
  light: ThemeDefinition;
  dark: ThemeDefinition;
}
