import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { RepoStatus } from "../../../shared/backend/types";
import type { SelectedFile } from "../model/selection";
import type { OperationRecord } from "../model/operation-lock";
import { overrideKey, untrackedEntries, type ChangeItem, type Side } from "./change-items";
import { folderCheckState, folderSelectablePaths, toggleFolderSelection, togglePath } from "./file-tree";
import { LineCounts } from "./LineCounts";
import { OperationBanners } from "./OperationBanners";
import { stripeClass } from "./row-stripe";
import { SectionHeader } from "./SectionHeader";
import { StatusBadge } from "./StatusBadge";
import { TriStateCheckbox } from "./TriStateCheckbox";
import { useChangeItems, type NumstatFetch } from "./use-change-items";
import { VirtualList, type VisibleRange } from "../../../shared/VirtualList";
import { isStagingKind } from "./operation-banner";
import type { SubmoduleFeedback } from "../actions/submodule-controller";
import { ConflictRow, type ConflictRowHandlers } from "./ConflictRow";
import type { AiConflictController, AiConflictState } from "../ai-conflicts/conflict-controller";
import { AiResolutionBanner } from "../ai-conflicts/AiResolutionBanner";
import { resolveAllEnabled, useAiEligibility } from "../ai-conflicts/use-ai-eligibility";
import { SubmoduleRow, type SubmoduleRowHandlers } from "./SubmoduleRow";
import { icons } from "../titlebar/icons";
import "./changes.css";

export const ROW_HEIGHT = 28;
// A submodule row has three lines, then its feedback line and, when shown, the diagnostic block.
const SUBMODULE_ROW_HEIGHT = 3 * ROW_HEIGHT + 16;
const DIAGNOSTIC_HEIGHT = 120;

type SelectionUpdate = (update: (current: ReadonlySet<string>) => ReadonlySet<string>) => void;

export interface ChangesHandlers {
  onFileSelect(path: string, staged: boolean): void;
  onExternalDiff(path: string, staged: boolean): void;
  onStageFile(path: string): void;
  onUnstageFile(path: string): void;
  onStageFiles(paths: string[]): void;
  onUnstageFiles(paths: string[]): void;
  onDiscardFile(path: string): void;
  onDiscardFiles(paths: string[]): void;
  onDiscardAll(paths: string[]): void;
  onStageAll(): void;
  onUnstageAll(): void;
  onSelectedStagedChange: SelectionUpdate;
  onSelectedUnstagedChange: SelectionUpdate;
}

export interface ChangesViewProps extends ChangesHandlers {
  repoPath: string | null;
  status: RepoStatus | null;
  selectedFile: SelectedFile | null;
  checkedStaged: ReadonlySet<string>;
  checkedUnstaged: ReadonlySet<string>;
  operation: OperationRecord | null;
  submoduleBusy: boolean;
  aiResolving: string | null;
  rowStriping: string;
  /** The hook banner is up, so the long-running popup stays away. */
  hookProgressShown: boolean;
  /** The hook-rejection dialog has taken over from the operation's banners, which step aside. */
  hookRejectionShown?: boolean;
  /** The commit box, drawn below the list. */
  children?: ReactNode;
  fetchNumstat?: NumstatFetch;
  selectedSubmodule?: string | null;
  submoduleFeedback?: ReadonlyMap<string, SubmoduleFeedback>;
  recursiveSubmodules?: boolean;
  onRecursiveSubmodulesChange?: (recursive: boolean) => void;
  conflictHandlers?: Omit<ConflictRowHandlers, "onFileSelect" | "onStageFile">;
  /** AI conflict resolution of the open repository, and where "Configure AI" leads. */
  conflictAi?: { state: AiConflictState; controller: AiConflictController; onConfigure(): void };
  submoduleHandlers?: SubmoduleRowHandlers;
}

const noFeedback: ReadonlyMap<string, SubmoduleFeedback> = new Map();

