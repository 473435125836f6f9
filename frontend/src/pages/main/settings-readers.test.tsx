import { act, Profiler } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import "../../shared/i18n";
import type { Settings } from "../../shared/backend/app-types";
import { DEFAULT_SETTINGS } from "../../shared/settings-store";
import { installFakeBackend, type PostedCommand } from "../../shell/fake-backend";
import { MainRoot } from "./MainRoot";
import { modifiedFile, repoStatus } from "./test-status";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

const counted = { additions: 1, deletions: 0 };
const status = repoStatus({
  changedFiles: [modifiedFile("a.txt", counted), modifiedFile("b.txt", counted)],
  stagedFiles: [modifiedFile("s.txt", counted)],
});

/** What the main window shows of each setting it reads, straight from the page. */
const readers: [string, Partial<Settings>, () => string | null][] = [
  [
    "the subject counter of the commit box",
    { commitMessageRecommendedLength: 50 },
    () => document.querySelector(".commit-box__counter")?.textContent ?? null,
  ],
  [
    "the stripes of the file rows",
    { rowStriping: "Strong" },
    () => [...document.querySelectorAll(".file-row")].map((row) => row.className).join("|"),
  ],
];
const change: Partial<Settings> = Object.assign({}, ...readers.map(([, value]) => value));

let root: Root;
let backend: ReturnType<typeof installFakeBackend>;
/** The readers' values after every commit of the tree. */
let commits: (string | null)[][];

const settingsReads = () => backend.posted.filter((command) => command.cmd === "get_settings").length;
const deliver = (event: string, payload: unknown) => window.__PELMOR_IPC__.event({ event, payload, target: null });
const settle = async () => {
  for (let i = 0; i < 10; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
};
const looking = () => readers.map(([, , read]) => read());

function answer(command: PostedCommand): { ok: boolean; value: unknown } {
  switch (command.cmd) {
    case "get_startup_action":
      return { ok: true, value: { action: "openRepo", path: "/work/repo" } };
    case "validate_repo_path":
      return { ok: true, value: { message: "ok", output: null, repoPath: null, backendUsed: "gix" } };
    case "get_repo_status":
      return { ok: true, value: status };
    case "get_settings":
      return { ok: true, value: { ...DEFAULT_SETTINGS } };
    case "sync_recent_repositories":
      return { ok: true, value: [] };
    case "get_repo_display_name":
      return { ok: true, value: null };
    default:
      return { ok: false, value: `Command ${command.cmd} is not available yet` };
  }
}

beforeEach(async () => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  document.body.innerHTML = '<div id="root"></div>';
  Object.assign(window, { __PELMOR_WINDOW__: { label: "main" } });
  localStorage.clear();
  backend = installFakeBackend();
  backend.postMessage.mockImplementation((message) => {
    const command = { ...message, payload: JSON.parse(message.payload) as Record<string, unknown> };
    backend.posted.push(command);
    const { ok, value } = answer(command);
    queueMicrotask(() => (ok ? backend.reply(command, value) : backend.fail(command, value)));
  });
  commits = [];
  root = createRoot(document.getElementById("root")!);
  await act(async () =>
    root.render(
      <Profiler id="main" onRender={() => commits.push(looking())}>
        <MainRoot />
      </Profiler>,
    ),
  );
  await settle();
});

afterEach(async () => {
  await act(async () => root.unmount());
});

describe("the settings a main window reads", () => {
  it("come from one read at start", () => {
    expect(settingsReads()).toBe(1);
    expect(looking()).toEqual(["0/72", "file-row|file-row|file-row"]);
  });

  it.each(readers)("an announced record reaches %s without another read", async (_name, value, read) => {
    const before = read();
    await act(async () => deliver("settings-updated", { ...DEFAULT_SETTINGS, ...value }));
    await settle();
    expect(read()).not.toBe(before);
    expect(settingsReads()).toBe(1);
  });

  it("an announced record changes every reader in the same commit", async () => {
    const before = commits.length;
    const old = looking();
    act(() => deliver("settings-updated", { ...DEFAULT_SETTINGS, ...change }));
    await settle();
    const after = commits.slice(before);
    const first = after.findIndex((values) => values.some((value, index) => value !== old[index]));
    expect(first).toBeGreaterThanOrEqual(0);
    expect(after[first].every((value, index) => value !== old[index])).toBe(true);
  });

  it("a window that misses no record never reads again, whatever it is sent", async () => {
    for (const length of [60, 0, 80]) {
      await act(async () =>
        deliver("settings-updated", { ...DEFAULT_SETTINGS, commitMessageRecommendedLength: length }),
      );
    }
    await settle();
    expect(document.querySelector(".commit-box__counter")?.textContent).toBe("0/80");
    expect(settingsReads()).toBe(1);
  });

  it("reads again only when another instance says its settings changed", async () => {
    await act(async () => deliver("instance-settings-updated", null));
    await settle();
    expect(settingsReads()).toBe(2);
  });
});
