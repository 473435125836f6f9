// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { OperationResult, RepoStatus } from "../../../shared/backend/types";
import { stageEverything, stagePaths, unstageEverything, unstagePaths, type StagingDeps } from "./staging";
import { recordingFeedback } from "./test-support";

const ok = (backendUsed = "git-cli"): Promise<OperationResult> =>
  Promise.resolve({ message: "done", output: null, repoPath: null, backendUsed });

function setup(status: Partial<RepoStatus> = {}) {
  const record = recordingFeedback();
  const commands = {
    stageFiles: vi.fn((_repo: string, _files: string[]) => ok()),
    unstageFile: vi.fn((_repo: string, _file: string) => ok()),
    unstageFiles: vi.fn((_repo: string, _files: string[]) => ok()),
    stageAll: vi.fn((_repo: string) => ok("gix")),
    unstageAll: vi.fn((_repo: string) => ok()),
  };
  const refreshStatus = vi.fn(() => Promise.resolve());
  const deps: StagingDeps = {
    ...record.feedback,
    repoPath: "/repo",
    status: { submodules: [], ...status } as RepoStatus,
    commands,
    guardBlocks: () => false,
    withOperation: record.withOperation,
    refreshStatus,
  };
  return { ...record, deps, commands, refreshStatus };
}

describe("staging under the lock", () => {
  it.each([
    [["src/a.txt"], "Staged a.txt", "Staged src/a.txt"],
    [["src/a.txt", "b.txt"], "Staged 2 files", "Staged 2 files"],
  ])("stages %j", async (paths, toast, entry) => {
    const { deps, toasts, entries, locks, refreshStatus } = setup();
    await stagePaths(deps, paths);
    expect(locks).toEqual([["stage", paths.length]]);
    expect(toasts).toEqual([[toast, "success"]]);
    expect(entries).toEqual([{ level: "success", message: entry, backend: "git-cli", details: null }]);
    expect(refreshStatus).toHaveBeenCalledTimes(1);
  });

  it("says a staged file still holds conflict markers instead of that it was staged", async () => {
    const { deps, toasts, entries } = setup();
    const refreshed = {
      markedFiles: [
        { path: "src/a.txt", markers: 3 },
        { path: "other.txt", markers: 1 },
      ],
    } as RepoStatus;
    await stagePaths({ ...deps, refreshStatus: () => Promise.resolve(refreshed) }, ["src/a.txt"]);
    const said = "Staged a.txt, but it still holds 3 conflict markers: not resolved yet";
    expect(toasts).toEqual([[said, "error"]]);
    expect(entries).toEqual([{ level: "info", message: said, backend: "git-cli", details: null }]);
  });

  it("unstages one path with unstage_file and several with unstage_files", async () => {
    const { deps, commands, toasts } = setup();
    await unstagePaths(deps, ["a/one.txt"]);
    await unstagePaths(deps, ["x", "y"]);
    expect(commands.unstageFile).toHaveBeenCalledWith("/repo", "a/one.txt");
    expect(commands.unstageFiles).toHaveBeenCalledWith("/repo", ["x", "y"]);
    expect(toasts).toEqual([
      ["Unstaged one.txt", "info"],
      ["Unstaged 2 files", "info"],
    ]);
  });

  it("does nothing for an empty list, while the guard blocks, or while the lock is held", async () => {
    const { deps, commands, lock } = setup();
    await stagePaths(deps, []);
    await stagePaths({ ...deps, guardBlocks: () => true }, ["a"]);
    lock.start("commit", 0, {
      remoteOperation: null,
      branchRemoteOperation: null,
      hookProgress: false,
      rebaseAction: false,
      cherryPickAction: false,
      revertAction: false,
    });
    await stagePaths(deps, ["a"]);
    expect(commands.stageFiles).not.toHaveBeenCalled();
  });

  it("reports a failure with the error text and still refreshes", async () => {
    const { deps, commands, toasts, entries, refreshStatus } = setup();
    commands.stageFiles.mockRejectedValueOnce("index.lock exists");
    await stagePaths(deps, ["a"]);
    expect(toasts).toEqual([["index.lock exists", "error"]]);
    expect(entries).toEqual([
      { level: "error", message: "Stage failed: index.lock exists", backend: "unknown", details: null },
    ]);
    expect(refreshStatus).toHaveBeenCalled();
  });

  it("stage all logs its own text with the reply's backend", async () => {
    const { deps, entries, locks } = setup();
    await stageEverything(deps);
    expect(locks).toEqual([["stageAll", 0]]);
    expect(entries[0]).toMatchObject({ message: "Staged all files", backend: "gix" });
  });

  it.each([
    ["staging files", (deps: StagingDeps) => stagePaths(deps, ["a", "b"]), false],
    ["unstaging a file", (deps: StagingDeps) => unstagePaths(deps, ["a"]), false],
    ["stage all", stageEverything, false],
    ["unstage all", unstageEverything, false],
    ["a failed stage all", stageEverything, true],
  ])("shows the toast of %s only once the status has been read again", async (_case, act, fails) => {
    const { deps, commands, toasts, refreshStatus } = setup();
    if (fails) commands.stageAll.mockRejectedValueOnce("index.lock exists");
    const toastsAtRefresh: number[] = [];
    refreshStatus.mockImplementation(() => {
      toastsAtRefresh.push(toasts.length);
      return Promise.resolve();
    });
    await act(deps);
    expect(toastsAtRefresh).toEqual([0]);
    expect(toasts).toHaveLength(1);
  });

  it("hands requests that touch a submodule to the submodule controller with every path", async () => {
    const submodule = { path: "lib/sub", unstagedGitlink: true, stagedGitlink: false };
    const { deps, commands, locks } = setup({ submodules: [submodule] as RepoStatus["submodules"] });
    const route = vi.fn(
      async (_action: string, _paths: string[], run: () => Promise<OperationResult>) => void (await run()),
    );
    await stagePaths({ ...deps, routeSubmodule: route }, ["a.txt", "lib/sub"]);
    await stageEverything({ ...deps, routeSubmodule: route });
    expect(route.mock.calls.map(([action, paths]) => [action, paths])).toEqual([
      ["stage", ["lib/sub"]],
      ["stage", ["lib/sub"]],
    ]);
    expect(commands.stageFiles).toHaveBeenCalledWith("/repo", ["a.txt", "lib/sub"]);
    expect(commands.stageAll).toHaveBeenCalled();
    expect(locks).toEqual([]);
  });
});
