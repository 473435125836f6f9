import {
  applyAiConflictProposal,
  cancelAiOperation,
  getAiConfiguration,
  getAiConflictContextPreview,
  getAiConflictEligibility,
  grantAiConsent,
  regenerateAiConflictRegions,
  resolveConflictWithAi,
  undoAiConflictBatch,
  undoAiConflictProposal,
} from "../../../shared/backend/ai";
import type {
  AiConflictEligibility,
  AiConflictProposalResult,
  AiConflictResolutionResult,
  AiContextPreview,
} from "../../../shared/backend/ai-types";
import { confirm } from "../../../shared/dialogs";
import { aiErrorCode, aiErrorText, type AiErrorTexts } from "../../../shared/ai/error-text";
import { previewQuestionText } from "../../../shared/ai/context-preview";
import { makeOperationId, type AiOperationPrefix } from "../../../shared/ai/operation-id";
import { showPlanNotice } from "../../../shared/ai/plan";
import { createStore } from "../../../shared/store";

/** The failures of conflict resolution speak of the conflict: the main window's own texts. */
export const CONFLICT_ERROR_TEXTS: AiErrorTexts = { ns: "projectView", group: "aiErrors" };
const conflictErrorText = (reason: unknown) => aiErrorText(reason, CONFLICT_ERROR_TEXTS);

type Translate = (key: string, options?: Record<string, unknown>) => string;

export type AiConflictReviewItem =
  | { status: "ready"; filePath: string; proposal: AiConflictProposalResult }
  | { status: "failed"; filePath: string; message: string };

export type ReviewOperation = "apply" | "regenerate" | "undo";

export interface AiConflictState {
  enabled: boolean;
  configured: boolean;
  /** Raised on every configuration read, so that what depends on it asks again. */
  configurationRevision: number;
  resolvingPath: string | null;
  /** The held operation id while a path is resolving. */
  operationId: string | null;
  reviewItems: readonly AiConflictReviewItem[];
  batchProgress: { current: number; total: number; preparing: boolean } | null;
  batchFailure: { filePath: string; message: string } | null;
  reviewOperation: ReviewOperation | null;
}

export interface AiConflictDeps {
  repoPath: string | null;
  t: Translate;
  showToast(message: string, kind: "success" | "info" | "error"): void;
  refreshStatus(): Promise<unknown>;
  /** Made fresh for every run; a seam for tests. */
  operationId?(prefix: AiOperationPrefix): string;
}

type Decision = "skip" | "stop";

const initialState: AiConflictState = {
  enabled: false,
  configured: false,
  configurationRevision: 0,
  resolvingPath: null,
  operationId: null,
  reviewItems: [],
  batchProgress: null,
  batchFailure: null,
  reviewOperation: null,
};

/** The last "/"-separated part of a path. */
const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/**
 * The AI conflict resolution of one open repository: generating proposals for one file or for all
 * of them, and the review operations behind the dialog. Only the back end writes to the files.
 */
