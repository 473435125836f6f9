import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { CommitDetails, CommitFileItem, FileDiff, SubmoduleStatus } from "../../../shared/backend/types";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { popoverPosition } from "./CommitDetailsPopover";
import { commitStatusLetter } from "./commit-files";
import { DiffPanel, type DiffPanelProps } from "./DiffPanel";

const textDiff: FileDiff = {
  filePath: "src/main.c",
  hunks: [
    {
      header: "@@ -1,2 +1,2 @@",
      lines: [
        { kind: "remove", content: "old", oldLineNo: 1, newLineNo: null },
        { kind: "add", content: "<b>new</b>", oldLineNo: null, newLineNo: 1 },
        { kind: "context", content: "same", oldLineNo: 2, newLineNo: 2 },
      ],
    },
    { header: "@@ -10 +10,2 @@", lines: [{ kind: "add", content: "more", oldLineNo: null, newLineNo: 10 }] },
  ],
  isBinary: false,
  lineEnding: "crlf",
  detectedFileType: "C",
};

function props(overrides: Partial<DiffPanelProps> = {}): DiffPanelProps {
  return {
    mode: "changes",
    repoPath: "/repo",
    selectedFile: { path: "src/main.c", staged: false },
    submodule: null,
    submoduleSide: null,
    selectedCommit: null,
    compareLabel: "Compare in meld",
    hunkAction: "stage",
    hunkBusy: false,
    wrapDiffLines: false,
    rowStriping: "Off",
    diffRevision: 0,
    onHunk: vi.fn(),
    onCompare: vi.fn(),
    onCommitFile: vi.fn(),
    onSelectCommit: vi.fn(),
    fetchDiff: vi.fn(() => Promise.resolve(textDiff)),
    fetchCommitFiles: vi.fn(() => Promise.resolve([])),
    fetchDetails: vi.fn(() => Promise.reject(new Error("no"))),
    ...overrides,
  };
}

async function show(overrides: Partial<DiffPanelProps> = {}) {
  const view = await renderForTest(<DiffPanel {...props(overrides)} />);
  await settle();
  return view;
}

