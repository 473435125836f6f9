import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { CommitHistoryItem, CommitLogScope, CommitMarkers, RepoStatus } from "../../../shared/backend/types";
import { createMenuOwner, type MenuEntry } from "../../../shared/context-menu";
import { VirtualList, type VirtualListHandle, type VisibleRange } from "../../../shared/VirtualList";
import {
  ROW_UNIT_HEIGHT,
  extendGraph,
  graphWidth,
  growReach,
  lanesInRows,
  layoutGraph,
  reach,
  visibleGraphWidth,
  type Graph,
  type Reach,
} from "./commit-graph";
import { grownFrom } from "./grown-rows";
import { HISTORY_PAGE_SIZE, type HistoryState } from "../model/history-source";
import { LogRow } from "./LogRow";
import { commitDetailsText } from "./log-rows";
import type { CommitSearchView } from "./use-commit-search";
import { shownStatus } from "./signature-verifier";
import { SignaturePopover } from "./SignaturePopover";
import { useSignatureVerification } from "./use-signature-verification";
import { commitMenuEntries } from "./commit-menu-entries";
import { useAvatars } from "./use-avatars";
import { arrowTarget, clickSelection, menuTargets, upkeepLogSelection, type LogSelection } from "./log-selection";
import { indexRows, type RowIndex } from "./row-index";
import "./log-view.css";

export interface LogViewProps {
  repoPath: string | null;
  /** Whether the Log tab is shown: signatures are checked only then. */
  active: boolean;
  history: HistoryState;
  scope: CommitLogScope;
  markers: CommitMarkers;
  status: RepoStatus | null;
  /** The controller's record of the last selected commit. */
  selectedCommit: string | null;
  rowStriping: string;
  showGraph: boolean;
  /** The commit search, shown in place of the history while it is active. */
  search?: CommitSearchView;
  onSelectCommit(hash: string): void;
  onLoadMore(): void;
  onCreateTagAtCommit?(hash: string): void;
  onExportCommitPatch?(hashes: string[]): void;
  onCherryPickAtCommit?(hash: string): void;
  onRevertAtCommit?(hash: string): void;
  onResetToCommit?(hash: string, mode: "soft" | "mixed"): void;
}

const ROW_HEIGHT = ROW_UNIT_HEIGHT;
const noCommits: CommitHistoryItem[] = [];
const FOOTER_HEIGHT = 64;
// Rows drawn beyond each edge of the list's view; the graph column is wide enough for them too, so
// a row scrolled into view never shows its lanes cut before the column has grown for it.
const OVERSCAN = 8;
const noRows: VisibleRange = { start: 0, end: 0 };
const FOOTER = "footer";
type ListItem = CommitHistoryItem | typeof FOOTER;

// Keys from these elements belong to them, not to the list.
const OWN_KEYS = "a, button, input, select, textarea, [contenteditable], [role=menu], [role=dialog]";

const copy = (text: string) => void navigator.clipboard?.writeText(text).catch(() => undefined);

