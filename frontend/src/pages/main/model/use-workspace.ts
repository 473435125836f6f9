import { startTransition, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { SEARCH_DEBOUNCE_MS, createSearchQuery } from "./search-query";
import type {
  CommitLogScope,
  CommitMarkers,
  CommitProgressEvent,
  GitHookAttemptResult,
} from "../../../shared/backend/types";
import { appendResultLog, backendLabel } from "../../../shared/result-log";
import { readStorage, writeStorage } from "../../../shared/storage";
import { storageKeys } from "../../../shared/stored-preferences";
import { Channel, listen } from "../../../shell";
import { getCommitMarkers, getRepoDiffTool, unwatchRepo, watchRepo } from "../../../shared/backend";
import { useSettings } from "../../../shared/settings-store";
import type { ShowToast } from "../root/use-toast";
import { AutoFetchSchedule } from "./auto-fetch";
import { currentBranchInfo, hasLocalChanges, pushActionFor } from "./derived";
import { runCheckoutWithHooks, runWithHookDecision, type HookProgress, type HookRejection } from "./hook-decision";
import { busyState, createActivityStore, type ActionFlag, type BranchRemoteOperation } from "./activity";
import { OperationLock, runLocked, type BusyState, type OperationKind, type OperationRecord } from "./operation-lock";
import { createRefreshTrigger } from "./refresh-trigger";
import { useRepositoryState } from "./use-repository-state";
import { useSelection } from "./use-selection";
import { useWindowFocus } from "./use-window-focus";

export type WorkspaceTab = "changes" | "log";

const noMarkers: CommitMarkers = { localHead: null, upstreamHead: null, upstreamRef: null, localHeadMessage: null };

// The warning about a missing diff tool shows once per page load, for the first repository without one.
let noDiffToolWarningShown = false;
function claimNoDiffToolWarning(): boolean {
  if (noDiffToolWarningShown || readStorage(storageKeys.hideNoDiffToolWarning) !== null) return false;
  noDiffToolWarningShown = true;
  return true;
}

export interface WorkspaceInputs {
  repoPath: string | null;
  lastFetchAttempt: number | undefined;
  showToast: ShowToast;
  /** The automatic fetch of the sync controller; without one the schedule stays idle. */
  autoFetch?: () => Promise<unknown>;
}

type RemoteOperation = BusyState["remoteOperation"];

/** The controller of one open repository: its state, refreshes, lock, hook decisions and shortcuts. */
export function useWorkspace(inputs: WorkspaceInputs) {
  const { repoPath, lastFetchAttempt, showToast } = inputs;
  const { t } = useTranslation("projectView");
  const [activeTab, setActiveTab] = useState<WorkspaceTab>("changes");
  const [searchQuery] = useState(createSearchQuery);
  const { settings, revision: settingsRevision } = useSettings();
  const [diffTool, setDiffTool] = useState<string | null>(null);
  const focused = useWindowFocus();
  const [historyScope, setHistoryScope] = useState<CommitLogScope>("currentCheckout");
  const [showCommitGraph, setShowCommitGraphState] = useState(
    () => readStorage(storageKeys.showCommitGraph) === "true",
  );
  const setShowCommitGraph = useCallback((on: boolean) => {
    writeStorage(storageKeys.showCommitGraph, on ? "true" : "false");
    setShowCommitGraphState(on);
  }, []);
  // The graph needs parents before children, which the topological order gives.
  const state = useRepositoryState(repoPath, historyScope, showCommitGraph, focused);

  // What runs and what waits for the user, in one record that the lock reads synchronously.
  const [activityStore] = useState(createActivityStore);
  const activity = useSyncExternalStore(activityStore.subscribe, activityStore.get);
  const { heldOperation, remoteOperation, branchRemoteOperation, hookProgress, hookRejection, actionFlags } = activity;
  const lock = useMemo(
    () => new OperationLock((record) => activityStore.change({ kind: "held", record })),
    [activityStore],
  );

  const setHookProgress = useCallback(
    (update: (current: HookProgress | null) => HookProgress | null) =>
      activityStore.change({ kind: "hookProgress", update }),
    [activityStore],
  );
  const setHookRejection = useCallback(
    (rejection: HookRejection | null) => activityStore.change({ kind: "hookRejection", rejection }),
    [activityStore],
  );
  const setActionFlag = useCallback(
    (flag: ActionFlag, on: boolean) => activityStore.change({ kind: "flag", flag, on }),
    [activityStore],
  );
  const setRemoteOperation = useCallback(
    (operation: RemoteOperation) => activityStore.change({ kind: "remote", operation }),
    [activityStore],
  );
  const setBranchRemoteOperation = useCallback(
    (operation: BranchRemoteOperation | null) => activityStore.change({ kind: "branchRemote", operation }),
    [activityStore],
  );

  const startOperation = useCallback(
    (kind: OperationKind, count = 0) => lock.start(kind, count, busyState(activityStore.get())),
    [lock, activityStore],
  );
  const finishOperation = useCallback((record: OperationRecord) => lock.finish(record), [lock]);
  const withOperation = useCallback(
    <T>(kind: OperationKind, count: number, body: (record: OperationRecord) => Promise<T>) =>
      runLocked(lock, kind, count, busyState(activityStore.get()), body),
    [lock, activityStore],
  );
  /** The guard of most handlers: nothing while a submodule operation or a branch remote operation runs. */
  const submoduleGuardBlocks = useCallback(
    () => lock.current()?.kind === "submodule" || activityStore.get().branchRemoteOperation !== null,
    [lock, activityStore],
  );

  // Resolves with the status the state then shows, for a caller that tells what it found.
  const refreshStatus = useCallback(
    async (options: { rethrow?: boolean } = {}) => {
      const loader = state.status.loader;
      if (!loader) return null;
      await loader.load(options);
      return loader.state().value;
    },
    [state.status.loader],
  );

  // The commit search starts again after an operation too; the workspace view sets it.
  const searchRefresh = useRef<() => void>(() => {});
  const refreshAll = useCallback(async () => {
    searchRefresh.current();
    await Promise.all([
      state.status.loader?.load(),
      state.branches.loader?.load(),
      state.tags.loader?.load(),
      state.remotes.loader?.load(),
      state.history.source.refresh(),
      state.stashes.loader?.load(),
    ]);
  }, [
    state.status.loader,
    state.branches.loader,
    state.tags.loader,
    state.remotes.loader,
    state.history.source,
    state.stashes.loader,
  ]);
  const refreshAllRef = useRef(refreshAll);
  refreshAllRef.current = refreshAll;

  const trigger = useMemo(() => createRefreshTrigger(() => refreshAllRef.current()), []);

  // Opening: the first read, the watch and its events; closing undoes them.
  const focusedRef = useRef(focused);
  focusedRef.current = focused;
  const changePending = useRef(false);
  useEffect(() => {
    if (!repoPath) return;
    trigger.trigger();
    watchRepo(repoPath).catch(() => {});
    const unlisten = listen("git-fs-changed", () => {
      if (focusedRef.current) trigger.trigger();
      else changePending.current = true;
    });
    return () => {
      trigger.reset();
      unwatchRepo().catch(() => {});
      unlisten();
    };
  }, [repoPath, trigger]);

  // Focus regained: first the refresh a change in the background asked for, then the silent
  // status read, which that refresh makes redundant (a silent load skips while another runs).
  useEffect(() => {
    if (!repoPath) return;
    const onFocus = () => {
      if (changePending.current) {
        changePending.current = false;
        trigger.trigger();
      }
      void state.status.loader?.load({ silent: true });
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [repoPath, trigger, state.status.loader]);

  // The shell can report the focus without a page focus event.
  useEffect(() => {
    if (focused && changePending.current) {
      changePending.current = false;
      trigger.trigger();
    }
  }, [focused, trigger]);

  // A change of the settings refreshes.
  const firstRevision = useRef(settingsRevision);
  useEffect(() => {
    if (settingsRevision !== firstRevision.current && repoPath) trigger.trigger();
  }, [settingsRevision, repoPath, trigger]);

  const [noDiffToolWarning, setNoDiffToolWarning] = useState(false);
  useEffect(() => {
    if (!repoPath) return;
    let live = true;
    const found = (tool: string | null) => {
      if (!live) return;
      setDiffTool(tool);
      if (!tool && claimNoDiffToolWarning()) setNoDiffToolWarning(true);
    };
    getRepoDiffTool(repoPath).then(
      (tool) => found(tool || null),
      () => found(null),
    );
    return () => {
      live = false;
    };
  }, [repoPath]);
  const closeNoDiffToolWarning = useCallback((dontShowAgain: boolean) => {
    setNoDiffToolWarning(false);
    if (dontShowAgain) writeStorage(storageKeys.hideNoDiffToolWarning, "1");
  }, []);

  // The automatic fetch.
  const autoFetchRef = useRef(inputs.autoFetch);
  autoFetchRef.current = inputs.autoFetch;
  const schedule = useMemo(() => new AutoFetchSchedule(() => autoFetchRef.current?.() ?? Promise.resolve()), []);
  const autoFetchActive =
    inputs.autoFetch !== undefined &&
    repoPath !== null &&
    focused &&
    heldOperation === null &&
    remoteOperation === null;
  useEffect(() => {
    schedule.update({
      active: autoFetchActive,
      intervalMinutes: settings.autoFetchIntervalMinutes,
      lastAttempt: lastFetchAttempt,
    });
  }, [schedule, autoFetchActive, settings.autoFetchIntervalMinutes, lastFetchAttempt]);
  useEffect(() => () => schedule.stop(), [schedule]);

  // The hook decision: the rejection dialog resolves the pending decision.
  const decision = useRef<((bypass: boolean) => void) | null>(null);
  const decideHook = useCallback(
    (bypass: boolean) => {
      const resolve = decision.current;
      decision.current = null;
      if (resolve) resolve(bypass);
      else if (!bypass) setHookProgress(() => null);
    },
    [setHookProgress],
  );
  useEffect(() => () => decision.current?.(false), []);
  const awaitDecision = useCallback(() => new Promise<boolean>((resolve) => (decision.current = resolve)), []);
  /** What an operation with its own hook flow (the commit) uses to drive the hook panel and dialog. */
  const hookChannel = useMemo(
    () => ({ setProgress: setHookProgress, setRejection: setHookRejection, awaitDecision }),
    [setHookProgress, setHookRejection, awaitDecision],
  );

  const log = useCallback(
    (level: "success" | "info" | "error", message: string, backend: string, details?: string | null) =>
      appendResultLog(level, message, backendLabel(backend), repoPath, details ?? null),
    [repoPath],
  );

  const runWithHooks = useCallback(
    <R>(
      operation: "push" | "pull" | "merge" | "rebase",
      start: (channel: Channel<CommitProgressEvent>, skipHooks: boolean) => Promise<GitHookAttemptResult<R>>,
    ) =>
      runWithHookDecision<R>(
        operation,
        (onMessage, skipHooks) => start(new Channel<CommitProgressEvent>(onMessage), skipHooks),
        {
          now: Date.now,
          setProgress: setHookProgress,
          setRejection: setHookRejection,
          awaitDecision,
          refreshAll,
          showToast,
          log,
          texts: {
            operationName: (name) => t(`hookOperationNames.${name}`),
            warningToast: (name) => t("toast.hookWarning", { operation: name }),
            warningLog: (name, hook) => t("log.hookWarning", { operation: name, hook }),
            skippedLog: (name) => t("log.hooksSkipped", { operation: name }),
            rejectedLog: (name, hook) => t("log.hookRejected", { operation: name, hook }),
          },
        },
      ),
    [setHookProgress, setHookRejection, awaitDecision, refreshAll, showToast, log, t],
  );

  const runCheckout = useCallback(
    <R>(start: (channel: Channel<CommitProgressEvent>) => Promise<GitHookAttemptResult<R>>) =>
      runCheckoutWithHooks<R>(
        (onMessage) => start(new Channel<CommitProgressEvent>(onMessage)),
        { now: Date.now, setProgress: setHookProgress, showToast, log },
        {
          failed: t("toast.checkoutHookFailed"),
          warningToast: t("toast.checkoutHookWarning"),
          warningLog: t("log.checkoutHookWarning"),
        },
      ),
    [setHookProgress, showToast, log, t],
  );

  // Derived values.
  const status = state.status.state.value;
  const branches = state.branches.state.value ?? [];
  const currentBranch = status?.currentBranch ?? null;
  const branchInfo = currentBranchInfo(branches);
  const pushAction = pushActionFor(currentBranch, branchInfo);
  const selection = useSelection(status, state.history.state.commits);

  // The markers of the log follow the newest commit and the current branch's upstream.
  const [commitMarkers, setCommitMarkers] = useState<CommitMarkers>(noMarkers);
  const markersKey = [
    state.history.state.commits[0]?.hash ?? "",
    branchInfo?.upstream ?? "",
    branchInfo?.ahead ?? 0,
    branchInfo?.behind ?? 0,
  ].join("|");
  useEffect(() => {
    if (!repoPath) return;
    let live = true;
    getCommitMarkers(repoPath).then(
      (markers) => live && setCommitMarkers(markers),
      () => live && setCommitMarkers(noMarkers),
    );
    return () => {
      live = false;
    };
  }, [repoPath, markersKey]);

  // The branch a rebase just rewrote: its next push uses force-with-lease.
  const [forceWithLeaseBranch, setForceWithLeaseBranch] = useState<string | null>(null);
  const forceWithLeasePending = forceWithLeaseBranch !== null && forceWithLeaseBranch === currentBranch;
  const pushTooltip =
    pushAction === "detached"
      ? t("git:remoteAction.detachedTitle")
      : pushAction === "repair-upstream"
        ? t("git:remoteAction.repairUpstreamTitle")
        : forceWithLeasePending
          ? t("git:remoteAction.forceWithLeaseTitle")
          : undefined;

  // Bringing the Log forward lays out its rows, which can take longer than the time between two
  // keys: it waits, as the search itself does, for the typing to pause, and the keys typed until
  // then are drawn as they come.
  const showLogTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (showLogTimer.current !== null) clearTimeout(showLogTimer.current);
    },
    [],
  );
  const setSearchQuery = useCallback(
    (query: string) => {
      searchQuery.set(query);
      if (showLogTimer.current !== null) clearTimeout(showLogTimer.current);
      showLogTimer.current = null;
      if (query === "") return;
      showLogTimer.current = setTimeout(() => {
        showLogTimer.current = null;
        startTransition(() => setActiveTab("log"));
      }, SEARCH_DEBOUNCE_MS);
    },
    [searchQuery],
  );

  return {
    repoPath,
    state,
    status,
    branches,
    currentBranch,
    branchInfo,
    pushAction,
    forceWithLeaseBranch,
    setForceWithLeaseBranch,
    forceWithLeasePending,
    activityStore,
    lock,
    commitMarkers,
    hasLocalChanges: hasLocalChanges(status),
    settings,
    settingsRevision,
    /** What commit search is keyed by: the date it orders by and the Git program. */
    searchKey: `${settings.commitDateMode}:${settings.gitExecutablePath}`,
    diffTool,
    noDiffToolWarning,
    closeNoDiffToolWarning,
    focused,
    historyScope,
    setHistoryScope,
    searchRefresh,
    showCommitGraph,
    setShowCommitGraph,
    activeTab,
    setActiveTab,
    searchQuery,
    setSearchQuery,
    selection,
    heldOperation,
    remoteOperation,
    setRemoteOperation,
    branchRemoteOperation,
    setBranchRemoteOperation,
    actionFlags,
    setActionFlag,
    hookProgress,
    hookRejection,
    decideHook,
    hookChannel,
    startOperation,
    finishOperation,
    withOperation,
    submoduleGuardBlocks,
    refreshStatus,
    refreshAll,
    triggerRefresh: trigger.trigger,
    runWithHooks,
    runCheckout,
    appendLog: log,
    pushTooltip,
  };
}

export type WorkspaceController = ReturnType<typeof useWorkspace>;
