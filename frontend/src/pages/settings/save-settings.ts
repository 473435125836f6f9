// Save: every value through its own setter, one after the other in a fixed order, then the stored
// result read back. A global Git key is written only when the user changed it and it differs from
// what the global configuration holds now, so a value set elsewhere meanwhile is not overwritten
// with an untouched one.
import { emit } from "../../shell";
import {
  getActiveGitExecutablePath,
  getActiveGitVersion,
  getGlobalDefaultBranch,
  getGlobalDiffTool,
  getGlobalDiffToolPath,
  getGlobalFileMode,
  getGlobalGpgProgram,
  getSettings,
  setAutoCheckForUpdatesOnLaunch,
  setAutoFetchIntervalMinutes,
  setAutoInstallUpdates,
  setAvatarProvider,
  setBackendMode,
  setCommitDateMode,
  setCommitMessageRecommendedLength,
  setDefaultCloneDir,
  setEnableLocalCopy,
  setErrorToastClearDelayMs,
  setGitExecutablePath,
  setGlobalDefaultBranch,
  setGlobalDiffTool,
  setGlobalFileMode,
  setGlobalGpgProgram,
  setGpgKeyserverVerificationEnabled,
  setLinuxGraphicsMode,
  setLinuxTerminalCustomCommand,
  setLinuxTerminalEmulator,
  setPersistentErrorToasts,
  setPushFollowTags,
  setRepoOpenBehaviour,
  setRowStriping,
  setShowResultLog,
  setThemeMode,
  setTryPlatformFirst,
  setUiTextScale,
  setUpdateEndpoint,
  setWrapDiffLines,
  type OperationResult,
  type Settings,
} from "../../shared/backend";
import { storeMirrors } from "../../shared/settings-mirrors";
import { applyTextScale, normalizeTextScale } from "../../shared/text-scale";
import { applyTheme } from "../../shared/theme";
import { readGlobalGit } from "./load-settings";
import {
  coerceErrorDelay,
  coerceSubjectLength,
  diffToolNeedsPath,
  GIT_KEYS,
  type SettingsPageData,
} from "./settings-model";

export interface SaveOutcome {
  page: SettingsPageData;
  /** What each global Git write reported, in the order written. */
  gitMessages: string[];
  settings: Settings;
}

const trimmed = (value: string | null | undefined) => (value ?? "").trim();

/** Whether Save changes what signature checks run with, so the main window verifies again. */
export function signatureSettingsChanged({ form, loaded, edited }: SettingsPageData): boolean {
  return (
    (edited.gitExecutable && form.gitExecutablePath !== loaded.gitExecutablePath) ||
    (edited.gpgProgram && form.gpgProgram.trim() !== loaded.gpgProgram) ||
    form.gpgKeyserverVerificationEnabled !== loaded.gpgKeyserverVerificationEnabled
  );
}

async function saveApplicationSettings({ form, loaded, edited }: SettingsPageData): Promise<void> {
  await setBackendMode(form.backendMode);
  await setShowResultLog(form.showResultLog);
  await setThemeMode(form.themeMode);
  await setUiTextScale(form.uiTextScale);
  await setWrapDiffLines(form.wrapDiffLines);
  await setRowStriping(form.rowStriping);
  await setEnableLocalCopy(form.enableLocalCopy);
  await setPersistentErrorToasts(form.persistentErrorToasts);
  await setErrorToastClearDelayMs(coerceErrorDelay(form.errorToastClearDelayMs));
  await setAvatarProvider(form.avatarProvider);
  await setTryPlatformFirst(form.avatarProvider !== "Off" && form.tryPlatformFirst);
  await setDefaultCloneDir(form.defaultCloneDir);
  await setGitExecutablePath(edited.gitExecutable ? form.gitExecutablePath : loaded.gitExecutablePath);
}

async function saveGlobalGitConfig({ form, loaded, edited, facts }: SettingsPageData): Promise<string[]> {
  const messages: string[] = [];
  const wrote = (result: OperationResult) => messages.push(result.message);

  if (form.diffTool !== loaded.diffTool || edited.diffToolPath) {
    let due = (await getGlobalDiffTool()) !== form.diffTool;
    if (!due && diffToolNeedsPath(facts.platform, form.diffTool)) {
      due = trimmed(await getGlobalDiffToolPath(form.diffTool)) !== form.diffToolPath.trim();
    }
    if (due) wrote(await setGlobalDiffTool(form.diffTool, form.diffToolPath.trim() || null));
  }

  const branch = form.defaultBranch.trim();
  if (branch !== loaded.defaultBranch && branch !== trimmed(await getGlobalDefaultBranch())) {
    wrote(await setGlobalDefaultBranch(branch));
  }

  if (form.fileMode !== loaded.fileMode && form.fileMode !== ((await getGlobalFileMode()) ?? true)) {
    wrote(await setGlobalFileMode(form.fileMode));
  }

  for (const { field, read, write } of GIT_KEYS) {
    const value = form[field].trim();
    if (value === loaded[field]) continue;
    if (value === trimmed(await read())) continue;
    wrote(await write(value));
  }

  const gpgProgram = form.gpgProgram.trim();
  if (edited.gpgProgram && gpgProgram !== loaded.gpgProgram && gpgProgram !== trimmed(await getGlobalGpgProgram())) {
    wrote(await setGlobalGpgProgram(gpgProgram));
  }
  return messages;
}

