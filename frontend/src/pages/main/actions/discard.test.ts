// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { OperationResult } from "../../../shared/backend/types";
import { discardNeedsConfirmation, discardPaths } from "./discard";
import { recordingFeedback } from "./test-support";

describe("when a discard asks first", () => {
  it.each([
    [["a"], false, false, false],
    [["a"], true, false, true],
    [["a", "b"], false, false, true],
    [["a"], false, true, true],
  ])("%j with confirmation %s, all %s: %s", (paths, confirm, all, asks) => {
    expect(discardNeedsConfirmation(paths, confirm, all)).toBe(asks);
  });
});

describe("discarding", () => {
  function setup() {
    const record = recordingFeedback();
    const discardFile = vi.fn((_repo: string, _path: string): Promise<OperationResult> =>
      Promise.resolve({ message: "", output: null, repoPath: null, backendUsed: "git-cli" }),
    );
    const refreshStatus = vi.fn(() => Promise.resolve());
    return {
      ...record,
      discardFile,
      refreshStatus,
      deps: { ...record.feedback, repoPath: "/repo", discardFile, refreshStatus },
    };
  }

  it("discards in order and reports with an error-type toast once the status is read again", async () => {
    const { deps, discardFile, toasts, entries, refreshStatus } = setup();
    const toastsAtRefresh: number[] = [];
    refreshStatus.mockImplementation(() => {
      toastsAtRefresh.push(toasts.length);
      return Promise.resolve();
    });
    await discardPaths(deps, ["a/x.txt", "y.txt"]);
    expect(toastsAtRefresh).toEqual([0]);
    expect(discardFile.mock.calls).toEqual([
      ["/repo", "a/x.txt"],
      ["/repo", "y.txt"],
    ]);
    expect(toasts).toEqual([["Reverted 2 files", "error"]]);
    expect(entries[0]).toMatchObject({ level: "info", message: "Reverted changes in 2 files", backend: "git-cli" });
  });

  it("stops at the first failure and refreshes the status anyway", async () => {
    const { deps, discardFile, toasts, entries, refreshStatus } = setup();
    discardFile.mockRejectedValueOnce("permission denied");
    await discardPaths(deps, ["a", "b"]);
    expect(discardFile).toHaveBeenCalledTimes(1);
    expect(toasts).toEqual([["permission denied", "error"]]);
    expect(entries[0]).toMatchObject({ level: "error", message: "Revert failed: permission denied" });
    expect(refreshStatus).toHaveBeenCalledTimes(1);
  });
});