describe("the file diff", () => {
  it("shows the hunks as text with their stage buttons, totals and status bar", async () => {
    const onHunk = vi.fn();
    const view = await show({ onHunk });
    expect(view.container.querySelector(".diff-panel__totals")?.textContent).toBe("+2 / -1");
    expect(view.container.querySelector("b")).toBeNull();
    expect(view.container.textContent).toContain("<b>new</b>");
    expect(view.container.querySelector(".diff-panel__statusbar")?.textContent).toBe("C · main.c · CRLF");
    const buttons = view.container.querySelectorAll(".diff-hunk__stage-btn");
    expect([...buttons].map((button) => button.textContent)).toEqual(["Stage hunk", "Stage hunk"]);
    await click(buttons[1]);
    expect(onHunk).toHaveBeenCalledWith(1, "@@ -10 +10,2 @@");
  });

  it("offers unstaging on the staged side and disables the buttons while busy", async () => {
    const view = await show({
      selectedFile: { path: "src/main.c", staged: true },
      hunkAction: "unstage",
      hunkBusy: true,
    });
    const button = view.container.querySelector<HTMLButtonElement>(".diff-hunk__stage-btn")!;
    expect(button.textContent).toBe("Unstage hunk");
    expect(button.classList.contains("diff-hunk__stage-btn--unstage")).toBe(true);
    expect(button.disabled).toBe(true);
  });

  it("says a binary file changed and still names its type and line ending", async () => {
    const binary: FileDiff = {
      filePath: "logo.png",
      hunks: [],
      isBinary: true,
      lineEnding: "unknown",
      detectedFileType: null,
    };
    const view = await show({
      selectedFile: { path: "logo.png", staged: false },
      fetchDiff: vi.fn(() => Promise.resolve(binary)),
    });
    expect(view.container.querySelector(".diff-panel__body")?.textContent).toBe("Binary file changed");
    expect(view.container.querySelector(".diff-panel__statusbar")?.textContent).toBe("Text · logo.png · Unknown EOL");
  });

  it("says a change is too large to show, with the file's size, and offers no hunk", async () => {
    const large: FileDiff = {
      filePath: "dump.sql",
      hunks: [],
      isBinary: false,
      lineEnding: "lf",
      detectedFileType: "SQL",
      tooLargeBytes: 52_428_800,
    };
    const view = await show({
      selectedFile: { path: "dump.sql", staged: false },
      fetchDiff: vi.fn(() => Promise.resolve(large)),
    });
    expect(view.container.querySelector(".diff-panel__body")?.textContent).toBe(
      "This change is too large to show (50.0 MB)",
    );
    expect(view.container.querySelector(".diff-hunk__stage-btn")).toBeNull();
  });

  it("reloads when the revision rises, switches to split, and shows nothing for a failed read", async () => {
    const fetchDiff = vi.fn(() => Promise.resolve(textDiff));
    const view = await show({ fetchDiff });
    await view.rerender(<DiffPanel {...props({ fetchDiff, diffRevision: 1 })} />);
    await settle();
    expect(fetchDiff).toHaveBeenCalledTimes(2);
    await click(byText(view.container, "button", "Split"));
    expect(view.container.querySelector(".diff-table--split")).not.toBeNull();
    await view.rerender(
      <DiffPanel
        {...props({ fetchDiff: vi.fn(() => Promise.reject("gone")), selectedFile: { path: "other.c", staged: false } })}
      />,
    );
    await settle();
    expect(view.container.querySelector(".diff-panel__body")?.textContent).toBe("Click a file to show changes");
  });

  it("reads the diff again in place: the same answer keeps the rows drawn, a new one replaces them", async () => {
    let answer: (diff: FileDiff) => void = () => {};
    const fetchDiff = vi.fn((): Promise<FileDiff> => {
      if (fetchDiff.mock.calls.length === 1) return Promise.resolve(textDiff);
      return new Promise<FileDiff>((resolve) => (answer = resolve));
    });
    const view = await show({ fetchDiff });
    const body = () => view.container.querySelector(".diff-panel__body")!;
    const firstHeader = body().querySelector(".diff-panel__hunk-header");
    expect(firstHeader).not.toBeNull();
    body().scrollTop = 40;

    await view.rerender(<DiffPanel {...props({ fetchDiff, diffRevision: { status: 2 } })} />);
    expect(body().textContent).not.toContain("Loading diff...");
    await act(async () => answer(structuredClone(textDiff)));
    await settle();
    expect(fetchDiff).toHaveBeenCalledTimes(2);
    expect(body().querySelector(".diff-panel__hunk-header")).toBe(firstHeader);
    expect(body().scrollTop).toBe(40);

    await view.rerender(<DiffPanel {...props({ fetchDiff, diffRevision: { status: 3 } })} />);
    await act(async () => answer({ ...textDiff, hunks: textDiff.hunks.slice(1) }));
    await settle();
    expect(view.container.querySelectorAll(".diff-panel__hunk-header")).toHaveLength(1);
    expect(view.container.querySelector(".diff-panel__totals")?.textContent).toBe("+1 / -0");
  });

  it("drops an answer for a file no longer selected", async () => {
    let answerFirst: (diff: FileDiff) => void = () => {};
    const fetchDiff = vi.fn((_repo: string, path: string) =>
      path === "first.c"
        ? new Promise<FileDiff>((resolve) => (answerFirst = resolve))
        : Promise.resolve({ ...textDiff, filePath: "second.c" }),
    );
    const view = await show({ fetchDiff, selectedFile: { path: "first.c", staged: false } });
    await view.rerender(<DiffPanel {...props({ fetchDiff, selectedFile: { path: "second.c", staged: false } })} />);
    await settle();
    await act(async () => answerFirst({ ...textDiff, filePath: "first.c" }));
    await settle();
    expect(view.container.querySelector(".diff-panel__title")?.textContent).toBe("second.c");
    expect(view.container.querySelector(".diff-panel__statusbar")?.textContent).toBe("C · second.c · CRLF");
  });

  it("shows the submodule card instead of a diff, with the gitlink side of the chosen row", async () => {
    const submodule = {
      path: "lib/dep",
      state: "dirty",
      stagedGitlink: true,
      unstagedGitlink: true,
      dirty: true,
      currentBranch: null,
      checkedOutCommit: "0123456789abcdef",
    } as SubmoduleStatus;
    const fetchDiff = vi.fn(() => Promise.resolve(textDiff));
    const view = await show({
      submodule,
      submoduleSide: "unstaged",
      selectedFile: { path: "lib/dep", staged: false },
      hunkAction: null,
      fetchDiff,
    });
    expect(fetchDiff).not.toHaveBeenCalled();
    expect(view.container.querySelector(".diff-panel__title")?.textContent).toBe("Submodule lib/dep");
    const terms = Object.fromEntries(
      [...view.container.querySelectorAll("dl div")].map((row) => [
        row.querySelector("dt")?.textContent,
        row.querySelector("dd")?.textContent,
      ]),
    );
    expect(terms).toMatchObject({
      "Parent gitlink change": "Unstaged",
      "Current branch": "Detached or unavailable",
      "Checked-out commit": "0123456",
      "Configured URL": "None",
    });
    expect(view.container.querySelector(".diff-hunk__stage-btn")).toBeNull();
    expect(view.container.querySelector(".diff-panel__statusbar")?.textContent).toBe("Submodule boundary");
  });
});