/** The stage or unstage of a submodule's row that is running on this side, if any. */
function submoduleStaging(state: SubmoduleFeedback | undefined, staged: boolean): "stage" | "unstage" | null {
  if (!state || (state.phase !== "running" && state.phase !== "refreshing")) return null;
  if (state.action === "unstage" && staged) return "unstage";
  if (state.action === "stage" && !staged) return "stage";
  return null;
}

const noRange: VisibleRange = { start: 0, end: 0 };

/** The Changes tab: the staged and unstaged sections as one virtualised list, and the commit box. */
export function ChangesView(props: ChangesViewProps) {
  const { t } = useTranslation("centre");
  const { t: tCommon } = useTranslation("common");
  const { status, repoPath } = props;
  const [overrides, setOverrides] = useState<ReadonlyMap<string, boolean>>(new Map());
  const [range, setRange] = useState<VisibleRange>(noRange);

  useEffect(() => setOverrides(new Map()), [repoPath]);

  const items = useChangeItems(repoPath, status, overrides, range, props.fetchNumstat);

  // Rows that were not in the previous list slide in; rows that stay keep still.
  const previousKeys = useRef<ReadonlySet<string> | null>(null);
  const newKeys = useMemo(() => {
    const keys = new Set(items.map((item) => item.key));
    const before = previousKeys.current;
    previousKeys.current = keys;
    return before ? new Set([...keys].filter((key) => !before.has(key))) : new Set<string>();
  }, [items]);

  const submodulePaths = useMemo(
    () => new Set((status?.submodules ?? []).map((submodule) => submodule.path)),
    [status],
  );
  const unstagedEntries = useMemo(
    () =>
      status
        ? [...status.changedFiles.map((file) => file.path), ...untrackedEntries(status).map((entry) => entry.path)]
        : [],
    [status],
  );
  const stagedPaths = useMemo(() => (status?.stagedFiles ?? []).map((file) => file.path), [status]);
  const revertable = unstagedEntries.filter((path) => !submodulePaths.has(path));

  const bannerOperation = props.hookRejectionShown ? null : props.operation;
  const disabled = isStagingKind(props.operation?.kind) || props.submoduleBusy || props.aiResolving !== null;

  // Headers whose actions wrapped below their title take two rows.
  const [wrappedHeaders, setWrappedHeaders] = useState<ReadonlySet<string>>(new Set());
  const setHeaderWrapped = useCallback((key: string, wrapped: boolean) => {
    setWrappedHeaders((current) => {
      if (current.has(key) === wrapped) return current;
      const next = new Set(current);
      if (wrapped) next.add(key);
      else next.delete(key);
      return next;
    });
  }, []);
  const feedback = props.submoduleFeedback ?? noFeedback;
  const [diagnostics, setDiagnostics] = useState<ReadonlySet<string>>(new Set());
  const toggleDiagnostic = useCallback(
    (path: string) =>
      setDiagnostics((current) => {
        const next = new Set(current);
        if (!next.delete(path)) next.add(path);
        return next;
      }),
    [],
  );
  // Submodule rows whose buttons wrapped, and the height the further lines take.
  const [wrappedButtons, setWrappedButtons] = useState<ReadonlyMap<string, number>>(new Map());
  const setButtonsWrap = useCallback((path: string, height: number) => {
    setWrappedButtons((current) => {
      if ((current.get(path) ?? 0) === height) return current;
      const next = new Map(current);
      if (height > 0) next.set(path, height);
      else next.delete(path);
      return next;
    });
  }, []);
  const rowHeight = useCallback(
    (item: ChangeItem) => {
      if (item.type === "submodule") {
        const base = SUBMODULE_ROW_HEIGHT + (wrappedButtons.get(item.submodule.path) ?? 0);
        const state = feedback.get(item.submodule.path);
        if (!state) return base;
        const diagnostic = state.phase === "error" && state.error && diagnostics.has(item.submodule.path);
        return base + ROW_HEIGHT + (diagnostic ? DIAGNOSTIC_HEIGHT : 0);
      }
      return item.type === "header" && wrappedHeaders.has(item.key) ? 2 * ROW_HEIGHT : ROW_HEIGHT;
    },
    [wrappedHeaders, wrappedButtons, feedback, diagnostics],
  );

  const toggleFolder = useCallback((side: Side, path: string, shown: boolean) => {
    setOverrides((current) => new Map(current).set(overrideKey(side, path), !shown));
  }, []);

  const selection = (side: Side) => (side === "staged" ? props.checkedStaged : props.checkedUnstaged);
  const updateSelection = (side: Side) =>
    side === "staged" ? props.onSelectedStagedChange : props.onSelectedUnstagedChange;

  const header = (item: Extract<ChangeItem, { type: "header" }>) => {
    const staged = item.side === "staged";
    const checked = selection(item.side);
    const selectedInOrder = (staged ? stagedPaths : unstagedEntries).filter((path) => checked.has(path));
    return (
      <SectionHeader onWrapChange={(wrapped) => setHeaderWrapped(item.key, wrapped)}>
        <span className="staging__section-title">
          {t(staged ? "staging.staged" : "staging.unstaged")}
          {" · "}
          {tCommon("fileCount", { count: item.count })}
        </span>
        {item.count > 0 && (
          <span className="staging__section-actions">
            {staged ? (
              <>
                <button
                  type="button"
                  disabled={disabled || selectedInOrder.length === 0}
                  onClick={() => {
                    props.onUnstageFiles(selectedInOrder);
                    props.onSelectedStagedChange(() => new Set());
                  }}
                >
                  {t("staging.unstageSelected")}
                </button>
                <button type="button" disabled={disabled} onClick={props.onUnstageAll}>
                  {t("staging.unstageAll")}
                </button>
              </>
            ) : (
              <>
                <button
                  type="button"
                  disabled={disabled || selectedInOrder.filter((path) => !submodulePaths.has(path)).length === 0}
                  onClick={() => props.onDiscardFiles(selectedInOrder.filter((path) => !submodulePaths.has(path)))}
                >
                  {t("staging.revertSelected")}
                </button>
                <button
                  type="button"
                  disabled={disabled || revertable.length === 0}
                  onClick={() => props.onDiscardAll(revertable)}
                >
                  {t("staging.revertAll")}
                </button>
                <button
                  type="button"
                  disabled={disabled || selectedInOrder.length === 0}
                  onClick={() => {
                    props.onStageFiles(selectedInOrder);
                    props.onSelectedUnstagedChange(() => new Set());
                  }}
                >
                  {t("staging.stageSelected")}
                </button>
                <button type="button" disabled={disabled} onClick={props.onStageAll}>
                  {t("staging.stageAll")}
                </button>
              </>
            )}
          </span>
        )}
      </SectionHeader>
    );
  };

  const folder = (item: Extract<ChangeItem, { type: "directory" }>) => {
    const { node } = item;
    const paths = folderSelectablePaths(node);
    const state = folderCheckState(paths, selection(item.side));
    const untracked = node.selectablePath !== null && node.status === "new";
    return (
      <div className="staging__folder-row" style={{ paddingLeft: 8 + 18 * item.depth }}>
        <TriStateCheckbox
          state={state}
          label={t(state === "checked" ? "staging.deselectFolderFiles" : "staging.selectFolderFiles", {
            path: node.path,
          })}
          disabled={disabled}
          onToggle={() => updateSelection(item.side)((current) => toggleFolderSelection(paths, current))}
        />
        {node.children.length > 0 && (
          <button
            type="button"
            className={`staging__folder-chevron${item.expanded ? " staging__folder-chevron--open" : ""}`}
            aria-label={t(item.expanded ? "staging.collapseFolder" : "staging.expandFolder", { path: node.path })}
            onClick={() => toggleFolder(item.side, node.path, item.expanded)}
          >
            {item.expanded ? "▾" : "▸"}
          </button>
        )}
        <span className="staging__folder-icon" aria-hidden="true">
          {icons.folder}
        </span>
        {untracked && <StatusBadge status="new" />}
        <span className="staging__folder-name">{node.name}</span>
        <span className="staging__folder-count">
          {untracked && node.children.length === 0
            ? t("staging.untrackedDirectory")
            : tCommon("fileCount", { count: node.fileCount })}
        </span>
        <LineCounts additions={node.additions} deletions={node.deletions} />
      </div>
    );
  };

  const file = (item: Extract<ChangeItem, { type: "file" }>) => {
    const { entry } = item;
    const staged = item.side === "staged";
    const submodule = entry.kind === "submodule" || submodulePaths.has(entry.path);
    const selected = props.selectedFile?.path === entry.path && props.selectedFile.staged === staged;
    const checked = selection(item.side).has(entry.path);
    const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
    const staging = submodule ? submoduleStaging(feedback.get(entry.path), staged) : null;
    return (
      <div
        className={`file-row${stripeClass(props.rowStriping, item.fileIndex)}${selected ? " file-row--selected" : ""}${
          staging ? " file-row--busy" : ""
        }`}
        style={item.depth > 0 ? { paddingLeft: 8 + 18 * item.depth } : undefined}
        title={entry.path}
        onClick={() => props.onFileSelect(entry.path, staged)}
        onDoubleClick={() => {
          if (!submodule && props.aiResolving === null) props.onExternalDiff(entry.path, staged);
        }}
      >
        <input
          type="checkbox"
          checked={checked}
          disabled={disabled}
          aria-label={entry.path}
          onClick={stop}
          onChange={() => updateSelection(item.side)((current) => togglePath(entry.path, current))}
        />
        <span className={staged ? "file-row__icon file-row__icon--staged" : "file-row__icon"} aria-hidden="true">
          {staged ? "✓" : icons.file}
        </span>
        <StatusBadge status={entry.status} submodule={entry.kind === "submodule"} side={item.side} />
        <span className="file-row__path">{item.depth === 0 ? entry.path : item.name}</span>
        <span className="file-row__end">
          {item.countsShown && <LineCounts additions={entry.additions ?? 0} deletions={entry.deletions ?? 0} />}
          <span className="file-row__actions" onClick={stop} onDoubleClick={stop}>
            {staging ? (
              <span className="file-row__running" role="status">
                <span className="spinner" aria-hidden="true" />
                {t(`staging.submoduleAction.${staging}`)}
              </span>
            ) : staged ? (
              <button
                type="button"
                title={t("staging.unstageFile")}
                aria-label={t("staging.unstageFile")}
                disabled={disabled}
                onClick={() => props.onUnstageFile(entry.path)}
              >
                −
              </button>
            ) : (
              <>
                {!submodule && (
                  <button
                    type="button"
                    title={t("confirmRevert.title")}
                    aria-label={t("confirmRevert.title")}
                    disabled={disabled}
                    onClick={() => props.onDiscardFile(entry.path)}
                  >
                    ↺
                  </button>
                )}
                <button
                  type="button"
                  title={t("staging.stageFile")}
                  aria-label={t("staging.stageFile")}
                  disabled={disabled}
                  onClick={() => props.onStageFile(entry.path)}
                >
                  +
                </button>
              </>
            )}
          </span>
        </span>
      </div>
    );
  };

  const ai = props.conflictAi;
  const conflictPaths = useMemo(() => (status?.conflictedFiles ?? []).map((file) => file.path), [status]);
  const aiConfigured = ai !== undefined && ai.state.enabled && ai.state.configured;
  const eligibility = useAiEligibility(
    repoPath,
    conflictPaths,
    aiConfigured,
    ai?.state.configurationRevision ?? 0,
    (path) => (ai ? ai.controller.eligibility(path) : Promise.resolve({ eligible: false, reason: null })),
  );
  const rowAi = (path: string) =>
    ai?.state.enabled
      ? {
          configured: ai.state.configured,
          eligibility: eligibility.get(path),
          onResolve: (target: string) => void ai.controller.resolveFile(target),
          onConfigure: ai.onConfigure,
        }
      : undefined;

  const conflictHandlers: ConflictRowHandlers | null = props.conflictHandlers
    ? { ...props.conflictHandlers, onFileSelect: props.onFileSelect, onStageFile: props.onStageFile }
    : null;

  const renderItem = (item: ChangeItem) => {
    switch (item.type) {
      case "submoduleHeader":
        return (
          <SectionHeader onWrapChange={(wrapped) => setHeaderWrapped(item.key, wrapped)}>
            <span className="staging__section-title">
              {t("staging.submodules")}
              {" · "}
              {item.count}
            </span>
            <span className="staging__section-actions">
              <label className="staging__nested">
                <input
                  type="checkbox"
                  checked={props.recursiveSubmodules ?? true}
                  disabled={props.submoduleBusy || !props.onRecursiveSubmodulesChange}
                  onChange={(event) => props.onRecursiveSubmodulesChange?.(event.target.checked)}
                />
                {t("staging.includeNested")}
              </label>
            </span>
          </SectionHeader>
        );
      case "submodule":
        return props.submoduleHandlers ? (
          <SubmoduleRow
            submodule={item.submodule}
            index={item.index}
            selected={props.selectedSubmodule === item.submodule.path}
            rowStriping={props.rowStriping}
            busy={props.submoduleBusy}
            feedback={feedback.get(item.submodule.path)}
            diagnosticShown={diagnostics.has(item.submodule.path)}
            onToggleDiagnostic={() => toggleDiagnostic(item.submodule.path)}
            onButtonsWrap={(height) => setButtonsWrap(item.submodule.path, height)}
            handlers={props.submoduleHandlers}
          />
        ) : null;
      case "conflictHeader":
        return (
          <SectionHeader onWrapChange={(wrapped) => setHeaderWrapped(item.key, wrapped)}>
            <span className="staging__section-title">
              {t("staging.conflicts")}
              {" · "}
              {tCommon("fileCount", { count: item.count })}
            </span>
            {ai && aiConfigured && conflictPaths.length > 1 && (
              <span className="staging__section-actions">
                <button
                  type="button"
                  title={t("staging.generateAllAiTitle")}
                  disabled={!resolveAllEnabled(conflictPaths, eligibility, props.aiResolving !== null)}
                  onClick={() => void ai.controller.resolveAll(conflictPaths)}
                >
                  {t("staging.generateAllAi")}
                </button>
              </span>
            )}
          </SectionHeader>
        );
      case "conflict":
        return conflictHandlers ? (
          <ConflictRow
            file={item.file}
            index={item.index}
            selected={props.selectedFile?.path === item.file.path && !props.selectedFile.staged}
            rowStriping={props.rowStriping}
            aiResolving={props.aiResolving}
            handlers={conflictHandlers}
            ai={rowAi(item.file.path)}
          />
        ) : null;
      case "header":
        return header(item);
      case "empty":
        return (
          <div className="staging__empty">
            {t(item.side === "staged" ? "staging.noStagedChanges" : "staging.workingTreeClean")}
          </div>
        );
      case "directory":
        return folder(item);
      case "file":
        return file(item);
    }
  };

  return (
    <div className="staging">
      <OperationBanners operation={bannerOperation} hookProgressShown={props.hookProgressShown} placement="list" />
      {ai?.state.resolvingPath != null && ai.state.operationId !== null && (
        <AiResolutionBanner
          key={ai.state.operationId}
          operationId={ai.state.operationId}
          batchProgress={ai.state.batchProgress}
          batchFailure={ai.state.batchFailure}
          onCancel={ai.controller.cancel}
          onSkip={ai.controller.skipBatchFailure}
          onStop={ai.controller.stopBatchFailure}
        />
      )}
      <VirtualList
        className="staging__list"
        items={items}
        itemKey={(item) => item.key}
        rowClassName={(item) => (newKeys.has(item.key) ? "virtual-list__row--new" : "")}
        renderItem={renderItem}
        rowHeight={rowHeight}
        onRangeChange={setRange}
      />
      <OperationBanners operation={bannerOperation} hookProgressShown={props.hookProgressShown} placement="commit" />
      {props.children}
    </div>
  );
}
