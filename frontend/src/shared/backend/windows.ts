// Windows, start-up actions and the desktop: opening secondary windows and other instances,
// taking what the command line or another window left for this page.
import { invoke } from "../../shell";
import type {
  CloneWindowStartupOptions,
  CoordinationNotice,
  RecentRepositoriesSyncRequest,
  ShellStartupAction,
  SubWindowOptions,
} from "./app-types";

export const openSubWindow = (options: SubWindowOptions) => invoke<void>("open_sub_window", { ...options });

export const openCloneWindow = (options: CloneWindowStartupOptions = { operationMode: "clone", options: {} }) =>
  invoke<void>("open_clone_window", { options });

export const openRepoInNewWindow = (path: string) => invoke<void>("open_repo_in_new_window", { path });

/** Shows a window created hidden. */
export const showWindow = (label: string) => invoke<void>("show_window", { label });

/** The command line's action; handed out once, null afterwards. */
export const getStartupAction = () => invoke<ShellStartupAction | null>("get_startup_action");

/** Why this process could not join the other instances; handed out once, null otherwise. */
export const getCoordinationNotice = () => invoke<CoordinationNotice | null>("get_coordination_notice");

/** The clone window's pending options; taking them clears them. */
export const takePendingCloneWindowOptions = () =>
  invoke<CloneWindowStartupOptions | null>("take_pending_clone_window_options");

/** Resolves to the paths the page should drop from its own recent list. */
export const syncRecentRepositories = (request: RecentRepositoriesSyncRequest) =>
  invoke<string[]>("sync_recent_repositories", { request });

/** The desktop's name, lower-cased, or an empty text. */
export const detectDesktopEnvironment = () => invoke<string>("detect_desktop_environment");
