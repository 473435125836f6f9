// The settings window's one controller: the page state, the load, Save and the immediate actions.
import { useCallback, useEffect, useRef, useState } from "react";
import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";
import { emit } from "../../shell";
import {
  getActiveGitExecutablePath,
  getActiveGitVersion,
  getGlobalDiffToolPath,
  setGitExecutablePath,
  setPanelLayout,
  type ExternalDiffTool,
} from "../../shared/backend";
import { openDialog } from "../../shared/dialogs";
import { errorText } from "../../shared/error-text";
import { openFolder } from "../../shared/backend/desktop";
import { currentPlatform } from "../../shared/platform";
import { removeStorage } from "../../shared/storage";
import { storageKeys } from "../../shared/stored-preferences";
import { applyTextScale } from "../../shared/text-scale";
import { openResultLogWindow } from "../../shared/window-openers";
import { useAiTab } from "./ai/use-ai-tab";
import { loadSettingsPage } from "./load-settings";
import { saveSettingsPage, type SaveRefusal } from "./save-settings";
import {
  diffToolNeedsPath,
  initialPageData,
  RESET_PANE_WIDTHS,
  type EditedFlags,
  type SettingsForm,
  type SettingsPageData,
  type SettingsTab,
} from "./settings-model";

export type LoadState = { kind: "loading" } | { kind: "loaded" } | { kind: "error"; message: string };

/** The text Save fails with: an error carrying a code is named by the catalogue, any other by its text. */
export function saveFailureText(t: TFunction<"settings">, failure: unknown): string {
  if (typeof failure === "object" && failure !== null && typeof (failure as { code?: unknown }).code === "string") {
    const key = `aiErrors.${(failure as { code: string }).code}`;
    return t(key, { defaultValue: t("aiErrors.unknown") });
  }
  return errorText(failure);
}

/** One line of the panel of refused values: the settings refused for one reason, and the reason. */
export interface RefusedSettings {
  settings: string[];
  reason: string;
}

/**
 * The refusals as the panel lists them: one line per reason, in the order the reasons first came,
 * naming each setting once. A configuration file that cannot be written refuses every value for
 * the same reason, which then reads once.
 */
export function refusedSettings(t: TFunction<"settings">, refusals: SaveRefusal[]): RefusedSettings[] {
  const lines: RefusedSettings[] = [];
  for (const { label, failure } of refusals) {
    const setting = t(label);
    const reason = saveFailureText(t, failure);
    const line = lines.find((seen) => seen.reason === reason);
    if (!line) lines.push({ settings: [setting], reason });
    else if (!line.settings.includes(setting)) line.settings.push(setting);
  }
  return lines;
}

/** A line of the panel as one text. */
export const refusedText = ({ settings, reason }: RefusedSettings) => `${settings.join(", ")}: ${reason}`;

function pickedPath(picked: string | string[] | null): string | null {
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked;
}

