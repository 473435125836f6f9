import type { ConflictFileItem, FileStatusItem, RepoStatus, SubmoduleStatus } from "../../../shared/backend/types";
import { buildFileTree, flattenTree, type DirectoryNode, type FlatRow, type TreeEntry } from "./file-tree";
import { countKey, type CountKey, type LineCount } from "./line-counts";

/** The rows of the Changes list: section headers, folder and file rows, and the empty rows. */

export type Side = "staged" | "unstaged";

export interface ChangeEntry extends TreeEntry {
  /** Untracked entries get no line counts. */
  untracked: boolean;
  /** The counts came from the view's own fetch, not from the status reply. */
  fetched?: boolean;
}

export type ChangeItem =
  | { type: "submoduleHeader"; key: string; count: number }
  | { type: "submodule"; key: string; submodule: SubmoduleStatus; index: number }
  | { type: "conflictHeader"; key: string; count: number }
  | { type: "conflict"; key: string; file: ConflictFileItem; index: number }
  | { type: "header"; key: string; side: Side; count: number }
  | { type: "empty"; key: string; side: Side }
  | { type: "directory"; key: string; side: Side; node: DirectoryNode; depth: number; expanded: boolean }
  | {
      type: "file";
      key: string;
      side: Side;
      entry: ChangeEntry;
      name: string;
      depth: number;
      fileIndex: number;
      countsShown: boolean;
    };

function fromStatusItem(item: FileStatusItem): ChangeEntry {
  return {
    path: item.path,
    status: item.status,
    kind: item.kind,
    additions: item.additions,
    deletions: item.deletions,
    untracked: false,
  };
}

export function untrackedEntries(status: RepoStatus): ChangeEntry[] {
  const items = status.unversionedItems ?? status.unversionedFiles.map((path) => ({ path, kind: "file" as const }));
  return items.map((item) => ({
    path: item.path,
    kind: item.kind,
    status: "new",
    additions: null,
    deletions: null,
    untracked: true,
  }));
}

export const hasCounts = (entry: TreeEntry) =>
  typeof entry.additions === "number" && typeof entry.deletions === "number";

/** Whether the view fetches this entry's counts: a tracked file the status reply left uncounted. */
export const needsCount = (entry: ChangeEntry) =>
  !entry.untracked && entry.kind !== "submodule" && (entry.fetched === true || !hasCounts(entry));

/** The entry with its fetched counts filled in; a failed fetch leaves it without counts. */
function withCounts(entry: ChangeEntry, side: Side, lookup: (key: CountKey) => LineCount | undefined): ChangeEntry {
  if (!needsCount(entry)) return entry;
  const cached = lookup(countKey(entry.path, side === "staged"));
  if (!cached || cached.failed) return { ...entry, fetched: true };
  return { ...entry, additions: cached.additions, deletions: cached.deletions, fetched: true };
}

export const overrideKey = (side: Side, path: string) => `${side}:${path}`;

export interface SectionInput {
  side: Side;
  entries: readonly ChangeEntry[];
}

function sectionItems(
  section: SectionInput,
  lookup: (key: CountKey) => LineCount | undefined,
  overrides: ReadonlyMap<string, boolean>,
): ChangeItem[] {
  const { side } = section;
  const items: ChangeItem[] = [{ type: "header", key: `section:${side}`, side, count: section.entries.length }];
  if (section.entries.length === 0) {
    items.push({ type: "empty", key: `empty:${side}`, side });
    return items;
  }
  const entries = section.entries.map((entry) => withCounts(entry, side, lookup));
  const tree = buildFileTree(entries);
  const rows: FlatRow<ChangeEntry>[] = flattenTree(tree, entries.length, (path) =>
    overrides.get(overrideKey(side, path)),
  );
  for (const row of rows) {
    if (row.type === "directory") {
      items.push({
        type: "directory",
        key: `${side}:directory:${row.node.path}`,
        side,
        node: row.node,
        depth: row.depth,
        expanded: row.expanded,
      });
    } else {
      const entry = row.node.entry;
      items.push({
        type: "file",
        key: `${side}:file:${entry.path}`,
        side,
        entry,
        name: row.node.name,
        depth: row.depth,
        fileIndex: row.fileIndex,
        countsShown: hasCounts(entry),
      });
    }
  }
  return items;
}

export function changeItems(
  status: RepoStatus | null,
  lookup: (key: CountKey) => LineCount | undefined,
  overrides: ReadonlyMap<string, boolean>,
): ChangeItem[] {
  const staged = (status?.stagedFiles ?? []).map(fromStatusItem);
  const unstaged = status ? [...status.changedFiles.map(fromStatusItem), ...untrackedEntries(status)] : [];
  return [
    ...submoduleItems(status),
    ...conflictItems(status),
    ...sectionItems({ side: "staged", entries: staged }, lookup, overrides),
    ...sectionItems({ side: "unstaged", entries: unstaged }, lookup, overrides),
  ];
}

function submoduleItems(status: RepoStatus | null): ChangeItem[] {
  const submodules = status?.submodules ?? [];
  if (submodules.length === 0) return [];
  return [
    { type: "submoduleHeader", key: "section:submodules", count: submodules.length },
    ...submodules.map((submodule, index): ChangeItem => ({
      type: "submodule",
      key: `submodule:${submodule.path}`,
      submodule,
      index,
    })),
  ];
}

/**
 * Conflicted files are listed whenever the index holds unmerged paths, whatever left them there: a
 * merge or rebase that stopped, and as much a stash or a patch that did not apply cleanly.
 */
function conflictItems(status: RepoStatus | null): ChangeItem[] {
  if (!status || status.conflictedFiles.length === 0) return [];
  return [
    { type: "conflictHeader", key: "section:conflicts", count: status.conflictedFiles.length },
    ...status.conflictedFiles.map((file, index): ChangeItem => ({
      type: "conflict",
      key: `conflict:${file.path}`,
      file,
      index,
    })),
  ];
}

/** The count keys of the visible file rows that still need counts, staged rows first. */
export function visibleCountKeys(items: readonly ChangeItem[], start: number, end: number): CountKey[] {
  const keys: CountKey[] = [];
  for (const item of items.slice(start, end)) {
    if (item.type === "file" && needsCount(item.entry)) keys.push(countKey(item.entry.path, item.side === "staged"));
  }
  return keys.sort((left, right) => (left[0] === right[0] ? 0 : left[0] === "s" ? -1 : 1));
}
