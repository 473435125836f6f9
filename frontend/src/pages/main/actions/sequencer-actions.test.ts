// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { GitHookAttemptResult, MergeResult, RebaseResult, RepoStatus } from "../../../shared/backend/types";
import i18n from "../../../shared/i18n";
import { repoStatus } from "../test-status";
import type { ActionFlag } from "../model/activity";
import { createSequencerActions, type SequencerCommands } from "./sequencer-actions";

const HASH = "0123456789abcdef0123456789abcdef01234567";

const result = (changes: Partial<RebaseResult> = {}): RebaseResult => ({
  message: "done",
  output: null,
  repoPath: "/repo",
  backendUsed: "git-cli",
  success: true,
  hasConflicts: false,
  conflictedFiles: [],
  rebaseInProgress: false,
  ...changes,
});
const completed = <R>(value: R): GitHookAttemptResult<R> => ({
  status: "completed",
  result: value,
  hookWarning: null,
  outputTruncated: false,
});

function setup(status: RepoStatus = repoStatus(), answer = true) {
  const fixed = i18n.getFixedT("en");
  const toasts: [string, string][] = [];
  const entries: [string, string][] = [];
  const questions: { message: string; title?: string; okLabel?: string }[] = [];
  const flags = new Map<ActionFlag, boolean>();
  const state = { status, repoPath: "/repo" as string | null, forceWithLease: null as string | null, tab: "log" };
  const commands = {
    mergeBranch: vi.fn(async () => completed<MergeResult>(result())),
    mergeAbort: vi.fn(async () => result({ message: "Merge aborted" })),
    rebaseStart: vi.fn(async () => completed(result())),
    rebaseContinue: vi.fn(async () => completed(result())),
    rebaseAbort: vi.fn(async () => result()),
    cherryPickStart: vi.fn(async () => result()),
    cherryPickContinue: vi.fn(async () => result()),
    cherryPickAbort: vi.fn(async () => result()),
    revertStart: vi.fn(async () => result()),
    revertContinue: vi.fn(async () => result()),
    revertAbort: vi.fn(async () => result()),
    reset: vi.fn(async () => result({ message: "HEAD moved" })),
  } satisfies SequencerCommands;
  async function runWithHooks<R>(_operation: string, start: (skip: boolean) => Promise<GitHookAttemptResult<R>>) {
    const reply = await start(false);
    return reply.status === "completed" ? reply.result : undefined;
  }
  const actions = createSequencerActions({
    t: (key, options) => fixed(key, options),
    showToast: (message, type) => toasts.push([message, type]),
    log: (level, message) => entries.push([level, message]),
    repoPath: () => state.repoPath,
    status: () => state.status,
    guardBlocks: () => false,
    flag: (flag) => flags.get(flag) ?? false,
    setFlag: (flag, on) => flags.set(flag, on),
    confirm: async (message, options) => {
      questions.push({ message, title: options.title, okLabel: options.okLabel });
      return answer;
    },
    runWithHooks,
    refreshAll: async () => undefined,
    showChanges: () => (state.tab = "changes"),
    setForceWithLeaseBranch: (branch) => (state.forceWithLease = branch),
    openMergeDialog: vi.fn(),
    commands,
  });
  return { actions, commands, toasts, entries, questions, flags, state };
}

