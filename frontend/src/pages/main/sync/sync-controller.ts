import type {
  BranchInfo,
  BranchPullResult,
  OperationResult,
  PullAnalysis,
  PullStrategy,
  PushRejection,
  PushRequest,
  PushResult,
} from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { gitFailureText } from "../../../shared/git-failure-lines";
import { redactUrlPasswords } from "../../../shared/url-redaction";
import type { ActionFeedback } from "../actions/feedback";
import type { PushAction } from "../model/derived";
import type { BranchRemoteKind, BranchRemoteOperation } from "../model/activity";
import { splitRemoteRef } from "../model/remote-names";
import { branchErrorText, gitAdvice, pullFailureText } from "./git-advice";

export type RemoteOperation = "fetch" | "pull" | "push";
export type UpstreamMode = "publish" | "repair" | "change";

export interface UpstreamDialogState {
  mode: UpstreamMode;
  repoPath: string;
  branch: BranchInfo;
}

/** What the sync dialogs show; changes reach the view through `onChange`. */
export interface SyncDialogs {
  divergentPullAnalysis: PullAnalysis | null;
  pushRejection: PushRejection | null;
  upstreamDialog: UpstreamDialogState | null;
}

export const AUTO_FETCH_TIMEOUT_MS = 90_000;

export interface SyncDeps extends ActionFeedback {
  repoPath(): string | null;
  /** A submodule operation holds the lock. */
  isMutationBlocked(): boolean;
  /** Any lock, a hunk action, a hook operation, or a rebase, cherry-pick or revert action. */
  isBranchMutationBlocked(): boolean;
  currentBranch(): BranchInfo | null;
  remoteNames(): readonly string[];
  pushAction(): PushAction;
  pushTooltip(): string | undefined;
  forceWithLeasePending(): boolean;
  pushFollowTags(): boolean;
  remoteOperation(): RemoteOperation | null;
  setRemoteOperation(operation: RemoteOperation | null): void;
  branchRemoteOperation(): BranchRemoteOperation | null;
  setBranchRemoteOperation(operation: BranchRemoteOperation | null): void;
  dialogs(): SyncDialogs;
  setDialogs(change: Partial<SyncDialogs>): void;
  refreshAll(): Promise<unknown>;
  onForcePushComplete(): void;
  onFetchAttemptComplete(): void;
  fetchRemote(repoPath: string, remote?: string): Promise<OperationResult>;
  /** The fetch no user asked for: refused where the repository sets how git reaches a remote. */
  autoFetchRemote(repoPath: string): Promise<OperationResult>;
  analyzePull(repoPath: string): Promise<PullAnalysis>;
  pullBranch(repoPath: string, branchName: string): Promise<BranchPullResult>;
  setBranchUpstream(
    repoPath: string,
    branchName: string,
    remote: string,
    remoteBranch: string,
  ): Promise<OperationResult>;
  /** `push_changes` through the hook decision loop; undefined when the user gave up on a hook. */
  pushChanges(request: PushRequest): Promise<PushResult | undefined>;
  pullWithStrategy(repoPath: string, strategy: PullStrategy): Promise<OperationResult | undefined>;
  now(): number;
  setTimer(run: () => void, ms: number): () => void;
}

/** Error texts may echo a remote's URL with its credentials: they are shown and logged masked. */
const failureText = (reason: unknown) => redactUrlPasswords(errorText(reason));

const ignore = (promise: Promise<unknown>) =>
  promise.then(
    () => undefined,
    () => undefined,
  );

/** The back end's refusal of an automatic fetch names the repository's own key after this code. */
const AUTO_FETCH_SKIPPED = "PELMOR_AUTOMATIC_FETCH_SKIPPED:";

function skippedAutoFetchKey(error: unknown): string | null {
  if (error instanceof Error) return null;
  const text = errorText(error);
  const at = text.indexOf(AUTO_FETCH_SKIPPED);
  if (at < 0) return null;
  const key = text.slice(at + AUTO_FETCH_SKIPPED.length).split(/\s/, 1)[0];
  return key === "" ? null : key;
}

