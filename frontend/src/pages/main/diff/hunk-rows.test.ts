// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { DiffLine, FileDiff } from "../../../shared/backend/types";
import { diffTotals, diffType, numberHunk, parseHunkHeader, splitRows } from "./hunk-rows";

const add = (content: string, newLineNo: number | null = null): DiffLine => ({
  kind: "add",
  content,
  oldLineNo: null,
  newLineNo,
});
const remove = (content: string, oldLineNo: number | null = null): DiffLine => ({
  kind: "remove",
  content,
  oldLineNo,
  newLineNo: null,
});
const context = (content: string): DiffLine => ({ kind: "context", content, oldLineNo: null, newLineNo: null });

describe("hunk headers", () => {
  it.each([
    ["@@ -3,4 +3,5 @@ fn main()", { oldStart: 3, oldCount: 4, newStart: 3, newCount: 5 }],
    ["@@ -1 +1,2 @@", { oldStart: 1, oldCount: 1, newStart: 1, newCount: 2 }],
    ["@@-0,0 +1@@", { oldStart: 0, oldCount: 0, newStart: 1, newCount: 1 }],
    ["not a header", null],
  ])("%j", (header, range) => {
    expect(parseHunkHeader(header)).toEqual(range);
  });
});

describe("numbering a hunk", () => {
  it("runs the old and new numbers from the header", () => {
    const hunk = numberHunk({
      header: "@@ -10,3 +10,3 @@",
      lines: [context("a"), remove("b"), add("B"), context("c")],
    });
    expect(hunk.rows.map((row) => [row.kind, row.oldLineNo, row.newLineNo])).toEqual([
      ["normal", 10, 10],
      ["delete", 11, null],
      ["insert", null, 11],
      ["normal", 12, 12],
    ]);
  });

  it("numbers from the first line numbers present when the header cannot be read, and counts the lines", () => {
    const hunk = numberHunk({ header: "garbled", lines: [remove("x", 7), add("y", 9), context("z")] });
    expect(hunk.rows.map((row) => [row.oldLineNo, row.newLineNo])).toEqual([
      [7, null],
      [null, 9],
      [8, 10],
    ]);
    expect([hunk.oldCount, hunk.newCount]).toEqual([2, 2]);
  });

  it("takes the counts from the header, a missing count meaning 1", () => {
    const hunk = numberHunk({ header: "@@ -5 +5,2 @@", lines: [context("a"), add("b")] });
    expect([hunk.oldCount, hunk.newCount]).toEqual([1, 2]);
  });
});

describe("diff type and totals", () => {
  const diff = (lines: DiffLine[]): FileDiff => ({
    filePath: "f",
    hunks: [{ header: "@@ -1 +1 @@", lines }],
    isBinary: false,
    lineEnding: "lf",
    detectedFileType: null,
  });
  it.each([
    [[add("a"), add("b")], { added: 2, removed: 0 }, "add"],
    [[remove("a")], { added: 0, removed: 1 }, "delete"],
    [[remove("a"), add("b")], { added: 1, removed: 1 }, "modify"],
    [[{ kind: "ADD", content: "x" } as unknown as DiffLine], { added: 1, removed: 0 }, "add"],
  ])("%j", (lines, totals, type) => {
    expect(diffTotals(diff(lines))).toEqual(totals);
    expect(diffType(totals)).toBe(type);
  });
});

describe("split layout", () => {
  it("pairs deleted runs with the inserted lines after them", () => {
    const { rows } = numberHunk({
      header: "@@ -1,4 +1,3 @@",
      lines: [context("a"), remove("b"), remove("c"), add("C"), context("d"), add("e")],
    });
    expect(splitRows(rows).map(({ left, right }) => [left?.content ?? null, right?.content ?? null])).toEqual([
      ["a", "a"],
      ["b", "C"],
      ["c", null],
      ["d", "d"],
      [null, "e"],
    ]);
  });
});