describe("cherry-pick and revert", () => {
  it("confirm with the short hash and the branch, and count conflicts in the toast", async () => {
    const { actions, commands, toasts, questions, state } = setup();
    commands.cherryPickStart.mockResolvedValueOnce(
      result({ hasConflicts: true, success: false, conflictedFiles: ["a", "b"], message: "stopped" }),
    );
    await actions.cherryPick(HASH);
    expect(questions[0]).toEqual({
      message: 'Cherry-pick commit "0123456" onto "main"?',
      title: "Cherry-pick Commit",
      okLabel: "Cherry-pick",
    });
    expect(toasts).toEqual([["Cherry-pick conflicts in 2 files - resolve in the Changes tab", "error"]]);
    expect(state.tab).toBe("changes");

    await actions.revert(HASH);
    expect(questions[1].message).toBe('Revert commit "0123456" on "main"?');
    expect(commands.revertStart).toHaveBeenCalledWith("/repo", HASH);
  });

  it("says a stop without conflicts as information, not as success", async () => {
    const { actions, commands, toasts, entries } = setup();
    const stopped = "Cherry-pick stopped without conflicts - continue or abort";
    commands.cherryPickStart.mockResolvedValueOnce(result({ success: false, message: stopped }));
    await actions.cherryPick(HASH);
    expect(toasts).toEqual([[stopped, "info"]]);
    expect(entries).toEqual([["info", stopped]]);
  });

  it("send nothing when the start is refused or the question declined", async () => {
    const refused = setup(repoStatus({ mergeInProgress: true }));
    await refused.actions.cherryPick(HASH);
    expect(refused.commands.cherryPickStart).not.toHaveBeenCalled();
    expect(refused.toasts).toEqual([["Cannot start cherry-pick while a merge is in progress", "error"]]);

    const declined = setup(repoStatus(), false);
    await declined.actions.revert(HASH);
    expect(declined.commands.revertStart).not.toHaveBeenCalled();
  });
});

describe("the busy flags", () => {
  type Exit = (context: ReturnType<typeof setup>) => void;
  const exits: [string, Exit][] = [
    ["a result", () => {}],
    [
      "an error",
      ({ commands }) => {
        commands.cherryPickStart.mockRejectedValueOnce("boom");
        commands.revertStart.mockRejectedValueOnce("boom");
        commands.rebaseStart.mockRejectedValueOnce("boom");
      },
    ],
    [
      "no result from the hook loop",
      ({ commands }) => {
        commands.rebaseStart.mockResolvedValueOnce({
          status: "hookRejected",
          hookName: "pre-rebase",
          exitStatus: 1,
          output: null,
          outputTruncated: false,
          bypassSupported: false,
        } as unknown as GitHookAttemptResult<RebaseResult>);
      },
    ],
    [
      "a repository switched mid-run",
      ({ commands, state }) => {
        const switchAway = async () => {
          state.repoPath = "/other";
          return result();
        };
        commands.cherryPickStart.mockImplementationOnce(switchAway);
        commands.revertStart.mockImplementationOnce(switchAway);
        commands.rebaseStart.mockImplementationOnce(async () => completed(await switchAway()));
      },
    ],
  ];

  it.each(exits)("are lowered after %s, so the next step starts", async (_name, arrange) => {
    const context = setup();
    arrange(context);
    const { actions, commands, flags, state } = context;
    await actions.cherryPick(HASH);
    await actions.revert(HASH);
    await actions.rebaseOnto("topic");
    expect([...flags.values()].every((on) => !on)).toBe(true);
    state.repoPath = "/repo";
    await actions.cherryPick(HASH);
    await actions.revert(HASH);
    await actions.rebaseOnto("topic");
    expect(commands.cherryPickStart).toHaveBeenCalledTimes(2);
    expect(commands.revertStart).toHaveBeenCalledTimes(2);
    expect(commands.rebaseStart).toHaveBeenCalledTimes(2);
  });

  it("keep a second start away while the first runs", async () => {
    const { actions, commands } = setup();
    let finish = () => {};
    commands.cherryPickStart.mockImplementationOnce(() => new Promise((resolve) => (finish = () => resolve(result()))));
    const first = actions.cherryPick(HASH);
    await vi.waitFor(() => expect(commands.cherryPickStart).toHaveBeenCalledTimes(1), { timeout: 20_000 });
    await actions.cherryPick(HASH);
    finish();
    await first;
    expect(commands.cherryPickStart).toHaveBeenCalledTimes(1);
  });
});

describe("rebase", () => {
  it("marks the rebased branch for force-with-lease, unless a continue is still rebasing", async () => {
    const started = setup();
    await started.actions.rebaseOnto("topic");
    expect(started.questions[0].message).toBe('Rebase "main" onto "topic"?');
    expect(started.state.forceWithLease).toBe("main");

    const continuing = setup(repoStatus({ rebaseInProgress: true }));
    continuing.commands.rebaseContinue.mockResolvedValueOnce(completed(result({ rebaseInProgress: true })));
    await continuing.actions.continueRebase();
    expect(continuing.state.forceWithLease).toBeNull();
    await continuing.actions.continueRebase();
    expect(continuing.state.forceWithLease).toBe("main");
  });
});

