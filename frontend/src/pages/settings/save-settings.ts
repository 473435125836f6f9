// Save: every value the user changed through its own setter, one after the other in a fixed order,
// then the stored result read back. A value left as it was read is not sent: another window may
// have changed it since, and sending it back would take that change back. A value that is refused
// does not stop the others: each refusal is noted with the setting it belongs to, and Save goes on. A global Git key is written only when the user
// changed it and it differs from what the global configuration holds now, so a value set elsewhere
// meanwhile is not overwritten with an untouched one; the update feed likewise goes back only when
// the user changed it.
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
import { applyTextScale } from "../../shared/text-scale";
import { applyTheme } from "../../shared/theme";
import { readGlobalGit } from "./load-settings";
import {
  coerceErrorDelay,
  coerceSubjectLength,
  diffToolNeedsPath,
  formFromSettings,
  GIT_KEYS,
  type SettingsPageData,
} from "./settings-model";

/** A value Save could not store: the catalogue key of its setting's label and the reason given. */
export interface SaveRefusal {
  label: string;
  failure: unknown;
}

export interface SaveOutcome {
  page: SettingsPageData;
  /** What each global Git write reported, in the order written. */
  gitMessages: string[];
  /** Each value that was refused, in the order sent; empty when everything was stored. */
  refusals: SaveRefusal[];
  settings: Settings;
}

/** Runs one step of Save; a failure is noted under `label` and the step counts as not done. */
export type SaveAttempt = <T>(label: string, step: () => Promise<T>) => Promise<T | undefined>;

