// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createRefreshTrigger } from "./refresh-trigger";

function gatedRefresh() {
  const gates: (() => void)[] = [];
  const refresh = () => new Promise<void>((resolve) => gates.push(resolve));
  const settle = async () => {
    gates.shift()?.();
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  };
  return { gates, refresh, settle };
}

describe("the coalescing refresh trigger", () => {
  it("turns any number of triggers during a run into exactly one more run", async () => {
    const { gates, refresh, settle } = gatedRefresh();
    let runs = 0;
    const trigger = createRefreshTrigger(() => {
      runs += 1;
      return refresh();
    });
    trigger.trigger();
    for (let i = 0; i < 10; i += 1) trigger.trigger();
    expect(runs).toBe(1);
    await settle();
    expect(runs).toBe(2);
    await settle();
    expect(runs).toBe(2);
    expect(gates).toHaveLength(0);

    trigger.trigger();
    expect(runs).toBe(3);
  });

  it("drops the queued run on reset and survives a failing refresh", async () => {
    let runs = 0;
    const { refresh, settle } = gatedRefresh();
    const trigger = createRefreshTrigger(() => {
      runs += 1;
      return runs === 1 ? refresh() : Promise.reject(new Error("offline"));
    });
    trigger.trigger();
    trigger.trigger();
    trigger.reset();
    await settle();
    expect(runs).toBe(1);
    trigger.trigger();
    await settle();
    trigger.trigger();
    expect(runs).toBe(3);
  });
});
