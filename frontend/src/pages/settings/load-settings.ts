// Reads everything the settings window shows, one command after the other, in a fixed order.
import {
  getActiveGitExecutablePath,
  getActiveGitVersion,
  getAppUpdateChannel,
  getBuildVersion,
  getConfigFilePath,
  getConfigFolderPath,
  getGlobalDefaultBranch,
  getGlobalDiffTool,
  getGlobalDiffToolPath,
  getGlobalFileMode,
  getGlobalGpgProgram,
  getGlobalGpgProgramPath,
  getLinuxTerminalOptions,
  getSettings,
  type ExternalDiffTool,
  type Settings,
} from "../../shared/backend";
import { getAiConfiguration } from "../../shared/backend/ai";
import type { AiConfigurationView } from "../../shared/backend/ai-types";
import type { Platform } from "../../shared/platform";
import { pushStoredMirrors } from "../../shared/settings-mirrors";
import { applyTextScale } from "../../shared/text-scale";
import { applyTheme } from "../../shared/theme";
import {
  diffToolNeedsPath,
  diffToolsFor,
  formFromSettings,
  GIT_KEYS,
  initialPageData,
  normaliseGitValue,
  type GitKeyValues,
  type SettingsForm,
  type SettingsPageData,
} from "./settings-model";

/** The diff tool as the select shows it: one the platform does not offer is "Other". */
export function shownDiffTool(tools: readonly ExternalDiffTool[], value: string | null): ExternalDiffTool {
  return tools.find((tool) => tool === value) ?? "Other";
}

/** The ten keys, read in their order, each normalised for its control. */
export async function readGitKeys(): Promise<GitKeyValues> {
  const values = {} as GitKeyValues;
  for (const { field, read } of GIT_KEYS) values[field] = normaliseGitValue(field, await read());
  return values;
}

/** The global Git values the window shows, read in the order the load and the re-read after Save share. */
export interface GlobalGitValues {
  diffTool: ExternalDiffTool;
  defaultBranch: string;
  fileMode: boolean;
  gitKeys: GitKeyValues;
  /** The value of `gpg.program` as stored; the field shows the program it finds. */
  gpgProgram: string;
  gpgProgramPath: string;
}

export async function readGlobalGit(diffTools: readonly ExternalDiffTool[]): Promise<GlobalGitValues> {
  const diffTool = shownDiffTool(diffTools, await getGlobalDiffTool());
  const defaultBranch = (await getGlobalDefaultBranch()) ?? "";
  const fileMode = (await getGlobalFileMode()) ?? true;
  const gitKeys = await readGitKeys();
  const gpgProgram = (await getGlobalGpgProgram()) ?? "";
  const gpgProgramPath = (await getGlobalGpgProgramPath()) ?? "";
  return { diffTool, defaultBranch, fileMode, gitKeys, gpgProgram, gpgProgramPath };
}

/** What the load read for the AI tab, which keeps its own state. */
export interface AiLoad {
  view: AiConfigurationView;
  settings: Settings;
}

/** The whole load; the first failing read rejects it (a refused mirror push does not). */
export async function loadSettingsPage(platform: Platform): Promise<SettingsPageData & { ai: AiLoad }> {
  const page = initialPageData(platform);
  // A configuration file that cannot be written refuses these, and what it holds stays in force:
  // the page loads, and Save then names each value the file could not take.
  await pushStoredMirrors().catch((failure: unknown) => console.error(failure));

  const diffTools = diffToolsFor(platform);
  const updateChannel = await getAppUpdateChannel();
  const terminalOptions = platform === "linux" ? await getLinuxTerminalOptions() : page.facts.terminalOptions;

  const { diffTool, defaultBranch, fileMode, gitKeys, gpgProgram, gpgProgramPath } = await readGlobalGit(diffTools);

  const settings = await getSettings();
  const aiView = await getAiConfiguration();
  const storedGitExecutable = settings.gitExecutablePath ?? "";
  const activeGitExecutable = (await getActiveGitExecutablePath()) ?? "";
  const gitVersion = (await getActiveGitVersion()) ?? "";

  const form: SettingsForm = {
    ...formFromSettings(settings),
    ...gitKeys,
    gitExecutablePath: storedGitExecutable !== "" ? storedGitExecutable : activeGitExecutable,
    fileMode,
    defaultBranch,
    diffTool,
    diffToolPath: diffToolNeedsPath(platform, diffTool) ? ((await getGlobalDiffToolPath(diffTool)) ?? "") : "",
    gpgProgram: gpgProgramPath,
  };
  await applyTheme(form.themeMode);
  applyTextScale(form.uiTextScale);

  const configFilePath = (await getConfigFilePath()) ?? "";
  const configFolderPath = (await getConfigFolderPath()) ?? "";
  const buildVersion = (await getBuildVersion()) ?? "";

  return {
    ai: { view: aiView, settings },
    form,
    loaded: {
      ...gitKeys,
      diffTool,
      defaultBranch,
      fileMode,
      gpgProgram,
      gitExecutablePath: storedGitExecutable,
      gpgKeyserverVerificationEnabled: form.gpgKeyserverVerificationEnabled,
      autoInstallUpdates: settings.autoInstallUpdates ?? false,
      updateEndpoint: form.updateEndpoint,
      settings,
    },
    edited: { gitExecutable: false, gpgProgram: false, diffToolPath: false },
    facts: {
      platform,
      updateChannel,
      terminalOptions,
      diffTools,
      configFilePath,
      configFolderPath,
      buildVersion,
      gitVersion,
    },
  };
}
