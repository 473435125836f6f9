// @vitest-environment node
import { describe, expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import { commitMenuEntries, type CommitMenuActions } from "./commit-menu-entries";

const t = i18n.getFixedT("en");
const all: CommitMenuActions = {
  onExportCommitPatch: () => {},
  onCherryPickAtCommit: () => {},
  onRevertAtCommit: () => {},
  onResetToCommit: () => {},
  onCreateTagAtCommit: () => {},
};
const shape = (targets: string[], actions: CommitMenuActions) =>
  commitMenuEntries(targets, actions, (key) => t(key)).map((entry) => ("separator" in entry ? "—" : entry.label));

describe("the Log menu's commit entries", () => {
  it.each<[string, string[], CommitMenuActions, string[]]>([
    [
      "one commit, everything offered",
      ["a"],
      all,
      [
        "—",
        "Export Commit Patch...",
        "—",
        "Cherry-pick Commit",
        "Revert Commit...",
        "Soft Reset to Here",
        "Mixed Reset to Here",
        "—",
        "Create Tag Here...",
      ],
    ],
    ["several commits: only the export", ["a", "b"], all, ["—", "Export Commit Patches..."]],
    ["one commit, only tagging", ["a"], { onCreateTagAtCommit: () => {} }, ["—", "Create Tag Here..."]],
    ["one commit without tagging", ["a"], { onRevertAtCommit: () => {} }, ["—", "Revert Commit..."]],
  ])("%s", (_name, targets, actions, expected) => {
    expect(shape(targets, actions)).toEqual(expected);
  });

  it("hands every target to the export and the mode to the reset", () => {
    const calls: unknown[] = [];
    const entries = commitMenuEntries(["a", "b"], { onExportCommitPatch: (hashes) => calls.push(hashes) }, (key) =>
      t(key),
    );
    for (const entry of entries) if (!("separator" in entry)) entry.action();
    const single = commitMenuEntries(["a"], { onResetToCommit: (hash, mode) => calls.push([hash, mode]) }, (key) =>
      t(key),
    );
    for (const entry of single) if (!("separator" in entry)) entry.action();
    expect(calls).toEqual([
      ["a", "b"],
      ["a", "soft"],
      ["a", "mixed"],
    ]);
  });
});
