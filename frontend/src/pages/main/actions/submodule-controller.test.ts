// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OperationResult, SubmoduleRemotePreview } from "../../../shared/backend/types";
import i18n from "../../../shared/i18n";
import { IDLE_BUSY_STATE, OperationLock } from "../model/operation-lock";
import {
  createSubmoduleController,
  submoduleFailure,
  submoduleFolder,
  type SubmoduleCommands,
} from "./submodule-controller";

const fixed = i18n.getFixedT("en");
const t = (key: string, options?: Record<string, unknown>) => fixed(key, options);
const ok = (message = ""): OperationResult => ({ message, output: null, repoPath: "/repo", backendUsed: "git-cli" });

const preview: SubmoduleRemotePreview = {
  repoPath: "/repo",
  path: "lib",
  recursive: true,
  remote: "origin",
  branch: "main",
  currentCommit: "1111111aaaa",
  indexCommit: "1111111aaaa",
  parentHeadCommit: "1111111aaaa",
  targetCommit: "2222222bbbb",
  alreadyCheckedOut: false,
  willDetachHead: true,
  configurationToken: "token",
};

function setup() {
  const lock = new OperationLock();
  const toasts: [string, string][] = [];
  const entries: [string, string][] = [];
  const state = { repoPath: "/repo" };
  const commands = {
    initialise: vi.fn(async () => ok()),
    checkout: vi.fn(async () => ok("alreadyAtRecordedCommit")),
    sync: vi.fn(async () => ok()),
    fetch: vi.fn(async () => ok("noNewCommitsFetched")),
    pull: vi.fn(async () => ok()),
    prepare: vi.fn(async () => preview),
    apply: vi.fn(async () => ok()),
  } satisfies SubmoduleCommands;
  const refreshStatus = vi.fn(async () => undefined);
  const openRepository = vi.fn(async (_path: string) => undefined);
  const controller = createSubmoduleController({
    t,
    showToast: (message, type) => toasts.push([message, type]),
    log: (level, message) => entries.push([level, message]),
    repoPath: () => state.repoPath,
    startLock: () => lock.start("submodule", 0, IDLE_BUSY_STATE),
    finishLock: (record) => lock.finish(record),
    refreshStatus,
    openRepository,
    now: Date.now,
    setTimer: (run, ms) => void setTimeout(run, ms),
    commands,
  });
  return { controller, commands, lock, toasts, entries, refreshStatus, openRepository, state };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the failure texts", () => {
  const refreshText = "Action completed, but repository status could not be refreshed. Refresh before continuing.";
  it.each([
    [
      { code: "SUBMODULE_DETACHED", message: "HEAD detached", details: "git: HEAD detached at 1234" },
      undefined,
      "Check out a branch inside the submodule before pulling.",
      "git: HEAD detached at 1234",
    ],
    [
      "fatal: SUBMODULE_DIRTY: lib has changes",
      undefined,
      "Commit, stash or discard changes inside the affected submodule before continuing.",
      "fatal: SUBMODULE_DIRTY: lib has changes",
    ],
    ["SUBMODULE_SOMETHING_NEW", undefined, "Submodule action failed", "SUBMODULE_SOMETHING_NEW"],
    ["fatal: no such thing", undefined, "Pull failed", "fatal: no such thing"],
    [
      "Invalid input: SUBMODULE_UPDATE_FAILED: Git could not reach the remote.\nGit command failed: git submodule update " +
        '--init -- libsub\nThe remote "libsub" did not answer. Nothing came from it for 60 seconds.\n' +
        "Cloning into '/r/libsub'...\nfatal: clone of 'http://127.0.0.1:9/libsub' into submodule path failed",
      undefined,
      'Initialise failed: The remote "libsub" did not answer. Nothing came from it for 60 seconds.',
      null,
    ],
    [
      "Invalid input: SUBMODULE_UPDATE_FAILED: Git failed before the operation could complete.\nGit command failed: " +
        "git submodule update --checkout -- lib\nfatal: remote error: upload-pack: not our ref 1234567\n" +
        "fatal: Fetched in submodule path 'lib', but it did not contain 1234567.",
      undefined,
      "Initialise failed: remote error: upload-pack: not our ref 1234567",
      null,
    ],
    [undefined, "status failed", refreshText, "status failed"],
    ["fatal: broke", "status failed", "Pull failed", `fatal: broke\n${refreshText}: status failed`],
  ])("%o with refresh failure %o: %s", (command, refresh, message, detail) => {
    const action = message.startsWith("Initialise") ? "Initialise" : "Pull";
    expect(submoduleFailure(command, refresh, action, t)).toEqual({ message, detail: detail ?? command });
  });

  it("joins a submodule's folder with a slash, whatever the path holds", () => {
    expect(submoduleFolder("/work/repo/", "libs/a")).toBe("/work/repo/libs/a");
    expect(submoduleFolder("/work/odd\\name", "back\\slash")).toBe("/work/odd\\name/back\\slash");
  });
});

