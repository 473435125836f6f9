import type { FileStatusItem } from "../../../shared/backend/types";

/**
 * The folder tree of one list of changed files: folders first, chains of single folders merged into
 * one row ("a/b/c"), each folder carrying the file count and line sums of everything below it.
 */

export interface TreeEntry {
  path: string;
  status: string;
  kind: FileStatusItem["kind"];
  additions?: number | null;
  deletions?: number | null;
}

export interface DirectoryNode {
  type: "directory";
  name: string;
  path: string;
  children: TreeNode[];
  fileCount: number;
  additions: number;
  deletions: number;
  /** Set for an untracked directory entry: the path to stage, and its status. */
  selectablePath: string | null;
  status: string | null;
}

export interface FileNode<E extends TreeEntry = TreeEntry> {
  type: "file";
  name: string;
  path: string;
  entry: E;
  additions: number;
  deletions: number;
}

export type TreeNode<E extends TreeEntry = TreeEntry> = DirectoryNode | FileNode<E>;

export type FlatRow<E extends TreeEntry = TreeEntry> =
  | { type: "directory"; node: DirectoryNode; depth: number; expanded: boolean }
  | { type: "file"; node: FileNode<E>; depth: number; fileIndex: number };

/** Sections larger than this start with their top-level folders collapsed. */
export const LARGE_SECTION_ENTRIES = 500;
/** In a large section, a nested folder starts expanded only below this many files. */
export const NESTED_EXPANDED_LIMIT = 100;

const collator = new Intl.Collator();

function newDirectory(name: string, path: string): DirectoryNode {
  return {
    type: "directory",
    name,
    path,
    children: [],
    fileCount: 0,
    additions: 0,
    deletions: 0,
    selectablePath: null,
    status: null,
  };
}

function addCounts(node: DirectoryNode, additions: number, deletions: number) {
  node.fileCount += 1;
  node.additions += additions;
  node.deletions += deletions;
}

function childDirectory(
  parent: DirectoryNode,
  name: string,
  path: string,
  index: Map<string, DirectoryNode>,
): DirectoryNode {
  const existing = index.get(path);
  if (existing) return existing;
  const created = newDirectory(name, path);
  parent.children.push(created);
  index.set(path, created);
  return created;
}

function finish(node: DirectoryNode, isRoot: boolean): DirectoryNode {
  for (const child of node.children) if (child.type === "directory") finish(child, false);
  node.children.sort((left, right) => {
    if (left.type !== right.type) return left.type === "directory" ? -1 : 1;
    return collator.compare(left.name, right.name);
  });
  if (isRoot) return node;
  const only = node.children.length === 1 ? node.children[0] : null;
  if (only?.type === "directory") {
    node.name = `${node.name}/${only.name}`;
    node.path = only.path;
    node.children = only.children;
    node.selectablePath = only.selectablePath;
    node.status = only.status;
  }
  return node;
}

/** The root of the tree; its children are the section's top-level rows. */
export function buildFileTree<E extends TreeEntry>(entries: readonly E[]): DirectoryNode {
  const root = newDirectory("", "");
  const index = new Map<string, DirectoryNode>();
  for (const entry of entries) {
    const parts = entry.path.split("/").filter((part) => part !== "");
    if (parts.length === 0) continue;
    const additions = entry.additions ?? 0;
    const deletions = entry.deletions ?? 0;
    addCounts(root, additions, deletions);
    const folderParts = entry.kind === "directory" ? parts : parts.slice(0, -1);
    let parent = root;
    for (let depth = 0; depth < folderParts.length; depth += 1) {
      parent = childDirectory(parent, folderParts[depth], folderParts.slice(0, depth + 1).join("/"), index);
      addCounts(parent, additions, deletions);
    }
    if (entry.kind === "directory") {
      parent.selectablePath = entry.path;
      parent.status = entry.status;
      continue;
    }
    const file: FileNode<E> = {
      type: "file",
      name: parts[parts.length - 1],
      path: entry.path,
      entry,
      additions,
      deletions,
    };
    parent.children.push(file as FileNode);
  }
  return finish(root, true);
}

/** Whether a folder shows its children before the user has chosen. */
export function expandedByDefault(node: DirectoryNode, depth: number, sectionSize: number): boolean {
  if (sectionSize <= LARGE_SECTION_ENTRIES) return true;
  if (depth === 0) return false;
  return node.fileCount < NESTED_EXPANDED_LIMIT;
}

/**
 * The rows in display order. `override` answers the user's stored choice for a folder path, or
 * undefined where there is none.
 */
export function flattenTree<E extends TreeEntry>(
  root: DirectoryNode,
  sectionSize: number,
  override: (path: string) => boolean | undefined,
): FlatRow<E>[] {
  const rows: FlatRow<E>[] = [];
  let fileIndex = 0;
  const walk = (nodes: readonly TreeNode[], depth: number) => {
    for (const node of nodes) {
      if (node.type === "file") {
        rows.push({ type: "file", node: node as FileNode<E>, depth, fileIndex });
        fileIndex += 1;
        continue;
      }
      const hasChildren = node.children.length > 0;
      const expanded = hasChildren && (override(node.path) ?? expandedByDefault(node, depth, sectionSize));
      rows.push({ type: "directory", node, depth, expanded });
      if (expanded) walk(node.children, depth + 1);
    }
  };
  walk(root.children, 0);
  return rows;
}

/** Every path a folder's checkbox stands for: its own (an untracked directory) and all files below. */
export function folderSelectablePaths(node: DirectoryNode): string[] {
  const paths: string[] = node.selectablePath ? [node.selectablePath] : [];
  for (const child of node.children) {
    if (child.type === "file") paths.push(child.path);
    else paths.push(...folderSelectablePaths(child));
  }
  return paths;
}

export type CheckState = "checked" | "indeterminate" | "unchecked";

export function folderCheckState(paths: readonly string[], selected: ReadonlySet<string>): CheckState {
  if (paths.length === 0) return "unchecked";
  const count = paths.reduce((sum, path) => sum + (selected.has(path) ? 1 : 0), 0);
  if (count === paths.length) return "checked";
  return count > 0 ? "indeterminate" : "unchecked";
}

/** The selection after a click on a folder's checkbox: all off when all were on, else all on. */
export function toggleFolderSelection(paths: readonly string[], selected: ReadonlySet<string>): ReadonlySet<string> {
  const next = new Set(selected);
  if (folderCheckState(paths, selected) === "checked") for (const path of paths) next.delete(path);
  else for (const path of paths) next.add(path);
  return next;
}

export function togglePath(path: string, selected: ReadonlySet<string>): ReadonlySet<string> {
  const next = new Set(selected);
  if (!next.delete(path)) next.add(path);
  return next;
}
