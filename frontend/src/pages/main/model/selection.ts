/** Keeping the selections of the changes view and the log in step with fresh data. */

export interface SelectedFile {
  path: string;
  staged: boolean;
}

export interface StatusPaths {
  staged: ReadonlySet<string>;
  /** Changed or unversioned. */
  unstaged: ReadonlySet<string>;
}

/** The selected file after a new status: kept, moved to the side it is now on, or dropped. */
export function upkeepSelectedFile(selected: SelectedFile | null, paths: StatusPaths): SelectedFile | null {
  if (!selected) return null;
  const staged = paths.staged.has(selected.path);
  const unstaged = paths.unstaged.has(selected.path);
  if (!staged && !unstaged) return null;
  if (selected.staged && !staged) return { path: selected.path, staged: false };
  if (!selected.staged && !unstaged) return { path: selected.path, staged: true };
  return selected;
}

/** The checked paths still present; the same set when nothing was dropped. */
export function upkeepChecked(checked: ReadonlySet<string>, present: ReadonlySet<string>): ReadonlySet<string> {
  for (const path of checked) {
    if (!present.has(path)) return new Set([...checked].filter((entry) => present.has(entry)));
  }
  return checked;
}

export function upkeepSelectedSubmodule(selected: string | null, submodules: readonly string[]): string | null {
  return selected !== null && submodules.includes(selected) ? selected : null;
}

/**
 * The commit to select when the shown list changes: the current one while it is still listed;
 * when a search ended, the one selected before it began; else the first.
 */
export function nextSelectedCommit(
  shown: readonly string[],
  selected: string | null,
  savedBeforeSearch: string | null,
  searchJustEnded: boolean,
): string | null {
  if (shown.length === 0) return null;
  if (searchJustEnded && savedBeforeSearch !== null && shown.includes(savedBeforeSearch)) return savedBeforeSearch;
  if (selected !== null && shown.includes(selected)) return selected;
  return shown[0];
}
