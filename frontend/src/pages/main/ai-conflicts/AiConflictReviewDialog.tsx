import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { AiDialog, PlanStatusLine, costText } from "../../../shared/ai";
import type { AiConflictProposalResult, AiConflictResolutionResult } from "../../../shared/backend/ai-types";
import type { AiConflictReviewItem, ReviewOperation } from "./conflict-controller";
import {
  anyApplied,
  batchCost,
  completesFile,
  fullyApplied,
  marksOf,
  nextOpenItem,
  pendingRegions,
  primaryAction,
  withNewProposals,
  type ProposalMarks,
  type ReviewMarks,
} from "./review-state";
import "./ai-conflicts.css";

export interface AiConflictReviewProps {
  items: readonly AiConflictReviewItem[];
  operation: ReviewOperation | null;
  onApply(proposalId: string, regionIds: string[]): Promise<AiConflictResolutionResult>;
  onRegenerate(proposalId: string, regionIds?: string[]): Promise<void>;
  onRetry(filePath: string): Promise<void>;
  onUndo(proposalId: string): Promise<void>;
  onUndoBatch(proposalIds: string[]): Promise<void>;
  onClose(): void;
}

// The controller has shown every failure already.
const swallow = (run: Promise<unknown>) => void run.catch(() => undefined);