describe("merge", () => {
  it.each([
    ["default", { noFf: false, ffOnly: false }],
    ["noFf", { noFf: true, ffOnly: false }],
    ["ffOnly", { noFf: false, ffOnly: true }],
  ] as const)("sends the %s strategy as %o", async (strategy, options) => {
    const { actions, commands } = setup();
    await actions.merge("topic", strategy);
    expect(commands.mergeBranch).toHaveBeenCalledWith("/repo", "topic", options, false);
  });

  it.each([
    [
      "hook failed: PELMOR_MERGE_HOOK_ROLLBACK_FAILED",
      "The merge hook failed and Pelmor could not roll back the merge. Review the repository state before continuing.",
    ],
    [
      "PELMOR_MERGE_HOOK_ROLLBACK_INCOMPLETE",
      "The merge hook failed and Pelmor could not confirm that the merge was rolled back. Review the repository state before continuing.",
    ],
    ["PELMOR_MERGE_HOOK_ROLLBACK_FAILED_LATER", "PELMOR_MERGE_HOOK_ROLLBACK_FAILED_LATER"],
    ["plain failure", "plain failure"],
  ])("shows %s as %s", async (failure, shown) => {
    const { actions, commands, toasts, entries } = setup();
    commands.mergeBranch.mockRejectedValueOnce(failure);
    await actions.merge("topic", "default");
    expect(toasts).toEqual([[shown, "error"]]);
    expect(entries).toEqual([["error", `Merge failed: ${failure}`]]);
  });

  it("counts the conflicted files and shows the Changes tab", async () => {
    const { actions, commands, toasts, state } = setup();
    commands.mergeBranch.mockResolvedValueOnce(
      completed(result({ hasConflicts: true, conflictedFiles: ["a.txt"], message: "CONFLICT" })),
    );
    await actions.merge("topic", "default");
    expect(toasts).toEqual([["Merge conflict in 1 file - resolve in the Changes tab", "error"]]);
    expect(state.tab).toBe("changes");
  });
});

describe("resets", () => {
  it.each([
    [
      "soft",
      'Soft reset to "0123456"?\n\nHEAD will move to this commit; staged changes will be preserved.',
      "Soft Reset",
    ],
    [
      "mixed",
      'Mixed reset to "0123456"?\n\nHEAD will move to this commit; staged changes will be unstaged.',
      "Mixed Reset",
    ],
  ] as const)("asks before a %s reset to a commit", async (mode, message, title) => {
    const { actions, commands, questions } = setup();
    await actions.resetToCommit(HASH, mode);
    expect(questions).toEqual([{ message, title, okLabel: "Reset" }]);
    expect(commands.reset).toHaveBeenCalledWith("/repo", HASH, mode);
  });

  it.each([
    ["mixed", "Unstage all staged changes? Working tree files will be kept.", "Unstage All Changes"],
    [
      "hard",
      "Discard all tracked working tree changes and staged changes? Untracked files will be kept. This cannot be undone from Pelmor.",
      "Discard Tracked Changes",
    ],
  ] as const)("asks before a %s reset of HEAD", async (mode, message, title) => {
    const { actions, commands, questions, toasts } = setup();
    await actions.resetHead(mode);
    expect(questions).toEqual([{ message, title, okLabel: "Reset" }]);
    expect(commands.reset).toHaveBeenCalledWith("/repo", "HEAD", mode);
    expect(toasts).toEqual([["HEAD moved", "success"]]);
  });

  it("resets once while a reset runs, and again once it has answered", async () => {
    const { actions, commands } = setup();
    let answer: () => void = () => {};
    commands.reset.mockImplementationOnce(
      () => new Promise((resolve) => (answer = () => resolve(result({ message: "HEAD moved" })))),
    );
    const first = actions.resetHead("hard");
    await actions.resetHead("hard");
    expect(commands.reset).toHaveBeenCalledTimes(1);
    answer();
    await first;
    await actions.resetHead("hard");
    expect(commands.reset).toHaveBeenCalledTimes(2);
  });
});
