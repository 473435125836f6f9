// The two runs of the clone window: a clone and a local copy, from their checks to the outcome in
// the status line, the result log and the hand-over of the new repository to the main window.
import i18n from "i18next";
import type { TFunction } from "i18next";
import { Channel, closeCurrentWindow, emit } from "../../shell";
import {
  cloneRepo,
  localCopyRepo,
  pathIsNonemptyDir,
  type LocalCopyDestinationMode,
  type LocalCopyError,
  type LocalCopyMode,
  type LocalCopyProgress,
} from "../../shared/backend";
import { confirm } from "../../shared/dialogs";
import { errorText } from "../../shared/error-text";
import { validateRepoUrl } from "../../shared/git-input-validation";
import { appendResultLog, backendLabel, type ResultBackend } from "../../shared/result-log";
import { gitFailureText } from "../../shared/git-failure-lines";
import { writeStorage } from "../../shared/storage";
import { storageKeys } from "../../shared/stored-preferences";
import { parentFolder } from "./clone-paths";

/** What a run reads and changes of the window. */
export interface RunView {
  t: TFunction<"clone">;
  tGit: TFunction<"git">;
  localCopyEnabled: () => boolean;
  setStatus: (text: string) => void;
  /** Marks the window busy with `text` as its status and empties the progress lines. */
  startRun: (text: string) => void;
  addLine: (line: string) => void;
  endRun: () => void;
}

// The back end words a failed run of git "Clone failed: " and git's output; the status line
// gives that prefix in the window's own language, once.
const backendFailurePrefix = "Clone failed: ";
const withoutFailurePrefix = (text: string) =>
  text.startsWith(backendFailurePrefix) ? text.slice(backendFailurePrefix.length) : text;

/** The catalogue text of `key` in the clone namespace, or of `fallback` when the key is unknown. */
function codeText(key: string, fallback: string, path: string): string {
  const known = i18n.exists(key, { ns: "clone" }) ? key : fallback;
  return i18n.t(known, { ns: "clone", path });
}

export function cloneRuns({ t, tGit, localCopyEnabled, setStatus, startRun, addLine, endRun }: RunView) {
  const runClone = async (url: string, target: string, branchText: string) => {
    if (url.trim() === "") {
      setStatus(t("log.repoUrlRequired"));
      return;
    }
    const urlError = validateRepoUrl(url);
    if (urlError) {
      setStatus(tGit(urlError));
      return;
    }
    const branchName = branchText.trim();
    startRun(t("log.cloning"));
    const channel = new Channel<string>((line) => addLine(line));
    try {
      const result = await cloneRepo(
        { repoUrl: url, destination: target, ...(branchName ? { branch: branchName } : {}) },
        channel,
      );
      const parent = parentFolder(target);
      if (parent !== target) writeStorage(storageKeys.cloneBaseDir, parent);
      if (result.repoPath) await emit("repository-selected", { repoPath: result.repoPath });
      setStatus(result.output ? `${result.message} (${result.output})` : result.message);
      appendResultLog("success", result.message, backendLabel(result.backendUsed), result.repoPath ?? target);
      await closeCurrentWindow().catch(() => {});
    } catch (failure) {
      const text = errorText(failure);
      if (text.includes("cancelled")) {
        setStatus(t("log.cloneCancelled"));
      } else {
        const output = withoutFailurePrefix(text);
        const failed = t("log.cloneFailed", { message: gitFailureText(output) });
        setStatus(failed);
        // The log keeps all that git wrote; the status line only what went wrong.
        appendResultLog("error", failed, "unknown", target, failed.endsWith(output) ? null : output);
      }
    } finally {
      endRun();
    }
  };

  const runCopy = async (
    from: string,
    target: string,
    chosenCopyMode: LocalCopyMode,
    chosenDestinationMode: LocalCopyDestinationMode,
    branchText: string,
  ) => {
    if (!localCopyEnabled()) {
      setStatus(t("errors.featureDisabled"));
      return;
    }
    if (from.trim() === "") {
      setStatus(t("log.sourceRequired"));
      return;
    }
    if (target.trim() === "") {
      setStatus(t("log.destinationRequired"));
      return;
    }
    if (chosenCopyMode === "filesOnly" && chosenDestinationMode === "deleteExisting") {
      const confirmed = await confirm(t("ask.deleteExisting.message", { path: target }), {
        title: t("ask.deleteExisting.title"),
        kind: "warning",
        okLabel: t("actions.deleteExisting"),
        cancelLabel: t("actions.cancel"),
      }).catch(() => false);
      if (!confirmed) return;
    }
    if (chosenCopyMode === "filesOnly" && chosenDestinationMode === "dropOnTop") {
      // A check that cannot be made does not stop the copy: the back end checks the destination again.
      const occupied = await pathIsNonemptyDir(target).catch(() => false);
      if (occupied) {
        const confirmed = await confirm(t("ask.dropOnTopExisting.message", { path: target }), {
          title: t("ask.dropOnTopExisting.title"),
          kind: "warning",
          okLabel: t("actions.copy"),
          cancelLabel: t("actions.cancel"),
        }).catch(() => false);
        if (!confirmed) return;
      }
    }
    const branchName = branchText.trim();
    startRun(t("log.copying"));
    const channel = new Channel<LocalCopyProgress>((message) =>
      addLine(message.kind === "externalOutput" ? message.line : t(`progress.phases.${message.phase}`)),
    );
    let completed: { path: string; backend: ResultBackend } | null = null;
    try {
      const result = await localCopyRepo(
        {
          source: from,
          destination: target,
          copyMode: chosenCopyMode,
          destinationMode: chosenDestinationMode,
          ...(branchName ? { branch: branchName } : {}),
        },
        channel,
      );
      const path = result.destinationPath;
      completed = { path, backend: backendLabel(result.backend) };
      const done = t("log.copyComplete", { path });
      try {
        await emit("repository-selected", { repoPath: path });
      } catch {
        setStatus(t("log.copyCompleteCannotOpen", { path }));
        appendResultLog("success", done, completed.backend, path);
        return;
      }
      appendResultLog("success", done, completed.backend, path);
      if (result.warning) {
        const warningPath = result.warning.path ?? path;
        const text = codeText(`warnings.${result.warning.code}`, "warnings.unknown", warningPath);
        setStatus(text);
        appendResultLog("info", text, completed.backend, warningPath, result.warning.detail);
        return;
      }
      setStatus(done);
      await closeCurrentWindow().catch(() => {});
    } catch (failure) {
      if (completed) {
        // The copy is there; only a later step failed, and the entry names who made the copy.
        setStatus(t("log.copyComplete", { path: completed.path }));
        appendResultLog("success", t("log.copyComplete", { path: completed.path }), completed.backend, completed.path);
        await closeCurrentWindow().catch(() => {});
        return;
      }
      const error = (typeof failure === "object" && failure !== null ? failure : {}) as Partial<LocalCopyError>;
      const code = typeof error.code === "string" ? error.code : "unknown";
      if (code === "cancelled") {
        setStatus(t("errors.cancelled"));
      } else {
        const path = error.path ?? target;
        const text = codeText(`errors.${code}`, "errors.unknown", path);
        setStatus(text);
        appendResultLog("error", text, "unknown", path, error.detail);
      }
    } finally {
      endRun();
    }
  };

  return { runClone, runCopy };
}
