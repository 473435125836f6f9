// The application's settings and the Git settings the settings window edits. Every setter
// answers the whole updated settings record.
import { invoke } from "../../shell";
import type { BackendMode, CommitPrimaryAction, LinuxTerminalOption, Settings, ThemeMode } from "./app-types";
import type { ExternalDiffTool, OperationResult } from "./types";

export const getSettings = () => invoke<Settings>("get_settings");

export const setBackendMode = (mode: BackendMode) => invoke<Settings>("set_backend_mode", { mode });

export const setShowResultLog = (showResultLog: boolean) => invoke<Settings>("set_show_result_log", { showResultLog });

export const setThemeMode = (themeMode: ThemeMode) => invoke<Settings>("set_theme_mode", { themeMode });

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

export const setGlobalDiffTool = (tool: ExternalDiffTool, toolPath: string | null = null) =>
  invoke<OperationResult>("set_global_diff_tool", { tool, toolPath });
