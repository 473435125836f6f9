import type {
  CherryPickResult,
  GitHookAttemptResult,
  MergeOptions,
  MergeResult,
  OperationResult,
  RebaseResult,
  RepoStatus,
  ResetMode,
} from "../../../shared/backend/types";
import type { ConfirmOptions } from "../../../shared/dialogs";
import { errorText } from "../../../shared/error-text";
import type { ActionFlag } from "../model/activity";
import { withBusyFlag } from "../model/operation-lock";
import type { ActionFeedback } from "./feedback";
import { hasCode, startRefusal, type SequencerStart } from "./start-checks";

/** The back-end calls of merges, rebases, cherry-picks, reverts and resets. */
export interface SequencerCommands {
  mergeBranch(
    repoPath: string,
    branch: string,
    options: MergeOptions,
    skipHooks: boolean,
  ): Promise<GitHookAttemptResult<MergeResult>>;
  mergeAbort(repoPath: string): Promise<OperationResult>;
  rebaseStart(repoPath: string, onto: string): Promise<GitHookAttemptResult<RebaseResult>>;
  rebaseContinue(repoPath: string): Promise<GitHookAttemptResult<RebaseResult>>;
  rebaseAbort(repoPath: string): Promise<OperationResult>;
  cherryPickStart(repoPath: string, commitHash: string): Promise<CherryPickResult>;
  cherryPickContinue(repoPath: string): Promise<CherryPickResult>;
  cherryPickAbort(repoPath: string): Promise<OperationResult>;
  revertStart(repoPath: string, commitHash: string): Promise<CherryPickResult>;
  revertContinue(repoPath: string): Promise<CherryPickResult>;
  revertAbort(repoPath: string): Promise<OperationResult>;
  reset(repoPath: string, target: string, mode: ResetMode): Promise<OperationResult>;
}

export interface SequencerDeps extends ActionFeedback {
  repoPath(): string | null;
  status(): RepoStatus | null;
  /** True while a submodule operation or a branch remote operation runs: the handler does nothing. */
  guardBlocks(): boolean;
  flag(flag: ActionFlag): boolean;
  setFlag(flag: ActionFlag, on: boolean): void;
  confirm(message: string, options: ConfirmOptions): Promise<boolean>;
  /** The hook decision loop, which reloads everything once the command ends; undefined when the user gave up on a hook. */
  runWithHooks<R>(
    operation: "merge" | "rebase",
    start: (skipHooks: boolean) => Promise<GitHookAttemptResult<R>>,
  ): Promise<R | undefined>;
  refreshAll(): Promise<unknown>;
  showChanges(): void;
  /** The branch whose next push uses force-with-lease, after a rebase rewrote it. */
  setForceWithLeaseBranch(branch: string): void;
  /** Opens the merge dialog for a branch. */
  openMergeDialog(branch: string): void;
  commands: SequencerCommands;
}

export type MergeStrategy = "default" | "noFf" | "ffOnly";

const ignore = (promise: Promise<unknown>) =>
  promise.then(
    () => undefined,
    () => undefined,
  );

const MERGE_ROLLBACK_CODES: [string, string][] = [
  ["PELMOR_MERGE_HOOK_ROLLBACK_FAILED", "projectView:toast.mergeHookRollbackFailed"],
  ["PELMOR_MERGE_HOOK_ROLLBACK_INCOMPLETE", "projectView:toast.mergeHookRollbackIncomplete"],
];

type Family = "rebase" | "cherryPick" | "revert";
const familyFlag: Record<Family, ActionFlag> = {
  rebase: "rebaseAction",
  cherryPick: "cherryPickAction",
  revert: "revertAction",
};

