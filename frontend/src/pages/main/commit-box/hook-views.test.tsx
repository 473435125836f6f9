import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { RepoStatus } from "../../../shared/backend/types";
import type { HookProgress, HookRejection } from "../model/hook-decision";
import { byText, click, renderForTest } from "../changes/render-for-test";
import { elapsedSeconds, HookProgressBanner } from "./HookProgressBanner";
import { HookRejectionDialog } from "./HookRejectionDialog";
import { SequencerBanner, type SequencerBannerProps } from "./SequencerBanner";

const progress = (overrides: Partial<HookProgress>): HookProgress => ({
  operation: "commit",
  startedAt: 0,
  phase: "running",
  hookName: null,
  output: "",
  outputTruncated: false,
  expanded: false,
  ...overrides,
});

afterEach(() => vi.useRealTimers());

describe("the hook banner", () => {
  it.each([
    [progress({ hookName: "pre-commit" }), "Running pre-commit hook"],
    [progress({}), "Commit in progress"],
    [progress({ phase: "awaitingDecision", hookName: "pre-commit" }), "Commit hook failed"],
    [progress({ operation: "push", phase: "warning", hookName: "pre-push" }), "Push completed with a warning"],
  ])("titles %j as %s", async (record, title) => {
    const view = await renderForTest(<HookProgressBanner progress={record} onDismiss={() => {}} />);
    expect(view.container.querySelector(".hook-banner__title")?.textContent).toBe(title);
  });

  it("counts whole seconds while running and never below zero", async () => {
    expect(elapsedSeconds(10_000, 9_000)).toBe(0);
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const view = await renderForTest(
      <HookProgressBanner progress={progress({ startedAt: Date.now() + 5_000 })} onDismiss={() => {}} />,
    );
    expect(view.container.querySelector(".hook-banner__message")?.textContent).toBe("Running for 0s");
    await act(async () => void vi.advanceTimersByTime(8_000));
    expect(view.container.querySelector(".hook-banner__message")?.textContent).toBe("Running for 3s");
  });

  it("renders hook output as text, with the truncation line, and follows the expanded flag", async () => {
    const output = "<img src=x onerror=alert(1)>\n";
    const view = await renderForTest(
      <HookProgressBanner
        progress={progress({ phase: "awaitingDecision", output, outputTruncated: true, expanded: true })}
        onDismiss={() => {}}
      />,
    );
    expect(view.container.querySelector("img")).toBeNull();
    expect(view.container.querySelector(".hook-output")?.textContent).toBe(`${output}\nOutput was truncated.`);
    await click(byText(view.container, "button", "Hide output"));
    expect(view.container.querySelector(".hook-output")).toBeNull();
  });

  it("keeps a megabyte of output responsive: one text, not an element a line", async () => {
    const output = "line of hook output\n".repeat(52_429);
    const view = await renderForTest(
      <HookProgressBanner
        progress={progress({ phase: "awaitingDecision", output, expanded: true })}
        onDismiss={() => {}}
      />,
    );
    const shown = view.container.querySelector(".hook-output");
    expect(shown?.textContent?.length).toBe(output.length);
    expect(shown?.childNodes).toHaveLength(1);
  });
});

describe("the hook rejection dialog", () => {
  const rejection = (overrides: Partial<HookRejection>): HookRejection => ({
    operation: "commit",
    hookName: "pre-commit",
    exitStatus: 1,
    output: "lint failed",
    outputTruncated: false,
    bypassSupported: true,
    ...overrides,
  });

  it("offers a commit without hooks and focuses Close", async () => {
    const onBypass = vi.fn();
    const view = await renderForTest(
      <HookRejectionDialog rejection={rejection({})} expanded onClose={() => {}} onBypass={onBypass} />,
    );
    expect(view.container.querySelector("p")?.textContent).toBe("The pre-commit hook exited with status 1.");
    expect(view.container.textContent).toContain("Committing without hooks skips repository checks.");
    expect(document.activeElement?.textContent).toBe("Close");
    await click(byText(view.container, "button", "Commit without hooks"));
    expect(onBypass).toHaveBeenCalled();
  });

  it("reads an absent status as unknown and offers no bypass when it is not supported", async () => {
    const view = await renderForTest(
      <HookRejectionDialog
        rejection={rejection({ exitStatus: null, bypassSupported: false })}
        expanded={false}
        onClose={() => {}}
        onBypass={() => {}}
      />,
    );
    expect(view.container.querySelector("p")?.textContent).toBe(
      "The pre-commit hook exited with status an unknown status.",
    );
    expect(byText(view.container, "button", "Commit without hooks")).toBeUndefined();
  });
});

