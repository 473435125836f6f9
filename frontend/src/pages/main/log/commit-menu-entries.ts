import type { MenuEntry } from "../../../shared/context-menu";

/** The commit actions the workspace offers from the Log tab's menu; an absent one is not shown. */
export interface CommitMenuActions {
  onExportCommitPatch?: (hashes: string[]) => void;
  onCherryPickAtCommit?: (hash: string) => void;
  onRevertAtCommit?: (hash: string) => void;
  onResetToCommit?: (hash: string, mode: "soft" | "mixed") => void;
  onCreateTagAtCommit?: (hash: string) => void;
}

/**
 * The menu's entries after the copy entries: the patch export for every target, and for a single
 * commit cherry-pick, revert, the two resets and tag creation, each group after a separator.
 */
export function commitMenuEntries(
  targets: readonly string[],
  actions: CommitMenuActions,
  t: (key: string) => string,
): MenuEntry[] {
  const entries: MenuEntry[] = [];
  const { onExportCommitPatch, onCherryPickAtCommit, onRevertAtCommit, onResetToCommit, onCreateTagAtCommit } = actions;
  if (onExportCommitPatch && targets.length > 0) {
    entries.push(
      { separator: true },
      {
        label: t(targets.length === 1 ? "centre:log.exportCommitPatch" : "centre:log.exportCommitPatches"),
        action: () => onExportCommitPatch([...targets]),
      },
    );
  }
  if (targets.length !== 1) return entries;
  const hash = targets[0];
  const commitActions: MenuEntry[] = [];
  if (onCherryPickAtCommit)
    commitActions.push({ label: t("centre:log.cherryPickCommit"), action: () => onCherryPickAtCommit(hash) });
  if (onRevertAtCommit)
    commitActions.push({ label: t("centre:log.revertCommit"), action: () => onRevertAtCommit(hash) });
  if (onResetToCommit) {
    commitActions.push(
      { label: t("centre:log.softReset"), action: () => onResetToCommit(hash, "soft") },
      { label: t("centre:log.mixedReset"), action: () => onResetToCommit(hash, "mixed") },
    );
  }
  if (commitActions.length > 0) entries.push({ separator: true }, ...commitActions);
  if (onCreateTagAtCommit) {
    // After the commit actions, or as the group's own separator when there are none.
    entries.push(
      { separator: true },
      { label: t("centre:log.createTagHere"), action: () => onCreateTagAtCommit(hash) },
    );
  }
  return entries;
}
