import type { AiConflictProposalResult } from "../../../shared/backend/ai-types";
import type { AiConflictReviewItem } from "./conflict-controller";

/** What the user chose and applied in one proposal. */
export interface ProposalMarks {
  selected: ReadonlySet<string>;
  applied: ReadonlySet<string>;
  markedResolved: boolean;
}

export type ReviewMarks = ReadonlyMap<string, ProposalMarks>;

const noMarks: ProposalMarks = { selected: new Set(), applied: new Set(), markedResolved: false };

export const marksOf = (marks: ReviewMarks, proposal: AiConflictProposalResult) =>
  marks.get(proposal.proposalId) ?? noMarks;

/** Marks for every proposal of the items: a new proposal starts with all its regions selected. */
export function withNewProposals(marks: ReviewMarks, items: readonly AiConflictReviewItem[]): ReviewMarks {
  const missing = items.filter((item) => item.status === "ready" && !marks.has(item.proposal.proposalId));
  if (missing.length === 0) return marks;
  const next = new Map(marks);
  for (const item of missing) {
    if (item.status !== "ready") continue;
    const all = new Set(item.proposal.regions.map((region) => region.id));
    next.set(item.proposal.proposalId, { selected: all, applied: new Set(), markedResolved: false });
  }
  return next;
}

/** Selected regions not applied yet, in the proposal's order. */
export const pendingRegions = (proposal: AiConflictProposalResult, marks: ProposalMarks) =>
  proposal.regions.map((region) => region.id).filter((id) => marks.selected.has(id) && !marks.applied.has(id));

export const fullyApplied = (proposal: AiConflictProposalResult, marks: ProposalMarks) =>
  proposal.regions.every((region) => marks.applied.has(region.id));

/** Applying the pending regions would leave no region of the file unapplied. */
export const completesFile = (proposal: AiConflictProposalResult, marks: ProposalMarks) =>
  marks.applied.size + pendingRegions(proposal, marks).length === proposal.regions.length;

export const everythingApplied = (items: readonly AiConflictReviewItem[], marks: ReviewMarks) =>
  items.every((item) => item.status === "ready" && fullyApplied(item.proposal, marksOf(marks, item.proposal)));

export const anyApplied = (items: readonly AiConflictReviewItem[], marks: ReviewMarks) =>
  items.some((item) => item.status === "ready" && marksOf(marks, item.proposal).applied.size > 0);

/** The sum of the providers' costs, known only for a batch of ready items that all report one. */
export function batchCost(items: readonly AiConflictReviewItem[]): number | null {
  if (items.length < 2) return null;
  let sum = 0;
  for (const item of items) {
    const cost = item.status === "ready" ? item.proposal.usage?.cost : null;
    if (cost === null || cost === undefined) return null;
    sum += cost;
  }
  return sum;
}

export type PrimaryAction = "retry" | "done" | "next" | "apply";

/** The footer's primary button, by precedence. */
export function primaryAction(
  active: AiConflictReviewItem | undefined,
  items: readonly AiConflictReviewItem[],
  marks: ReviewMarks,
): PrimaryAction {
  if (active?.status === "failed") return "retry";
  if (everythingApplied(items, marks)) return "done";
  if (active?.status === "ready" && fullyApplied(active.proposal, marksOf(marks, active.proposal))) return "next";
  return "apply";
}

/** The next item after the active one, wrapping around, that still needs the user. */
export function nextOpenItem(
  items: readonly AiConflictReviewItem[],
  marks: ReviewMarks,
  activePath: string,
): AiConflictReviewItem | undefined {
  const start = items.findIndex((item) => item.filePath === activePath);
  for (let step = 1; step <= items.length; step++) {
    const item = items[(start + step) % items.length];
    if (item.status === "failed" || !fullyApplied(item.proposal, marksOf(marks, item.proposal))) return item;
  }
  return undefined;
}
