import { useCallback, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { CloneWindowStartupOptions, ShellStartupAction } from "../../../shared/backend/app-types";
import type { OperationResult, RepoOpenLocationKind } from "../../../shared/backend/types";
import { confirm, openDialog } from "../../../shared/dialogs";
import { errorText } from "../../../shared/error-text";
import { appendResultLog, backendLabel } from "../../../shared/result-log";
import {
  openAboutWindow,
  openCloneWindow,
  openRepoInNewWindow,
  openSettingsWindow,
} from "../../../shared/window-openers";
import { initRepo, openRepoLocation, validateRepoPath } from "../../../shared/backend";
import { settingsStore } from "../../../shared/settings-store";
import { repositoryName } from "./recent-list";
import type { ShowToast } from "./use-toast";

const backendOf = (result: OperationResult) => backendLabel(result.backendUsed);

/** The clone window with the options a start-up action carries. */
const openCloneWith = (windowOptions: CloneWindowStartupOptions) =>
  openCloneWindow(
    windowOptions.operationMode === "clone"
      ? { operationMode: "clone", options: { ...windowOptions.options } }
      : { operationMode: "copy", options: { ...windowOptions.options } },
  );

// git says "not a git repository"; the in-process reader says it could not find one.
const isNotRepository = (message: string) => /not a git repository|could not find repository/i.test(message);

/** The repository's top folder the check answers: a folder inside it opens the whole repository. */
const topFolder = (checked: OperationResult, given: string) => checked.repoPath || given;

/** The check's own words, in both backends, for a folder that is no longer there. */
export const isRepositoryGone = (message: string) => message.includes("Repository path does not exist");

interface OpeningDeps {
  repoPath: string | null;
  setRepoPath(path: string): void;
  recordOpened(path: string): void;
  /** The recent list as it is now, and how an entry leaves it. */
  recent: readonly string[];
  removeRecent(path: string): void;
  showToast: ShowToast;
}

export interface OpenOptions {
  /** Hands the failure back instead of reporting it (the submodule "open"). */
  rethrow?: boolean;
}

/** Opening, initialising and locating repositories, and the windows the root opens. */
export function useRepositoryOpening(deps: OpeningDeps) {
  const { t } = useTranslation("app");
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const openHere = useCallback((path: string) => {
    depsRef.current.setRepoPath(path);
    depsRef.current.recordOpened(path);
  }, []);

  /** True when the user wants the repository in a new window. */
  const wantsNewWindow = useCallback(
    async (path: string) => {
      let behaviour = "Ask";
      try {
        behaviour = (await settingsStore.ready()).repoOpenBehaviour;
      } catch {
        // Asking is the safe choice when the settings cannot be read.
      }
      if (behaviour === "NewWindow") return true;
      if (behaviour === "ExistingWindow") return false;
      return confirm(t("ask.openRepository.message", { name: repositoryName(path) }), {
        title: t("ask.openRepository.title"),
        kind: "info",
        okLabel: t("ask.openRepository.newWindow"),
        cancelLabel: t("ask.openRepository.thisWindow"),
      });
    },
    [t],
  );

  /** Initialises the folder and opens it here, with the toast and log entry of a success. */
  const initialiseHere = useCallback(
    async (path: string) => {
      const result = await initRepo(path);
      const top = topFolder(await validateRepoPath(path), path);
      openHere(top);
      depsRef.current.showToast(t("toast.repositoryInitialised"), "success");
      appendResultLog("success", result.message, backendOf(result), top);
    },
    [t, openHere],
  );

  const offerInitialise = useCallback(
    async (path: string) => {
      const accepted = await confirm(t("ask.initialiseRepository.message", { name: repositoryName(path) }), {
        title: t("ask.initialiseRepository.title"),
        kind: "info",
        okLabel: t("common:actions.initialise"),
        cancelLabel: t("common:actions.cancel"),
      });
      if (!accepted) return;
      await initialiseHere(path).catch((failure) => depsRef.current.showToast(errorText(failure), "error"));
    },
    [t, initialiseHere],
  );

  /** A repository that is gone: said so, and its recent entry offered for removal where it has one. */
  const reportGone = useCallback(
    async (path: string) => {
      if (!depsRef.current.recent.includes(path)) {
        depsRef.current.showToast(t("toast.repositoryNotFound", { path }), "error");
        return;
      }
      const remove = await confirm(t("ask.repositoryNotFound.message", { path }), {
        title: t("ask.repositoryNotFound.title"),
        kind: "warning",
        okLabel: t("ask.repositoryNotFound.remove"),
        cancelLabel: t("ask.repositoryNotFound.keep"),
      }).catch(() => false);
      if (remove) depsRef.current.removeRecent(path);
    },
    [t],
  );

  const openRepository = useCallback(
    async (path: string, options: OpenOptions = {}) => {
      try {
        const top = topFolder(await validateRepoPath(path), path);
        if (depsRef.current.repoPath !== null && (await wantsNewWindow(top))) {
          await openRepoInNewWindow(top);
          return;
        }
        openHere(top);
      } catch (failure) {
        if (options.rethrow) throw failure;
        const message = errorText(failure);
        if (isRepositoryGone(message)) await reportGone(path);
        else if (isNotRepository(message)) await offerInitialise(path);
        else depsRef.current.showToast(message, "error");
      }
    },
    [wantsNewWindow, openHere, offerInitialise, reportGone],
  );

  /** Opens in this window without asking: the repository came from another window or the shell. */
  const openFromOutside = useCallback(
    async (path: string, fromShell: boolean) => {
      try {
        // The entry names the backend that checked the repository, as its reply records it.
        const checked = await validateRepoPath(path);
        const top = topFolder(checked, path);
        openHere(top);
        depsRef.current.showToast(t("toast.opened", { name: repositoryName(top) }), "success");
        appendResultLog(
          "info",
          t(fromShell ? "log.openedRepositoryFromShell" : "log.openedRepository", { path: top }),
          backendOf(checked),
          top,
        );
      } catch (failure) {
        const message = errorText(failure);
        if (isRepositoryGone(message)) await reportGone(path);
        else if (fromShell && isNotRepository(message)) await offerInitialise(path);
        else depsRef.current.showToast(message, "error");
      }
    },
    [t, openHere, offerInitialise, reportGone],
  );

  const initialiseFromShell = useCallback(
    async (path: string) => {
      try {
        await initialiseHere(path);
      } catch (failure) {
        const message = errorText(failure);
        depsRef.current.showToast(message, "error");
        appendResultLog("error", message, "unknown", path);
      }
    },
    [initialiseHere],
  );

  const reportCloneWindowFailure = useCallback(
    (failure: unknown) => {
      const message = errorText(failure);
      depsRef.current.showToast(message, "error");
      appendResultLog("error", t("log.cloneWindowFailed", { message }));
    },
    [t],
  );

  const openClone = useCallback(() => {
    openCloneWindow({ operationMode: "clone", options: {} }).catch(reportCloneWindowFailure);
  }, [reportCloneWindowFailure]);

  const handleStartupAction = useCallback(
    async (action: ShellStartupAction) => {
      switch (action.action) {
        case "openRepo":
          return openFromOutside(action.path, true);
        case "initialiseRepo":
          return initialiseFromShell(action.path);
        case "cloneRepo":
          return openCloneWith(
            action.windowOptions ?? { operationMode: "clone", options: { destination: action.path } },
          ).catch(reportCloneWindowFailure);
        case "localCopyRepo":
          try {
            const settings = await settingsStore.ready();
            if (!settings.enableLocalCopy) {
              depsRef.current.showToast(t("clone:errors.featureDisabled"), "error");
              return;
            }
            await openCloneWith(
              action.windowOptions ?? { operationMode: "copy", options: { destinationMode: "dropOnTop" } },
            );
          } catch (failure) {
            if (errorText(failure).includes("localCopy.featureDisabled")) {
              depsRef.current.showToast(t("clone:errors.featureDisabled"), "error");
            } else {
              reportCloneWindowFailure(failure);
            }
          }
          return;
      }
    },
    [t, openFromOutside, initialiseFromShell, reportCloneWindowFailure],
  );

  const newRepository = useCallback(async () => {
    try {
      const chosen = await openDialog({ directory: true, multiple: false, title: t("picker.initialiseRepository") });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!path) return;
      const result = await initRepo(path);
      const top = topFolder(await validateRepoPath(path), path);
      if (depsRef.current.repoPath !== null && (await wantsNewWindow(top))) await openRepoInNewWindow(top);
      else openHere(top);
      depsRef.current.showToast(t("toast.repositoryInitialised"), "success");
      appendResultLog("success", result.message, backendOf(result), top);
    } catch (failure) {
      depsRef.current.showToast(errorText(failure), "error");
    }
  }, [t, wantsNewWindow, openHere]);

  const openExisting = useCallback(async () => {
    let path: string | null;
    try {
      const chosen = await openDialog({ directory: true, multiple: false, title: t("picker.openExistingRepository") });
      path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
    } catch (failure) {
      depsRef.current.showToast(errorText(failure), "error");
      return;
    }
    if (path) await openRepository(path);
  }, [t, openRepository]);

  const openLocation = useCallback(
    async (kind: RepoOpenLocationKind) => {
      const repoPath = depsRef.current.repoPath;
      if (!repoPath) return;
      try {
        const result = await openRepoLocation(repoPath, kind);
        depsRef.current.showToast(result.message, "success");
        appendResultLog("info", result.message, backendOf(result), repoPath);
      } catch (failure) {
        const message = errorText(failure);
        depsRef.current.showToast(message, "error");
        appendResultLog("error", t("log.openRepoLocationFailed", { message }));
      }
    },
    [t],
  );

  const openAbout = useCallback(() => {
    openAboutWindow().catch((failure) => depsRef.current.showToast(errorText(failure), "error"));
  }, []);

  const openSettings = useCallback(() => {
    openSettingsWindow().catch((failure) => {
      const message = errorText(failure);
      depsRef.current.showToast(message, "error");
      appendResultLog("error", t("log.settingsWindowFailed", { message }));
    });
  }, [t]);

  return {
    openRepository,
    openFromOutside,
    initialiseFromShell,
    handleStartupAction,
    newRepository,
    openExisting,
    openLocation,
    openAbout,
    openSettings,
    openClone,
  };
}
