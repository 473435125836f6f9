import type {
  BranchInfo,
  CreateBranchRequest,
  GitHookAttemptResult,
  MergeResult,
  OperationResult,
  RemoteInfo,
  RepoStatus,
  StashEntry,
  StashPushRequest,
} from "../../../shared/backend/types";
import type { ConfirmOptions } from "../../../shared/dialogs";
import { errorText } from "../../../shared/error-text";
import { redactUrlPasswords } from "../../../shared/url-redaction";
import type { ActionFeedback } from "../actions/feedback";
import { splitRemoteRef } from "../model/remote-names";

type Hooked = Promise<GitHookAttemptResult<OperationResult>>;

/** The back-end calls of the sidebar's operations. */
export interface SidebarCommands {
  switchBranch(repoPath: string, branchName: string): Hooked;
  createBranch(request: CreateBranchRequest): Hooked;
  renameBranch(repoPath: string, oldName: string, newName: string): Promise<OperationResult>;
  deleteBranch(repoPath: string, branchName: string, force: boolean): Promise<OperationResult>;
  deleteRemoteBranch(repoPath: string, remote: string, branch: string, skipHooks: boolean): Hooked;
  addRemote(repoPath: string, name: string, url: string): Promise<OperationResult>;
  renameRemote(repoPath: string, oldName: string, newName: string): Promise<OperationResult>;
  setRemoteUrl(repoPath: string, name: string, url: string): Promise<OperationResult>;
  removeRemote(repoPath: string, name: string): Promise<OperationResult>;
  pruneRemote(repoPath: string, name: string): Promise<OperationResult>;
  createTag(repoPath: string, tagName: string, message: string | null, target: string | null): Promise<OperationResult>;
  deleteTag(repoPath: string, tagName: string): Promise<OperationResult>;
  pushTag(repoPath: string, remote: string, tagName: string, skipHooks: boolean): Hooked;
  deleteRemoteTag(repoPath: string, remote: string, tagName: string, skipHooks: boolean): Hooked;
  stash(request: StashPushRequest): Promise<OperationResult>;
  stashApply(repoPath: string, index: number): Promise<MergeResult>;
  stashPop(repoPath: string, index: number): Promise<MergeResult>;
  stashDrop(repoPath: string, index: number): Promise<OperationResult>;
}

export interface SidebarDeps extends ActionFeedback {
  repoPath(): string | null;
  status(): RepoStatus | null;
  hasLocalChanges(): boolean;
  branches(): readonly BranchInfo[];
  remotes(): readonly RemoteInfo[];
  /** True while a submodule operation or a branch remote operation runs: the handler does nothing. */
  guardBlocks(): boolean;
  stashBusy(): boolean;
  setStashBusy(on: boolean): void;
  confirm(message: string, options: ConfirmOptions): Promise<boolean>;
  /** The checkout variant of the hook loop: a rejected hook throws. */
  runCheckout(start: () => Hooked): Promise<OperationResult>;
  /** The hook decision loop; undefined when the user gave up on a hook. */
  runWithHooks(operation: "push", start: (skipHooks: boolean) => Hooked): Promise<OperationResult | undefined>;
  refreshAll(): Promise<unknown>;
  refreshStatus(): Promise<unknown>;
  refreshStashes(): Promise<unknown>;
  /** Brings the Changes tab forward, where conflicts are resolved. */
  showChanges(): void;
  commands: SidebarCommands;
}

const failureText = (reason: unknown) => redactUrlPasswords(errorText(reason));
const ignore = (promise: Promise<unknown>) =>
  promise.then(
    () => undefined,
    () => undefined,
  );
const stashReference = /stash@\{\d+\}/;
// git names no reference when it saves; the entry it has just made is always the newest.
const savedByGit = /^Saved working directory/m;
const nothingToSave = /no local changes to save/i;

