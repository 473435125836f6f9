// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createStore } from "./store";

describe("a store", () => {
  it("tells its subscribers of a new value and not of the same one again", () => {
    const store = createStore({ n: 1 });
    const seen: number[] = [];
    store.subscribe(() => seen.push(store.get().n));
    const same = store.get();
    store.set(same);
    store.set({ n: 2 });
    store.set({ n: 2 });
    expect(seen).toEqual([2, 2]);
  });

  it("lets a subscriber leave while it is being told, and tells no one after clear", () => {
    const store = createStore(0);
    const told: string[] = [];
    const leave = store.subscribe(() => {
      told.push("first");
      leave();
    });
    store.subscribe(() => told.push("second"));
    store.set(1);
    store.set(2);
    expect(told).toEqual(["first", "second", "second"]);
    store.clear();
    store.set(3);
    expect(told).toHaveLength(3);
  });
});