export function useSettingsController() {
  const { t } = useTranslation("settings");
  const [loadState, setLoadState] = useState<LoadState>({ kind: "loading" });
  const [tab, setTab] = useState<SettingsTab>("application");
  const [status, setStatus] = useState(() => t("status.ready"));
  const [saving, setSaving] = useState(false);
  const [refused, setRefused] = useState<RefusedSettings[]>([]);
  const [data, setData] = useState<SettingsPageData>(() => initialPageData(currentPlatform()));
  // Save and the pickers read the latest edits, not the ones of the render that started them.
  const latest = useRef(data);
  latest.current = data;
  const ai = useAiTab(t, setStatus);
  const { applyLoad, afterSave } = ai;

  const load = useCallback(async () => {
    setLoadState({ kind: "loading" });
    setStatus(t("status.ready"));
    try {
      const { ai: aiLoad, ...loaded } = await loadSettingsPage(currentPlatform());
      setData(loaded);
      applyLoad(aiLoad.view, aiLoad.settings);
      setStatus(t("status.loaded"));
      setLoadState({ kind: "loaded" });
    } catch (failure) {
      const message = t("status.loadFailed", { message: errorText(failure) });
      console.error(failure);
      setStatus(message);
      setLoadState({ kind: "error", message });
    }
  }, [t, applyLoad]);

  useEffect(() => {
    void load();
  }, [load]);

  const update = useCallback(
    <K extends keyof SettingsForm>(field: K, value: SettingsForm[K], edited?: keyof EditedFlags) => {
      setData((current) => ({
        ...current,
        form: { ...current.form, [field]: value },
        edited: edited ? { ...current.edited, [edited]: true } : current.edited,
      }));
    },
    [],
  );

  const setTextScale = useCallback(
    (scale: number) => {
      update("uiTextScale", applyTextScale(scale));
    },
    [update],
  );

  const chooseDiffTool = useCallback(
    async (tool: ExternalDiffTool) => {
      setData((current) => ({
        ...current,
        form: { ...current.form, diffTool: tool, diffToolPath: "" },
        edited: { ...current.edited, diffToolPath: false },
      }));
      if (!diffToolNeedsPath(latest.current.facts.platform, tool)) return;
      try {
        const path = (await getGlobalDiffToolPath(tool)) ?? "";
        setData((current) =>
          current.form.diffTool === tool ? { ...current, form: { ...current.form, diffToolPath: path } } : current,
        );
      } catch (failure) {
        setStatus(t("status.diffToolPathFailed", { message: errorText(failure) }));
      }
    },
    [t],
  );

  const save = useCallback(async () => {
    setSaving(true);
    setRefused([]);
    try {
      const outcome = await saveSettingsPage(latest.current, ai.saveStep);
      const lines = refusedSettings(t, outcome.refusals);
      if (lines.length > 0) {
        // What was stored is read back; the edits of the refused values stay in the form to mend.
        setData({ ...outcome.page, form: latest.current.form, edited: latest.current.edited });
        setRefused(lines);
        const message = lines.map(refusedText).join("; ");
        setStatus(t("status.saveFailed", { message }));
        return;
      }
      setData(outcome.page);
      afterSave(outcome.settings);
      const message = outcome.gitMessages.length > 0 ? outcome.gitMessages.join("; ") : t("status.noGitConfigChanges");
      setStatus(t("status.saved", { message }));
    } catch (failure) {
      setStatus(t("status.saveFailed", { message: saveFailureText(t, failure) }));
    } finally {
      setSaving(false);
    }
  }, [t, ai.saveStep, afterSave]);

  const resetPanelLayout = useCallback(async () => {
    try {
      removeStorage(storageKeys.leftPaneRatio);
      removeStorage(storageKeys.rightPaneRatio);
      const settings = await setPanelLayout(RESET_PANE_WIDTHS.left, RESET_PANE_WIDTHS.right);
      await emit("settings-updated", settings);
      setStatus(t("status.resetLayout"));
    } catch (failure) {
      setStatus(t("status.resetLayoutFailed", { message: errorText(failure) }));
    }
  }, [t]);

  const resetGitExecutable = useCallback(async () => {
    try {
      const settings = await setGitExecutablePath("");
      setData((current) => ({
        ...current,
        loaded: { ...current.loaded, gitExecutablePath: "" },
        edited: { ...current.edited, gitExecutable: false },
      }));
      const active = (await getActiveGitExecutablePath()) ?? "";
      const version = (await getActiveGitVersion()) ?? "";
      setData((current) => ({
        ...current,
        form: { ...current.form, gitExecutablePath: active },
        facts: { ...current.facts, gitVersion: version },
      }));
      await emit("settings-updated", settings);
      await emit("signature-settings-updated");
      setStatus(t("status.gitExecutableReset"));
    } catch (failure) {
      setStatus(t("status.gitExecutableResetFailed", { message: errorText(failure) }));
    }
  }, [t]);

  const openResultLog = useCallback(async () => {
    try {
      await openResultLogWindow();
      setStatus(t("status.openedResultLog"));
    } catch (failure) {
      setStatus(t("status.openResultLogFailed", { message: errorText(failure) }));
    }
  }, [t]);

  const openConfigFolder = useCallback(async () => {
    try {
      await openFolder(latest.current.facts.configFolderPath);
      setStatus(t("status.openedConfigFolder"));
    } catch (failure) {
      setStatus(t("status.openConfigFolderFailed", { message: errorText(failure) }));
    }
  }, [t]);

  const windows = data.facts.platform === "windows";
  const exeFilters = [{ name: t("picker.windowsExecutables"), extensions: ["exe"] }];

  const browseCloneDir = useCallback(async () => {
    try {
      const picked = pickedPath(
        await openDialog({
          directory: true,
          title: t("picker.cloneDestination"),
          defaultPath: latest.current.form.defaultCloneDir || undefined,
        }),
      );
      if (picked) update("defaultCloneDir", picked);
    } catch (failure) {
      setStatus(t("picker.cloneDestinationFailed", { message: errorText(failure) }));
    }
  }, [t, update]);

  const browseExecutable = async (
    field: "gitExecutablePath" | "gpgProgram" | "diffToolPath",
    edited: keyof EditedFlags,
    title: string,
    failureKey: string,
  ) => {
    try {
      const picked = pickedPath(
        await openDialog({
          title,
          defaultPath: latest.current.form[field] || undefined,
          filters: windows || field === "diffToolPath" ? exeFilters : undefined,
        }),
      );
      if (picked) update(field, picked, edited);
    } catch (failure) {
      setStatus(t(failureKey, { message: errorText(failure) }));
    }
  };

  return {
    t,
    ai,
    loadState,
    tab,
    setTab,
    status,
    saving,
    refused,
    dismissRefused: () => setRefused([]),
    data,
    load,
    update,
    setTextScale,
    chooseDiffTool,
    save,
    resetPanelLayout,
    resetGitExecutable,
    openResultLog,
    openConfigFolder,
    browseCloneDir,
    browseGitExecutable: () =>
      browseExecutable("gitExecutablePath", "gitExecutable", t("picker.gitExecutable"), "picker.gitExecutableFailed"),
    browseGpgProgram: () =>
      browseExecutable("gpgProgram", "gpgProgram", t("picker.gpgExecutable"), "picker.gpgExecutableFailed"),
    browseDiffToolPath: () =>
      browseExecutable(
        "diffToolPath",
        "diffToolPath",
        t("picker.diffToolExecutable", { tool: latest.current.form.diffTool }),
        "picker.cloneDestinationFailed",
      ),
  };
}

export type SettingsController = ReturnType<typeof useSettingsController>;
