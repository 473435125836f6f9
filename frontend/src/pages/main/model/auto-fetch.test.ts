import { describe, expect, it } from "vitest";
import { AutoFetchSchedule, firstAutoFetchDelay, type Timers } from "./auto-fetch";

function fakeTimers(start: number) {
  let now = start;
  let timers: { at: number; callback: () => void; handle: number }[] = [];
  let next = 1;
  const api: Timers = {
    now: () => now,
    setTimeout: (callback, ms) => {
      timers.push({ at: now + ms, callback, handle: next });
      return next++;
    },
    clearTimeout: (handle) => {
      timers = timers.filter((timer) => timer.handle !== handle);
    },
  };
  const advance = async (ms: number) => {
    now += ms;
    const due = timers.filter((timer) => timer.at <= now);
    timers = timers.filter((timer) => timer.at > now);
    for (const timer of due) timer.callback();
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  };
  return { api, advance, pending: () => timers.map((timer) => timer.at - now) };
}

describe("the automatic fetch", () => {
  it.each([
    ["no attempt in this window: at once", 5, undefined, 0],
    ["an attempt 2 minutes ago with 5-minute interval: 3 minutes later", 5, -120_000, 180_000],
    ["an attempt longer ago than the interval: at once", 5, -600_000, 0],
  ])("%s", (_name, interval, ago, expected) => {
    const now = 1_000_000;
    expect(firstAutoFetchDelay(interval, ago === undefined ? undefined : now + ago, now)).toBe(expected);
  });

  it("waits out the interval after each fetch and stops while inactive", async () => {
    const timers = fakeTimers(1_000_000);
    let fetches = 0;
    const schedule = new AutoFetchSchedule(async () => {
      fetches += 1;
    }, timers.api);
    schedule.update({ active: true, intervalMinutes: 5, lastAttempt: 1_000_000 - 120_000 });
    expect(timers.pending()).toEqual([180_000]);

    // A commit takes the lock: the schedule is suspended until it ends.
    schedule.update({ active: false, intervalMinutes: 5, lastAttempt: 1_000_000 - 120_000 });
    expect(timers.pending()).toEqual([]);
    schedule.update({ active: true, intervalMinutes: 5, lastAttempt: 1_000_000 - 120_000 });
    await timers.advance(180_000);
    expect(fetches).toBe(1);
    expect(timers.pending()).toEqual([300_000]);

    schedule.update({ active: true, intervalMinutes: 0, lastAttempt: undefined });
    expect(timers.pending()).toEqual([]);
  });
});