/** The review of AI conflict proposals, region by region; applying goes through the back end. */
export function AiConflictReviewDialog(props: AiConflictReviewProps) {
  const { t } = useTranslation("ai");
  const { items, operation } = props;
  const [marks, setMarks] = useState<ReviewMarks>(() => withNewProposals(new Map(), items));
  const current = withNewProposals(marks, items);
  if (current !== marks) setMarks(current);

  const [activePath, setActivePath] = useState(items[0]?.filePath ?? "");
  const activeIndex = Math.max(
    0,
    items.findIndex((item) => item.filePath === activePath),
  );
  const active: AiConflictReviewItem | undefined = items[activeIndex];
  const proposal = active?.status === "ready" ? active.proposal : null;
  const proposalMarks = proposal ? marksOf(current, proposal) : null;

  const [activeRegion, setActiveRegion] = useState<string | null>(null);
  const [regionOf, setRegionOf] = useState<string | null>(null);
  if ((proposal?.proposalId ?? null) !== regionOf) {
    setRegionOf(proposal?.proposalId ?? null);
    setActiveRegion(proposal?.regions[0]?.id ?? null);
  }
  const regionIndex = Math.max(0, proposal?.regions.findIndex((region) => region.id === activeRegion) ?? 0);
  const region = proposal?.regions[regionIndex];

  const frame = useRef<HTMLDivElement>(null);
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const [focusRegion, setFocusRegion] = useState(false);
  useEffect(() => {
    if (!focusRegion) return;
    setFocusRegion(false);
    tabs.current[regionIndex]?.focus();
  }, [focusRegion, regionIndex]);

  const running = operation !== null;
  const allApplied = items.every(
    (item) => item.status === "ready" && fullyApplied(item.proposal, marksOf(current, item.proposal)),
  );
  const someApplied = anyApplied(items, current);
  const primary = primaryAction(active, items, current);
  const cost = batchCost(items);

  const updateMarks = (proposalId: string, change: (marks: ProposalMarks) => ProposalMarks) =>
    setMarks((before) => {
      const next = new Map(withNewProposals(before, items));
      const mine = next.get(proposalId);
      if (mine) next.set(proposalId, change(mine));
      return next;
    });

  const toggle = (id: string) => {
    if (!proposal) return;
    updateMarks(proposal.proposalId, (mine) => {
      const selected = new Set(mine.selected);
      if (selected.has(id)) selected.delete(id);
      else selected.add(id);
      return { ...mine, selected };
    });
  };

  const apply = async () => {
    if (!proposal || !proposalMarks) return;
    const pending = pendingRegions(proposal, proposalMarks);
    let result: AiConflictResolutionResult;
    try {
      result = await props.onApply(proposal.proposalId, pending);
    } catch {
      return;
    }
    updateMarks(proposal.proposalId, (mine) => {
      const applied = new Set([...mine.applied, ...pending]);
      const selected = new Set([...mine.selected].filter((id) => !pending.includes(id)));
      return { applied, selected, markedResolved: mine.markedResolved || result.markedResolved };
    });
  };

  const regenerateTitle = (target: AiConflictProposalResult) =>
    marksOf(current, target).applied.size > 0 ? t("conflict.regenerateAfterUndo") : undefined;
  const regenerateBlocked = (target: AiConflictProposalResult) => running || marksOf(current, target).applied.size > 0;

  const moveRegion = (to: number) => {
    if (!proposal || proposal.regions.length === 0) return;
    const count = proposal.regions.length;
    setActiveRegion(proposal.regions[((to % count) + count) % count].id);
    setFocusRegion(true);
  };
  const onTabKey = (event: KeyboardEvent) => {
    const moves: Record<string, number> = {
      ArrowRight: regionIndex + 1,
      ArrowLeft: regionIndex - 1,
      Home: 0,
      End: (proposal?.regions.length ?? 1) - 1,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    moveRegion(moves[event.key]);
  };

  const fileState = (item: AiConflictReviewItem) => {
    if (item.status === "failed") return t("conflict.fileFailed");
    const mine = marksOf(current, item.proposal);
    if (mine.markedResolved) return t("conflict.fileResolved");
    if (fullyApplied(item.proposal, mine)) return `✓ ${t("conflict.applied")}`;
    if (mine.applied.size > 0) return t("conflict.appliedRegions", { count: mine.applied.size });
    return t("conflict.regionCount", { count: item.proposal.regions.length });
  };

  const footerText = () => {
    if (operation === "apply") return t("conflict.progressApplying");
    if (operation === "regenerate") return t("conflict.progressRegenerating");
    if (operation === "undo") return t("conflict.progressUndoing");
    if (proposal && proposalMarks && proposalMarks.applied.size > 0) {
      return proposalMarks.markedResolved
        ? t("conflict.resolved")
        : t("conflict.appliedRegions", { count: proposalMarks.applied.size });
    }
    return cost !== null ? t("conflict.batchCost", { cost: costText(cost) }) : "";
  };

  const applyLabel = () => {
    if (!proposal || !proposalMarks) return t("actions.applySelected", { count: 0 });
    const completes = completesFile(proposal, proposalMarks);
    if (operation === "apply") return t(completes ? "actions.applyingAndMarkingResolved" : "actions.applying");
    return completes
      ? t("actions.applyAndMarkResolved")
      : t("actions.applySelected", { count: pendingRegions(proposal, proposalMarks).length });
  };

  const primaryButton = () => {
    switch (primary) {
      case "retry":
        return (
          <button
            type="button"
            className="ai-button ai-button--primary"
            disabled={running}
            onClick={() => swallow(props.onRetry(active.filePath))}
          >
            {operation === "regenerate" ? t("actions.generating") : t("actions.retryFile")}
          </button>
        );
      case "done":
        return (
          <button type="button" className="ai-button ai-button--primary" disabled={running} onClick={props.onClose}>
            {t("actions.done")}
          </button>
        );
      case "next":
        return (
          <button
            type="button"
            className="ai-button ai-button--primary"
            disabled={running}
            onClick={() => {
              const next = nextOpenItem(items, current, active?.filePath ?? "");
              if (next) setActivePath(next.filePath);
            }}
          >
            {t("actions.nextFile")}
          </button>
        );
      case "apply":
        return (
          <button
            type="button"
            className="ai-button ai-button--primary"
            disabled={running || !proposal || !proposalMarks || pendingRegions(proposal, proposalMarks).length === 0}
            onClick={() => void apply()}
          >
            {applyLabel()}
          </button>
        );
    }
  };

  const version = (label: string, text: string, modifier = "") => (
    <section className={`ai-conflict-version${modifier}`}>
      <h4>{label}</h4>
      <pre>{text}</pre>
    </section>
  );

  // The frame keeps the focus inside and ignores Escape: a half-applied review is not closed by a key.
  return (
    <div className="ai-conflict-review">
      <AiDialog
        className="ai-dialog--conflict"
        title={t("conflict.title")}
        subtitle={items.length === 1 ? items[0].filePath : t("conflict.reviewFiles", { count: items.length })}
        onClose={props.onClose}
        closeDisabled={running}
        status={footerText()}
        buttons={
          <>
            {proposal && proposalMarks && !fullyApplied(proposal, proposalMarks) && (
              <button
                type="button"
                className="ai-button"
                disabled={regenerateBlocked(proposal)}
                title={regenerateTitle(proposal)}
                onClick={() => swallow(props.onRegenerate(proposal.proposalId))}
              >
                {t("actions.regenerateProposal")}
              </button>
            )}
            {proposal && proposalMarks && proposalMarks.applied.size > 0 && (
              <button
                type="button"
                className="ai-button"
                disabled={running}
                onClick={() => swallow(props.onUndo(proposal.proposalId))}
              >
                {operation === "undo" ? t("actions.undoing") : t("actions.undo")}
              </button>
            )}
            {items.length > 1 && someApplied && (
              <button
                type="button"
                className="ai-button"
                disabled={running}
                onClick={() =>
                  swallow(
                    props.onUndoBatch(
                      items.flatMap((item) =>
                        item.status === "ready" && marksOf(current, item.proposal).applied.size > 0
                          ? [item.proposal.proposalId]
                          : [],
                      ),
                    ),
                  )
                }
              >
                {t("actions.undoAll")}
              </button>
            )}
            {!allApplied && (
              <button type="button" className="ai-button" disabled={running} onClick={props.onClose}>
                {someApplied ? t("actions.close") : t("actions.discard")}
              </button>
            )}
            {primaryButton()}
          </>
        }
      >
        <PlanStatusLine className="ai-conflict__plan" />
        <div ref={frame} className="ai-conflict">
          {items.length > 1 && (
            <nav className="ai-conflict-files" aria-label={t("conflict.files")}>
              <h3>{t("conflict.files")}</h3>
              <ul>
                {items.map((item) => {
                  const applied =
                    item.status === "ready" && fullyApplied(item.proposal, marksOf(current, item.proposal));
                  return (
                    <li key={item.filePath}>
                      <button
                        type="button"
                        className={`ai-conflict-file${item === active ? " ai-conflict-file--active" : ""}${
                          applied ? " ai-conflict-file--applied" : ""
                        }${item.status === "failed" ? " ai-conflict-file--failed" : ""}`}
                        aria-current={item === active ? "true" : undefined}
                        onClick={() => setActivePath(item.filePath)}
                      >
                        <span className="ai-conflict-file__path">{item.filePath}</span>
                        <span className="ai-conflict-file__state">{fileState(item)}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
              <select
                className="ai-conflict-files__select"
                aria-label={t("conflict.files")}
                value={active?.filePath ?? ""}
                onChange={(event) => setActivePath(event.target.value)}
              >
                {items.map((item) => (
                  <option key={item.filePath} value={item.filePath}>
                    {item.filePath}
                  </option>
                ))}
              </select>
            </nav>
          )}
          <div className="ai-conflict-main">
            {items.length > 1 && active && <p className="ai-conflict-main__path">{active.filePath}</p>}
            {active?.status === "failed" && (
              <div className="ai-conflict-failure" role="alert">
                <strong>{t("conflict.proposalFailed")}</strong>
                <p>{active.message}</p>
              </div>
            )}
            {proposal && proposalMarks && (
              <>
                <div className="ai-conflict-tabs" role="tablist" aria-label={t("conflict.regions")}>
                  {proposal.regions.map((entry, index) => {
                    const applied = proposalMarks.applied.has(entry.id);
                    const selected = proposalMarks.selected.has(entry.id);
                    const count = index + 1;
                    return (
                      <button
                        key={entry.id}
                        ref={(element) => {
                          tabs.current[index] = element;
                        }}
                        type="button"
                        role="tab"
                        id={`ai-conflict-region-tab-${activeIndex}-${index}`}
                        aria-controls={`ai-conflict-region-panel-${activeIndex}-${index}`}
                        aria-selected={index === regionIndex}
                        tabIndex={index === regionIndex ? 0 : -1}
                        aria-label={t(
                          applied
                            ? "conflict.regionTabApplied"
                            : selected
                              ? "conflict.regionTabSelected"
                              : "conflict.regionTabNotSelected",
                          { count },
                        )}
                        onClick={() => setActiveRegion(entry.id)}
                        onKeyDown={onTabKey}
                      >
                        {t("conflict.regionTab", { count })}
                        {(applied || selected) && <span aria-hidden="true"> ✓</span>}
                      </button>
                    );
                  })}
                </div>
                {region && (
                  <div
                    className="ai-conflict-region"
                    role="tabpanel"
                    id={`ai-conflict-region-panel-${activeIndex}-${regionIndex}`}
                    aria-labelledby={`ai-conflict-region-tab-${activeIndex}-${regionIndex}`}
                  >
                    <div className="ai-conflict-region__header">
                      <label>
                        <input
                          type="checkbox"
                          checked={proposalMarks.selected.has(region.id) || proposalMarks.applied.has(region.id)}
                          disabled={running || proposalMarks.applied.has(region.id)}
                          onChange={() => toggle(region.id)}
                        />
                        {t("conflict.region", { count: regionIndex + 1 })}
                      </label>
                      {proposalMarks.applied.has(region.id) && (
                        <span className="ai-conflict-region__badge">{t("conflict.applied")}</span>
                      )}
                      <button
                        type="button"
                        disabled={regenerateBlocked(proposal)}
                        title={regenerateTitle(proposal)}
                        onClick={() => swallow(props.onRegenerate(proposal.proposalId, [region.id]))}
                      >
                        {t("actions.regenerateRegion")}
                      </button>
                    </div>
                    <div className="ai-conflict-versions">
                      {version(t("conflict.original"), region.original, " ai-conflict-version--wide")}
                      {version(t("conflict.ours"), region.ours)}
                      {version(t("conflict.theirs"), region.theirs)}
                      {region.ancestor !== null &&
                        version(t("conflict.ancestor"), region.ancestor, " ai-conflict-version--wide")}
                      {version(
                        t("conflict.proposed"),
                        region.proposed,
                        " ai-conflict-version--wide ai-conflict-version--proposed",
                      )}
                    </div>
                    {region.explanation !== "" && (
                      <details className="ai-conflict-explanation">
                        <summary>{t("conflict.explanation")}</summary>
                        <p>{region.explanation}</p>
                      </details>
                    )}
                  </div>
                )}
              </>
            )}
          </div>
        </div>
      </AiDialog>
    </div>
  );
}