/** The Log tab: the history as a virtual list with selection, keyboard, context menu and paging. */
export function LogView(props: LogViewProps) {
  const { t } = useTranslation("centre");
  const { markers, status, scope, search } = props;
  const searching = search?.active ?? false;
  const searchCommits = searching && search?.current ? search.state.commits : noCommits;
  const history: HistoryState = searching
    ? {
        commits: searchCommits,
        loading: search?.state.status === "scanning",
        loadingMore: search?.state.status === "scanning",
        hasMore: search?.state.status === "paused",
        error: null,
        loadMoreError: null,
      }
    : props.history;
  const commits = history.commits;
  // Grown with the list: a page added by "View next" costs its own rows, not every loaded one.
  const lastIndex = useRef<RowIndex | null>(null);
  const index = useMemo(() => (lastIndex.current = indexRows(lastIndex.current, commits)), [commits]);
  const { hashes, positions } = index;
  const [selection, setSelection] = useState<LogSelection>({ selected: new Set(), anchor: null });
  // A list that arrives brings, in the same render, the moment its relative dates count from and
  // its selection, so its rows are drawn once, not once before those follow it and again after.
  const [arrived, setArrived] = useState<{ index: RowIndex | null; now: number }>({ index: null, now: 0 });
  if (arrived.index !== index) {
    setArrived({ index, now: Date.now() });
    setSelection(upkeepLogSelection(selection, hashes, props.selectedCommit, positions));
  }
  // The controller's selected commit also changes from elsewhere (the selection given back when a
  // search ends, a parent chosen in the commit details): the list then marks the commit the details
  // pane shows. The echo of a choice made in this list leaves the list as the click made it.
  const reported = useRef<string | null>(null);
  const { selectedCommit } = props;
  useEffect(() => {
    const echo = selectedCommit === reported.current;
    reported.current = null;
    if (selectedCommit === null || echo || !index.positions.has(selectedCommit)) return;
    setSelection((current) =>
      current.selected.has(selectedCommit) ? current : { selected: new Set([selectedCommit]), anchor: selectedCommit },
    );
  }, [selectedCommit, index]);
  const now = arrived.now;
  const listRef = useRef<HTMLDivElement>(null);
  const listHandle = useRef<VirtualListHandle>(null);
  const [menuOwner] = useState(() => createMenuOwner());
  useEffect(() => () => menuOwner.dispose(), [menuOwner]);
  const moreClickedAt = useRef<number | null>(null);
  const [range, setRange] = useState<VisibleRange>({ start: 0, end: 20 });
  // The rows the list puts in the DOM, known before they are painted: the graph column fits them.
  const [drawn, setDrawn] = useState<VisibleRange>(noRows);
  const verifier = useSignatureVerification(props.repoPath, scope, commits, props.active, range);

  // The history list's place, kept while a search's list is shown and given back when it ends.
  const savedScrollTop = useRef<number | undefined>(undefined);
  const saveScrollTop = useCallback((top: number) => {
    savedScrollTop.current = top;
  }, []);
  useEffect(() => {
    savedScrollTop.current = undefined;
  }, [props.repoPath, scope]);

  const avatars = useAvatars(props.repoPath, scope, commits, props.active, range);

  // The signature popover follows its commit's later results and closes once a reload drops it.
  const [popover, setPopover] = useState<{ hash: string; anchor: HTMLElement } | null>(null);
  const closePopover = useCallback(() => setPopover(null), []);
  const onOpenSignature = useCallback((hash: string, anchor: HTMLElement) => setPopover({ hash, anchor }), []);
  useEffect(() => setPopover(null), [props.repoPath, scope]);
  useEffect(() => {
    if (popover && !index.positions.has(popover.hash)) setPopover(null);
  }, [popover, index]);
  const popoverCommit = popover ? commits[positions.get(popover.hash) ?? -1] : undefined;

  const graphShown = props.showGraph && !searching;
  // Laid out for the added rows only when a page is added, the lanes going on into them.
  const lastGraph = useRef<{ commits: readonly CommitHistoryItem[]; graph: Graph } | null>(null);
  const graph = useMemo(() => {
    if (!graphShown) return (lastGraph.current = null);
    const before = lastGraph.current;
    const laid =
      before && grownFrom(before.commits, commits) && before.graph.laidOut === before.commits.length
        ? extendGraph(before.graph, commits)
        : layoutGraph(commits);
    lastGraph.current = { commits, graph: laid };
    return laid;
  }, [graphShown, commits]);
  const [hovered, setHovered] = useState<string | null>(null);
  const [offset, setOffset] = useState(0);
  useEffect(() => {
    setOffset(0);
    setHovered(null);
  }, [graphShown, scope]);
  const lanesInView = useMemo(
    () => (graph ? lanesInRows(graph, commits, drawn.start, drawn.end) : 0),
    [graph, commits, drawn.start, drawn.end],
  );
  const fullWidth = graph ? graphWidth(lanesInView) : 0;
  const shownWidth = graph ? visibleGraphWidth(lanesInView) : 0;
  const shownOffset = Math.min(offset, Math.max(0, fullWidth - shownWidth));

  const single = selection.selected.size === 1 ? ([...selection.selected][0] ?? null) : null;
  const focusCommit = graphShown ? (hovered ?? single) : null;
  // Grown with the list too while the focus stays: a page walks from its own rows only.
  const lastReach = useRef<{ focus: string; index: RowIndex; reach: Reach | null } | null>(null);
  const highlight = useMemo(() => {
    if (focusCommit === null || !graphShown) return (lastReach.current = null);
    const before = lastReach.current;
    const reached =
      before?.reach && before.focus === focusCommit && grownFrom(before.index.rows, index.rows)
        ? growReach(before.reach, index.rows.slice(before.index.rows.length), index.byHash)
        : reach(focusCommit, index.byHash);
    lastReach.current = { focus: focusCommit, index, reach: reached };
    return reached?.seen ?? null;
  }, [focusCommit, graphShown, index]);

  // After "View next", the first new row is brought to the top once it arrives, whatever the
  // heights of the rows above it.
  useEffect(() => {
    const from = moreClickedAt.current;
    if (from === null) return;
    if (history.loadMoreError !== null || (!history.loadingMore && !history.hasMore)) moreClickedAt.current = null;
    if (commits.length > from) {
      moreClickedAt.current = null;
      listHandle.current?.scrollToRow(from, "top");
    }
  }, [commits.length, history.loadMoreError, history.loadingMore, history.hasMore]);

  const { onSelectCommit: tellController } = props;
  const onSelectCommit = useCallback(
    (hash: string) => {
      reported.current = hash;
      tellController(hash);
    },
    [tellController],
  );
  const onRowMouseDown = useCallback((event: React.MouseEvent, _hash: string) => {
    if ((event.target as Element).closest(OWN_KEYS)) return;
    listRef.current?.querySelector<HTMLElement>("[role=listbox]")?.focus({ preventScroll: true });
  }, []);
  const onRowClick = useCallback(
    (event: React.MouseEvent, hash: string) => {
      setSelection((current) =>
        clickSelection(current, hashes, hash, { shift: event.shiftKey, toggle: event.ctrlKey || event.metaKey }),
      );
      onSelectCommit(hash);
    },
    [hashes, onSelectCommit],
  );

  const selectionRef = useRef(selection);
  selectionRef.current = selection;
  const { onCreateTagAtCommit, onExportCommitPatch, onCherryPickAtCommit, onRevertAtCommit, onResetToCommit } = props;
  const commitActions = useMemo(
    () => ({ onCreateTagAtCommit, onExportCommitPatch, onCherryPickAtCommit, onRevertAtCommit, onResetToCommit }),
    [onCreateTagAtCommit, onExportCommitPatch, onCherryPickAtCommit, onRevertAtCommit, onResetToCommit],
  );
  const onRowContextMenu = useCallback(
    (event: React.MouseEvent, hash: string) => {
      event.preventDefault();
      const selected = selectionRef.current.selected;
      if (!selected.has(hash)) {
        setSelection({ selected: new Set([hash]), anchor: hash });
        onSelectCommit(hash);
      }
      const targetHashes = menuTargets(selected, hashes, hash);
      const targets = commits.filter((commit) => targetHashes.includes(commit.hash));
      const lines = (pick: (commit: CommitHistoryItem) => string) => targets.map(pick).join("\n");
      const entries: MenuEntry[] = [
        { label: t("log.copyCommitHash"), action: () => copy(lines((commit) => commit.hash)) },
        { label: t("log.copyShortHash"), action: () => copy(lines((commit) => commit.shortHash)) },
        { label: t("log.copySubject"), action: () => copy(lines((commit) => commit.message)) },
        { label: t("log.copyDetails"), action: () => copy(commitDetailsText(targets)) },
      ];
      entries.push(
        ...commitMenuEntries(
          targets.map((commit) => commit.hash),
          commitActions,
          t,
        ),
      );
      void menuOwner.open({ x: event.clientX, y: event.clientY, entries });
    },
    [commits, hashes, menuOwner, commitActions, onSelectCommit, t],
  );

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if ((event.target as Element).closest(OWN_KEYS) || popover !== null) return;
    const target = arrowTarget(selection.selected, hashes, event.key === "ArrowDown" ? "down" : "up");
    event.preventDefault();
    if (target === null) return;
    setSelection({ selected: new Set([target]), anchor: target });
    onSelectCommit(target);
    // The target may be a row the list has not drawn yet: it is found by its position.
    listHandle.current?.scrollToRow(positions.get(target) ?? -1, "nearest");
  };

  const notices: string[] = [];
  if (scope === "allRefs") notices.push(t("log.historyAllRefs"));
  else if (status?.detachedHead && status.shallow) notices.push(t("log.historyDetachedShallow"));
  else if (status?.detachedHead) notices.push(t("log.historyDetached"));
  else if (status?.shallow) notices.push(t("log.historyShallow"));
  if (
    !searching &&
    markers.upstreamRef &&
    markers.upstreamHead &&
    commits.length > 0 &&
    !positions.has(markers.upstreamHead)
  ) {
    notices.push(t("log.upstreamOutside", { ref: markers.upstreamRef }));
  }

  const footerShown = history.hasMore && commits.length > 0;
  const items = useMemo<ListItem[]>(() => (footerShown ? [...commits, FOOTER] : commits), [commits, footerShown]);
  const rowHeight = useCallback(
    (item: ListItem) => (item === FOOTER ? FOOTER_HEIGHT : ROW_HEIGHT * (graph?.heightUnits(item.hash) ?? 1)),
    [graph],
  );

  const empty = () => {
    if (searching) return search?.state.status === "complete" ? t("log.noCommitsFound") : "";
    if (history.error !== null) return t("log.loadFailed", { message: history.error });
    if (history.loading) return t("log.loading");
    return scope === "allRefs" ? t("log.noCommitsAllRefs") : t("log.noCommits");
  };
  const { onLoadMore } = props;
  const footer = (
    <div className="log-view__footer">
      {history.loadMoreError !== null && (
        <div className="log-view__load-more-error" role="alert">
          {t("log.loadMoreFailed", { message: history.loadMoreError })}
        </div>
      )}
      <button
        type="button"
        className="log-view__load-more"
        disabled={history.loadingMore}
        onClick={() => {
          if (searching) {
            search?.search.loadMore();
            return;
          }
          moreClickedAt.current = commits.length;
          onLoadMore();
        }}
      >
        {searching
          ? t("log.loadMoreSearchResults")
          : history.loadingMore
            ? t("log.loadingMore")
            : t("log.viewNextCommits", { count: HISTORY_PAGE_SIZE })}
      </button>
    </div>
  );
  const striping = props.rowStriping === "Subtle" ? "subtle" : props.rowStriping === "Strong" ? "strong" : null;

  return (
    <div className="log-view" ref={listRef}>
      {notices.map((notice) => (
        <div key={notice} className="log-view__notice">
          {notice}
        </div>
      ))}
      {searching && search && <SearchStatus search={search} />}
      {commits.length === 0 ? (
        <div className="log-view__empty">{empty()}</div>
      ) : (
        <div
          className="log-view__listbox"
          role="listbox"
          aria-label={t("tabs.log")}
          aria-multiselectable="true"
          tabIndex={0}
          onKeyDown={onKeyDown}
        >
          <VirtualList<ListItem>
            key={searching ? `search-${search?.state.requestKey ?? ""}` : "history"}
            className="log-view__list"
            handle={listHandle}
            initialScrollTop={searching ? undefined : savedScrollTop.current}
            onScrollTopChange={searching ? undefined : saveScrollTop}
            items={items}
            itemKey={(item) => (item === FOOTER ? FOOTER : item.hash)}
            recycleRows
            overscan={OVERSCAN}
            rowHeight={rowHeight}
            onRangeChange={setRange}
            onDrawnRangeChange={setDrawn}
            rowClassName={(item) => {
              if (item === FOOTER || striping === null) return "";
              return (positions.get(item.hash) ?? 0) % 2 === 1 ? `log-view__row--striped-${striping}` : "";
            }}
            renderItem={(item) =>
              item === FOOTER ? (
                footer
              ) : (
                <LogRow
                  commit={item}
                  markers={markers}
                  selected={selection.selected.has(item.hash)}
                  now={now}
                  avatar={avatars.image(item.authorEmail)}
                  signature={shownStatus(item, verifier.state(item.hash))}
                  graph={graph?.rows.get(item.hash)}
                  graphWidth={shownWidth}
                  graphOffset={shownOffset}
                  highlight={highlight}
                  onHover={graphShown ? setHovered : undefined}
                  onMouseDown={onRowMouseDown}
                  onClick={onRowClick}
                  onContextMenu={onRowContextMenu}
                  onOpenSignature={onOpenSignature}
                />
              )
            }
          />
        </div>
      )}
      {graph && fullWidth > shownWidth && commits.length > 0 && (
        <div
          className="log-view__graph-scroll"
          role="region"
          aria-label={t("log.graphScroll")}
          tabIndex={0}
          style={{ width: shownWidth }}
          onKeyDown={(event) => event.stopPropagation()}
          onScroll={(event) => setOffset(event.currentTarget.scrollLeft)}
        >
          <div style={{ width: fullWidth, height: 1 }} />
        </div>
      )}
      {popover && popoverCommit && (
        <SignaturePopover
          repoPath={props.repoPath}
          commit={popoverCommit}
          status={shownStatus(popoverCommit, verifier.state(popover.hash))}
          signer={verifier.state(popover.hash)?.signer ?? null}
          fingerprint={verifier.state(popover.hash)?.fingerprint ?? null}
          anchor={popover.anchor}
          onClose={closePopover}
        />
      )}
    </div>
  );
}

function SearchStatus({ search }: { search: CommitSearchView }) {
  const { t } = useTranslation("centre");
  const { state } = search;
  const line =
    state.status === "scanning"
      ? t("log.searching", { count: state.scanned })
      : state.status === "paused"
        ? t("log.searchPaused", { count: state.commits.length, scanned: state.scanned })
        : state.status === "complete"
          ? t("log.searchComplete", { count: state.commits.length, scanned: state.scanned })
          : t("log.searchFailed", { message: state.error?.details || t("log.unknownSearchError") });
  return (
    <div className="log-view__search">
      <div className="log-view__search-status" role="status" aria-live="polite">
        {line}
      </div>
      {state.status === "error" && (
        <button type="button" className="log-view__search-restart" onClick={() => search.search.restart()}>
          {t("log.restartSearch")}
        </button>
      )}
    </div>
  );
}
