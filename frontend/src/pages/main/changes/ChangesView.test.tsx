import { act, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FileStatusItem, RepoStatus } from "../../../shared/backend/types";
import type { OperationRecord } from "../model/operation-lock";
import { ChangesView, type ChangesViewProps } from "./ChangesView";
import { byText, click, renderForTest, settle } from "./render-for-test";

function status(partial: Partial<RepoStatus>): RepoStatus {
  return {
    changedFiles: [],
    stagedFiles: [],
    unversionedFiles: [],
    submodules: [],
    conflictedFiles: [],
    markedFiles: [],
    ...partial,
  } as RepoStatus;
}
const modified = (path: string): FileStatusItem => ({
  path,
  status: "modified",
  kind: "file",
  additions: null,
  deletions: null,
});

type Overrides = Partial<ChangesViewProps> & { status: RepoStatus };

/** The view with the controller's selection state held the way the workspace holds it. */
function Harness(props: Overrides & { calls: Record<string, unknown[][]> }) {
  const [staged, setStaged] = useState<ReadonlySet<string>>(new Set());
  const [unstaged, setUnstaged] = useState<ReadonlySet<string>>(new Set());
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      void (props.calls[name] ??= []).push(args);
  return (
    <ChangesView
      repoPath="/repo"
      selectedFile={null}
      checkedStaged={staged}
      checkedUnstaged={unstaged}
      operation={null}
      submoduleBusy={false}
      aiResolving={null}
      rowStriping="Off"
      hookProgressShown={false}
      onFileSelect={record("onFileSelect")}
      onExternalDiff={record("onExternalDiff")}
      onStageFile={record("onStageFile")}
      onUnstageFile={record("onUnstageFile")}
      onStageFiles={record("onStageFiles")}
      onUnstageFiles={record("onUnstageFiles")}
      onDiscardFile={record("onDiscardFile")}
      onDiscardFiles={record("onDiscardFiles")}
      onDiscardAll={record("onDiscardAll")}
      onStageAll={record("onStageAll")}
      onUnstageAll={record("onUnstageAll")}
      onSelectedStagedChange={(update) => setStaged(update)}
      onSelectedUnstagedChange={(update) => setUnstaged(update)}
      fetchNumstat={vi.fn(() => Promise.resolve({ filePath: "", additions: 0, deletions: 0 }))}
      {...props}
    />
  );
}

async function show(props: Overrides) {
  const calls: Record<string, unknown[][]> = {};
  const view = await renderForTest(<Harness calls={calls} {...props} />);
  await settle();
  return { ...view, calls, rerenderWith: (next: Overrides) => view.rerender(<Harness calls={calls} {...next} />) };
}

const folderRows = (container: HTMLElement) =>
  [...container.querySelectorAll(".staging__folder-row")].map(
    (row) =>
      `${row.querySelector(".staging__folder-name")?.textContent} ${row.querySelector(".staging__folder-count")?.textContent}`,
  );
const fileRows = (container: HTMLElement) =>
  [...container.querySelectorAll(".file-row__path")].map((cell) => cell.textContent);

afterEach(() => vi.useRealTimers());

