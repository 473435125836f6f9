// @vitest-environment node
import { describe, expect, it } from "vitest";
import { IDLE_BUSY_STATE, OperationLock, runLocked, withBusyFlag, type BusyState } from "./operation-lock";

const idle = IDLE_BUSY_STATE;

describe("the operation lock", () => {
  it("holds one operation at a time and counts ids up", () => {
    const lock = new OperationLock();
    const first = lock.start("stage", 2, idle, 1000);
    expect(first).toEqual({ id: 1, kind: "stage", count: 2, startedAt: 1000 });
    expect(lock.start("commit", 0, idle)).toBeNull();
    lock.finish(first!);
    expect(lock.start("commit", 0, idle)?.id).toBe(2);
  });

  it("ignores a finish for a record it no longer holds", () => {
    const lock = new OperationLock();
    const old = lock.start("stage", 1, idle)!;
    lock.finish(old);
    const current = lock.start("unstage", 1, idle)!;
    lock.finish(old);
    expect(lock.current()).toBe(current);
  });

  it.each<[string, Partial<BusyState>]>([
    ["a remote operation", { remoteOperation: "fetch" }],
    ["a branch remote operation", { branchRemoteOperation: "push" }],
    ["hook progress or an undismissed hook warning", { hookProgress: true }],
    ["a rebase action", { rebaseAction: true }],
    ["a cherry-pick action", { cherryPickAction: true }],
    ["a revert action", { revertAction: true }],
  ])("refuses to start during %s", (_name, busy) => {
    expect(new OperationLock().start("commit", 0, { ...idle, ...busy })).toBeNull();
  });
});

describe("every way out of an action releases the lock and its busy flag", () => {
  const exits: [string, () => Promise<unknown>][] = [
    ["a result", async () => "done"],
    ["no result", async () => undefined],
    ["a hook dialog closed", async () => null],
    ["a thrown error", async () => Promise.reject(new Error("git failed"))],
    [
      "a synchronous throw",
      () => {
        throw new Error("bad input");
      },
    ],
  ];

  it.each(exits)("after %s a second action starts", async (_name, body) => {
    const lock = new OperationLock();
    let busyFlag = false;
    const setFlag = (on: boolean) => {
      busyFlag = on;
    };
    await runLocked(lock, "commit", 0, idle, () => withBusyFlag(setFlag, async () => body())).catch(() => undefined);
    expect(lock.current()).toBeNull();
    expect(busyFlag).toBe(false);
    let secondRan = false;
    await runLocked(lock, "stageAll", 0, idle, async () => {
      secondRan = true;
    });
    expect(secondRan).toBe(true);
  });

  it("after a refusal the holder still releases and the next action starts", async () => {
    const lock = new OperationLock();
    let release!: () => void;
    const holder = runLocked(lock, "commit", 0, idle, () => new Promise<void>((resolve) => (release = resolve)));
    expect(await runLocked(lock, "stage", 1, idle, async () => "refused?")).toBeUndefined();
    release();
    await holder;
    expect(await runLocked(lock, "stage", 1, idle, async () => "started")).toBe("started");
  });
});
