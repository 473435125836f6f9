// @vitest-environment node
import { describe, expect, it } from "vitest";
import { modifiedFile } from "../test-status";
import {
  hiddenSelectedCount,
  initialSelection,
  previewStaged,
  stashFailure,
  stashListItems,
  stashPaths,
  stashRows,
  visibleRows,
  withUntracked,
} from "./stash-model";

const staged = [modifiedFile("src/b.ts"), modifiedFile("both.txt")];
const unstaged = [modifiedFile("both.txt"), modifiedFile("a.txt")];

describe("the stash dialog's rows", () => {
  it("lists each path once by path, with the untracked candidates only while included", () => {
    const rows = stashRows(staged, unstaged, ["new.txt", "a.txt"], true);
    expect(rows.map((row) => [row.path, row.staged, row.unstaged, row.untracked])).toEqual([
      ["a.txt", false, true, false],
      ["both.txt", true, true, false],
      ["new.txt", false, false, true],
      ["src/b.ts", true, false, false],
    ]);
    expect(stashRows(staged, unstaged, ["new.txt"], false).map((row) => row.path)).not.toContain("new.txt");
    expect([...initialSelection(rows)]).toEqual(["a.txt", "both.txt", "src/b.ts"]);
  });

  it("counts and still sends selected rows hidden by the search", () => {
    const rows = stashRows(staged, unstaged, null, false);
    const selected = new Set(["a.txt", "src/b.ts"]);
    const visible = visibleRows(rows, "SRC", false, selected);
    expect(visible.map((row) => row.path)).toEqual(["src/b.ts"]);
    expect(hiddenSelectedCount(rows, visible, selected)).toBe(1);
    expect(stashPaths(rows, new Set([...selected, "gone.txt"]))).toEqual(["a.txt", "src/b.ts"]);
    expect(visibleRows(rows, "", true, selected).map((row) => row.path)).toEqual(["a.txt", "src/b.ts"]);
  });

  it.each([
    ["  src/B  ", ["src/b.ts"]],
    ["\tBOTH\n", ["both.txt"]],
    ["   ", ["a.txt", "both.txt", "src/b.ts"]],
    [" a .txt", []],
  ])("searches for %j without the spaces around it", (search, paths) => {
    const rows = stashRows(staged, unstaged, null, false);
    expect(visibleRows(rows, search, false, new Set()).map((row) => row.path)).toEqual(paths);
  });

  it("selects the untracked candidates on including them and drops them on leaving them out", () => {
    const tracked = new Set(["a.txt"]);
    const included = withUntracked(new Set(["a.txt"]), ["a.txt", "new.txt"], tracked, true);
    expect([...included]).toEqual(["a.txt", "new.txt"]);
    expect([...withUntracked(included, ["a.txt", "new.txt"], tracked, false)]).toEqual(["a.txt"]);
  });

  it("gives each folder the paths below it, and opens every folder while searching", () => {
    const rows = stashRows([modifiedFile("x/y/1"), modifiedFile("x/2"), modifiedFile("top")], [], null, false);
    const items = stashListItems(rows, "tree", true, new Map([["x", false]]));
    const folder = items.find((item) => item.type === "folder" && item.node.path === "x");
    expect(folder && folder.type === "folder" && [...folder.paths].sort()).toEqual(["x/2", "x/y/1"]);
    expect(items.filter((item) => item.type === "file").length).toBe(3);
    expect(
      stashListItems(rows, "tree", false, new Map([["x", false]])).filter((item) => item.type === "file").length,
    ).toBe(1);
  });

  it("previews a file both staged and unstaged from its unstaged side first", () => {
    const [, both] = stashRows(staged, unstaged, null, false);
    expect(previewStaged(both, "unstaged")).toBe(false);
    expect(previewStaged(both, "staged")).toBe(true);
  });

  it.each([
    ["error: stash_saved_cleanup_failed", { closes: true, key: "sidebar:stashPush.cleanupFailed" }],
    ["stash_selection_changed: a.txt", { closes: false, key: "sidebar:stashPush.selectionChanged" }],
    ["fatal: other", { closes: false, key: null }],
  ])("reads the failure %s", (message, expected) => {
    expect(stashFailure(message)).toEqual(expected);
  });
});