export function createAiConflictController(deps: AiConflictDeps) {
  const { t } = deps;
  const store = createStore(initialState);
  let heldId: string | null = null;
  let stopped = false;
  let decide: ((decision: Decision) => void) | null = null;
  let configurationReads = 0;

  const set = (change: Partial<AiConflictState>) => store.set({ ...store.get(), ...change });
  const hold = (id: string | null) => {
    heldId = id;
    set({ operationId: id });
  };
  const newId = deps.operationId ?? ((prefix: AiOperationPrefix) => makeOperationId(prefix));
  const toastFailure = (reason: unknown) => deps.showToast(conflictErrorText(reason), "error");
  const ready = () => deps.repoPath !== null && store.get().enabled && store.get().configured;
  const busy = () => store.get().resolvingPath !== null || heldId !== null;
  const waitForDecision = () =>
    new Promise<Decision>((resolve) => {
      decide = (decision) => {
        decide = null;
        resolve(decision);
      };
    });
  const answer = (decision: Decision) => decide?.(decision);

  const readConfiguration = async () => {
    const read = ++configurationReads;
    let enabled = false;
    let configured = false;
    try {
      const view = await getAiConfiguration();
      enabled = view.enabled;
      configured = view.configured;
    } catch {
      // Unreadable counts as off.
    }
    if (read === configurationReads) {
      set({ enabled, configured, configurationRevision: store.get().configurationRevision + 1 });
    }
  };

  const eligibility = async (filePath: string): Promise<AiConflictEligibility> => {
    if (!ready() || deps.repoPath === null) return { eligible: false, reason: null };
    return getAiConflictEligibility(deps.repoPath, filePath);
  };

  const resolveFile = async (filePath: string) => {
    const repoPath = deps.repoPath;
    if (!repoPath || !ready() || busy()) return;
    stopped = false;
    hold(newId("conflict-"));
    const id = heldId as string;
    set({ batchProgress: null, resolvingPath: filePath });
    try {
      const view = await getAiConfiguration();
      await showPlanNotice(view);
      if (view.consentRequired) {
        const preview = await getAiConflictContextPreview(repoPath, filePath);
        // A plain question: the platform's Yes and No.
        const allowed = await confirm(previewQuestionText(preview, true), {
          title: t("ai:context.title"),
          kind: "warning",
        });
        if (!allowed || stopped) return;
        await grantAiConsent();
      }
      if (stopped) return;
      const result = await resolveConflictWithAi(repoPath, filePath, id);
      if (stopped) return;
      set({ reviewItems: [{ status: "ready", filePath: result.filePath, proposal: result }] });
    } catch (reason) {
      if (aiErrorCode(reason) !== "operationCancelled") toastFailure(reason);
    } finally {
      hold(null);
      set({ resolvingPath: null });
    }
  };

  const batchConfirmation = (
    previews: readonly AiContextPreview[],
    failures: readonly { path: string; message: string }[],
    consentRequired: boolean,
  ) => {
    const first = previews[0];
    const count = previews.length;
    const size = previews.reduce((sum, preview) => sum + preview.contextSizeKib, 0);
    const paragraphs = [
      t("ai:conflict.batchRequestWarning", {
        count,
        provider: first.provider,
        authority: first.destinationAuthority,
      }),
      t("ai:conflict.batchContext", { count, size, limit: first.contextLimitKib }),
    ];
    if (failures.length > 0) {
      paragraphs.push(t("ai:conflict.batchExcluded", { count: failures.length }));
      paragraphs.push(
        [
          t("ai:conflict.batchExcludedDetails"),
          ...failures.map((failure) => `${failure.path}: ${failure.message}`),
        ].join("\n"),
      );
    }
    paragraphs.push(t("ai:conflict.batchSequential"));
    if (consentRequired) paragraphs.push(t("ai:context.consent", { authority: first.destinationAuthority }));
    return paragraphs.filter((paragraph) => paragraph !== "").join("\n\n");
  };

  const resolveAll = async (paths: readonly string[]) => {
    const repoPath = deps.repoPath;
    if (!repoPath || !ready() || paths.length === 0 || busy()) return;
    stopped = false;
    const batchId = newId("conflict-batch-");
    hold(batchId);
    set({
      batchFailure: null,
      batchProgress: { current: 1, total: paths.length, preparing: true },
      resolvingPath: paths[0],
    });
    const failures = new Map<string, string>();
    const failureOrder: string[] = [];
    const fail = (path: string, message: string) => {
      if (!failures.has(path)) failureOrder.push(path);
      failures.set(path, message);
    };
    try {
      const view = await getAiConfiguration();
      await showPlanNotice(view);

      const previews = new Map<string, AiContextPreview>();
      for (const path of paths) {
        if (stopped) return;
        try {
          previews.set(path, await getAiConflictContextPreview(repoPath, path));
        } catch (reason) {
          const message = conflictErrorText(reason);
          fail(path, message);
          set({ batchFailure: { filePath: path, message } });
          // Skip goes on; stop has set the stop flag, which ends the run above.
          await waitForDecision();
          set({ batchFailure: null });
        }
      }

      const eligible = paths.filter((path) => previews.has(path));
      if (eligible.length === 0) {
        set({
          reviewItems: paths.map((path) => ({
            status: "failed",
            filePath: path,
            message: failures.get(path) ?? t("projectView:aiErrors.unknown"),
          })),
        });
        return;
      }

      if (stopped) return;
      const text = batchConfirmation(
        eligible.map((path) => previews.get(path) as AiContextPreview),
        failureOrder.map((path) => ({ path, message: failures.get(path) as string })),
        view.consentRequired,
      );
      const confirmed = await confirm(text, {
        title: t("ai:conflict.batchTitle"),
        kind: "warning",
        okLabel: t("ai:actions.generate"),
        cancelLabel: t("ai:actions.cancel"),
      });
      if (!confirmed || stopped) return;
      if (view.consentRequired) await grantAiConsent();

      set({ reviewItems: [] });
      const results = new Map<string, AiConflictProposalResult>();
      for (const [index, path] of eligible.entries()) {
        if (stopped) break;
        hold(`${batchId}-${index + 1}`);
        set({ batchProgress: { current: index + 1, total: eligible.length, preparing: false }, resolvingPath: path });
        try {
          const result = await resolveConflictWithAi(repoPath, path, heldId as string);
          if (stopped) break;
          results.set(path, result);
        } catch (reason) {
          if (stopped || aiErrorCode(reason) === "operationCancelled") {
            stopped = true;
            break;
          }
          const message = conflictErrorText(reason);
          fail(path, message);
          if (aiErrorCode(reason) === "chatGptUsageLimit") {
            for (const rest of eligible.slice(index + 1)) fail(rest, message);
            break;
          }
          set({ batchFailure: { filePath: path, message } });
          const decision = await waitForDecision();
          set({ batchFailure: null });
          if (decision === "stop") break;
        }
      }

      const items: AiConflictReviewItem[] = [];
      for (const path of paths) {
        const result = results.get(path);
        const message = failures.get(path);
        if (result) items.push({ status: "ready", filePath: result.filePath, proposal: result });
        else if (message !== undefined) items.push({ status: "failed", filePath: path, message });
      }
      if (items.length > 0) set({ reviewItems: items });

      if (stopped) {
        deps.showToast(t("ai:conflict.batchCancelled", { completed: results.size, total: eligible.length }), "info");
      } else if (failureOrder.length > 0) {
        const first = failureOrder[0];
        deps.showToast(
          t("ai:conflict.batchFailed", {
            count: failureOrder.length,
            completed: results.size,
            total: paths.length,
            file: first,
            message: failures.get(first),
          }),
          "error",
        );
      }
    } catch (reason) {
      if (!stopped && aiErrorCode(reason) !== "operationCancelled") toastFailure(reason);
    } finally {
      decide = null;
      hold(null);
      set({ batchFailure: null, batchProgress: null, resolvingPath: null });
    }
  };

  const cancel = () => {
    const id = heldId;
    if (id === null) return;
    stopped = true;
    answer("stop");
    cancelAiOperation(id).catch(() => undefined);
  };

  const skipBatchFailure = () => {
    set({ batchFailure: null });
    answer("skip");
  };

  const stopBatchFailure = () => {
    set({ batchFailure: null });
    stopped = true;
    answer("stop");
  };

  /** Runs one review operation; a failure is shown, and handed on when `rethrow`. */
  const review = async <T>(operation: ReviewOperation, run: () => Promise<T>, rethrow = true) => {
    set({ reviewOperation: operation });
    try {
      return await run();
    } catch (reason) {
      toastFailure(reason);
      if (rethrow) throw reason;
      return undefined;
    } finally {
      set({ reviewOperation: null });
    }
  };

  const refresh = () => deps.refreshStatus().catch(() => undefined);
  const replaceItem = (
    matches: (item: AiConflictReviewItem) => boolean,
    next: (item: AiConflictReviewItem) => AiConflictReviewItem,
  ) => set({ reviewItems: store.get().reviewItems.map((item) => (matches(item) ? next(item) : item)) });

  const apply = async (proposalId: string, regionIds: string[]): Promise<AiConflictResolutionResult> => {
    if (store.get().reviewOperation !== null) throw { code: "operationInProgress" };
    const result = await review("apply", async () => {
      const applied = await applyAiConflictProposal(proposalId, regionIds);
      const file = fileName(applied.filePath);
      const key = applied.markedResolved ? "toast.aiConflictFileResolved" : "toast.aiConflictRegionsApplied";
      deps.showToast(t(`projectView:${key}`, { count: applied.resolvedRegions, file }), "success");
      await refresh();
      return applied;
    });
    return result as AiConflictResolutionResult;
  };

  const findReady = (proposalId: string) =>
    store
      .get()
      .reviewItems.find(
        (item): item is Extract<AiConflictReviewItem, { status: "ready" }> =>
          item.status === "ready" && item.proposal.proposalId === proposalId,
      );

  // Regeneration and retry let the back end make their operation ids: the page cannot cancel them.
  const regenerate = async (proposalId: string, regionIds?: string[]) => {
    const repoPath = deps.repoPath;
    if (!repoPath || store.get().reviewOperation !== null) return;
    const item = findReady(proposalId);
    if (!item) return;
    await review("regenerate", async () => {
      if (!regionIds || regionIds.length === 0) {
        const result = await resolveConflictWithAi(repoPath, item.filePath, "");
        replaceItem(
          (current) => current.status === "ready" && current.proposal.proposalId === proposalId,
          () => ({ status: "ready", filePath: result.filePath, proposal: result }),
        );
        return;
      }
      const reply = await regenerateAiConflictRegions(proposalId, regionIds, "");
      const regenerated = new Map(reply.regions.map((region) => [region.id, region]));
      replaceItem(
        (current) => current.status === "ready" && current.proposal.proposalId === reply.proposalId,
        (current) => {
          const proposal = (current as Extract<AiConflictReviewItem, { status: "ready" }>).proposal;
          return {
            ...current,
            status: "ready",
            proposal: {
              ...proposal,
              usage: reply.usage,
              requestId: reply.requestId,
              generationId: reply.generationId,
              routedProvider: reply.routedProvider,
              routedModel: reply.routedModel,
              regions: proposal.regions.map((region) => regenerated.get(region.id) ?? region),
            },
          } as AiConflictReviewItem;
        },
      );
    });
  };

  const retryFile = async (filePath: string) => {
    const repoPath = deps.repoPath;
    if (!repoPath || store.get().reviewOperation !== null) return;
    const matches = (item: AiConflictReviewItem) => item.filePath === filePath;
    set({ reviewOperation: "regenerate" });
    try {
      const result = await resolveConflictWithAi(repoPath, filePath, "");
      replaceItem(matches, () => ({ status: "ready", filePath: result.filePath, proposal: result }));
    } catch (reason) {
      const message = conflictErrorText(reason);
      replaceItem(matches, () => ({ status: "failed", filePath, message }));
      deps.showToast(message, "error");
      throw reason;
    } finally {
      set({ reviewOperation: null });
    }
  };

  const undo = async (proposalId: string) => {
    if (store.get().reviewOperation !== null) return;
    await review("undo", async () => {
      await undoAiConflictProposal(proposalId);
      await refresh();
      set({
        reviewItems: store
          .get()
          .reviewItems.filter((item) => !(item.status === "ready" && item.proposal.proposalId === proposalId)),
      });
    });
  };

  const undoBatch = async (proposalIds: string[]) => {
    if (store.get().reviewOperation !== null) return;
    await review(
      "undo",
      async () => {
        const result = await undoAiConflictBatch(proposalIds);
        await refresh();
        const kept = new Set(result.failed.map((failure) => failure.proposalId));
        const undone = new Set(proposalIds.filter((id) => !kept.has(id)));
        set({
          reviewItems: store
            .get()
            .reviewItems.filter((item) => !(item.status === "ready" && undone.has(item.proposal.proposalId))),
        });
        if (result.failed.length > 0) {
          deps.showToast(t("ai:conflict.batchUndoFailed", { count: result.failed.length }), "error");
        }
      },
      false,
    );
  };

  const closeReview = () => set({ reviewItems: [] });

  /** The window goes away: nothing more is generated for it. */
  const dispose = () => {
    stopped = true;
    answer("stop");
    const id = heldId;
    if (id !== null) cancelAiOperation(id).catch(() => undefined);
  };

  return {
    get: store.get,
    subscribe: store.subscribe,
    readConfiguration,
    eligibility,
    resolveFile,
    resolveAll,
    cancel,
    skipBatchFailure,
    stopBatchFailure,
    apply,
    regenerate,
    retryFile,
    undo,
    undoBatch,
    closeReview,
    dispose,
  };
}

export type AiConflictController = ReturnType<typeof createAiConflictController>;