describe("the commit file browser", () => {
  const files: CommitFileItem[] = [
    { path: "src/App.tsx", status: "Added" },
    { path: "src/lib/util.ts", status: "modified" },
    { path: "README.md", status: "DELETED" },
  ];

  it("searches case-insensitively, following the default rule while searching", async () => {
    const view = await show({
      mode: "log",
      selectedCommit: "abcdef1234",
      fetchCommitFiles: vi.fn(() => Promise.resolve(files)),
    });
    expect(view.container.querySelector(".diff-panel__title")?.textContent).toBe("Commit abcdef1");
    await click(view.container.querySelector('button[aria-label="Collapse src"]'));
    expect(view.container.querySelectorAll(".diff-panel__commit-file-row")).toHaveLength(1);
    const search = view.container.querySelector<HTMLInputElement>('input[type="search"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    await act(async () => {
      setter.call(search, "UTIL");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(
      [...view.container.querySelectorAll(".diff-panel__commit-file-path")].map((cell) => cell.textContent),
    ).toEqual(["util.ts"]);
    await act(async () => search.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(view.container.querySelectorAll(".diff-panel__commit-file-row")).toHaveLength(1);
  });

  it.each([
    ["Added", "A"],
    ["deleted", "D"],
    ["RENAMED", "R"],
    ["copied", "C"],
    ["typechange", "M"],
  ])("marks %s as %s", (status, letter) => {
    expect(commitStatusLetter(status)).toBe(letter);
  });

  it("opens the details popover without a committer section when it equals the author", async () => {
    const details: CommitDetails = {
      hash: "abcdef1234567890",
      author: "Ann",
      authorEmail: "ann@example.org",
      authorDate: "2026-01-02T03:04:05Z",
      committer: "Ann",
      committerEmail: "ann@example.org",
      committerDate: "2026-01-02T03:04:05Z",
      body: "",
      parentHashes: ["1111111aaaa"],
      tags: [],
      trailers: [{ key: "Signed-off-by", value: "Ann <ann@example.org>" }],
    };
    const onSelectCommit = vi.fn();
    const view = await show({
      mode: "log",
      selectedCommit: "abcdef1234",
      fetchCommitFiles: vi.fn(() => Promise.resolve(files)),
      fetchDetails: vi.fn(() => Promise.resolve(details)),
      onSelectCommit,
    });
    await click(view.container.querySelector('button[title="Commit details"]'));
    await settle();
    const headings = [...view.container.querySelectorAll(".commit-details-popover h4")].map(
      (heading) => heading.textContent,
    );
    expect(headings).toEqual(["Hash", "Author", "Parents", "Signed-off-by"]);
    await click(byText(view.container, ".chip", "1111111"));
    expect(onSelectCommit).toHaveBeenCalledWith("1111111aaaa");
    expect(view.container.querySelector(".commit-details-popover")).toBeNull();
  });

  it("places the popover below its anchor, or above it near the bottom", () => {
    expect(popoverPosition({ top: 100, bottom: 120, right: 1000 }, 300, { width: 1200, height: 800 })).toEqual({
      top: 126,
      left: 640,
    });
    expect(popoverPosition({ top: 600, bottom: 620, right: 200 }, 300, { width: 1200, height: 800 })).toEqual({
      top: 294,
      left: 8,
    });
  });
});
