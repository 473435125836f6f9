// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { RepoStatus } from "../../../shared/backend/types";
import { changeItems, overrideKey, visibleCountKeys, type ChangeItem } from "./change-items";
import { countKey, type LineCount } from "./line-counts";

function status(partial: Partial<RepoStatus>): RepoStatus {
  return {
    changedFiles: [],
    stagedFiles: [],
    unversionedFiles: [],
    submodules: [],
    conflictedFiles: [],
    markedFiles: [],
    ...partial,
  } as RepoStatus;
}

const noCounts = () => undefined;
const brief = (items: ChangeItem[]) =>
  items.map((item) => {
    if (item.type === "file")
      return `${item.key} ${item.countsShown ? `+${item.entry.additions}-${item.entry.deletions}` : "-"}`;
    if (item.type === "directory") return `${item.key} (${item.node.fileCount}, +${item.node.additions})`;
    return item.type === "header" ? `${item.key} ${item.count}` : item.key;
  });

describe("the changes list", () => {
  it("lists staged then unstaged rows, untracked entries after changed files, with empty rows", () => {
    const items = changeItems(
      status({
        changedFiles: [{ path: "m.txt", status: "modified", kind: "file", additions: 1, deletions: 2 }],
        unversionedFiles: ["new.txt"],
      }),
      noCounts,
      new Map(),
    );
    expect(brief(items)).toEqual([
      "section:staged 0",
      "empty:staged",
      "section:unstaged 2",
      "unstaged:file:m.txt +1-2",
      "unstaged:file:new.txt -",
    ]);
  });

  it("prefers the typed untracked entries, so an untracked directory is a folder row", () => {
    const items = changeItems(
      status({ unversionedFiles: ["build/"], unversionedItems: [{ path: "build/", kind: "directory" }] }),
      noCounts,
      new Map(),
    );
    expect(items[3]).toMatchObject({ type: "directory", node: { selectablePath: "build/", status: "new" } });
  });

  it("applies fetched counts to rows and folders, leaves failed ones out, and keeps the sides apart", () => {
    const counts = new Map<string, LineCount>([
      [countKey("a/x.txt", false), { additions: 4, deletions: 1, updatedAt: 0 }],
      [countKey("a/x.txt", true), { additions: 9, deletions: 0, updatedAt: 0 }],
      [countKey("a/y.txt", false), { additions: 0, deletions: 0, updatedAt: 0, failed: true }],
    ]);
    const file = (path: string) => ({
      path,
      status: "modified",
      kind: "file" as const,
      additions: null,
      deletions: null,
    });
    const items = changeItems(
      status({ stagedFiles: [file("a/x.txt")], changedFiles: [file("a/x.txt"), file("a/y.txt")] }),
      (key) => counts.get(key),
      new Map(),
    );
    expect(brief(items)).toEqual([
      "section:staged 1",
      "staged:directory:a (1, +9)",
      "staged:file:a/x.txt +9-0",
      "section:unstaged 2",
      "unstaged:directory:a (2, +4)",
      "unstaged:file:a/x.txt +4-1",
      "unstaged:file:a/y.txt -",
    ]);
  });

  it("keeps folder choices per side", () => {
    const file = { path: "a/x.txt", status: "modified", kind: "file" as const, additions: 0, deletions: 0 };
    const items = changeItems(
      status({ stagedFiles: [file], changedFiles: [file] }),
      noCounts,
      new Map([[overrideKey("staged", "a"), false]]),
    );
    expect(brief(items)).toEqual([
      "section:staged 1",
      "staged:directory:a (1, +0)",
      "section:unstaged 1",
      "unstaged:directory:a (1, +0)",
      "unstaged:file:a/x.txt +0-0",
    ]);
  });
});

describe("which counts are asked", () => {
  const file = (path: string, counted = false) => ({
    path,
    status: "modified",
    kind: "file" as const,
    additions: counted ? 1 : null,
    deletions: counted ? 1 : null,
  });
  const items = changeItems(
    status({
      stagedFiles: [file("s.txt")],
      changedFiles: [
        file("a.txt"),
        file("counted.txt", true),
        { path: "lib", status: "modified", kind: "submodule", additions: null, deletions: null },
      ],
      unversionedFiles: ["u.txt"],
    }),
    (key) => (key === countKey("a.txt", false) ? { additions: 2, deletions: 0, updatedAt: 0 } : undefined),
    new Map(),
  );

  it("asks tracked files of visible rows only, fetched ones again, never counted, untracked or submodule rows", () => {
    expect(visibleCountKeys(items, 0, items.length)).toEqual(["s:s.txt", "u:a.txt"]);
  });

  it("leaves out rows outside the visible range", () => {
    expect(visibleCountKeys(items, 0, 2)).toEqual(["s:s.txt"]);
  });
});