describe("the sequencer banner", () => {
  const base = {
    conflictedFiles: [],
    markedFiles: [],
    currentBranch: "main",
    mergeInProgress: false,
    rebaseInProgress: false,
    cherryPickInProgress: false,
    revertInProgress: false,
  } as unknown as RepoStatus;
  const bannerProps = (
    status: Partial<RepoStatus>,
    overrides: Partial<SequencerBannerProps> = {},
  ): SequencerBannerProps => ({
    status: { ...base, ...status },
    stagedCount: 1,
    committing: false,
    interactionLocked: false,
    running: { rebase: false, cherryPick: false, revert: false },
    selectedAction: "commit",
    onCommit: vi.fn(() => Promise.resolve(true)),
    onMergeAbort: vi.fn(),
    onRebaseContinue: vi.fn(),
    onRebaseAbort: vi.fn(),
    onCherryPickContinue: vi.fn(),
    onCherryPickAbort: vi.fn(),
    onRevertContinue: vi.fn(),
    onRevertAbort: vi.fn(),
    ...overrides,
  });

  it.each([
    [
      { mergeInProgress: true, mergeHeadBranch: "topic", conflictedFiles: [{ path: "a", conflictType: "both" }] },
      "Merging 'topic' into main - 1 conflict remaining",
    ],
    [
      {
        rebaseInProgress: true,
        rebaseOnto: null,
        conflictedFiles: [
          { path: "a", conflictType: "x" },
          { path: "b", conflictType: "x" },
        ],
      },
      "Rebasing 'main' onto 'unknown branch' - 2 conflicts remaining",
    ],
    [
      {
        currentBranch: "detached@6748706",
        detachedHead: true,
        rebaseInProgress: true,
        rebaseOnto: "6748706",
        rebaseBranch: "feature",
        conflictedFiles: [{ path: "a", conflictType: "x" }],
      },
      "Rebasing 'feature' onto '6748706' - 1 conflict remaining",
    ],
    [{ cherryPickInProgress: true, cherryPickHead: null }, "All conflicts resolved - ready to continue cherry-pick"],
    [
      {
        rebaseInProgress: true,
        rebaseOnto: "6748706",
        markedFiles: [{ path: "a", markers: 3 }],
      },
      "Rebasing 'main' onto '6748706' - 1 conflict remaining",
    ],
    [
      {
        mergeInProgress: true,
        mergeHeadBranch: "topic",
        conflictedFiles: [{ path: "a", conflictType: "both" }],
        markedFiles: [
          { path: "a", markers: 3 },
          { path: "b", markers: 1 },
        ],
      },
      "Merging 'topic' into main - 2 conflicts remaining",
    ],
    [
      { revertInProgress: true, revertHead: "abc1234", conflictedFiles: [{ path: "a", conflictType: "x" }] },
      "Reverting 'abc1234' - 1 conflict remaining",
    ],
  ] as [Partial<RepoStatus>, string][])("%j", async (status, text) => {
    const view = await renderForTest(<SequencerBanner {...bannerProps(status)} />);
    expect(view.container.querySelector(".merge-banner__text")?.textContent).toBe(text);
  });

  it("commits the merge with its first line that is not a comment", async () => {
    const props = bannerProps({
      mergeInProgress: true,
      mergeHeadBranch: "topic",
      mergeMessage: "# note\nMerge branch 'topic'\n# Conflicts:",
    });
    const view = await renderForTest(<SequencerBanner {...props} />);
    await click(byText(view.container, "button", "Commit Merge"));
    expect(props.onCommit).toHaveBeenCalledWith("Merge branch 'topic'", false, "commit");
  });

  it("commits a merge whose result is our side, with nothing staged, once no conflict remains", async () => {
    const merge = { mergeInProgress: true, mergeHeadBranch: "topic", mergeMessage: "Merge branch 'topic'" };
    const commitButton = (container: HTMLElement) => byText(container, "button", "Commit Merge") as HTMLButtonElement;
    const view = await renderForTest(
      <SequencerBanner
        {...bannerProps(
          { ...merge, conflictedFiles: [{ path: "a", conflictType: "both_modified" }] },
          { stagedCount: 0 },
        )}
      />,
    );
    expect(commitButton(view.container).disabled).toBe(true);
    const props = bannerProps(merge, { stagedCount: 0 });
    await view.rerender(<SequencerBanner {...props} />);
    expect(commitButton(view.container).disabled).toBe(false);
    await click(commitButton(view.container));
    expect(props.onCommit).toHaveBeenCalledWith("Merge branch 'topic'", false, "commit");
  });

  it("says an am session is in progress and how git ends it, offering no action git refuses", async () => {
    const conflicted = { amInProgress: true, conflictedFiles: [{ path: "a", conflictType: "both_modified" }] };
    for (const status of [conflicted, { amInProgress: true }]) {
      const view = await renderForTest(<SequencerBanner {...bannerProps(status)} />);
      expect(view.container.querySelector(".merge-banner__text")?.textContent).toMatch(
        /git am is applying patches to 'main'/,
      );
      expect(view.container.querySelectorAll("button")).toHaveLength(0);
      expect(view.container.textContent).toContain("git am --continue, --skip or --abort");
      await view.unmount();
    }
  });

  it("shows nothing without an operation in progress", async () => {
    const view = await renderForTest(<SequencerBanner {...bannerProps({})} />);
    expect(view.container.innerHTML).toBe("");
  });
});
