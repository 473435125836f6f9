// @vitest-environment node
import { describe, expect, it } from "vitest";
import { countKey, LineCounter } from "./line-counts";

interface Asked {
  path: string;
  staged: boolean;
  resolve: (count: { additions: number; deletions: number }) => void;
  reject: () => void;
}

function setup() {
  const asked: Asked[] = [];
  let time = 100_000;
  let changes = 0;
  const counter = new LineCounter({
    fetch: (path, staged) =>
      new Promise((resolve, reject) => asked.push({ path, staged, resolve, reject: () => reject(new Error("no")) })),
    now: () => time,
    changed: () => (changes += 1),
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { asked, counter, settle, advance: (ms: number) => (time += ms), changes: () => changes };
}

const keys = (count: number, staged = false) => Array.from({ length: count }, (_, i) => countKey(`f${i}.txt`, staged));

describe("line counts", () => {
  it("asks six at once and the rest only after all six answered", async () => {
    const { asked, counter, settle } = setup();
    counter.statusReplied(keys(10));
    expect(asked.map((entry) => entry.path)).toEqual(keys(6).map((key) => key.slice(2)));
    for (const entry of asked.slice(0, 5)) entry.resolve({ additions: 1, deletions: 0 });
    await settle();
    expect(asked).toHaveLength(6);
    asked[5].resolve({ additions: 1, deletions: 0 });
    await settle();
    expect(asked.map((entry) => entry.path).slice(6)).toEqual(["f6.txt", "f7.txt", "f8.txt", "f9.txt"]);
  });

  it("keeps the staged and unstaged count of one path apart", async () => {
    const { asked, counter, settle } = setup();
    counter.statusReplied([countKey("a.txt", true), countKey("a.txt", false)]);
    asked[0].resolve({ additions: 5, deletions: 1 });
    asked[1].resolve({ additions: 2, deletions: 0 });
    await settle();
    expect(asked.map((entry) => entry.staged)).toEqual([true, false]);
    expect(counter.get(countKey("a.txt", true))).toMatchObject({ additions: 5, deletions: 1 });
    expect(counter.get(countKey("a.txt", false))).toMatchObject({ additions: 2, deletions: 0 });
  });

  it("stores a failure as zero with the failed mark and asks it again after 3 s, at the next reply", async () => {
    const { asked, counter, settle, advance } = setup();
    counter.statusReplied([countKey("a.txt", false)]);
    asked[0].reject();
    await settle();
    expect(counter.get(countKey("a.txt", false))).toMatchObject({ additions: 0, deletions: 0, failed: true });
    advance(2_000);
    counter.statusReplied([countKey("a.txt", false)]);
    expect(asked).toHaveLength(1);
    advance(1_000);
    counter.statusReplied([countKey("a.txt", false)]);
    expect(asked).toHaveLength(2);
  });

  it("asks each file once per status reply, however long the set is or how often rows change", async () => {
    const { asked, counter, settle, advance } = setup();
    const all = keys(2_000);
    counter.statusReplied(all);
    let total = 0;
    while (asked.length > 0) {
      const open = asked.splice(0);
      total += open.length;
      for (const entry of open) entry.resolve({ additions: 1, deletions: 1 });
      advance(5_000);
      counter.want(all);
      await settle();
    }
    expect(total).toBe(2_000);
    // Every count is stale by now, but nothing asks again until the next status reply.
    advance(60_000);
    counter.want(all);
    await settle();
    expect(asked).toHaveLength(0);
    counter.statusReplied(all.slice(0, 3));
    expect(asked.map((entry) => entry.path)).toEqual(["f0.txt", "f1.txt", "f2.txt"]);
  });

  it("counts only the rows it is told are wanted", () => {
    const { asked, counter } = setup();
    counter.statusReplied(keys(3));
    expect(asked).toHaveLength(3);
    counter.want(keys(3).concat(countKey("later.txt", false)));
    expect(asked).toHaveLength(3);
  });

  it("does not ask a fresh count again at the next reply", async () => {
    const { asked, counter, settle, advance } = setup();
    counter.statusReplied(keys(1));
    asked[0].resolve({ additions: 1, deletions: 0 });
    await settle();
    advance(6_999);
    counter.statusReplied(keys(1));
    expect(asked).toHaveLength(1);
    advance(1);
    counter.statusReplied(keys(1));
    expect(asked).toHaveLength(2);
  });

  it("drops answers that arrive after the repository changed", async () => {
    const { asked, counter, settle, changes } = setup();
    counter.statusReplied(keys(1));
    counter.reset();
    asked[0].resolve({ additions: 9, deletions: 9 });
    await settle();
    expect(counter.get(keys(1)[0])).toBeUndefined();
    expect(changes()).toBe(0);
  });
});
