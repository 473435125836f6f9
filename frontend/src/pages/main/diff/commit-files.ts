import type { CommitFileItem } from "../../../shared/backend/types";
import { buildFileTree, flattenTree, type FlatRow, type TreeEntry } from "../changes/file-tree";

/** The letter of a commit file's status: only the first three letters count, in any case. */
export function commitStatusLetter(status: string): string {
  const start = status.slice(0, 3).toLowerCase();
  if (start === "add") return "A";
  if (start === "del") return "D";
  if (start === "ren") return "R";
  if (start === "cop") return "C";
  return "M";
}

export function matchingFiles(files: readonly CommitFileItem[], search: string): CommitFileItem[] {
  const needle = search.trim().toLowerCase();
  return needle === "" ? [...files] : files.filter((file) => file.path.toLowerCase().includes(needle));
}

/** The browser's rows; while a search is typed the user's folder choices rest. */
export function commitFileRows(
  files: readonly CommitFileItem[],
  search: string,
  overrides: ReadonlyMap<string, boolean>,
): FlatRow[] {
  const matching = matchingFiles(files, search);
  const entries: TreeEntry[] = matching.map((file) => ({ path: file.path, status: file.status, kind: "file" }));
  const searching = search.trim() !== "";
  return flattenTree(buildFileTree(entries), entries.length, (path) => (searching ? undefined : overrides.get(path)));
}