export function createSequencerActions(deps: SequencerDeps) {
  const { t } = deps;
  const log = (level: "success" | "info" | "error", message: string, backend = "unknown") =>
    deps.log(level, message, backend);

  let resetting = false;

  function guarded(): string | null {
    const repoPath = deps.repoPath();
    return repoPath && !deps.guardBlocks() ? repoPath : null;
  }

  /** The refusal toast of a start that may not run now; true when it was refused. */
  function refused(operation: SequencerStart, target?: string | null): boolean {
    const key = startRefusal(operation, deps.status(), target);
    if (key) deps.showToast(t(`projectView:toast.${key}`), "error");
    return key !== null;
  }

  const ask = (key: string, values: Record<string, unknown>, okKey: string) =>
    deps.confirm(t(`projectView:ask.${key}.message`, values), {
      title: t(`projectView:ask.${key}.title`, values),
      kind: "warning",
      okLabel: t(`projectView:actions.${okKey}`),
      cancelLabel: t("projectView:actions.cancel"),
    });

  const branchName = () => deps.status()?.currentBranch ?? t("projectView:labels.currentBranch");

  function fail(error: unknown, logKey: string, shown?: string) {
    const message = errorText(error);
    deps.showToast(shown ?? message, "error");
    log("error", t(`projectView:log.${logKey}`, { message }));
  }

  /** What a merge, rebase, cherry-pick or revert says when it ends or stops. */
  function report(result: MergeResult, conflictKey: string) {
    if (result.hasConflicts) {
      const count = result.conflictedFiles.length;
      deps.showToast(t(`projectView:toast.${conflictKey}`, { count }), "error");
      log("error", result.message, result.backendUsed);
      deps.showChanges();
    } else if (result.success === false) {
      // Stopped without conflicts (an empty pick): it waits for continue or abort.
      deps.showToast(result.message, "info");
      log("info", result.message, result.backendUsed);
    } else {
      deps.showToast(result.message, "success");
      log("success", result.message, result.backendUsed);
    }
  }

  async function informed(result: OperationResult) {
    deps.showToast(result.message, "info");
    log("info", result.message, result.backendUsed);
    await ignore(deps.refreshAll());
  }

  /** Runs a step of a family under its flag; a second step while one runs does nothing. */
  async function step(family: Family, body: () => Promise<void>) {
    const flag = familyFlag[family];
    if (deps.flag(flag)) return;
    await withBusyFlag((on) => deps.setFlag(flag, on), body);
  }

  async function abortStep(
    family: Family,
    askKey: string,
    logKey: string,
    run: (repoPath: string) => Promise<OperationResult>,
  ) {
    const repoPath = guarded();
    if (!repoPath || deps.flag(familyFlag[family])) return;
    if (!(await ask(askKey, {}, "abort"))) return;
    await step(family, async () => {
      try {
        await informed(await run(repoPath));
      } catch (error) {
        fail(error, logKey);
      }
    });
  }

  // Cherry-picks and reverts are alike but for their texts and commands.
  function pickFamily(
    family: "cherryPick" | "revert",
    keys: {
      ask: string;
      ok: string;
      conflicts: string;
      failed: string;
      continueFailed: string;
      abortFailed: string;
      abortAsk: string;
      inProgress: (status: RepoStatus) => boolean;
    },
    run: {
      start: (repoPath: string, hash: string) => Promise<CherryPickResult>;
      continue: (repoPath: string) => Promise<CherryPickResult>;
      abort: (repoPath: string) => Promise<OperationResult>;
    },
  ) {
    return {
      async start(commitHash: string) {
        const repoPath = guarded();
        if (!repoPath || deps.flag(familyFlag[family]) || refused(family)) return;
        const commit = commitHash.slice(0, 7);
        if (!(await ask(keys.ask, { commit, branch: branchName() }, keys.ok))) return;
        await step(family, async () => {
          try {
            report(await run.start(repoPath, commitHash), keys.conflicts);
            await ignore(deps.refreshAll());
          } catch (error) {
            fail(error, keys.failed);
          }
        });
      },
      async continue() {
        const repoPath = guarded();
        const status = deps.status();
        if (!repoPath || !status || !keys.inProgress(status)) return;
        await step(family, async () => {
          try {
            report(await run.continue(repoPath), keys.conflicts);
            await ignore(deps.refreshAll());
          } catch (error) {
            fail(error, keys.continueFailed);
          }
        });
      },
      abort: () => abortStep(family, keys.abortAsk, keys.abortFailed, run.abort),
    };
  }

  const cherryPick = pickFamily(
    "cherryPick",
    {
      ask: "cherryPickCommit",
      ok: "cherryPick",
      conflicts: "cherryPickConflicts",
      failed: "cherryPickFailed",
      continueFailed: "cherryPickContinueFailed",
      abortFailed: "cherryPickAbortFailed",
      abortAsk: "abortCherryPick",
      inProgress: (status) => status.cherryPickInProgress,
    },
    {
      start: (repoPath, hash) => deps.commands.cherryPickStart(repoPath, hash),
      continue: (repoPath) => deps.commands.cherryPickContinue(repoPath),
      abort: (repoPath) => deps.commands.cherryPickAbort(repoPath),
    },
  );
  const revert = pickFamily(
    "revert",
    {
      ask: "revertCommit",
      ok: "revert",
      conflicts: "revertConflicts",
      failed: "revertFailed",
      continueFailed: "revertContinueFailed",
      abortFailed: "revertAbortFailed",
      abortAsk: "abortRevert",
      inProgress: (status) => status.revertInProgress,
    },
    {
      start: (repoPath, hash) => deps.commands.revertStart(repoPath, hash),
      continue: (repoPath) => deps.commands.revertContinue(repoPath),
      abort: (repoPath) => deps.commands.revertAbort(repoPath),
    },
  );

  /** A rebase step through the hook loop; `finished` says whether the branch was rewritten. */
  async function rebaseStep(
    start: () => Promise<GitHookAttemptResult<RebaseResult>>,
    failedKey: string,
    finished: (result: RebaseResult) => boolean,
  ) {
    await step("rebase", async () => {
      try {
        // The rebase commands take no skip flag: a bypass is offered only when the reply says it works.
        const result = await deps.runWithHooks<RebaseResult>("rebase", () => start());
        if (!result) return;
        const branch = deps.status()?.currentBranch ?? null;
        report(result, "rebaseConflicts");
        if (!result.hasConflicts && branch && finished(result)) deps.setForceWithLeaseBranch(branch);
      } catch (error) {
        await ignore(deps.refreshAll());
        fail(error, failedKey);
      }
    });
  }

  return {
    /** Opens the merge dialog for `branch` once the checks pass. */
    mergeBranch(branch: string) {
      if (!guarded() || refused("merge")) return;
      deps.openMergeDialog(branch);
    },

    async merge(branch: string, strategy: MergeStrategy) {
      const repoPath = guarded();
      if (!repoPath) return;
      const options: MergeOptions = { noFf: strategy === "noFf", ffOnly: strategy === "ffOnly" };
      try {
        const result = await deps.runWithHooks<MergeResult>("merge", (skipHooks) =>
          deps.commands.mergeBranch(repoPath, branch, options, skipHooks),
        );
        if (!result) return;
        report(result, "mergeConflicts");
        deps.showChanges();
      } catch (error) {
        await ignore(deps.refreshAll());
        const text = errorText(error);
        const known = MERGE_ROLLBACK_CODES.find(([code]) => hasCode(text, code));
        fail(error, "mergeFailed", known ? t(known[1]) : undefined);
      }
    },

    async abortMerge() {
      const repoPath = guarded();
      if (!repoPath || !(await ask("abortMerge", {}, "abort"))) return;
      try {
        await informed(await deps.commands.mergeAbort(repoPath));
      } catch (error) {
        fail(error, "mergeAbortFailed");
      }
    },

    async rebaseOnto(onto: string) {
      const repoPath = guarded();
      if (!repoPath || deps.flag("rebaseAction") || refused("rebase", onto)) return;
      if (!(await ask("startRebase", { branch: branchName(), onto }, "rebase"))) return;
      await rebaseStep(
        () => deps.commands.rebaseStart(repoPath, onto),
        "rebaseFailed",
        () => true,
      );
    },

    async continueRebase() {
      const repoPath = guarded();
      if (!repoPath || !deps.status()?.rebaseInProgress) return;
      await rebaseStep(
        () => deps.commands.rebaseContinue(repoPath),
        "rebaseContinueFailed",
        (result) => result.rebaseInProgress === false,
      );
    },

    abortRebase: async () => {
      if (!deps.status()?.rebaseInProgress) return;
      await abortStep("rebase", "abortRebase", "rebaseAbortFailed", (repoPath) => deps.commands.rebaseAbort(repoPath));
    },

    cherryPick: cherryPick.start,
    continueCherryPick: cherryPick.continue,
    abortCherryPick: cherryPick.abort,
    revert: revert.start,
    continueRevert: revert.continue,
    abortRevert: revert.abort,

    async resetToCommit(commitHash: string, mode: "soft" | "mixed") {
      const repoPath = guarded();
      if (!repoPath) return;
      const modeWord = t(`projectView:ask.resetToCommit.${mode}Mode`);
      const question = t("projectView:ask.resetToCommit.message", {
        mode: modeWord,
        commit: commitHash.slice(0, 7),
        description: t(`projectView:ask.resetToCommit.${mode}Description`),
      });
      const accepted = await deps.confirm(question, {
        title: t("projectView:ask.resetToCommit.title", { mode: modeWord }),
        kind: "warning",
        okLabel: t("projectView:actions.reset"),
        cancelLabel: t("projectView:actions.cancel"),
      });
      if (accepted) await resetTo(repoPath, commitHash, mode);
    },

    async resetHead(mode: "mixed" | "hard") {
      const repoPath = guarded();
      if (!repoPath) return;
      const accepted = await deps.confirm(t(`projectView:ask.resetHead.${mode}Message`), {
        title: t(`projectView:ask.resetHead.${mode}Title`),
        kind: "warning",
        okLabel: t("projectView:actions.reset"),
        cancelLabel: t("projectView:actions.cancel"),
      });
      if (accepted) await resetTo(repoPath, "HEAD", mode);
    },
  };

  async function resetTo(repoPath: string, target: string, mode: ResetMode) {
    // A reset asked for again while one runs (a second confirmation) would move the branch twice.
    if (resetting) return;
    resetting = true;
    try {
      const result = await deps.commands.reset(repoPath, target, mode);
      deps.showToast(result.message, "success");
      log("success", result.message, result.backendUsed);
      await ignore(deps.refreshAll());
    } catch (error) {
      fail(error, "resetFailed");
    } finally {
      resetting = false;
    }
  }
}

export type SequencerActions = ReturnType<typeof createSequencerActions>;
