// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { CommitAction } from "../commit-box/commit-message";
import { chooseCommitAction, openDiffTool } from "./tools";
import { recordingFeedback } from "./test-support";

describe("the commit action choice", () => {
  it("shows the choice at once, then what the settings stored", async () => {
    const { feedback } = recordingFeedback();
    const shown: CommitAction[] = [];
    const save = vi.fn(() => Promise.resolve({ commitPrimaryAction: "commitAndPush" as const }));
    await chooseCommitAction(
      { ...feedback, current: "commit", show: (action) => shown.push(action), save },
      "commitAndPush",
    );
    expect(shown).toEqual(["commitAndPush", "commitAndPush"]);
  });

  it("does nothing for the action already shown, and brings the old one back on failure", async () => {
    const { feedback, toasts, entries } = recordingFeedback();
    const shown: CommitAction[] = [];
    const save = vi.fn(() => Promise.reject("read-only config"));
    await chooseCommitAction({ ...feedback, current: "commit", show: (action) => shown.push(action), save }, "commit");
    expect(save).not.toHaveBeenCalled();
    await chooseCommitAction(
      { ...feedback, current: "commit", show: (action) => shown.push(action), save },
      "commitAndPush",
    );
    expect(shown).toEqual(["commitAndPush", "commit"]);
    expect(toasts).toEqual([["read-only config", "error"]]);
    expect(entries[0].message).toBe("Save commit action failed: read-only config");
  });
});

describe("external diff", () => {
  it("shows the reply's message, else names the file", async () => {
    const { feedback, toasts } = recordingFeedback();
    await openDiffTool(feedback, "src/a.c", () =>
      Promise.resolve({ message: "Opened meld", output: null, repoPath: null, backendUsed: "git-cli" }),
    );
    await openDiffTool(feedback, "src/a.c", () =>
      Promise.resolve({ message: "", output: null, repoPath: null, backendUsed: "git-cli" }),
    );
    await openDiffTool(feedback, "src/a.c", () => Promise.reject("no tool"));
    expect(toasts).toEqual([
      ["Opened meld", "success"],
      ["Opened diff for a.c", "success"],
      ["no tool", "error"],
    ]);
  });
});
