import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getCommitDetails } from "../../../shared/backend";
import { fileName } from "../actions/feedback";
import type { CommitDetails, SubmoduleStatus } from "../../../shared/backend/types";
import { CommitDetailsPopover, type AnchorRect } from "./CommitDetailsPopover";
import { CommitFileBrowser } from "./CommitFileBrowser";
import { DiffView, type ViewType } from "./DiffView";
import { diffTotals, lineEndingLabel } from "./hunk-rows";
import { SubmoduleCard } from "./SubmoduleCard";
import { useCommitFiles, useFileDiff, type CommitFilesFetch, type DiffFetch } from "./use-diff-sources";
import "./diff-panel.css";

export type DetailsFetch = typeof getCommitDetails;

export interface DiffPanelProps {
  mode: "changes" | "log";
  repoPath: string | null;
  selectedFile: { path: string; staged: boolean } | null;
  /** The selected submodule, or the submodule whose file row is selected. */
  submodule: SubmoduleStatus | null;
  submoduleSide: "staged" | "unstaged" | null;
  /** Passed only while the Log tab is active. */
  selectedCommit: string | null;
  compareLabel: string;
  hunkAction: "stage" | "unstage" | null;
  hunkBusy: boolean;
  wrapDiffLines: boolean;
  rowStriping: string;
  /** A new value (by identity) whenever the diff must be read again: hunk operations, refreshes. */
  diffRevision: unknown;
  onHunk(hunkIndex: number, header: string): void;
  onCompare(): void;
  onCommitFile(path: string): void;
  onSelectCommit(hash: string): void;
  fetchDiff?: DiffFetch;
  fetchCommitFiles?: CommitFilesFetch;
  fetchDetails?: DetailsFetch;
}