async function saveBehaviourSettings({ form, loaded, facts }: SettingsPageData): Promise<void> {
  await setCommitDateMode(form.commitDateMode);
  await setCommitMessageRecommendedLength(coerceSubjectLength(form.commitMessageRecommendedLength));
  await setPushFollowTags(form.pushFollowTags);
  await setAutoFetchIntervalMinutes(form.autoFetchIntervalMinutes);
  await setAutoCheckForUpdatesOnLaunch(form.autoCheckForUpdatesOnLaunch);
  // The page has no control for it: the stored choice goes back unchanged.
  await setAutoInstallUpdates(loaded.autoInstallUpdates);
  await setUpdateEndpoint(facts.updateChannel === "SelfManaged" ? form.updateEndpoint : loaded.updateEndpoint);
  await setGpgKeyserverVerificationEnabled(form.gpgKeyserverVerificationEnabled);
  if (facts.platform === "linux") {
    await setLinuxGraphicsMode(form.linuxGraphicsMode);
    await setLinuxTerminalEmulator(form.linuxTerminalEmulator);
    await setLinuxTerminalCustomCommand(form.linuxTerminalCustomCommand);
  }
  await setRepoOpenBehaviour(form.repoOpenBehaviour);
}

async function rereadStored(page: SettingsPageData): Promise<{ page: SettingsPageData; settings: Settings }> {
  const settings = await getSettings();
  storeMirrors(settings);
  await applyTheme(settings.themeMode);
  applyTextScale(settings.uiTextScale);
  const form = {
    ...page.form,
    commitMessageRecommendedLength: String(settings.commitMessageRecommendedLength),
    errorToastClearDelayMs: String(settings.errorToastClearDelayMs),
    uiTextScale: normalizeTextScale(settings.uiTextScale),
  };
  return { page: { ...page, form }, settings };
}

async function rereadGitSide(page: SettingsPageData, settings: Settings): Promise<SettingsPageData> {
  const { form, loaded, facts } = page;
  const diffToolPath = diffToolNeedsPath(facts.platform, form.diffTool)
    ? ((await getGlobalDiffToolPath(form.diffTool)) ?? "")
    : form.diffToolPath;
  const { diffTool, defaultBranch, fileMode, gitKeys, gpgProgram, gpgProgramPath } = await readGlobalGit(
    facts.diffTools,
  );
  const gitExecutablePath = settings.gitExecutablePath ?? "";
  const activeGitExecutable = (await getActiveGitExecutablePath()) ?? "";
  const gitVersion = (await getActiveGitVersion()) ?? "";
  return {
    form: {
      ...form,
      ...gitKeys,
      diffToolPath,
      gitExecutablePath: gitExecutablePath !== "" ? gitExecutablePath : activeGitExecutable,
      gpgProgram: gpgProgramPath,
    },
    loaded: {
      ...loaded,
      ...gitKeys,
      diffTool,
      defaultBranch,
      fileMode,
      gitExecutablePath,
      gpgProgram,
      gpgKeyserverVerificationEnabled: settings.gpgKeyserverVerificationEnabled,
    },
    edited: { gitExecutable: false, gpgProgram: false, diffToolPath: false },
    facts: { ...facts, gitVersion },
  };
}

/**
 * The whole Save; the first failing call rejects it, and what was sent before it stays stored.
 * `saveAi` sends the AI tab's values, after the application's and before everything is read back.
 */
export async function saveSettingsPage(page: SettingsPageData, saveAi?: () => Promise<void>): Promise<SaveOutcome> {
  const signatureChanged = signatureSettingsChanged(page);
  await saveApplicationSettings(page);
  const gitMessages = await saveGlobalGitConfig(page);
  await saveBehaviourSettings(page);
  await saveAi?.();
  const stored = await rereadStored(page);
  const reread = await rereadGitSide(stored.page, stored.settings);
  await emit("settings-updated", stored.settings);
  if (signatureChanged) await emit("signature-settings-updated");
  return { page: reread, gitMessages, settings: stored.settings };
}
