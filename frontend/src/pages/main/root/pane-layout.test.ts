// @vitest-environment node
import { describe, expect, it } from "vitest";
import { clampPaneWidths, layoutAfterResize, layoutFromSettings, widthsWhileDragging } from "./pane-layout";

describe("clampPaneWidths", () => {
  it.each([
    // body, wished left, wished right, expected left, expected right
    ["default fractions at 1180 px: sidebar raised to 260, right cut for the centre", 1180, 0, 0, 260, 488],
    ["default fractions at 1920 px", 1920, 0, 0, 260, 1037],
    ["300 and 480 at 1180 px: only the right pane gives way", 1180, 300, 480, 300, 448],
    ["a narrow right wish is raised to its grow floor", 1600, 300, 100, 300, 360],
    ["too narrow for the centre: the panes share what is left", 400, 300, 480, 194, 194],
    ["excess beyond both minimums scales both panes", 600, 300, 480, 48, 120],
    ["no body width yet: the default widths", 0, 10, 10, 300, 480],
    ["a body width that is not a number: the default widths", Number.NaN, 10, 10, 300, 480],
  ])("%s", (_name, body, left, right, expectedLeft, expectedRight) => {
    expect(clampPaneWidths(body, left, right)).toEqual({ left: expectedLeft, right: expectedRight });
  });

  it("never leaves the centre below its minimum when there is room for it", () => {
    for (const body of [700, 900, 1180, 1500, 2500]) {
      for (const wish of [1, 200, 600, 2000]) {
        const { left, right } = clampPaneWidths(body, wish, wish);
        expect(body - left - right - 12).toBeGreaterThanOrEqual(420);
      }
    }
  });
});

describe("layoutFromSettings", () => {
  const none = { left: null, right: null };

  it("lets default widths follow the default fractions and stores those fractions", () => {
    expect(layoutFromSettings(1180, none, 300, 480)).toEqual({
      widths: { left: 260, right: 488 },
      ratios: { left: 0.13, right: 0.54 },
    });
    expect(layoutFromSettings(1180, none, 300, 420).widths).toEqual({ left: 260, right: 488 });
  });

  it("keeps widths the user chose and stores their fractions", () => {
    const layout = layoutFromSettings(1600, none, 320, 500);
    expect(layout.widths).toEqual({ left: 320, right: 500 });
    expect(layout.ratios).toEqual({ left: 320 / 1600, right: 500 / 1600 });
  });

  it("prefers stored fractions over the settings' widths", () => {
    const layout = layoutFromSettings(2000, { left: 0.2, right: null }, 320, 500);
    expect(layout.widths).toEqual({ left: 400, right: 500 });
    expect(layout.ratios).toEqual({ left: 0.2, right: 0.25 });
  });

  it("uses the settings' widths unclamped while the body is not measured", () => {
    expect(layoutFromSettings(0, none, 320, 500).widths).toEqual({ left: 320, right: 500 });
  });
});

describe("layoutAfterResize", () => {
  it("keeps the fractions and completes a missing one from the result", () => {
    const layout = layoutAfterResize(2000, { left: 0.15, right: null }, { left: 300, right: 600 });
    expect(layout.widths).toEqual({ left: 300, right: 600 });
    expect(layout.ratios).toEqual({ left: 0.15, right: 0.3 });
  });
});

describe("widthsWhileDragging", () => {
  const body = { left: 0, right: 1600, width: 1600 };

  it("follows the pointer within the clamp", () => {
    expect(widthsWhileDragging("left", 350, body, { left: 300, right: 480 }, false)).toEqual({ left: 350, right: 480 });
    expect(widthsWhileDragging("left", 5000, body, { left: 300, right: 480 }, false)).toEqual({
      left: 1048,
      right: 120,
    });
    expect(widthsWhileDragging("right", 1000, body, { left: 300, right: 480 }, false)).toEqual({
      left: 300,
      right: 600,
    });
  });

  it("gives the collapsed sidebar's room to the right pane", () => {
    // 300 px sidebar collapsed: the right pane is drawn 282 px wider than its width.
    expect(widthsWhileDragging("right", 700, body, { left: 300, right: 480 }, true)).toEqual({ left: 300, right: 618 });
  });
});