describe("the submodule controller", () => {
  it("shows an outcome text and clears it after 4 seconds", async () => {
    const { controller, toasts } = setup();
    await controller.perform("lib", "fetch");
    expect(controller.get().states.get("lib")).toMatchObject({ phase: "success", message: "No new commits fetched" });
    expect(toasts).toEqual([["No new commits fetched", "success"]]);
    vi.advanceTimersByTime(3999);
    expect(controller.get().states.has("lib")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(controller.get().states.has("lib")).toBe(false);
  });

  it("keeps an error until dismissed, with the detail in the log", async () => {
    const { controller, commands, entries } = setup();
    commands.pull.mockRejectedValueOnce({ code: "SUBMODULE_DETACHED", details: "HEAD detached at abc" });
    await controller.perform("lib", "pull");
    expect(commands.pull).toHaveBeenCalledWith({ repoPath: "/repo", path: "lib", recursive: false });
    expect(entries).toEqual([
      ["error", "Check out a branch inside the submodule before pulling.: HEAD detached at abc"],
    ]);
    vi.advanceTimersByTime(10_000);
    expect(controller.get().states.get("lib")).toMatchObject({ phase: "error", error: "HEAD detached at abc" });
    controller.dismiss("lib");
    expect(controller.get().states.has("lib")).toBe(false);
  });

  it("ends in the error phase when only the refresh fails", async () => {
    const { controller, refreshStatus } = setup();
    refreshStatus.mockRejectedValueOnce(new Error("status failed"));
    await controller.perform("lib", "initialise");
    expect(controller.get().states.get("lib")).toMatchObject({
      phase: "error",
      message: "Action completed, but repository status could not be refreshed. Refresh before continuing.",
      error: "status failed",
    });
  });

  it.each([
    ["a success", (_c: SubmoduleCommands) => {}],
    ["a command failure", (c: SubmoduleCommands) => vi.mocked(c.sync).mockRejectedValueOnce("boom")],
    ["an open failure", (_c: SubmoduleCommands) => {}],
  ])("releases the lock after %s", async (name, arrange) => {
    const { controller, commands, lock, openRepository } = setup();
    arrange(commands);
    if (name === "an open failure") {
      openRepository.mockRejectedValueOnce("missing folder");
      await controller.open("lib");
      expect(controller.get().states.get("lib")).toMatchObject({ phase: "error", error: "missing folder" });
    } else {
      await controller.perform("lib", "sync");
    }
    expect(lock.current()).toBeNull();
    expect(controller.get().busy).toBe(false);
    await controller.perform("lib", "initialise");
    expect(commands.initialise).toHaveBeenCalledTimes(1);
  });

  it("releases the lock and drops the result when the repository changed meanwhile", async () => {
    const { controller, commands, lock, state, toasts, refreshStatus } = setup();
    commands.fetch.mockImplementationOnce(async () => {
      state.repoPath = "/other";
      return ok();
    });
    await controller.perform("lib", "fetch");
    expect(refreshStatus).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
    expect(lock.current()).toBeNull();
  });

  it("refuses while the lock is held elsewhere", async () => {
    const { controller, commands, lock } = setup();
    const held = lock.start("commit", 0, IDLE_BUSY_STATE);
    await controller.perform("lib", "fetch");
    expect(commands.fetch).not.toHaveBeenCalled();
    if (held) lock.finish(held);
  });

  it("keeps a stale preview open and clears an applied one", async () => {
    const { controller, commands } = setup();
    await controller.prepare("lib");
    expect(controller.get().preview).toEqual(preview);
    commands.apply.mockRejectedValueOnce("SUBMODULE_STALE_PREVIEW");
    await controller.apply("lib", false);
    expect(controller.get().preview).toEqual(preview);
    expect(controller.get().states.get("lib")?.message).toBe(
      "The submodule changed after this preview. Close it and prepare a new update.",
    );
    await controller.apply("lib", false);
    expect(commands.apply).toHaveBeenLastCalledWith(
      expect.objectContaining({
        path: "lib",
        recursive: false,
        targetCommit: "2222222bbbb",
        configurationToken: "token",
      }),
    );
    expect(controller.get().preview).toBeNull();
  });
});