describe("the changes list", () => {
  it("merges single folders, and splits them when a file joins higher up", async () => {
    const fetchNumstat = vi.fn((_repo: string, filePath: string) =>
      Promise.resolve({ filePath, additions: 3, deletions: 1 }),
    );
    const view = await show({
      status: status({ changedFiles: [modified("a/b/c/x.txt"), modified("a/b/c/y.txt")] }),
      fetchNumstat,
    });
    expect(folderRows(view.container)).toEqual(["a/b/c 2 files"]);
    expect(fileRows(view.container)).toEqual(["x.txt", "y.txt"]);
    expect(view.container.querySelector(".staging__folder-row .line-counts")?.textContent).toBe("+6-2");

    await view.rerenderWith({
      status: status({ changedFiles: [modified("a/b/c/x.txt"), modified("a/b/c/y.txt"), modified("a/z.txt")] }),
      fetchNumstat,
    });
    await settle();
    expect(folderRows(view.container)).toEqual(["a 3 files", "b/c 2 files"]);
    expect(fileRows(view.container)).toEqual(["x.txt", "y.txt", "z.txt"]);
  });

  it("asks no counts for untracked files and shows none for failed ones", async () => {
    const fetchNumstat = vi.fn((_repo: string, filePath: string) =>
      filePath === "bad.txt"
        ? Promise.reject(new Error("x"))
        : Promise.resolve({ filePath, additions: 2, deletions: 0 }),
    );
    const view = await show({
      status: status({ changedFiles: [modified("ok.txt"), modified("bad.txt")], unversionedFiles: ["new.txt"] }),
      fetchNumstat,
    });
    expect(fetchNumstat.mock.calls.map((call) => call[1]).sort()).toEqual(["bad.txt", "ok.txt"]);
    const counts = [...view.container.querySelectorAll(".file-row")].map((row) => [
      row.querySelector(".file-row__path")?.textContent,
      row.querySelector(".line-counts")?.textContent ?? null,
    ]);
    expect(counts).toEqual([
      ["bad.txt", null],
      ["new.txt", null],
      ["ok.txt", "+2"],
    ]);
  });

  it("stages an untracked directory through its folder checkbox and Stage Selected", async () => {
    const view = await show({
      status: status({ unversionedFiles: ["tools/"], unversionedItems: [{ path: "tools/", kind: "directory" }] }),
    });
    expect(folderRows(view.container)).toEqual(["tools Untracked directory"]);
    await click(view.container.querySelector('.staging__folder-row input[type="checkbox"]'));
    await click(byText(view.container, "button", "Stage Selected"));
    expect(view.calls.onStageFiles).toEqual([[["tools/"]]]);
    expect(
      (view.container.querySelector('.staging__folder-row input[type="checkbox"]') as HTMLInputElement).checked,
    ).toBe(false);
  });

  it("shows a partly selected folder as indeterminate and selects all of it, collapsed subfolders too", async () => {
    const view = await show({
      status: status({
        changedFiles: [
          modified("src/a.txt"),
          modified("src/deep/b.txt"),
          modified("src/deep/c.txt"),
          modified("top.txt"),
        ],
      }),
    });
    await click(view.container.querySelector(`button[aria-label="Collapse src/deep"]`));
    await click(view.container.querySelector('input[aria-label="src/a.txt"]'));
    const folderBox = () =>
      view.container.querySelector<HTMLInputElement>('.staging__folder-row input[aria-label$=" src"]')!;
    expect(folderBox().indeterminate).toBe(true);
    expect(folderBox().getAttribute("aria-label")).toBe("Select files in src");
    await click(folderBox());
    expect(folderBox().indeterminate).toBe(false);
    expect(folderBox().checked).toBe(true);
    expect(folderBox().getAttribute("aria-label")).toBe("Deselect files in src");
    await click(byText(view.container, "button", "Stage Selected"));
    expect(view.calls.onStageFiles).toEqual([[["src/a.txt", "src/deep/b.txt", "src/deep/c.txt"]]]);
  });

  it("never offers submodules to Revert All, and disables it when only submodules are unstaged", async () => {
    const submodule: FileStatusItem = {
      path: "lib",
      status: "modified",
      kind: "submodule",
      additions: null,
      deletions: null,
    };
    const view = await show({
      status: status({
        changedFiles: [submodule, modified("a.txt")],
        submodules: [{ path: "lib" }] as RepoStatus["submodules"],
      }),
    });
    await click(byText(view.container, "button", "Revert All"));
    expect(view.calls.onDiscardAll).toEqual([[["a.txt"]]]);
    await view.rerenderWith({
      status: status({ changedFiles: [submodule], submodules: [{ path: "lib" }] as RepoStatus["submodules"] }),
    });
    expect(byText(view.container, "button", "Revert All")?.hasAttribute("disabled")).toBe(true);
  });

  it("keeps a collapsed folder collapsed across a refresh, and starts large sections collapsed", async () => {
    const many = [
      ...Array.from({ length: 251 }, (_, i) => modified(`one/n${i}.txt`)),
      ...Array.from({ length: 250 }, (_, i) => modified(`two/n${i}.txt`)),
    ];
    const view = await show({ status: status({ changedFiles: many }) });
    expect(folderRows(view.container)).toEqual(["one 251 files", "two 250 files"]);
    await click(view.container.querySelector(`button[aria-label="Expand two"]`));
    await click(view.container.querySelector(`button[aria-label="Collapse two"]`));
    await view.rerenderWith({ status: status({ changedFiles: [...many.slice(0, 10), ...many.slice(251)] }) });
    await settle();
    expect(folderRows(view.container)).toEqual(["one 10 files", "two 250 files"]);
    expect(fileRows(view.container)).toEqual(
      Array.from({ length: 10 }, (_, i) => `n${i}.txt`).sort(new Intl.Collator().compare),
    );
  });

  it("puts only the rows in view into the DOM and counts only those, once per status reply", async () => {
    const files = Array.from({ length: 2_000 }, (_, i) => modified(`f${String(i).padStart(4, "0")}.txt`));
    const fetchNumstat = vi.fn((_repo: string, filePath: string) =>
      Promise.resolve({ filePath, additions: 1, deletions: 0 }),
    );
    const view = await show({ status: status({ changedFiles: files }), fetchNumstat });
    const rendered = view.container.querySelectorAll(".file-row").length;
    expect(rendered).toBeGreaterThan(10);
    expect(rendered).toBeLessThan(60);
    await settle(20);
    const asked = fetchNumstat.mock.calls.length;
    expect(asked).toBeLessThanOrEqual(rendered);
    expect(new Set(fetchNumstat.mock.calls.map((call) => call[1])).size).toBe(asked);
    await view.rerenderWith({ status: status({ changedFiles: files }), fetchNumstat });
    await settle(20);
    expect(fetchNumstat.mock.calls.length).toBe(asked);
  });

  it("selects a file on click and opens the external diff on double-click, not through the buttons", async () => {
    const view = await show({
      status: status({ stagedFiles: [modified("s.txt")], changedFiles: [modified("u.txt")] }),
    });
    await click(byText(view.container, ".file-row__path", "u.txt"));
    await click(view.container.querySelector('button[title="Stage file"]'));
    await click(view.container.querySelector('button[title="Unstage file"]'));
    await act(async () =>
      byText(view.container, ".file-row__path", "s.txt")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })),
    );
    expect(view.calls.onFileSelect).toEqual([["u.txt", false]]);
    expect(view.calls.onStageFile).toEqual([["u.txt"]]);
    expect(view.calls.onUnstageFile).toEqual([["s.txt"]]);
    expect(view.calls.onExternalDiff).toEqual([["s.txt", true]]);
  });

  it("shows the staging banner from 0.5 s and the popup from 2.5 s, and disables the controls meanwhile", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const now = Date.now();
    const operation: OperationRecord = { id: 1, kind: "stage", count: 3, startedAt: now };
    const calls: Record<string, unknown[][]> = {};
    const view = await renderForTest(
      <Harness calls={calls} status={status({ changedFiles: [modified("a.txt")] })} operation={operation} />,
    );
    expect(view.container.querySelector(".staging__operation-inline")).toBeNull();
    expect(byText(view.container, "button", "Stage All")?.hasAttribute("disabled")).toBe(true);
    await act(async () => void vi.advanceTimersByTime(500));
    expect(view.container.querySelector(".staging__operation-inline")?.textContent).toContain(
      "Pelmor is staging 3 files.",
    );
    expect(view.container.querySelector(".centre__operation-popup")).toBeNull();
    await act(async () => void vi.advanceTimersByTime(2_000));
    expect(view.container.querySelector(".centre__operation-popup")?.textContent).toContain(
      "This operation is still running.",
    );
    await view.rerender(
      <Harness calls={calls} status={status({ changedFiles: [modified("a.txt")] })} operation={null} />,
    );
    expect(view.container.querySelector(".staging__operation-inline")).toBeNull();
  });

  it("hides the commit banner while the hook-rejection dialog stands in for it, and brings it back for the retry", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const operation: OperationRecord = { id: 2, kind: "commit", count: 0, startedAt: Date.now() };
    const calls: Record<string, unknown[][]> = {};
    const files = status({ stagedFiles: [modified("a.txt")] });
    const view = await renderForTest(<Harness calls={calls} status={files} operation={operation} hookProgressShown />);
    await act(async () => void vi.advanceTimersByTime(600));
    expect(view.container.querySelector(".staging__operation-inline")?.textContent).toContain("Creating commit");
    await view.rerender(
      <Harness calls={calls} status={files} operation={operation} hookProgressShown hookRejectionShown />,
    );
    expect(view.container.querySelector(".staging__operation-inline")).toBeNull();
    await view.rerender(<Harness calls={calls} status={files} operation={operation} hookProgressShown />);
    expect(view.container.querySelector(".staging__operation-inline")?.textContent).toContain("Creating commit");
  });
});

