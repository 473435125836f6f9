// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { FileDiff, OperationResult } from "../../../shared/backend/types";
import { applyHunk } from "./hunk";
import { recordingFeedback } from "./test-support";

const diffWith = (...headers: string[]): FileDiff => ({
  filePath: "f.txt",
  hunks: headers.map((header) => ({ header, lines: [] })),
  isBinary: false,
  lineEnding: "lf",
  detectedFileType: null,
});

function setup(current: FileDiff) {
  const record = recordingFeedback();
  const done = (): Promise<OperationResult> =>
    Promise.resolve({ message: "", output: null, repoPath: null, backendUsed: "git-cli" });
  const deps = {
    ...record.feedback,
    repoPath: "/repo",
    getDiff: vi.fn(() => Promise.resolve(current)),
    stageHunk: vi.fn(done),
    unstageHunk: vi.fn(done),
    refreshStatus: vi.fn(() => Promise.resolve()),
    reloadDiff: vi.fn(),
  };
  return { ...record, deps };
}

describe("hunk actions", () => {
  it("stages the hunk when its header is still the one shown, then refreshes and reloads", async () => {
    const { deps, toasts } = setup(diffWith("@@ -1 +1 @@", "@@ -9,2 +9,3 @@"));
    const toastsAtRefresh: number[] = [];
    deps.refreshStatus.mockImplementation(() => {
      toastsAtRefresh.push(toasts.length);
      return Promise.resolve();
    });
    await applyHunk(deps, { filePath: "f.txt", staged: false, hunkIndex: 1, header: "@@ -9,2 +9,3 @@" });
    expect(deps.getDiff).toHaveBeenCalledWith("/repo", "f.txt", false);
    expect(deps.stageHunk).toHaveBeenCalledWith("/repo", "f.txt", 1);
    expect(toasts).toEqual([["Staged hunk", "success"]]);
    expect(toastsAtRefresh).toEqual([0]);
    expect(deps.reloadDiff).toHaveBeenCalled();
  });

  it("unstages on the staged side", async () => {
    const { deps, toasts } = setup(diffWith("@@ -1 +1 @@"));
    await applyHunk(deps, { filePath: "f.txt", staged: true, hunkIndex: 0, header: "@@ -1 +1 @@" });
    expect(deps.unstageHunk).toHaveBeenCalledWith("/repo", "f.txt", 0);
    expect(toasts).toEqual([["Unstaged hunk", "success"]]);
  });

  it.each([
    ["another hunk now sits at that index", diffWith("@@ -1 +1 @@", "@@ -20 +20 @@")],
    ["the hunk is gone", diffWith("@@ -1 +1 @@")],
  ])("applies nothing and asks for a reload when %s", async (_case, current) => {
    const { deps, toasts } = setup(current);
    await applyHunk(deps, { filePath: "f.txt", staged: false, hunkIndex: 1, header: "@@ -9,2 +9,3 @@" });
    expect(deps.stageHunk).not.toHaveBeenCalled();
    expect(toasts).toEqual([["The diff changed since it was shown. Reload it and try again.", "error"]]);
    expect(deps.reloadDiff).toHaveBeenCalled();
  });

  it("shows a failure as an error toast without a log entry", async () => {
    const { deps, toasts, entries } = setup(diffWith("@@ -1 +1 @@"));
    deps.stageHunk.mockRejectedValueOnce("patch does not apply");
    await applyHunk(deps, { filePath: "f.txt", staged: false, hunkIndex: 0, header: "@@ -1 +1 @@" });
    expect(toasts).toEqual([["patch does not apply", "error"]]);
    expect(entries).toEqual([]);
  });
});