export function createSidebarActions(deps: SidebarDeps) {
  const { t } = deps;
  const log = (level: "success" | "info" | "error", message: string, backend = "unknown", details?: string | null) =>
    deps.log(level, redactUrlPasswords(message), backend, details);

  function guarded(): string | null {
    const repoPath = deps.repoPath();
    return repoPath && !deps.guardBlocks() ? repoPath : null;
  }

  async function succeed(result: OperationResult, refresh: () => Promise<unknown> = deps.refreshAll) {
    deps.showToast(result.message, "success");
    log("success", result.message, result.backendUsed);
    await ignore(refresh());
  }

  function fail(error: unknown, logKey: string, extra: Record<string, unknown> = {}) {
    const message = failureText(error);
    deps.showToast(message, "error");
    log("error", t(`projectView:log.${logKey}`, { ...extra, message }));
  }

  /** Runs a simple command with the success and failure conventions, after a question if given. */
  /** The actions of `simple` now running, by their log key: a second start of one does nothing. */
  const running = new Set<string>();

  async function simple(
    logKey: string,
    run: (repoPath: string) => Promise<OperationResult>,
    question?: () => Promise<boolean>,
  ) {
    const repoPath = guarded();
    if (!repoPath || running.has(logKey) || (question && !(await question()))) return;
    // Also after the question: two confirmations may have been open at once.
    if (running.has(logKey)) return;
    running.add(logKey);
    try {
      await succeed(await run(repoPath));
    } catch (error) {
      fail(error, logKey);
    } finally {
      running.delete(logKey);
    }
  }

  const ask = (key: string, values: Record<string, unknown>, okKey: string) =>
    deps.confirm(t(`projectView:ask.${key}.message`, values), {
      title: t(`projectView:ask.${key}.title`),
      kind: "warning",
      okLabel: t(`projectView:actions.${okKey}`),
      cancelLabel: t("projectView:actions.cancel"),
    });

  /** True, after saying so, while a cherry-pick, rebase or merge forbids switching. */
  function refusedBySequencer(): boolean {
    const status = deps.status();
    const refusal = status?.cherryPickInProgress
      ? "cannotSwitchDuringCherryPick"
      : status?.rebaseInProgress
        ? "cannotSwitchDuringRebase"
        : status?.mergeInProgress
          ? "cannotSwitchDuringMerge"
          : null;
    if (refusal) deps.showToast(t(`projectView:toast.${refusal}`), "error");
    return refusal !== null;
  }

  /** The stash taken before a switch: whether changes were there, and the reference when one was named. */
  interface StashOutcome {
    hadChanges: boolean;
    stashed: boolean;
    stashRef: string | null;
  }

  async function stashBeforeSwitch(repoPath: string, target: string): Promise<StashOutcome | null> {
    if (!deps.hasLocalChanges()) return { hadChanges: false, stashed: false, stashRef: null };
    const confirmed = await deps.confirm(t("projectView:ask.stashBeforeSwitch.message", { target }), {
      title: t("projectView:ask.stashBeforeSwitch.title"),
      kind: "warning",
      okLabel: t("projectView:actions.stashAndSwitch"),
      cancelLabel: t("projectView:actions.cancel"),
    });
    if (!confirmed) return null;
    try {
      const result = await deps.commands.stash({ repoPath, includeUntracked: false, paths: [] });
      const output = (result.output ?? result.message ?? "").trim();
      if (nothingToSave.test(output)) {
        log("info", output, result.backendUsed);
        return { hadChanges: true, stashed: false, stashRef: null };
      }
      log("success", output || t("projectView:log.branchSwitchStash"), result.backendUsed);
      const stashRef = stashReference.exec(output)?.[0] ?? (savedByGit.test(output) ? "stash@{0}" : null);
      return { hadChanges: true, stashed: true, stashRef };
    } catch (error) {
      deps.showToast(t("projectView:toast.stashFailedBranchNotSwitched"), "error");
      log("error", t("projectView:log.stashBeforeSwitchFailed", { message: failureText(error) }));
      return null;
    }
  }

  async function checkoutAfterStash(
    stash: StashOutcome,
    start: () => Hooked,
    texts: { withRef: string; generic: string; failedLog: string },
  ) {
    try {
      const result = await deps.runCheckout(start);
      const toast = stash.stashRef
        ? t("projectView:toast.switchedWithStash", { message: result.message, stashRef: stash.stashRef })
        : result.message;
      deps.showToast(toast, "success");
      log("success", result.message, result.backendUsed);
      await ignore(deps.refreshAll());
    } catch (error) {
      const message = failureText(error);
      const recovery = stash.stashRef
        ? t(texts.withRef, { stashRef: stash.stashRef })
        : stash.stashed
          ? t(texts.generic)
          : null;
      if (recovery) {
        deps.showToast(recovery, "error");
        log("error", t("projectView:log.switchFailedAfterStash", { recoveryMessage: recovery, message }));
      } else {
        deps.showToast(message, "error");
        log("error", t(texts.failedLog, { message }));
      }
      await ignore(deps.refreshStatus());
    }
  }

  async function switchTo(branchName: string): Promise<void> {
    const repoPath = guarded();
    if (!repoPath || refusedBySequencer()) return;
    if (deps.status()?.currentBranch === branchName) return;
    const stash = await stashBeforeSwitch(repoPath, branchName);
    if (!stash) return;
    await checkoutAfterStash(stash, () => deps.commands.switchBranch(repoPath, branchName), {
      withRef: "projectView:toast.switchFailedAfterStash",
      generic: "projectView:toast.switchFailedAfterGenericStash",
      failedLog: "projectView:log.switchBranchFailed",
    });
  }

  async function checkoutRemoteBranch(remoteBranch: string): Promise<void> {
    const repoPath = guarded();
    if (!repoPath || refusedBySequencer()) return;
    const remoteNames = deps.remotes().map((remote) => remote.name);
    const localName = (splitRemoteRef(remoteBranch, remoteNames)?.branch ?? "").trim();
    if (localName === "" || localName === "HEAD") {
      deps.showToast(t("projectView:toast.cannotCheckoutRemoteRef", { remoteBranch }), "error");
      return;
    }
    if (deps.branches().some((branch) => !branch.isRemote && branch.name === localName)) {
      await switchTo(localName);
      return;
    }
    const stash = await stashBeforeSwitch(repoPath, remoteBranch);
    if (!stash) return;
    const request: CreateBranchRequest = {
      repoPath,
      branchName: localName,
      baseRef: remoteBranch,
      checkoutAfterCreation: true,
      trackRemote: true,
      matchTrackingBranch: true,
    };
    await checkoutAfterStash(stash, () => deps.commands.createBranch(request), {
      withRef: "projectView:toast.checkoutFailedAfterStash",
      // Stashed without a reference to name: the switch's own recovery text applies.
      generic: "projectView:toast.switchFailedAfterGenericStash",
      failedLog: "projectView:log.checkoutFailed",
    });
  }

  async function createBranch(request: Omit<CreateBranchRequest, "repoPath">): Promise<void> {
    const repoPath = guarded();
    if (!repoPath) return;
    try {
      const full = { ...request, repoPath };
      await succeed(await deps.runCheckout(() => deps.commands.createBranch(full)));
    } catch (error) {
      fail(error, "createBranchFailed");
    }
  }

  const renameBranch = (oldName: string, newName: string) =>
    simple("renameBranchFailed", (repoPath) => deps.commands.renameBranch(repoPath, oldName, newName));

  async function deleteBranch(branch: string): Promise<void> {
    const repoPath = guarded();
    if (!repoPath || !(await ask("deleteBranch", { branch }, "delete"))) return;
    try {
      await succeed(await deps.commands.deleteBranch(repoPath, branch, false));
    } catch (error) {
      const message = failureText(error);
      const [first = "", ...rest] = message.split("\n");
      if (first.trim() === "PELMOR_ERROR_UNMERGED_BRANCH_DELETE") {
        const summary = t("gitAdvice:summaries.unmerged-branch-delete");
        deps.showToast(summary, "error");
        const details = rest.join("\n").trim();
        log("error", t("projectView:log.deleteBranchFailed", { message: details ? `${summary} ${details}` : summary }));
      } else {
        deps.showToast(first, "error");
        log("error", t("projectView:log.deleteBranchFailed", { message }));
      }
    }
  }

  const forceDeleteBranch = (branch: string) =>
    simple(
      "forceDeleteBranchFailed",
      (repoPath) => deps.commands.deleteBranch(repoPath, branch, true),
      () => ask("forceDeleteBranch", { branch }, "forceDelete"),
    );

  async function hooked(logKey: string, start: (skipHooks: boolean) => Hooked, refresh: boolean) {
    try {
      const result = await deps.runWithHooks("push", start);
      if (!result) return;
      if (refresh) await succeed(result);
      else {
        deps.showToast(result.message, "success");
        log("success", result.message, result.backendUsed);
      }
    } catch (error) {
      fail(error, logKey);
    }
  }

  async function deleteRemoteBranch(fullName: string): Promise<void> {
    const repoPath = guarded();
    const split = splitRemoteRef(
      fullName,
      deps.remotes().map((remote) => remote.name),
    );
    if (!repoPath || !split) return;
    if (!(await ask("deleteRemoteBranch", { remote: split.remote, branch: split.branch }, "delete"))) return;
    await hooked(
      "deleteRemoteBranchFailed",
      (skipHooks) => deps.commands.deleteRemoteBranch(repoPath, split.remote, split.branch, skipHooks),
      true,
    );
  }

  async function addRemote(name: string, url: string): Promise<void> {
    await simple("addRemoteFailed", (repoPath) => deps.commands.addRemote(repoPath, name, url));
  }

  async function editRemote(oldName: string, oldUrl: string, name: string, url: string): Promise<void> {
    const repoPath = guarded();
    if (!repoPath) return;
    let renamed = false;
    try {
      if (name !== oldName) {
        const result = await deps.commands.renameRemote(repoPath, oldName, name);
        renamed = true;
        log("success", result.message, result.backendUsed);
      }
      if (url !== oldUrl) {
        const result = await deps.commands.setRemoteUrl(repoPath, name, url);
        log("success", result.message, result.backendUsed);
      }
      deps.showToast(t("projectView:toast.remoteUpdated"), "success");
    } catch (error) {
      const message = failureText(error);
      const text = renamed
        ? t("projectView:log.remoteRenamedUrlFailed", { remote: name, message })
        : t("projectView:log.editRemoteFailed", { message });
      deps.showToast(text, "error");
      log("error", text);
    }
    await ignore(deps.refreshAll());
  }

  const removeRemote = (remote: string) =>
    simple(
      "removeRemoteFailed",
      (repoPath) => deps.commands.removeRemote(repoPath, remote),
      () => ask("removeRemote", { remote }, "remove"),
    );

  const pruneRemote = (remote: string) =>
    simple("pruneRemoteFailed", (repoPath) => deps.commands.pruneRemote(repoPath, remote));

  const createTag = (tagName: string, message: string | null, target: string | null) =>
    simple("createTagFailed", (repoPath) => deps.commands.createTag(repoPath, tagName, message, target));

  const deleteTag = (tag: string) =>
    simple(
      "deleteTagFailed",
      (repoPath) => deps.commands.deleteTag(repoPath, tag),
      () => ask("deleteTag", { tag }, "delete"),
    );

  /** Tags go to the first remote of the list, as the back end listed them. */
  function tagRemote(): string | null {
    const remote = deps.remotes()[0]?.name ?? null;
    if (remote === null) deps.showToast(t("projectView:toast.noRemotesConfigured"), "error");
    return remote;
  }

  async function pushTag(tag: string): Promise<void> {
    const repoPath = guarded();
    if (!repoPath) return;
    const remote = tagRemote();
    if (remote === null) return;
    await hooked("pushTagFailed", (skipHooks) => deps.commands.pushTag(repoPath, remote, tag, skipHooks), false);
  }

  async function deleteRemoteTag(tag: string): Promise<void> {
    const repoPath = guarded();
    if (!repoPath) return;
    const remote = tagRemote();
    if (remote === null || !(await ask("deleteRemoteTag", { tag, remote }, "delete"))) return;
    await hooked(
      "deleteRemoteTagFailed",
      (skipHooks) => deps.commands.deleteRemoteTag(repoPath, remote, tag, skipHooks),
      true,
    );
  }

  async function stashAction(
    logKey: string,
    run: (repoPath: string) => Promise<OperationResult | MergeResult>,
    refresh: () => Promise<unknown>,
  ) {
    const repoPath = guarded();
    if (!repoPath || deps.stashBusy()) return;
    deps.setStashBusy(true);
    try {
      const result = await run(repoPath);
      if ("hasConflicts" in result && result.hasConflicts) {
        // git stopped its merge of the entry half way and kept the entry, as a merge stops.
        deps.showToast(t("projectView:toast.stashConflicts", { count: result.conflictedFiles.length }), "error");
        log("error", result.message, result.backendUsed);
        deps.showChanges();
        await ignore(refresh());
      } else {
        await succeed(result, refresh);
      }
    } catch (error) {
      fail(error, logKey);
    } finally {
      deps.setStashBusy(false);
    }
  }

  const applyStash = (stash: StashEntry) =>
    stashAction("stashApplyFailed", (repoPath) => deps.commands.stashApply(repoPath, stash.index), deps.refreshStatus);

  const popStash = (stash: StashEntry) =>
    stashAction(
      "stashPopFailed",
      (repoPath) => deps.commands.stashPop(repoPath, stash.index),
      () => Promise.all([deps.refreshStatus(), deps.refreshStashes()]),
    );

  async function dropStash(stash: StashEntry): Promise<void> {
    if (!guarded() || deps.stashBusy()) return;
    const stashLabel =
      stash.message.trim() === ""
        ? t("projectView:ask.dropStash.stashLabel", { index: stash.index })
        : t("projectView:ask.dropStash.stashLabelWithMessage", { index: stash.index, message: stash.message });
    if (!(await ask("dropStash", { stashLabel }, "drop"))) return;
    await stashAction(
      "stashDropFailed",
      (repoPath) => deps.commands.stashDrop(repoPath, stash.index),
      deps.refreshStashes,
    );
  }

  return {
    switchTo,
    checkoutRemoteBranch,
    createBranch,
    renameBranch,
    deleteBranch,
    forceDeleteBranch,
    deleteRemoteBranch,
    addRemote,
    editRemote,
    removeRemote,
    pruneRemote,
    createTag,
    deleteTag,
    pushTag,
    deleteRemoteTag,
    applyStash,
    popStash,
    dropStash,
  };
}

export type SidebarActions = ReturnType<typeof createSidebarActions>;
