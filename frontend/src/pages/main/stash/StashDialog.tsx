import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getDiff } from "../../../shared/backend";
import { listStashUntrackedPaths } from "../../../shared/backend/stash";
import type { FileDiff, FileStatusItem } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { useModal } from "../../../shared/modal";
import { folderCheckState, toggleFolderSelection, togglePath } from "../changes/file-tree";
import { TriStateCheckbox } from "../changes/TriStateCheckbox";
import { VirtualList } from "../../../shared/VirtualList";
import { DiffView } from "../diff/DiffView";
import {
  hiddenSelectedCount,
  initialSelection,
  previewStaged,
  rowBadges,
  stashListItems,
  stashPaths,
  stashRows,
  visibleRows,
  withUntracked,
  type StashListItem,
  type StashRow,
} from "./stash-model";
import "./stash-dialog.css";

export const STASH_ROW_HEIGHT = 28;
/** Above this many rows only the visible ones are drawn. */
const VIRTUAL_THRESHOLD = 200;

export interface StashOutcome {
  closed: boolean;
  error?: string;
}

export interface StashDialogProps {
  repoPath: string;
  stagedFiles: readonly FileStatusItem[];
  changedFiles: readonly FileStatusItem[];
  unversionedFiles: readonly string[];
  /** Another action holds the workspace's lock. */
  locked: boolean;
  onStash(message: string | null, includeUntracked: boolean, paths: string[]): Promise<StashOutcome>;
  onClose(): void;
  /** The candidate loader; the dialog's own command unless a test gives one. */
  loadCandidates?: (repoPath: string) => Promise<string[]>;
  loadDiff?: (repoPath: string, path: string, staged: boolean) => Promise<FileDiff>;
}

const sameList = (left: readonly string[] | null, right: readonly string[]) =>
  left !== null && left.length === right.length && left.every((path, index) => path === right[index]);

interface Preview {
  path: string;
  side: "staged" | "unstaged";
  reload: number;
}

