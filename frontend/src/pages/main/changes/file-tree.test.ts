// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  buildFileTree,
  flattenTree,
  folderCheckState,
  folderSelectablePaths,
  toggleFolderSelection,
  type DirectoryNode,
  type FlatRow,
  type TreeEntry,
} from "./file-tree";

const file = (path: string, additions?: number, deletions?: number): TreeEntry => ({
  path,
  status: "modified",
  kind: "file",
  additions,
  deletions,
});
const untrackedDirectory = (path: string): TreeEntry => ({ path, status: "new", kind: "directory" });
const noOverride = () => undefined;

function describeRows(rows: FlatRow[]): string[] {
  return rows.map(
    (row) =>
      `${"  ".repeat(row.depth)}${row.type === "directory" ? `${row.node.name}/ (${row.node.fileCount})${row.expanded ? "" : " +"}` : row.node.name}`,
  );
}

describe("building the folder tree", () => {
  it.each([
    [
      "a single folder chain becomes one row",
      [file("a/b/c/x.txt"), file("a/b/c/y.txt")],
      ["a/b/c/ (2)", "  x.txt", "  y.txt"],
    ],
    [
      "a file beside the chain splits it, folders before files",
      [file("a/b/c/x.txt"), file("a/b/c/y.txt"), file("a/z.txt")],
      ["a/ (3)", "  b/c/ (2)", "    x.txt", "    y.txt", "  z.txt"],
    ],
    [
      "files at the top stay at depth 0 after folders",
      [file("top.txt"), file("src/main.c")],
      ["src/ (1)", "  main.c", "top.txt"],
    ],
    ["empty components are dropped and empty paths skipped", [file("//a//b.txt"), file("/")], ["a/ (1)", "  b.txt"]],
  ])("%s", (_name, entries, expected) => {
    expect(describeRows(flattenTree(buildFileTree(entries), entries.length, noOverride))).toEqual(expected);
  });

  it("sums file counts and line counts into every folder, absent counts as zero", () => {
    const root = buildFileTree([file("a/b/x.txt", 3, 1), file("a/y.txt", 2), file("a/b/z.txt")]);
    const a = root.children[0] as DirectoryNode;
    expect([a.fileCount, a.additions, a.deletions]).toEqual([3, 5, 1]);
    const b = a.children[0] as DirectoryNode;
    expect([b.name, b.fileCount, b.additions, b.deletions]).toEqual(["b", 2, 3, 1]);
    expect([root.fileCount, root.additions, root.deletions]).toEqual([3, 5, 1]);
  });

  it("shows an untracked directory as a folder that stands for its own path", () => {
    const root = buildFileTree([untrackedDirectory("build/out/")]);
    const folder = root.children[0] as DirectoryNode;
    expect([folder.name, folder.path, folder.selectablePath, folder.status, folder.children.length]).toEqual([
      "build/out",
      "build/out",
      "build/out/",
      "new",
      0,
    ]);
    expect(folderSelectablePaths(folder)).toEqual(["build/out/"]);
    expect(flattenTree(root, 1, noOverride)[0]).toMatchObject({ type: "directory", expanded: false });
  });

  it("numbers file rows in display order for striping", () => {
    const rows = flattenTree(buildFileTree([file("z.txt"), file("d/a.txt"), file("b.txt")]), 3, noOverride);
    expect(rows.filter((row) => row.type === "file").map((row) => [row.node.name, row.fileIndex])).toEqual([
      ["a.txt", 0],
      ["b.txt", 1],
      ["z.txt", 2],
    ]);
  });
});

describe("default expansion of large sections", () => {
  // 501 files: "big" holds a folder of 99 and one of 100 files, "other" the rest.
  const entries = [
    ...Array.from({ length: 99 }, (_, i) => file(`big/n99/f${i}.txt`)),
    ...Array.from({ length: 100 }, (_, i) => file(`big/n100/f${i}.txt`)),
    ...Array.from({ length: 302 }, (_, i) => file(`other/f${i}.txt`)),
  ];
  const root = buildFileTree(entries);

  it("collapses top-level folders above 500 entries", () => {
    expect(describeRows(flattenTree(root, entries.length, noOverride))).toEqual(
      ["big/ (199)", "other/ (302)"].map((row) => `${row} +`),
    );
  });

  it("opens a nested folder of 99 files and keeps one of 100 closed once the parent is opened", () => {
    const rows = flattenTree(root, entries.length, (path) => (path === "big" ? true : undefined));
    expect(describeRows(rows).slice(0, 2)).toEqual(["big/ (199)", "  n100/ (100) +"]);
    expect(describeRows(rows)[2]).toBe("  n99/ (99)");
    expect(rows.filter((row) => row.type === "file")).toHaveLength(99);
  });

  it("opens every folder at 500 entries or fewer", () => {
    const small = entries.slice(0, 500);
    expect(
      flattenTree(buildFileTree(small), small.length, noOverride).every(
        (row) => row.type !== "directory" || row.expanded,
      ),
    ).toBe(true);
  });

  it("follows the stored choice over the default", () => {
    const rows = flattenTree(root, entries.length, (path) =>
      path === "big" ? true : path === "big/n99" ? false : undefined,
    );
    expect(describeRows(rows)).toContain("  n99/ (99) +");
  });
});

describe("folder selection", () => {
  const root = buildFileTree([file("a/x.txt"), file("a/deep/y.txt"), file("a/deep/z.txt"), file("b.txt")]);
  const folder = root.children[0] as DirectoryNode;
  const paths = folderSelectablePaths(folder);

  it("covers files in collapsed subfolders too", () => {
    expect(paths.sort()).toEqual(["a/deep/y.txt", "a/deep/z.txt", "a/x.txt"]);
  });

  it.each([
    [[], "unchecked"],
    [["a/deep/y.txt"], "indeterminate"],
    [["a/x.txt", "a/deep/y.txt", "a/deep/z.txt", "b.txt"], "checked"],
  ] as const)("with %j selected it shows %s", (selected, state) => {
    expect(folderCheckState(paths, new Set(selected))).toBe(state);
  });

  it("selects all from indeterminate and deselects all from checked, leaving other paths alone", () => {
    const all = toggleFolderSelection(paths, new Set(["a/deep/y.txt", "b.txt"]));
    expect([...all].sort()).toEqual(["a/deep/y.txt", "a/deep/z.txt", "a/x.txt", "b.txt"]);
    expect([...toggleFolderSelection(paths, all)]).toEqual(["b.txt"]);
  });

  it("an empty folder path list never shows checked", () => {
    expect(folderCheckState([], new Set(["x"]))).toBe("unchecked");
  });
});
