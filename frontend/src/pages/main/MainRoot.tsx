import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Settings } from "../../shared/backend/app-types";
import { appendResultLog, setResultLogRepoPath } from "../../shared/result-log";
import { storageKeys } from "../../shared/stored-preferences";
import { readStorage, writeStorage } from "../../shared/storage";
import { applyTextScale } from "../../shared/text-scale";
import { applyTheme } from "../../shared/theme";
import { errorText } from "../../shared/error-text";
import { openResultLogWindow } from "../../shared/window-openers";
import { listen, setCurrentWindowTitle } from "../../shell";
import {
  getCoordinationNotice,
  getRepoDisplayName,
  getStartupAction,
  getUnreadConfig,
  showWindow,
} from "../../shared/backend";
import { settingsStore, useSettings } from "../../shared/settings-store";
import { DEFAULT_LEFT_WIDTH, DEFAULT_RIGHT_WIDTH } from "./root/pane-layout";
import { currentPlatform } from "../../shared/platform";
import { detectDesktop, type DesktopEnvironment } from "./root/platform";
import { readRecentList, repositoryName } from "./root/recent-list";
import { pushStoredMirrors, storeMirrors } from "../../shared/settings-mirrors";
import { Toast } from "./root/Toast";
import { UpdateDialog } from "./root/UpdateDialog";
import { offerFromPayload } from "./root/update-notice";
import { usePaneLayout } from "./root/use-pane-layout";
import { useRecentRepos } from "./root/use-recent-repos";
import { rememberShownRepository, shownRepositoryBeforeReload } from "./root/shown-repository";
import { useRepositoryOpening } from "./root/use-repository-opening";
import { useToast } from "./root/use-toast";
import { useUpdateNotice } from "./root/use-update-notice";
import { Region } from "./root/Region";
import { Workspace } from "./workspace/Workspace";
import "./main-window.css";

const NO_REPO_KEY = "__no_repo__";

interface DisplayName {
  repoPath: string;
  name: string | null;
}

