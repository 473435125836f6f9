import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Settings } from "../../shared/backend/app-types";
import { appendResultLog, setResultLogRepoPath } from "../../shared/result-log";
import { storageKeys } from "../../shared/stored-preferences";
import { readStorage, writeStorage } from "../../shared/storage";
import { applyTextScale } from "../../shared/text-scale";
import { applyTheme } from "../../shared/theme";
import { errorText } from "../../shared/error-text";
import { openResultLogWindow } from "../../shared/window-openers";
import { listen, setCurrentWindowTitle, invoke } from "../../shell";
import { getRepoDisplayName, getSettings, getStartupAction } from "../../shared/backend";
import { DEFAULT_LEFT_WIDTH, DEFAULT_RIGHT_WIDTH } from "./root/pane-layout";
import { currentPlatform, detectDesktop, type DesktopEnvironment } from "./root/platform";
import { readRecentList, repositoryName } from "./root/recent-list";
import { pushStoredMirrors, storeMirrors } from "./root/settings-mirrors";
import { Toast } from "./root/Toast";
import { usePaneLayout } from "./root/use-pane-layout";
import { useRecentRepos } from "./root/use-recent-repos";
import { useRepositoryOpening } from "./root/use-repository-opening";
import { useToast } from "./root/use-toast";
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
  const [settingsRevision, setSettingsRevision] = useState(0);
  const [lastFetchAttempts, setLastFetchAttempts] = useState<Record<string, number>>({});
  const [identityPanelOpen, setIdentityPanelOpen] = useState(false);
  const [confirmRevert, setConfirmRevert] = useState(true);
  const [toastSettings, setToastSettings] = useState({ persistentErrors: false, errorDelayMs: 8000 });
  const { toast, showToast, dismissToast } = useToast(toastSettings);
  const recent = useRecentRepos(t("recentRepositories.category"));
  const panes = usePaneLayout();

  const opening = useRepositoryOpening({ repoPath, setRepoPath, recordOpened: recent.recordOpened, showToast });
  const openingRef = useRef(opening);
  openingRef.current = opening;

  /** Theme, text scale, toasts and pane widths from a settings record. */
  const applySettings = useCallback(
    async (settings: Settings) => {
      await applyTheme(settings.themeMode);
      applyTextScale(settings.uiTextScale);
      panes.applyWidths(settings.leftPaneWidth, settings.rightPaneWidth);
      setConfirmRevert(settings.confirmRevert ?? true);
      setToastSettings({
        persistentErrors: settings.persistentErrorToasts ?? false,
        errorDelayMs: settings.errorToastClearDelayMs ?? 8000,
      });
    },
    [panes.applyWidths],
  );
  const applySettingsRef = useRef(applySettings);
  const applyWidthsRef = useRef(panes.applyWidths);
  applyWidthsRef.current = panes.applyWidths;
  applySettingsRef.current = applySettings;

  // Start-up: five independent steps, once after the first render.
  useEffect(() => {
    void detectDesktop().then(setDesktop);
    invoke("show_window", { label: "main" }).catch(() => {});

    const linux = currentPlatform() === "linux";
    const migrated = readStorage(storageKeys.linuxRecentRepositoriesMigrated) === "true";
    const seed = linux && !migrated ? [...readRecentList()].reverse() : [];
    void recent.sync(null, seed).then((ok) => {
      if (ok && linux && !migrated) writeStorage(storageKeys.linuxRecentRepositoriesMigrated, "true");
    });

    void (async () => {
      try {
        await pushStoredMirrors();
        const settings = await getSettings();
        await applySettingsRef.current(settings);
        if (settings.showResultLog) {
          openResultLogWindow().catch((failure) =>
            appendResultLog("error", t("log.resultLogWindowFailed", { message: errorText(failure) }), "unknown"),
          );
        }
      } catch {
        document.documentElement.setAttribute("data-theme", "dark");
        applyTextScale(1);
        // Without settings the panes take the default widths, as on a first start.
        applyWidthsRef.current(DEFAULT_LEFT_WIDTH, DEFAULT_RIGHT_WIDTH);
      }
    })();

    getStartupAction().then(
      (action) => {
        if (action) void openingRef.current.handleStartupAction(action);
      },
      () => {},
    );
    // Runs once: the steps read the latest callbacks through refs.
  }, []);

  // Events from the other windows and instances.
  useEffect(() => {
    const settingsChanged = async (settings: Settings, announce: boolean) => {
      await applySettingsRef.current(settings).catch(() => {});
      storeMirrors(settings);
      setSettingsRevision((revision) => revision + 1);
      if (announce) {
        showToast(t("toast.settingsUpdated"), "success");
        appendResultLog("info", t("log.settingsUpdated"));
      }
    };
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
      listen<Settings>("settings-updated", (event) => {
        if (event.payload) void settingsChanged(event.payload, true);
      }),
      listen("instance-settings-updated", () => {
        getSettings().then(
          (settings) => settingsChanged(settings, false),
          () => {},
        );
      }),
    ];
    return () => unlisteners.forEach((unlisten) => unlisten());
  }, [showToast, t]);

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

  useEffect(() => {
    setResultLogRepoPath(repoPath);
    if (!repoPath) return;
    setCurrentWindowTitle(`${shownName || repositoryName(repoPath)} - ${repoPath}`).catch(() => {});
  }, [repoPath, shownName]);

  const recordFetchAttempt = useCallback((path: string) => {
    setLastFetchAttempts((current) => ({ ...current, [path]: Date.now() }));
  }, []);

  const toggleIdentityPanel = useCallback(() => setIdentityPanelOpen((open) => !open), []);

  const recentEntries = useMemo(
    () => recent.recent.map((path) => ({ path, name: recent.names[path] ?? null })),
    [recent.recent, recent.names],
  );

  return (
    <>
      <Toast toast={toast} onDismiss={dismissToast} />
      <Workspace
        key={repoPath ?? NO_REPO_KEY}
        repoPath={repoPath}
        displayName={shownName}
        settingsRevision={settingsRevision}
        lastFetchAttempt={repoPath ? lastFetchAttempts[repoPath] : undefined}
        recordFetchAttempt={recordFetchAttempt}
        desktop={desktop}
        showToast={showToast}
        recent={recentEntries}
        identityPanelOpen={identityPanelOpen}
        toggleIdentityPanel={toggleIdentityPanel}
        actions={{
          open: (path) => void opening.openRepository(path),
          removeRecent: recent.removeRecent,
          openLocation: (kind) => void opening.openLocation(kind),
          openExisting: () => void opening.openExisting(),
          clone: opening.openClone,
          initialise: () => void opening.newRepository(),
          about: opening.openAbout,
          settings: opening.openSettings,
        }}
        panes={panes}
        confirmRevert={confirmRevert}
        setConfirmRevert={setConfirmRevert}
      />
    </>
  );
}