export function StashDialog(props: StashDialogProps) {
  const { t } = useTranslation("sidebar");
  const { repoPath, onClose } = props;
  const load = props.loadCandidates ?? listStashUntrackedPaths;
  const loadDiff = props.loadDiff ?? getDiff;
  const [message, setMessage] = useState("");
  const [includeUntracked, setIncludeUntracked] = useState(false);
  const [candidates, setCandidates] = useState<string[] | null>(null);
  const [candidateError, setCandidateError] = useState(false);
  const [retry, setRetry] = useState(0);
  const [search, setSearch] = useState("");
  const [view, setView] = useState<"flat" | "tree">("flat");
  const [selectedOnly, setSelectedOnly] = useState(false);
  const [expansion, setExpansion] = useState<ReadonlyMap<string, boolean>>(new Map());
  const [preview, setPreview] = useState<Preview | null>(null);
  const [previewState, setPreviewState] = useState<{
    key: string;
    diff: FileDiff | null;
    loading: boolean;
    error: boolean;
  } | null>(null);
  const [stashing, setStashing] = useState<number | null>(null);
  const [now, setNow] = useState(Date.now);
  const [submitError, setSubmitError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const listHost = useRef<HTMLDivElement>(null);

  const rows = useMemo(
    () => stashRows(props.stagedFiles, props.changedFiles, candidates, includeUntracked),
    [props.stagedFiles, props.changedFiles, candidates, includeUntracked],
  );
  const tracked = useMemo(() => new Set(rows.filter((row) => !row.untracked).map((row) => row.path)), [rows]);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => initialSelection(rows));

  // Selected paths and the previewed path that left the rows are dropped.
  useEffect(() => {
    const present = new Set(rows.map((row) => row.path));
    setSelected((current) => {
      const kept = [...current].filter((path) => present.has(path));
      return kept.length === current.size ? current : new Set(kept);
    });
    setPreview((current) => (current && !present.has(current.path) ? null : current));
  }, [rows]);

  // The untracked candidates: at opening, on Retry and when the untracked files change.
  const unversionedKey = props.unversionedFiles.join("\0");
  useEffect(() => {
    let live = true;
    load(repoPath).then(
      (paths) => {
        if (!live) return;
        setCandidateError(false);
        setCandidates((current) => (sameList(current, paths) ? current : paths));
      },
      () => live && setCandidateError(true),
    );
    return () => {
      live = false;
    };
  }, [repoPath, load, retry, unversionedKey]);

  // Focus: the message field at opening, kept inside, back where it was at closing.
  const messageField = useRef<HTMLInputElement>(null);

  const busy = stashing !== null;
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const close = useCallback(() => {
    if (!busyRef.current) onClose();
  }, [onClose]);
  useModal(dialog, { onEscape: close, initialFocus: messageField });

  useEffect(() => {
    if (stashing === null) return;
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [stashing]);

  // The preview of the chosen file, again whenever it is chosen again.
  const previewRow = preview ? rows.find((row) => row.path === preview.path) : undefined;
  const previewKey =
    preview && previewRow ? `${preview.path}|${previewStaged(previewRow, preview.side)}|${preview.reload}` : null;
  useEffect(() => {
    if (!preview || !previewRow || !previewKey) return;
    let live = true;
    setPreviewState({ key: previewKey, diff: null, loading: true, error: false });
    loadDiff(repoPath, preview.path, previewStaged(previewRow, preview.side)).then(
      (diff) => live && setPreviewState({ key: previewKey, diff, loading: false, error: false }),
      () => live && setPreviewState({ key: previewKey, diff: null, loading: false, error: true }),
    );
    return () => {
      live = false;
    };
    // The key names everything the load depends on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [previewKey, repoPath]);

  const searching = search.trim() !== "";
  const visible = useMemo(
    () => visibleRows(rows, search, selectedOnly, selected),
    [rows, search, selectedOnly, selected],
  );
  const items = useMemo(
    () => stashListItems(visible, view, searching, expansion),
    [visible, view, searching, expansion],
  );
  const hidden = hiddenSelectedCount(rows, visible, selected);
  const paths = stashPaths(rows, selected);
  const neverLoaded = candidates === null;
  const filtered = searching || selectedOnly;
  const canStash = !busy && !props.locked && paths.length > 0 && !(includeUntracked && neverLoaded);

  const setUntracked = (include: boolean) => {
    setIncludeUntracked(include);
    if (candidates) setSelected((current) => withUntracked(current, candidates, tracked, include));
  };

  const choose = (row: StashRow) =>
    setPreview((current) => ({
      path: row.path,
      side: current?.path === row.path ? current.side : "unstaged",
      reload: (current?.reload ?? 0) + 1,
    }));

  const setVisibleSelection = (on: boolean) =>
    setSelected((current) => {
      const next = new Set(current);
      for (const row of visible) {
        if (on) next.add(row.path);
        else next.delete(row.path);
      }
      return next;
    });

  const allFolders = () => {
    const folders = new Map<string, boolean>();
    for (const row of visible) {
      const parts = row.path.split("/");
      for (let index = 1; index < parts.length; index += 1) folders.set(parts.slice(0, index).join("/"), true);
    }
    return folders;
  };

  // Arrow keys move the focus a row; a row out of view is scrolled to first.
  const moveFocus = (from: number, step: number) => {
    const target = from + step;
    if (target < 0 || target >= items.length) return;
    const list = listHost.current?.querySelector<HTMLElement>(".stash-push-dialog__list");
    const focusRow = (attempts: number) => {
      const element = listHost.current?.querySelector<HTMLElement>(`[data-row-index="${target}"]`);
      if (element) element.focus();
      else if (attempts > 0) requestAnimationFrame(() => focusRow(attempts - 1));
    };
    if (list) {
      const top = target * STASH_ROW_HEIGHT;
      if (top < list.scrollTop) list.scrollTop = top;
      else if (top + STASH_ROW_HEIGHT > list.scrollTop + list.clientHeight)
        list.scrollTop = top + STASH_ROW_HEIGHT - list.clientHeight;
    }
    focusRow(10);
  };

  const renderItem = (item: StashListItem, index: number) => {
    const onKeyDown = (event: React.KeyboardEvent) => {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        moveFocus(index, event.key === "ArrowDown" ? 1 : -1);
      }
    };
    const indent = { paddingLeft: 8 + 16 * item.depth };
    if (item.type === "folder") {
      const state = folderCheckState(item.paths, selected);
      return (
        <div
          className="stash-push-dialog__row stash-push-dialog__row--folder"
          style={indent}
          tabIndex={0}
          data-row-index={index}
          onKeyDown={onKeyDown}
        >
          <TriStateCheckbox
            state={state}
            label={t("stashPush.includeFolder", { path: item.node.path })}
            disabled={busy}
            onToggle={() => setSelected((current) => toggleFolderSelection(item.paths, current))}
          />
          <button
            type="button"
            className="stash-push-dialog__disclosure"
            disabled={busy || searching}
            aria-expanded={item.open}
            onClick={() => setExpansion((current) => new Map(current).set(item.node.path, !item.open))}
          >
            {item.open ? "▾" : "▸"}
          </button>
          <span className="stash-push-dialog__name">{item.node.name}</span>
          <span className="stash-push-dialog__count">{item.node.fileCount}</span>
        </div>
      );
    }
    const badges = rowBadges(item.row);
    return (
      <div
        className={`stash-push-dialog__row${preview?.path === item.row.path ? " stash-push-dialog__row--previewed" : ""}`}
        style={indent}
        tabIndex={0}
        data-row-index={index}
        data-path={item.row.path}
        onKeyDown={onKeyDown}
      >
        <input
          type="checkbox"
          aria-label={t("stashPush.includePath", { path: item.row.path })}
          checked={selected.has(item.row.path)}
          disabled={busy}
          onChange={() => setSelected((current) => togglePath(item.row.path, current))}
        />
        <button type="button" className="stash-push-dialog__file" disabled={busy} onClick={() => choose(item.row)}>
          <span className="stash-push-dialog__name">{item.name}</span>
          {view === "flat" && item.folder && <span className="stash-push-dialog__folder">{item.folder}</span>}
        </button>
        <span className="stash-push-dialog__badge">{badges.letter}</span>
        {badges.sides.map((side) => (
          <span key={side} className={`stash-push-dialog__badge stash-push-dialog__badge--${side}`}>
            {t(`stashPush.${side}`)}
          </span>
        ))}
      </div>
    );
  };

  const submit = async () => {
    if (!canStash) return;
    setSubmitError(null);
    setStashing(Date.now());
    setNow(Date.now());
    const trimmed = message.trim();
    try {
      const outcome = await props.onStash(trimmed === "" ? null : trimmed, includeUntracked, paths);
      if (!outcome.closed) setSubmitError(outcome.error ?? "");
    } catch (error) {
      setSubmitError(errorText(error));
    } finally {
      setStashing(null);
    }
  };

  const both = previewRow?.staged && previewRow.unstaged;
  const shownPreview = previewState && previewState.key === previewKey ? previewState : null;
  const dialogHeight = Math.min(760, window.innerHeight - 32);

  return (
    <div className="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && close()}>
      <div
        ref={dialog}
        className="dialog stash-push-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="stash-push-title"
        style={{ height: dialogHeight }}
      >
        <h2 id="stash-push-title">{t("stashPush.title")}</h2>
        <div className="stash-push-dialog__fields">
          <label className="dialog__field">
            <span>
              {t("stashPush.message")} {t("stashPush.messageHint")}
            </span>
            <input
              ref={messageField}
              value={message}
              placeholder={t("stashPush.messagePlaceholder")}
              disabled={busy}
              onChange={(event) => setMessage(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") void submit();
              }}
            />
          </label>
          <label className="stash-push-dialog__untracked">
            <input
              type="checkbox"
              checked={includeUntracked}
              disabled={busy || neverLoaded}
              onChange={(event) => setUntracked(event.target.checked)}
            />
            {t("stashPush.includeUntracked")}
          </label>
          {candidateError && (
            <span className="dialog__error" role="alert">
              {t(neverLoaded ? "stashPush.candidateError" : "stashPush.candidateRefreshError")}
              <button type="button" disabled={busy} onClick={() => setRetry((count) => count + 1)}>
                {t("stashPush.retry")}
              </button>
            </span>
          )}
        </div>
        <div className="stash-push-dialog__panes">
          <section className="stash-push-dialog__browser" aria-label={t("stashPush.files")}>
            <h3>{t("stashPush.files")}</h3>
            <div className="stash-push-dialog__tools">
              <input
                type="search"
                aria-label={t("stashPush.search")}
                placeholder={t("stashPush.search")}
                value={search}
                disabled={busy}
                onChange={(event) => setSearch(event.target.value)}
              />
              <button type="button" aria-pressed={view === "flat"} disabled={busy} onClick={() => setView("flat")}>
                {t("stashPush.flatList")}
              </button>
              <button type="button" aria-pressed={view === "tree"} disabled={busy} onClick={() => setView("tree")}>
                {t("stashPush.tree")}
              </button>
              <button
                type="button"
                aria-pressed={selectedOnly}
                disabled={busy}
                onClick={() => setSelectedOnly((on) => !on)}
              >
                {t("stashPush.selectedOnly")}
              </button>
              <button type="button" disabled={busy} onClick={() => setVisibleSelection(true)}>
                {t(filtered ? "stashPush.selectMatches" : "stashPush.selectAll")}
              </button>
              <button type="button" disabled={busy} onClick={() => setVisibleSelection(false)}>
                {t(filtered ? "stashPush.clearMatches" : "stashPush.clearAll")}
              </button>
              {view === "tree" && !searching && (
                <>
                  <button type="button" disabled={busy} onClick={() => setExpansion(allFolders())}>
                    {t("stashPush.expandAll")}
                  </button>
                  <button
                    type="button"
                    disabled={busy}
                    onClick={() => setExpansion(new Map([...allFolders().keys()].map((path) => [path, false])))}
                  >
                    {t("stashPush.collapseAll")}
                  </button>
                </>
              )}
            </div>
            <div className="stash-push-dialog__list-host" ref={listHost}>
              {items.length === 0 ? (
                <p className="stash-push-dialog__empty">{t("stashPush.noMatches")}</p>
              ) : (
                <VirtualList
                  className="stash-push-dialog__list"
                  items={items}
                  itemKey={(item) => item.key}
                  renderItem={renderItem}
                  rowHeight={STASH_ROW_HEIGHT}
                  overscan={items.length > VIRTUAL_THRESHOLD ? 8 : items.length}
                />
              )}
            </div>
          </section>
          <section className="stash-push-dialog__preview" aria-label={t("stashPush.preview")}>
            <h3>{t("stashPush.preview")}</h3>
            {!preview || !previewRow ? (
              <p>{t("stashPush.choosePreview")}</p>
            ) : (
              <>
                <p className="stash-push-dialog__preview-path">{preview.path}</p>
                {both && (
                  <>
                    <div
                      className="stash-push-dialog__tabs"
                      role="tablist"
                      onKeyDown={(event) => {
                        if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
                        event.preventDefault();
                        setPreview({ ...preview, side: preview.side === "staged" ? "unstaged" : "staged" });
                      }}
                    >
                      {(["staged", "unstaged"] as const).map((side) => (
                        <button
                          key={side}
                          type="button"
                          role="tab"
                          aria-selected={preview.side === side}
                          onClick={() => setPreview({ ...preview, side })}
                        >
                          {t(side === "staged" ? "stashPush.stagedChanges" : "stashPush.unstagedChanges")}
                        </button>
                      ))}
                    </div>
                    <p className="dialog__note">{t("stashPush.bothIncluded")}</p>
                  </>
                )}
                {!shownPreview || shownPreview.loading ? (
                  <p>{t("stashPush.loadingPreview")}</p>
                ) : shownPreview.error || !shownPreview.diff ? (
                  <p className="dialog__error">{t("stashPush.previewError")}</p>
                ) : (
                  <div className="stash-push-dialog__diff">
                    <DiffView
                      diff={shownPreview.diff}
                      viewType="unified"
                      wrap={false}
                      hunkAction={null}
                      hunkBusy={false}
                      onHunk={() => {}}
                    />
                  </div>
                )}
              </>
            )}
          </section>
        </div>
        <div className="stash-push-dialog__footer">
          <span className="stash-push-dialog__counts">
            {t("stashPush.selectionCount", { count: paths.length, total: rows.length })}
            {hidden > 0 && (
              <span className="stash-push-dialog__hidden">{t("stashPush.hiddenCount", { count: hidden })}</span>
            )}
            {stashing !== null && (
              <span role="status">
                {t("stashPush.stashing", { seconds: Math.max(0, Math.floor((now - stashing) / 1000)) })}
              </span>
            )}
            {submitError !== null && (
              <span className="dialog__error" role="alert">
                {t("stashPush.submitError", { message: submitError })}
              </span>
            )}
          </span>
          <div className="dialog__buttons">
            <button type="button" disabled={busy} onClick={close}>
              {t("stashPush.cancel")}
            </button>
            <button type="button" className="dialog__primary" disabled={!canStash} onClick={() => void submit()}>
              {t("stashPush.stashCount", { count: paths.length })}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