describe("rows as git reports them", () => {
  const conflictHandlers = { onOpenMergeTool: vi.fn(), onConflictAcceptOurs: vi.fn(), onConflictAcceptTheirs: vi.fn() };
  const conflict = { path: "a.txt", conflictType: "both_modified" };

  it.each([
    ["no operation (a stash or a patch that did not apply)", {}],
    ["a merge", { mergeInProgress: true }],
    ["a rebase", { rebaseInProgress: true }],
  ])("lists unmerged paths as conflicts during %s", async (_name, flags) => {
    const view = await show({ status: status({ conflictedFiles: [conflict], ...flags }), conflictHandlers });
    expect(view.container.querySelector(".staging__section-title")?.textContent).toBe("Conflicts · 1 file");
    const row = view.container.querySelector(".staging__conflict-row")!;
    expect(row.textContent).toContain("a.txt");
    const buttons = [...row.querySelectorAll("button")].map((button) => button.textContent);
    expect(buttons).toEqual(expect.arrayContaining(["Ours", "Theirs", "Resolve"]));
    await click(byText(row, "button", "Resolve"));
    expect(view.calls.onStageFile).toEqual([["a.txt"]]);
  });

  it("badges each row with its own side's letter of git's code", async () => {
    const item = (path: string, code: string): FileStatusItem => ({ ...modified(path), status: code });
    const view = await show({
      status: status({
        stagedFiles: [item("moved.txt", "R "), item("new.txt", "AM"), item("both.txt", "MD")],
        changedFiles: [item("new.txt", "AM"), item("both.txt", "MD"), item("kind.txt", " T")],
        unversionedFiles: ["fresh.txt"],
      }),
    });
    const badges = [...view.container.querySelectorAll(".file-row")].map(
      (row) =>
        `${row.querySelector(".file-row__icon--staged") ? "s" : "u"} ${row.querySelector(".status-badge")?.textContent} ${row.querySelector(".file-row__path")?.textContent}`,
    );
    expect(badges).toEqual([
      "s M both.txt",
      "s R moved.txt",
      "s A new.txt",
      "u D both.txt",
      "u A fresh.txt",
      "u T kind.txt",
      "u M new.txt",
    ]);
  });

  it("shows a submodule being staged or unstaged on its row, with its spinner", async () => {
    const lib: FileStatusItem = { path: "lib", status: "M", kind: "submodule", additions: null, deletions: null };
    const feedback = (action: "stage" | "unstage", phase: "running" | "success") =>
      new Map([["lib", { action, phase, startedAt: 0, message: "" }]]);
    const files = status({
      stagedFiles: [lib],
      changedFiles: [lib],
      submodules: [{ path: "lib" }] as RepoStatus["submodules"],
    });
    const running = (container: HTMLElement) =>
      [...container.querySelectorAll(".file-row")].map(
        (row) => row.querySelector(".file-row__running")?.textContent ?? "",
      );
    const view = await show({ status: files, submoduleFeedback: feedback("stage", "running") });
    expect(running(view.container)).toEqual(["", "Staging..."]);
    expect(view.container.querySelectorAll(".file-row--busy .spinner")).toHaveLength(1);
    await view.rerenderWith({ status: files, submoduleFeedback: feedback("unstage", "running") });
    expect(running(view.container)).toEqual(["Unstaging...", ""]);
    await view.rerenderWith({ status: files, submoduleFeedback: feedback("unstage", "success") });
    expect(running(view.container)).toEqual(["", ""]);
  });
});