export function createSyncController(deps: SyncDeps) {
  const { t } = deps;
  // The repositories whose skipped automatic fetch the window has told of: once each.
  const autoFetchSkipShown = new Set<string>();
  const log = (level: "success" | "info" | "error", message: string, backend = "unknown", details?: string | null) =>
    deps.log(level, redactUrlPasswords(message), backend, details == null ? details : redactUrlPasswords(details));

  /** The common guard: a repository, no remote operation, no submodule operation. */
  function begin(operation: RemoteOperation): string | null {
    const repoPath = deps.repoPath();
    if (!repoPath || deps.remoteOperation() !== null || deps.isMutationBlocked()) return null;
    deps.setRemoteOperation(operation);
    return repoPath;
  }

  async function fetch(): Promise<void> {
    const repoPath = begin("fetch");
    if (!repoPath) return;
    try {
      const result = await deps.fetchRemote(repoPath);
      deps.showToast(t("projectView:toast.fetchComplete"), "success");
      log("success", t("projectView:toast.fetchComplete"), result.backendUsed);
      await ignore(deps.refreshAll());
    } catch (error) {
      const message = failureText(error);
      deps.showToast(gitFailureText(message), "error");
      log("error", t("projectView:log.fetchFailed", { message }));
    } finally {
      deps.onFetchAttemptComplete();
      deps.setRemoteOperation(null);
    }
  }

  async function autoFetch(): Promise<void> {
    const repoPath = begin("fetch");
    if (!repoPath) return;
    const command = deps.autoFetchRemote(repoPath);
    let cancelTimer = () => {};
    const timeout = new Promise<never>((_, reject) => {
      cancelTimer = deps.setTimer(
        () => reject(new Error(t("projectView:log.autoFetchTimedOut"))),
        AUTO_FETCH_TIMEOUT_MS,
      );
    });
    try {
      const result = await Promise.race([command, timeout]);
      log("success", t("projectView:log.autoFetchComplete"), result.backendUsed);
      await ignore(deps.refreshAll());
    } catch (error) {
      const key = skippedAutoFetchKey(error);
      if (key !== null) {
        log("info", t("projectView:log.autoFetchSkipped", { key }));
        if (!autoFetchSkipShown.has(repoPath)) {
          autoFetchSkipShown.add(repoPath);
          // Told once, and often while the first dialog of a newly opened window is up: it stays.
          deps.showToast(t("projectView:toast.autoFetchSkipped", { key }), "info", { untilDismissed: true });
        }
      } else {
        const message = error instanceof Error ? String(error) : failureText(error);
        log("error", t("projectView:log.autoFetchFailed", { message: redactUrlPasswords(message) }));
      }
    } finally {
      cancelTimer();
      // After a time-out the fetch still runs: nothing else may start until it has settled.
      await ignore(command);
      deps.onFetchAttemptComplete();
      deps.setRemoteOperation(null);
    }
  }

  async function fetchSingleRemote(remote: string): Promise<void> {
    const repoPath = begin("fetch");
    if (!repoPath) return;
    try {
      const result = await deps.fetchRemote(repoPath, remote);
      deps.showToast(t("projectView:toast.fetchedFrom", { remote }), "success");
      log("success", result.message, result.backendUsed);
      await ignore(deps.refreshAll());
    } catch (error) {
      const message = failureText(error);
      deps.showToast(gitFailureText(message), "error");
      log("error", t("projectView:log.fetchRemoteFailed", { remote, message }));
    } finally {
      deps.onFetchAttemptComplete();
      deps.setRemoteOperation(null);
    }
  }

  async function pull(): Promise<void> {
    const repoPath = begin("pull");
    if (!repoPath) return;
    let analysis: PullAnalysis;
    try {
      analysis = await deps.analyzePull(repoPath);
    } catch (error) {
      deps.setRemoteOperation(null);
      const message = failureText(error);
      deps.showToast(gitFailureText(message), "error");
      log("error", t("projectView:log.pullAnalysisFailed", { message }));
      return;
    }
    deps.setRemoteOperation(null);
    deps.setDialogs({ pushRejection: null });
    switch (analysis.state) {
      case "up_to_date":
        deps.showToast(t("projectView:toast.alreadyUpToDate"), "info");
        log("info", analysis.message);
        return;
      case "behind_only":
        await strategyPull("ff-only");
        return;
      case "ahead_only":
        deps.showToast(analysis.message, "info");
        log("info", analysis.message);
        return;
      case "divergent":
        deps.setDialogs({ divergentPullAnalysis: analysis });
        return;
      default:
        deps.showToast(analysis.message, "error");
        log("error", analysis.message);
    }
  }

  async function strategyPull(strategy: PullStrategy): Promise<void> {
    const repoPath = begin("pull");
    if (!repoPath) return;
    try {
      const result = await deps.pullWithStrategy(repoPath, strategy);
      if (!result) return;
      if (/conflict resolution flow|needs conflict resolution/i.test(result.message)) {
        deps.showToast(result.message, "info");
        log("info", result.message, result.backendUsed);
      } else {
        const text =
          strategy === "ff-only" ? t("projectView:toast.pullComplete") : t("projectView:toast.integrationComplete");
        deps.showToast(text, "success");
        log("success", result.message, result.backendUsed);
      }
      await ignore(deps.refreshAll());
    } catch (error) {
      await ignore(deps.refreshAll());
      const message = failureText(error);
      deps.showToast(pullFailureText(message, t), "error");
      log("error", t("projectView:log.pullFailed", { message }), "unknown", message);
    } finally {
      deps.onFetchAttemptComplete();
      deps.setRemoteOperation(null);
    }
  }

  function confirmDivergentPull(strategy: "rebase" | "merge"): Promise<void> {
    deps.setDialogs({ divergentPullAnalysis: null });
    return strategyPull(strategy);
  }

  function cancelDivergentPull(): void {
    deps.setDialogs({ divergentPullAnalysis: null });
  }

  interface RunnerTexts {
    success: string;
    prefix: string;
  }

  async function runPush(request: PushRequest, texts: RunnerTexts): Promise<void> {
    if (!begin("push")) return;
    const branch = request.branchName;
    try {
      const result = await deps.pushChanges(request);
      if (!result) return;
      if (!result.success) {
        const advice = gitAdvice(result, t);
        if (branch !== undefined) {
          const text =
            result.rejection?.kind === "non-fast-forward"
              ? t("projectView:branchRemote.pushRejected", { branch })
              : t("projectView:branchRemote.failed", { branch, message: advice.toastMessage || result.message });
          deps.showToast(redactUrlPasswords(text), "error");
          log("error", text, result.backendUsed, advice.logDetails ?? result.output);
        } else if (advice.dialogRejection) {
          deps.setDialogs({ pushRejection: advice.dialogRejection });
          log("error", advice.logMessage, result.backendUsed, advice.logDetails);
        } else {
          deps.showToast(redactUrlPasswords(advice.toastMessage || result.message), "error");
          log("error", advice.logMessage, result.backendUsed, advice.logDetails);
        }
        return;
      }
      deps.showToast(texts.success, "success");
      log("success", branch !== undefined ? texts.success : result.message, result.backendUsed);
      if (request.forceWithLease && deps.forceWithLeasePending()) deps.onForcePushComplete();
      if (branch === undefined) await ignore(deps.refreshAll());
    } catch (error) {
      const message = failureText(error);
      deps.showToast(branch !== undefined ? branchErrorText(message, branch, t) : gitFailureText(message), "error");
      log("error", `${texts.prefix}: ${message}`);
    } finally {
      if (branch !== undefined) await ignore(deps.refreshAll());
      deps.setRemoteOperation(null);
    }
  }

  function openUpstream(mode: UpstreamMode, branch: BranchInfo): void {
    const repoPath = deps.repoPath();
    if (!repoPath || !canBeginBranchOperation()) return;
    deps.setDialogs({ pushRejection: null, upstreamDialog: { mode, repoPath, branch } });
  }

  async function push(mode?: "force-with-lease"): Promise<void> {
    const repoPath = deps.repoPath();
    const current = deps.currentBranch();
    switch (deps.pushAction()) {
      case "publish":
        deps.setDialogs({ pushRejection: null });
        if (current) openUpstream("publish", current);
        return;
      case "repair-upstream":
        deps.setDialogs({ pushRejection: null });
        if (current) openUpstream("repair", current);
        return;
      case "detached":
        deps.showToast(deps.pushTooltip() ?? t("projectView:toast.pushDetached"), "error");
        return;
      case "push":
        break;
    }
    if (!repoPath) return;
    const request: PushRequest = {
      repoPath,
      setUpstream: false,
      forceWithLease: mode === "force-with-lease" || deps.forceWithLeasePending(),
      pushFollowTags: deps.pushFollowTags(),
    };
    const upstream =
      current?.upstreamStatus === "tracked" && current.upstream
        ? splitRemoteRef(current.upstream, deps.remoteNames())
        : null;
    if (upstream) {
      request.remote = upstream.remote;
      request.remoteBranch = upstream.branch;
    }
    await runPush(request, { success: t("projectView:toast.pushComplete"), prefix: t("projectView:toast.pushFailed") });
  }

  function canBeginBranchOperation(): boolean {
    return (
      deps.repoPath() !== null &&
      deps.remoteOperation() === null &&
      deps.branchRemoteOperation() === null &&
      !deps.isMutationBlocked() &&
      !deps.isBranchMutationBlocked()
    );
  }

  function beginBranchOperation(branchName: string, kind: BranchRemoteKind): BranchRemoteOperation | null {
    const repoPath = deps.repoPath();
    if (!repoPath || !canBeginBranchOperation()) return null;
    const operation = { repoPath, branchName, kind, startedAt: deps.now() };
    deps.setBranchRemoteOperation(operation);
    return operation;
  }

  const endBranchOperation = () => deps.setBranchRemoteOperation(null);

  async function pushBranch(branch: BranchInfo): Promise<void> {
    if (branch.isCurrent) return push();
    if (branch.upstreamStatus === "none") return openUpstream("publish", branch);
    if (branch.upstreamStatus === "missing") return openUpstream("repair", branch);
    const operation = beginBranchOperation(branch.name, "push");
    if (!operation) return;
    try {
      await runPush(
        {
          repoPath: operation.repoPath,
          branchName: branch.name,
          setUpstream: false,
          forceWithLease: false,
          pushFollowTags: deps.pushFollowTags(),
        },
        {
          success: t("projectView:branchRemote.pushed", { branch: branch.name }),
          prefix: t("projectView:toast.pushFailed"),
        },
      );
    } finally {
      endBranchOperation();
    }
  }

  async function pullBranch(branch: BranchInfo): Promise<void> {
    if (branch.isCurrent) return pull();
    const operation = beginBranchOperation(branch.name, "pull");
    if (!operation) return;
    deps.setRemoteOperation("pull");
    try {
      const result = await deps.pullBranch(operation.repoPath, branch.name);
      const level = result.state === "updated" ? "success" : "info";
      const text = t(`projectView:branchRemote.${result.state}`, { branch: branch.name });
      deps.showToast(text, level);
      log(level, text, result.backendUsed);
    } catch (error) {
      const message = failureText(error);
      const text = branchErrorText(message, branch.name, t);
      deps.showToast(text, "error");
      log("error", text, "unknown", message);
    } finally {
      await ignore(deps.refreshAll());
      deps.onFetchAttemptComplete();
      deps.setRemoteOperation(null);
      endBranchOperation();
    }
  }

  async function confirmUpstream(remote: string, remoteBranch: string): Promise<void> {
    const dialog = deps.dialogs().upstreamDialog;
    if (!dialog || dialog.repoPath !== deps.repoPath()) return;
    const branchName = dialog.branch.name;
    const operation = beginBranchOperation(branchName, dialog.mode === "publish" ? "push" : "upstream");
    if (!operation) return;
    deps.setDialogs({ upstreamDialog: null });
    try {
      if (dialog.mode === "publish") {
        await runPush(
          {
            repoPath: operation.repoPath,
            branchName,
            remote,
            remoteBranch,
            setUpstream: true,
            forceWithLease: false,
            pushFollowTags: deps.pushFollowTags(),
          },
          {
            success: t("projectView:branchRemote.published", { branch: branchName }),
            prefix: t("projectView:toast.publishFailed"),
          },
        );
        return;
      }
      deps.setRemoteOperation("push");
      try {
        const result = await deps.setBranchUpstream(operation.repoPath, branchName, remote, remoteBranch);
        const text = t("projectView:branchRemote.upstreamChanged", { branch: branchName });
        deps.showToast(text, "success");
        log("success", text, result.backendUsed);
      } catch (error) {
        const message = failureText(error);
        const text = branchErrorText(message, branchName, t);
        deps.showToast(text, "error");
        log("error", text, "unknown", message);
      } finally {
        await ignore(deps.refreshAll());
        deps.setRemoteOperation(null);
      }
    } finally {
      endBranchOperation();
    }
  }

  const cancelUpstream = () => deps.setDialogs({ upstreamDialog: null });
  const cancelPushRejection = () => deps.setDialogs({ pushRejection: null });

  function openForCurrent(mode: UpstreamMode): void {
    const current = deps.currentBranch();
    if (current) openUpstream(mode, current);
  }

  async function pushRejectedFetch(): Promise<void> {
    cancelPushRejection();
    await fetch();
  }

  /** Fetches, and only once the fetch has fully ended pulls: the pull's guard would refuse it before. */
  async function pushRejectedIntegrate(): Promise<void> {
    cancelPushRejection();
    await fetch();
    await pull();
  }

  return {
    fetch,
    autoFetch,
    fetchSingleRemote,
    pull,
    push,
    pushBranch,
    pullBranch,
    openBranchUpstream: (mode: UpstreamMode, branch?: BranchInfo) => {
      const target = branch ?? deps.currentBranch();
      if (target) openUpstream(mode, target);
    },
    confirmDivergentPull,
    cancelDivergentPull,
    confirmUpstream,
    cancelUpstream,
    openPublish: () => openForCurrent("publish"),
    openRepairUpstream: () => openForCurrent("repair"),
    openChangeUpstream: () => openForCurrent("change"),
    pushRejectedFetch,
    pushRejectedIntegrate,
    pushRejectedPublish: () => openForCurrent("publish"),
    pushRejectedRepairUpstream: () => openForCurrent("repair"),
    cancelPushRejection,
    isBranchRemoteOperationRunning: () => deps.branchRemoteOperation() !== null,
  };
}

export type SyncController = ReturnType<typeof createSyncController>;
