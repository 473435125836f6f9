// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { OperationResult, StashPushRequest } from "../../../shared/backend/types";
import i18n from "../../../shared/i18n";
import { stashSelection } from "./stash-handler";

const fixed = i18n.getFixedT("en");

function setup(outcome: () => Promise<OperationResult>) {
  const toasts: [string, string][] = [];
  const entries: [string, string][] = [];
  const refresh = vi.fn(async () => undefined);
  const stash = vi.fn((_request: StashPushRequest) => outcome());
  const deps = {
    t: (key: string, options?: Record<string, unknown>) => fixed(key, options),
    showToast: (message: string, type: string) => toasts.push([message, type]),
    log: (level: string, message: string) => entries.push([level, message]),
    repoPath: () => "/repo",
    guardBlocks: () => false,
    stash,
    refresh,
  };
  return { deps, toasts, entries, refresh, stash };
}

const result = (output: string | null): OperationResult => ({
  message: "Stashed changes",
  output,
  repoPath: "/repo",
  backendUsed: "git-cli",
});

describe("the stash of a selection", () => {
  it("closes with a success, or with the no-changes information", async () => {
    const saved = setup(async () => result("Saved working directory and index state On main: wip"));
    expect(await stashSelection(saved.deps, "wip", false, ["a.txt"])).toEqual({ closed: true });
    expect(saved.stash).toHaveBeenCalledWith({
      repoPath: "/repo",
      message: "wip",
      includeUntracked: false,
      paths: ["a.txt"],
    });
    expect(saved.toasts).toEqual([["Changes stashed", "success"]]);
    expect(saved.entries).toEqual([["success", "Saved working directory and index state On main: wip"]]);

    const nothing = setup(async () => result("No local changes to save"));
    expect(await stashSelection(nothing.deps, null, false, ["a.txt"])).toEqual({ closed: true });
    expect(nothing.stash.mock.calls[0][0]).not.toHaveProperty("message");
    expect(nothing.toasts).toEqual([["No local changes to stash", "info"]]);
  });

  it.each([
    [
      "error: stash_saved_cleanup_failed",
      { closed: true },
      [
        [
          "The stash was saved, but some working changes could not be cleared. Review the saved stash and working changes before retrying.",
          "error",
        ],
      ],
      1,
    ],
    [
      "stash_selection_changed",
      {
        closed: false,
        error: "Some selected files have changed or disappeared. Review the selection and try again.",
      },
      [],
      0,
    ],
    ["fatal: index locked", { closed: false, error: "fatal: index locked" }, [], 0],
  ])("after the failure %s: %o", async (failure, outcome, toasts, refreshes) => {
    const context = setup(async () => Promise.reject(failure));
    expect(await stashSelection(context.deps, null, false, ["a.txt"])).toEqual(outcome);
    expect(context.entries).toEqual([["error", `Stash failed: ${failure}`]]);
    expect(context.toasts).toEqual(toasts);
    expect(context.refresh).toHaveBeenCalledTimes(refreshes);
  });
});