/** The main window's root: everything that outlives the open repository. */
export function MainRoot() {
  const { t } = useTranslation("app");
  const [repoPath, setRepoPath] = useState<string | null>(null);
  const [displayName, setDisplayName] = useState<DisplayName | null>(null);
  const [desktop, setDesktop] = useState<DesktopEnvironment>("gnome");
  const [lastFetchAttempts, setLastFetchAttempts] = useState<Record<string, number>>({});
  const [identityPanelOpen, setIdentityPanelOpen] = useState(false);
  const { settings } = useSettings();
  const { persistentErrorToasts, errorToastClearDelayMs } = settings;
  const toastSettings = useMemo(
    () => ({ persistentErrors: persistentErrorToasts, errorDelayMs: errorToastClearDelayMs }),
    [persistentErrorToasts, errorToastClearDelayMs],
  );
  const { toast, showToast, dismissToast } = useToast(toastSettings);
  const recent = useRecentRepos(t("recentRepositories.category"));
  const panes = usePaneLayout();
  // The place below the diff panel that the workspace keeps for the toast, while it shows one.
  const [toastSlot, setToastSlot] = useState<HTMLElement | null>(null);
  const updates = useUpdateNotice();
  const { launchCheck, show: showUpdate } = updates;
  const launchCheckRef = useRef(launchCheck);
  launchCheckRef.current = launchCheck;

  const opening = useRepositoryOpening({
    repoPath,
    setRepoPath,
    recordOpened: recent.recordOpened,
    recent: recent.recent,
    removeRecent: recent.removeRecent,
    showToast,
  });
  const openingRef = useRef(opening);
  openingRef.current = opening;

  /** Theme, text scale and pane widths from a settings record. */
  const { applyWidths } = panes;
  const applySettings = useCallback(
    async (settings: Readonly<Settings>) => {
      await applyTheme(settings.themeMode);
      applyTextScale(settings.uiTextScale);
      applyWidths(settings.leftPaneWidth, settings.rightPaneWidth);
    },
    [applyWidths],
  );
  const applySettingsRef = useRef(applySettings);
  applySettingsRef.current = applySettings;
  const recentRef = useRef(recent);
  recentRef.current = recent;
  const tRef = useRef(t);
  tRef.current = t;

  // Shown the moment the first render is committed, ahead of the requests of every pane's effects.
  useLayoutEffect(() => {
    showWindow("main").catch(() => {});
  }, []);

  // Start-up: four independent steps, once after the first render.
  useEffect(() => {
    void detectDesktop().then(setDesktop);

    const linux = currentPlatform() === "linux";
    const migrated = readStorage(storageKeys.linuxRecentRepositoriesMigrated) === "true";
    const seed = linux && !migrated ? [...readRecentList()].reverse() : [];
    void recentRef.current.sync(null, seed).then((ok) => {
      if (ok && linux && !migrated) writeStorage(storageKeys.linuxRecentRepositoriesMigrated, "true");
    });

    void (async () => {
      // The window's readers wait for the first read, so it is made even when the mirrors fail.
      const mirrored = await pushStoredMirrors().then(
        () => true,
        () => false,
      );
      const settings = await settingsStore.start().catch(() => null);
      if (!mirrored || !settings) {
        document.documentElement.setAttribute("data-theme", "dark");
        applyTextScale(1);
        // Without settings the panes take the default widths, as on a first start.
        applyWidths(DEFAULT_LEFT_WIDTH, DEFAULT_RIGHT_WIDTH);
        return;
      }
      await applySettingsRef.current(settings);
      if (settings.showResultLog) {
        openResultLogWindow().catch((failure) =>
          appendResultLog(
            "error",
            tRef.current("log.resultLogWindowFailed", { message: errorText(failure) }),
            "unknown",
          ),
        );
      }
      if (settings.autoCheckForUpdatesOnLaunch) void launchCheckRef.current();
    })();

    getStartupAction().then(
      (action) => {
        if (action) {
          void openingRef.current.handleStartupAction(action);
          return;
        }
        // The start-up action is taken once: a page loaded again goes back to its repository.
        const shown = shownRepositoryBeforeReload();
        if (shown) void openingRef.current.openRepository(shown);
      },
      () => {},
    );
    return () => settingsStore.stop();
    // Runs once (applyWidths never changes): the steps read the latest callbacks through refs.
  }, [applyWidths]);

  // Settings from the other windows and instances; the first read is applied above.
  useEffect(
    () =>
      settingsStore.watch(({ settings, source }) => {
        if (source === "read") return;
        void applySettingsRef.current(settings).catch(() => {});
        storeMirrors(settings);
        if (source === "announced") {
          showToast(t("toast.settingsUpdated"), "success");
          appendResultLog("info", t("log.settingsUpdated"));
        }
      }),
    [showToast, t],
  );

  // A start that could not join the other instances says why, once.
  useEffect(() => {
    getCoordinationNotice().then(
      (notice) => {
        if (!notice) return;
        showToast(t("toast.runningAlone", { folder: notice.folder, reason: notice.reason }), "error");
        appendResultLog("error", t("log.runningAlone", { folder: notice.folder, reason: notice.reason }));
      },
      () => {},
    );
  }, [showToast, t]);

  // A settings file that could not be read is not taken for empty: the user hears of it at start.
  useEffect(() => {
    getUnreadConfig().then(
      (unread) => {
        if (!unread) return;
        showToast(t("toast.settingsUnread", { path: unread.path, reason: unread.reason }), "error");
        appendResultLog("error", t("log.settingsUnread", { path: unread.path, reason: unread.reason }));
      },
      () => {},
    );
  }, [showToast, t]);

  // Events from the other windows and instances.
  useEffect(() => {
    const unlisteners = [
      listen<{ repoPath: string }>("repository-selected", (event) => {
        if (event.payload?.repoPath) void openingRef.current.openFromOutside(event.payload.repoPath, false);
      }),
      listen<string>("instance-open-repo", (event) => {
        if (typeof event.payload === "string") void openingRef.current.openFromOutside(event.payload, true);
      }),
      listen<string>("instance-initialise-repo", (event) => {
        if (typeof event.payload === "string") void openingRef.current.initialiseFromShell(event.payload);
      }),
      listen("update-available", (event) => {
        const offer = offerFromPayload(event.payload);
        if (offer) showUpdate(offer);
      }),
    ];
    return () => unlisteners.forEach((unlisten) => unlisten());
  }, [showUpdate]);

  // The display name of the open repository; a reply for another path is dropped.
  useEffect(() => {
    if (!repoPath) return;
    let current = true;
    getRepoDisplayName(repoPath).then(
      (name) => {
        if (current) setDisplayName({ repoPath, name });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [repoPath]);

  const shownName = displayName?.repoPath === repoPath ? displayName.name : null;

  // Only a repository is kept: the first render, before any is open, must not forget the one shown
  // before a reload.
  useEffect(() => {
    if (repoPath) rememberShownRepository(repoPath);
  }, [repoPath]);

  useEffect(() => {
    setResultLogRepoPath(repoPath);
    if (!repoPath) return;
    setCurrentWindowTitle(`${shownName || repositoryName(repoPath)} - ${repoPath}`).catch(() => {});
  }, [repoPath, shownName]);

  const recordFetchAttempt = useCallback((path: string) => {
    setLastFetchAttempts((current) => ({ ...current, [path]: Date.now() }));
  }, []);

  const setConfirmRevert = useCallback((confirmRevert: boolean) => settingsStore.keepLocal({ confirmRevert }), []);

  const toggleIdentityPanel = useCallback(() => setIdentityPanelOpen((open) => !open), []);
  const closeIdentityPanel = useCallback(() => setIdentityPanelOpen(false), []);

  const recentEntries = useMemo(
    () => recent.recent.map((path) => ({ path, name: recent.names[path] ?? null })),
    [recent.recent, recent.names],
  );

  return (
    <>
      <Toast toast={toast} onDismiss={dismissToast} slot={toastSlot} />
      <UpdateDialog notice={updates} />
      {/* Keyed like the workspace: another repository starts with a window drawn afresh. */}
      <Region key={repoPath ?? NO_REPO_KEY} name="window">
        <Workspace
          toastSlotRef={setToastSlot}
          repoPath={repoPath}
          displayName={shownName}
          lastFetchAttempt={repoPath ? lastFetchAttempts[repoPath] : undefined}
          recordFetchAttempt={recordFetchAttempt}
          desktop={desktop}
          showToast={showToast}
          recent={recentEntries}
          identityPanelOpen={identityPanelOpen}
          toggleIdentityPanel={toggleIdentityPanel}
          closeIdentityPanel={closeIdentityPanel}
          actions={{
            open: (path) => void opening.openRepository(path),
            openReportingFailure: (path) => opening.openRepository(path, { rethrow: true }),
            removeRecent: recent.removeRecent,
            openLocation: (kind) => void opening.openLocation(kind),
            openExisting: () => void opening.openExisting(),
            clone: opening.openClone,
            initialise: () => void opening.newRepository(),
            about: opening.openAbout,
            settings: opening.openSettings,
          }}
          panes={panes}
          confirmRevert={settings.confirmRevert}
          setConfirmRevert={setConfirmRevert}
        />
      </Region>
    </>
  );
}