/** The right-hand pane: the selected file's diff, a submodule card, or the selected commit's files. */
export function DiffPanel(props: DiffPanelProps) {
  const { t } = useTranslation("diffPanel");
  const { t: tCommon } = useTranslation("common");
  const { mode, repoPath, selectedFile, submodule } = props;
  const [viewType, setViewType] = useState<ViewType>("unified");
  const [popover, setPopover] = useState<{ anchor: AnchorRect; details: CommitDetails } | null>(null);
  const [detailsLoading, setDetailsLoading] = useState(false);
  const detailsButton = useRef<HTMLButtonElement>(null);

  const diffWanted = mode === "changes" && submodule === null ? selectedFile : null;
  const source = useFileDiff(
    repoPath,
    diffWanted?.path ?? null,
    diffWanted?.staged ?? false,
    props.diffRevision,
    props.fetchDiff,
  );
  const commitFiles = useCommitFiles(repoPath, mode === "log" ? props.selectedCommit : null, props.fetchCommitFiles);

  useEffect(() => setViewType("unified"), [selectedFile?.path, mode]);
  useEffect(() => setPopover(null), [props.selectedCommit]);

  const fetchDetailsRef = useRef(props.fetchDetails ?? getCommitDetails);
  fetchDetailsRef.current = props.fetchDetails ?? getCommitDetails;
  const openDetails = useCallback(async () => {
    if (!repoPath || !props.selectedCommit) return;
    setDetailsLoading(true);
    try {
      const details = await fetchDetailsRef.current(repoPath, props.selectedCommit);
      const rect = detailsButton.current?.getBoundingClientRect();
      setPopover({ anchor: { top: rect?.top ?? 0, bottom: rect?.bottom ?? 0, right: rect?.right ?? 0 }, details });
    } catch {
      setPopover(null);
    } finally {
      setDetailsLoading(false);
    }
  }, [repoPath, props.selectedCommit]);

  const shownDiff = source.diff && selectedFile && source.diff.filePath === selectedFile.path ? source.diff : null;

  let title: string;
  if (mode === "log")
    title = props.selectedCommit
      ? t("header.commit", { hash: props.selectedCommit.slice(0, 7) })
      : t("header.commitFiles");
  else if (submodule) title = t("header.submodule", { path: submodule.path });
  else title = selectedFile?.path ?? t("header.clickFile");

  const totals = shownDiff && !source.loading ? diffTotals(shownDiff) : null;

  let body;
  if (mode === "log") {
    if (commitFiles.loading)
      body = <div className="diff-panel__placeholder">{t("placeholders.loadingCommitFiles")}</div>;
    else if (commitFiles.files.length > 0 && props.selectedCommit)
      body = (
        <CommitFileBrowser
          commitHash={props.selectedCommit}
          files={commitFiles.files}
          rowStriping={props.rowStriping}
          onOpen={props.onCommitFile}
        />
      );
    else body = <div className="diff-panel__placeholder">{t("placeholders.selectCommit")}</div>;
  } else if (submodule) {
    body = <SubmoduleCard submodule={submodule} side={props.submoduleSide} />;
  } else if (source.loading) {
    body = <div className="diff-panel__placeholder">{t("placeholders.loadingDiff")}</div>;
  } else if (shownDiff) {
    body = (
      <DiffView
        diff={shownDiff}
        viewType={viewType}
        wrap={props.wrapDiffLines}
        hunkAction={props.hunkAction}
        hunkBusy={props.hunkBusy}
        onHunk={props.onHunk}
      />
    );
  } else {
    body = <div className="diff-panel__placeholder">{t("placeholders.clickFile")}</div>;
  }

  let statusBar = null;
  if (mode === "changes" && (submodule || selectedFile)) {
    let text: string;
    if (submodule) text = t("submodule.statusBoundary");
    else {
      const name = (selectedFile && (fileName(selectedFile.path) || selectedFile.path)) || tCommon("generic.file");
      if (shownDiff && !source.loading) {
        const ending = lineEndingLabel(shownDiff.lineEnding);
        const endingText = "text" in ending ? ending.text : t(ending.key);
        text = [shownDiff.detectedFileType || "Text", name, endingText].join(" · ");
      } else text = name;
    }
    statusBar = <div className="diff-panel__statusbar">{text}</div>;
  }

  return (
    <div className="diff-panel">
      <div className="diff-panel__header">
        <span className="diff-panel__icon" aria-hidden="true" />
        <span className="diff-panel__title" title={title}>
          {title}
        </span>
        {mode === "changes" && totals && (
          <span className="diff-panel__totals">
            <span className="diff-panel__totals-added">+{totals.added}</span>
            {" / "}
            <span className="diff-panel__totals-removed">-{totals.removed}</span>
          </span>
        )}
        {mode === "log" && props.selectedCommit && repoPath && (
          <button
            ref={detailsButton}
            type="button"
            title={t("commitDetails.commitDetails")}
            disabled={detailsLoading}
            onClick={() => void openDetails()}
          >
            {detailsLoading ? "…" : "···"}
          </button>
        )}
        {mode === "changes" && selectedFile && !submodule && (
          <span className="diff-panel__toolbar">
            <button type="button" title={props.compareLabel} onClick={props.onCompare}>
              {props.compareLabel}
            </button>
            {(["unified", "split"] as const).map((type) => (
              <button
                key={type}
                type="button"
                className={
                  viewType === type ? "diff-panel__view-btn diff-panel__view-btn--active" : "diff-panel__view-btn"
                }
                aria-pressed={viewType === type}
                onClick={() => setViewType(type)}
              >
                {t(type === "unified" ? "toolbar.inline" : "toolbar.split")}
              </button>
            ))}
          </span>
        )}
      </div>
      <div className="diff-panel__body">{body}</div>
      {statusBar}
      {popover && (
        <CommitDetailsPopover
          anchor={popover.anchor}
          details={popover.details}
          onClose={() => setPopover(null)}
          onSelectCommit={props.onSelectCommit}
        />
      )}
    </div>
  );
}
