// @vitest-environment node
import { describe, expect, it } from "vitest";
import { rowAt, rowTops } from "./VirtualList";

describe("rows of mixed heights", () => {
  // A double-height header, two rows, another header.
  const tops = rowTops(["header", "row", "row", "header"], (item) => (item === "header" ? 56 : 28));

  it("stacks the rows", () => {
    expect(tops).toEqual([0, 56, 84, 112, 168]);
  });

  it.each([
    [0, 0],
    [55, 0],
    [56, 1],
    [111, 2],
    [112, 3],
    [500, 3],
  ])("finds the row at offset %i", (offset, row) => {
    expect(rowAt(tops, offset)).toBe(row);
  });

  it("answers row 0 for an empty list", () => {
    expect(rowAt(rowTops([], 28), 100)).toBe(0);
  });
});
