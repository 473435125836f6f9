import { describe, expect, it } from "vitest";
import type { Settings } from "./backend/app-types";
import { createSettingsStore, DEFAULT_SETTINGS } from "./settings-store";

/** A store over a back end whose reads the test answers, and the events it can deliver. */
function harness() {
  const reads: { resolve(settings: Settings): void; reject(reason: unknown): void }[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const store = createSettingsStore({
    read: () => new Promise<Settings>((resolve, reject) => reads.push({ resolve, reject })),
    listen: (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
  });
  const deliver = (event: string, payload: unknown = null) => handlers.get(event)?.(payload);
  const settings = (change: Partial<Settings>): Settings => ({ ...DEFAULT_SETTINGS, ...change });
  return { store, reads, deliver, settings, listening: () => [...handlers.keys()] };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("a window's settings store", () => {
  it("reads once and then follows the announced records without reading again", async () => {
    const { store, reads, deliver, settings } = harness();
    const first = store.start();
    expect(store.start()).toBe(first);
    reads[0].resolve(settings({ rowStriping: "Subtle" }));
    await first;
    expect(store.snapshot()).toMatchObject({ revision: 0, source: "read", settings: { rowStriping: "Subtle" } });

    for (const rowStriping of ["Strong", "Off", "Subtle"] as const)
      deliver("settings-updated", settings({ rowStriping }));
    await flush();
    expect(reads).toHaveLength(1);
    expect(store.snapshot()).toMatchObject({ revision: 3, source: "announced", settings: { rowStriping: "Subtle" } });
  });

  it("reads again when another instance changed the file, which its event does not carry", async () => {
    const { store, reads, deliver, settings } = harness();
    const first = store.start();
    reads[0].resolve(settings({}));
    await first;
    deliver("instance-settings-updated");
    expect(reads).toHaveLength(2);
    reads[1].resolve(settings({ themeMode: "Light" }));
    await flush();
    expect(store.snapshot()).toMatchObject({ revision: 1, source: "reread", settings: { themeMode: "Light" } });
  });

  it("tells its watchers of every record taken in, but not of the window's own values", async () => {
    const { store, reads, deliver, settings } = harness();
    const seen: string[] = [];
    store.watch(({ source, settings: current }) => seen.push(`${source}:${current.commitPrimaryAction}`));
    const first = store.start();
    reads[0].resolve(settings({}));
    await first;
    store.keepLocal({ commitPrimaryAction: "commitAndPush" });
    expect(store.snapshot()).toMatchObject({ revision: 0, settings: { commitPrimaryAction: "commitAndPush" } });
    deliver("settings-updated", settings({ commitPrimaryAction: "commit" }));
    expect(seen).toEqual(["read:commit", "announced:commit"]);
  });

  it.each<[string, (h: ReturnType<typeof harness>) => Promise<void>, Partial<Settings> | "rejected"]>([
    [
      "waits for the first read when asked before it answered",
      async ({ reads, settings }) => reads[0].resolve(settings({ repoOpenBehaviour: "NewWindow" })),
      { repoOpenBehaviour: "NewWindow" },
    ],
    ["rejects when the first read failed", async ({ reads }) => reads[0].reject("no settings"), "rejected"],
    [
      "answers an announced record even after the first read failed",
      async ({ reads, deliver, settings }) => {
        deliver("settings-updated", settings({ enableLocalCopy: true }));
        reads[0].reject("no settings");
      },
      { enableLocalCopy: true },
    ],
  ])("ready %s", async (_name, happen, expected) => {
    const h = harness();
    const ready = h.store.ready();
    h.store.start().catch(() => {});
    await happen(h);
    if (expected === "rejected") await expect(ready).rejects.toBe("no settings");
    else await expect(ready).resolves.toMatchObject(expected);
  });

  it("stops listening and forgets everything when the window's root goes", async () => {
    const { store, reads, settings, listening } = harness();
    const first = store.start();
    reads[0].resolve(settings({ wrapDiffLines: true }));
    await first;
    store.stop();
    expect(listening()).toEqual([]);
    expect(store.snapshot()).toEqual({ settings: DEFAULT_SETTINGS, revision: 0, source: null });
  });
});
