import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { renderForTest } from "../pages/main/changes/render-for-test";
import { rowAt, rowTops, scrollTopFor, VirtualList, type VisibleRange } from "./VirtualList";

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

describe("scrolling a row into view", () => {
  const viewport = { scrollTop: 100, height: 200 };
  it.each([
    ["a row in view stays put", { top: 120, bottom: 148 }, "nearest", 100],
    ["a row above comes to the top", { top: 40, bottom: 68 }, "nearest", 40],
    ["a row below comes to the bottom", { top: 400, bottom: 428 }, "nearest", 228],
    ["a row partly below comes to the bottom", { top: 290, bottom: 318 }, "nearest", 118],
    ["a tall row below shows its foot", { top: 400, bottom: 700 }, "nearest", 500],
    ["top alignment puts the row first", { top: 400, bottom: 428 }, "top", 400],
    ["bottom alignment never goes above 0", { top: 0, bottom: 28 }, "bottom", 0],
  ] as const)("%s", (_name, row, align, expected) => {
    expect(scrollTopFor(row, viewport, align)).toBe(expected);
  });
});

describe("the rows in view", () => {
  // Without layout the list assumes a 720-pixel viewport: exactly 30 rows of 24 pixels.
  it.each([
    ["a row starting at the lower edge is below it", 0, { start: 0, end: 30 }],
    ["a row reaching past the lower edge is in view", 12, { start: 0, end: 31 }],
    ["a row ending at the upper edge is above it", 24, { start: 1, end: 31 }],
    ["the last rows end the range", 2000, { start: 70, end: 100 }],
  ])("%s", async (_name, scrollTop, range) => {
    const ranges: VisibleRange[] = [];
    const onRangeChange = vi.fn((next: VisibleRange) => ranges.push(next));
    const items = Array.from({ length: 100 }, (_, index) => index);
    const { container } = await renderForTest(
      <VirtualList
        items={items}
        itemKey={String}
        rowHeight={24}
        renderItem={(item) => <span>{item}</span>}
        onRangeChange={onRangeChange}
      />,
    );
    const list = container.firstElementChild as HTMLElement;
    await act(async () => {
      list.scrollTop = Math.min(scrollTop, 100 * 24 - 720);
      list.dispatchEvent(new Event("scroll"));
    });
    expect(ranges.at(-1)).toEqual(range);
  });
});
