import type { FileStatusItem } from "../../../shared/backend/types";
import { buildFileTree, flattenTree, type DirectoryNode, type TreeEntry, type TreeNode } from "../changes/file-tree";

/** One file the stash dialog offers. */
export interface StashRow extends TreeEntry {
  staged: boolean;
  unstaged: boolean;
  /** Neither staged nor unstaged: an untracked candidate. */
  untracked: boolean;
}

const byPath = (left: { path: string }, right: { path: string }) =>
  left.path < right.path ? -1 : left.path > right.path ? 1 : 0;

/**
 * The rows: staged and unstaged files once each, and while untracked files are included the
 * candidates not already listed, all by path.
 */
export function stashRows(
  staged: readonly FileStatusItem[],
  unstaged: readonly FileStatusItem[],
  candidates: readonly string[] | null,
  includeUntracked: boolean,
): StashRow[] {
  const rows = new Map<string, StashRow>();
  for (const file of staged) {
    rows.set(file.path, {
      path: file.path,
      status: file.status,
      kind: "file",
      staged: true,
      unstaged: false,
      untracked: false,
    });
  }
  for (const file of unstaged) {
    const known = rows.get(file.path);
    if (known) known.unstaged = true;
    else
      rows.set(file.path, {
        path: file.path,
        status: file.status,
        kind: "file",
        staged: false,
        unstaged: true,
        untracked: false,
      });
  }
  if (includeUntracked && candidates) {
    for (const path of candidates) {
      if (!rows.has(path))
        rows.set(path, { path, status: "?", kind: "file", staged: false, unstaged: false, untracked: true });
    }
  }
  return [...rows.values()].sort(byPath);
}

/** The tracked paths selected when the dialog opens. */
export const initialSelection = (rows: readonly StashRow[]) =>
  new Set(rows.filter((row) => !row.untracked).map((row) => row.path));

/** The rows the search and the "selected only" switch let through. */
export function visibleRows(
  rows: readonly StashRow[],
  search: string,
  selectedOnly: boolean,
  selected: ReadonlySet<string>,
): StashRow[] {
  const needle = search.trim().toLowerCase();
  return rows.filter(
    (row) => (!selectedOnly || selected.has(row.path)) && (needle === "" || row.path.toLowerCase().includes(needle)),
  );
}

/** Selected rows that the filters hide: they are still stashed. */
export function hiddenSelectedCount(
  rows: readonly StashRow[],
  visible: readonly StashRow[],
  selected: ReadonlySet<string>,
) {
  const shown = new Set(visible.map((row) => row.path));
  return rows.reduce((count, row) => count + (selected.has(row.path) && !shown.has(row.path) ? 1 : 0), 0);
}

/** The paths sent: the selection, less what is no longer a row. */
export const stashPaths = (rows: readonly StashRow[], selected: ReadonlySet<string>) =>
  rows.filter((row) => selected.has(row.path)).map((row) => row.path);

/** The selection after including (or leaving out) the untracked candidates. */
export function withUntracked(
  selected: ReadonlySet<string>,
  candidates: readonly string[],
  tracked: ReadonlySet<string>,
  include: boolean,
): ReadonlySet<string> {
  const next = new Set(selected);
  for (const path of candidates) {
    if (tracked.has(path)) continue;
    if (include) next.add(path);
    else next.delete(path);
  }
  return next;
}

export type StashListItem =
  | { type: "folder"; key: string; node: DirectoryNode; depth: number; open: boolean; paths: readonly string[] }
  | { type: "file"; key: string; row: StashRow; name: string; folder: string; depth: number };

/**
 * The list in the flat or the tree view. Each folder carries the paths below it, gathered in one
 * walk of the tree, so that a checkbox never walks its folder again while drawing.
 */
export function stashListItems(
  visible: readonly StashRow[],
  view: "flat" | "tree",
  searching: boolean,
  expansion: ReadonlyMap<string, boolean>,
): StashListItem[] {
  const folderOf = (path: string) => {
    const slash = path.lastIndexOf("/");
    return slash < 0 ? { name: path, folder: "" } : { name: path.slice(slash + 1), folder: path.slice(0, slash) };
  };
  if (view === "flat") {
    return visible.map((row) => ({ type: "file", key: `file:${row.path}`, row, depth: 0, ...folderOf(row.path) }));
  }
  const tree = buildFileTree(visible);
  const paths = new Map<string, string[]>();
  const gather = (node: DirectoryNode): string[] => {
    const below: string[] = [];
    for (const child of node.children as TreeNode<StashRow>[]) {
      if (child.type === "file") below.push(child.path);
      else for (const path of gather(child)) below.push(path);
    }
    paths.set(node.path, below);
    return below;
  };
  for (const child of tree.children) if (child.type === "directory") gather(child);
  const rows = flattenTree<StashRow>(tree, visible.length, (path) => (searching ? true : expansion.get(path)));
  return rows.map((row) =>
    row.type === "directory"
      ? {
          type: "folder",
          key: `folder:${row.node.path}`,
          node: row.node,
          depth: row.depth,
          open: row.expanded,
          paths: paths.get(row.node.path) ?? [],
        }
      : {
          type: "file",
          key: `file:${row.node.path}`,
          row: row.node.entry,
          depth: row.depth,
          ...folderOf(row.node.path),
        },
  );
}

/** The badges of a row: its status letter, then where its changes are. */
export function rowBadges(row: StashRow): { letter: string; sides: ("staged" | "unstaged" | "untracked")[] } {
  const sides: ("staged" | "unstaged" | "untracked")[] = [];
  if (row.staged) sides.push("staged");
  if (row.unstaged) sides.push("unstaged");
  if (sides.length === 0) sides.push("untracked");
  return { letter: row.status.charAt(0).toUpperCase(), sides };
}

/** Which side a file's preview shows: staged when it is staged only, or when that tab is chosen. */
export const previewStaged = (row: StashRow, chosen: "staged" | "unstaged") =>
  row.staged && (!row.unstaged || chosen === "staged");

/** The text of a stash failure and whether the dialog closes on it. */
export function stashFailure(message: string): { closes: boolean; key: string | null } {
  if (message.includes("stash_saved_cleanup_failed")) return { closes: true, key: "sidebar:stashPush.cleanupFailed" };
  if (message.includes("stash_selection_changed")) return { closes: false, key: "sidebar:stashPush.selectionChanged" };
  return { closes: false, key: null };
}
