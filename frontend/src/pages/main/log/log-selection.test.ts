// @vitest-environment node
import { describe, expect, it } from "vitest";
import { arrowTarget, clickSelection, menuTargets, upkeepLogSelection, type LogSelection } from "./log-selection";

const hashes = ["a", "b", "c", "d", "e"];
const sel = (selected: string[], anchor: string | null = selected[0] ?? null): LogSelection => ({
  selected: new Set(selected),
  anchor,
});
const plain = { shift: false, toggle: false };

describe("log selection", () => {
  it("extends with Shift from the anchor and toggles with Ctrl", () => {
    const range = clickSelection(sel(["d"]), hashes, "b", { shift: true, toggle: false });
    expect([...range.selected].sort()).toEqual(["b", "c", "d"]);
    expect(range.anchor).toBe("d");
    // An anchor that left the list selects the clicked row alone.
    expect([...clickSelection(sel(["z"]), hashes, "b", { shift: true, toggle: false }).selected]).toEqual(["b"]);

    const added = clickSelection(sel(["a"]), hashes, "c", { shift: false, toggle: true });
    expect([...added.selected].sort()).toEqual(["a", "c"]);
    expect(added.anchor).toBe("c");
    expect([...clickSelection(added, hashes, "a", { shift: false, toggle: true }).selected]).toEqual(["c"]);
    // Ctrl-click on the only selected row keeps it.
    expect([...clickSelection(sel(["a"]), hashes, "a", { shift: false, toggle: true }).selected]).toEqual(["a"]);
    expect([...clickSelection(sel(["a", "b"]), hashes, "e", plain).selected]).toEqual(["e"]);
  });

  it("moves one row with the arrows from the first selected row, clamped", () => {
    expect(arrowTarget(new Set(), hashes, "up")).toBe("e");
    expect(arrowTarget(new Set(), hashes, "down")).toBe("a");
    expect(arrowTarget(new Set(["c", "b"]), hashes, "down")).toBe("c");
    expect(arrowTarget(new Set(["b", "d"]), hashes, "up")).toBe("a");
    expect(arrowTarget(new Set(["e"]), hashes, "down")).toBeNull();
    expect(arrowTarget(new Set(["a"]), [], "down")).toBeNull();
  });

  it("keeps the selection valid as the list changes", () => {
    expect(upkeepLogSelection(sel([]), hashes, "c")).toEqual(sel(["c"]));
    expect(upkeepLogSelection(sel([]), hashes, null)).toEqual(sel(["a"]));
    expect(upkeepLogSelection(sel(["b", "z"], "b"), hashes, "b")).toEqual(sel(["b"], "b"));
    // The controller's commit wins over a set that lacks it.
    expect(upkeepLogSelection(sel(["b", "c"], "b"), hashes, "e")).toEqual(sel(["e"], "b"));
    expect(upkeepLogSelection(sel(["b"], "z"), hashes, "zz")).toEqual(sel(["b"], "a"));
    expect(upkeepLogSelection(sel(["b"]), [], "b")).toEqual(sel([], null));
  });

  it("aims the menu at the selection only when the clicked row is in it", () => {
    expect(menuTargets(new Set(["d", "b"]), hashes, "d")).toEqual(["b", "d"]);
    expect(menuTargets(new Set(["a", "b", "c"]), hashes, "e")).toEqual(["e"]);
  });
});