function attempts(refusals: SaveRefusal[]): SaveAttempt {
  return async (label, step) => {
    try {
      return await step();
    } catch (failure) {
      refusals.push({ label, failure });
      return undefined;
    }
  };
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

/** Sends a value through its setter only when it differs from the record as read. */
function changedOnly(settings: Settings, attempt: SaveAttempt) {
  return async <K extends keyof Settings>(
    label: string,
    field: K,
    value: Settings[K],
    set: (value: Settings[K]) => Promise<Settings>,
  ) => {
    if (value !== settings[field]) await attempt(label, () => set(value));
  };
}

async function saveApplicationSettings({ form, loaded, edited }: SettingsPageData, attempt: SaveAttempt) {
  const send = changedOnly(loaded.settings, attempt);
  await send("labels.gitBackendMode", "backendMode", form.backendMode, setBackendMode);
  await send("labels.resultLog", "showResultLog", form.showResultLog, setShowResultLog);
  await send("labels.theme", "themeMode", form.themeMode, setThemeMode);
  await send("labels.textScale", "uiTextScale", form.uiTextScale, setUiTextScale);
  await send("labels.diffPanel", "wrapDiffLines", form.wrapDiffLines, setWrapDiffLines);
  await send("labels.rowStriping", "rowStriping", form.rowStriping, setRowStriping);
  await send("labels.localCopy", "enableLocalCopy", form.enableLocalCopy, setEnableLocalCopy);
  await send("labels.errorMessages", "persistentErrorToasts", form.persistentErrorToasts, setPersistentErrorToasts);
  await send(
    "labels.errorToastClearDelayMs",
    "errorToastClearDelayMs",
    coerceErrorDelay(form.errorToastClearDelayMs),
    setErrorToastClearDelayMs,
  );
  await send("labels.avatars", "avatarProvider", form.avatarProvider, setAvatarProvider);
  await send(
    "labels.avatars",
    "tryPlatformFirst",
    form.avatarProvider !== "Off" && form.tryPlatformFirst,
    setTryPlatformFirst,
  );
  await send("labels.cloneDestination", "defaultCloneDir", form.defaultCloneDir, setDefaultCloneDir);
  if (edited.gitExecutable && form.gitExecutablePath !== loaded.gitExecutablePath) {
    await attempt("labels.gitExecutable", () => setGitExecutablePath(form.gitExecutablePath));
  }
}

/** The catalogue key of each of the ten keys' labels. */
const GIT_KEY_LABELS: Record<(typeof GIT_KEYS)[number]["field"], string> = {
  pullRebase: "labels.pullRebase",
  pullFf: "labels.pullFastForward",
  pullAutostash: "labels.pullAutostash",
  fetchPrune: "labels.fetchBehaviour",
  submoduleRecurse: "labels.submoduleRecurse",
  pushDefault: "labels.pushDefault",
  pushAutoSetupRemote: "labels.pushUpstream",
  coreEditor: "labels.gitEditor",
  coreAutocrlf: "labels.lineEndings",
  credentialHelper: "labels.credentialHelper",
};

async function saveGlobalGitConfig(
  { form, loaded, edited, facts }: SettingsPageData,
  attempt: SaveAttempt,
): Promise<string[]> {
  const messages: string[] = [];
  // Each key's read and write are one step: a failed read leaves that key unwritten.
  const key = (label: string, write: () => Promise<OperationResult | null>) =>
    attempt(label, async () => {
      const result = await write();
      if (result) messages.push(result.message);
    });

  if (form.diffTool !== loaded.diffTool || edited.diffToolPath) {
    await key("labels.diffTool", async () => {
      let due = (await getGlobalDiffTool()) !== form.diffTool;
      if (!due && diffToolNeedsPath(facts.platform, form.diffTool)) {
        due = trimmed(await getGlobalDiffToolPath(form.diffTool)) !== form.diffToolPath.trim();
      }
      return due ? setGlobalDiffTool(form.diffTool, form.diffToolPath.trim() || null) : null;
    });
  }

  const branch = form.defaultBranch.trim();
  if (branch !== loaded.defaultBranch) {
    await key("labels.defaultBranch", async () =>
      branch !== trimmed(await getGlobalDefaultBranch()) ? setGlobalDefaultBranch(branch) : null,
    );
  }

  if (form.fileMode !== loaded.fileMode) {
    await key("labels.fileMode", async () =>
      form.fileMode !== ((await getGlobalFileMode()) ?? true) ? setGlobalFileMode(form.fileMode) : null,
    );
  }

  for (const { field, read, write } of GIT_KEYS) {
    const value = form[field].trim();
    if (value === loaded[field]) continue;
    await key(GIT_KEY_LABELS[field], async () => (value !== trimmed(await read()) ? write(value) : null));
  }

  const gpgProgram = form.gpgProgram.trim();
  if (edited.gpgProgram && gpgProgram !== loaded.gpgProgram) {
    await key("labels.gpgProgram", async () =>
      gpgProgram !== trimmed(await getGlobalGpgProgram()) ? setGlobalGpgProgram(gpgProgram) : null,
    );
  }
  return messages;
}

async function saveBehaviourSettings({ form, loaded, facts }: SettingsPageData, attempt: SaveAttempt) {
  const send = changedOnly(loaded.settings, attempt);
  await send("labels.commitLogDate", "commitDateMode", form.commitDateMode, setCommitDateMode);
  await send(
    "labels.commitMessageRecommendedLength",
    "commitMessageRecommendedLength",
    coerceSubjectLength(form.commitMessageRecommendedLength),
    setCommitMessageRecommendedLength,
  );
  await send("labels.pushBehaviour", "pushFollowTags", form.pushFollowTags, setPushFollowTags);
  await send(
    "labels.autoFetch",
    "autoFetchIntervalMinutes",
    form.autoFetchIntervalMinutes,
    setAutoFetchIntervalMinutes,
  );
  await send(
    "labels.updates",
    "autoCheckForUpdatesOnLaunch",
    form.autoCheckForUpdatesOnLaunch,
    setAutoCheckForUpdatesOnLaunch,
  );
  // Only a feed the user typed goes back: the one read at load may be blank, which the setter
  // refuses, and where the field is not shown the user cannot mend it.
  if (facts.updateChannel === "SelfManaged" && form.updateEndpoint !== loaded.updateEndpoint) {
    await attempt("labels.updateFeedUrl", () => setUpdateEndpoint(form.updateEndpoint));
  }
  await send(
    "labels.gpgKeyserverVerification",
    "gpgKeyserverVerificationEnabled",
    form.gpgKeyserverVerificationEnabled,
    setGpgKeyserverVerificationEnabled,
  );
  if (facts.platform === "linux") {
    await send("labels.graphicsMode", "linuxGraphicsMode", form.linuxGraphicsMode, setLinuxGraphicsMode);
    await send("labels.terminal", "linuxTerminalEmulator", form.linuxTerminalEmulator, setLinuxTerminalEmulator);
    await send(
      "labels.terminal",
      "linuxTerminalCustomCommand",
      form.linuxTerminalCustomCommand,
      setLinuxTerminalCustomCommand,
    );
  }
  await send("labels.openRepositories", "repoOpenBehaviour", form.repoOpenBehaviour, setRepoOpenBehaviour);
}

/** The stored record read back: the form and what later edits are compared with follow it. */
async function rereadStored(page: SettingsPageData): Promise<{ page: SettingsPageData; settings: Settings }> {
  const settings = await getSettings();
  storeMirrors(settings);
  await applyTheme(settings.themeMode);
  applyTextScale(settings.uiTextScale);
  const form = { ...page.form, ...formFromSettings(settings) };
  const loaded = { ...page.loaded, updateEndpoint: settings.updateEndpoint, settings };
  return { page: { ...page, form, loaded }, settings };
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
 * The whole Save: every value is sent, a refused one noted and passed over; then what the back end
 * holds is read back and announced, also when some values were refused. It rejects only when that
 * read fails. `saveAi` sends the AI tab's values, after the application's and before the read.
 */
export async function saveSettingsPage(
  page: SettingsPageData,
  saveAi?: (attempt: SaveAttempt) => Promise<void>,
): Promise<SaveOutcome> {
  const signatureChanged = signatureSettingsChanged(page);
  const refusals: SaveRefusal[] = [];
  const attempt = attempts(refusals);
  await saveApplicationSettings(page, attempt);
  const gitMessages = await saveGlobalGitConfig(page, attempt);
  await saveBehaviourSettings(page, attempt);
  await saveAi?.(attempt);
  const stored = await rereadStored(page);
  const reread = await rereadGitSide(stored.page, stored.settings);
  await emit("settings-updated", stored.settings);
  if (signatureChanged) await emit("signature-settings-updated");
  return { page: reread, gitMessages, refusals, settings: stored.settings };
}
