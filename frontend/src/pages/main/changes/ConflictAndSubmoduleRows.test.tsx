import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { SubmoduleRemotePreview } from "../../../shared/backend/types";
import { byText, click, renderForTest } from "./render-for-test";
import { ConflictRow } from "./ConflictRow";
import { SubmoduleFeedbackLine } from "./SubmoduleFeedbackLine";
import { SubmoduleUpdateDialog } from "./SubmoduleUpdateDialog";

const handlers = () => ({
  onFileSelect: vi.fn(),
  onOpenMergeTool: vi.fn(),
  onConflictAcceptOurs: vi.fn(),
  onConflictAcceptTheirs: vi.fn(),
  onStageFile: vi.fn(),
});

describe("a conflict row", () => {
  it("names the conflict type in words and acts on its file", async () => {
    const calls = handlers();
    const { container } = await renderForTest(
      <ConflictRow
        file={{ path: "src/a.txt", conflictType: "deleted_by_them" }}
        index={0}
        selected={false}
        rowStriping="Off"
        aiResolving={null}
        handlers={calls}
      />,
    );
    expect(container.querySelector(".staging__conflict-type")?.textContent).toBe("deleted by them");
    for (const label of ["Open", "Ours", "Theirs", "Resolve"]) await click(byText(container, "button", label));
    expect(calls.onOpenMergeTool).toHaveBeenCalledWith("src/a.txt");
    expect(calls.onConflictAcceptOurs).toHaveBeenCalledWith("src/a.txt");
    expect(calls.onConflictAcceptTheirs).toHaveBeenCalledWith("src/a.txt");
    expect(calls.onStageFile).toHaveBeenCalledWith("src/a.txt");
    // The buttons do not select the row; a click on the row does, on the unstaged side.
    expect(calls.onFileSelect).not.toHaveBeenCalled();
    const row = container.querySelector(".staging__conflict-row");
    await click(row);
    expect(calls.onFileSelect).toHaveBeenCalledWith("src/a.txt", false);
    await act(async () => row?.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    expect(calls.onOpenMergeTool).toHaveBeenCalledTimes(2);
  });

  it("shows a conflict type as text, and waits while an AI resolution runs", async () => {
    const calls = handlers();
    const { container } = await renderForTest(
      <ConflictRow
        file={{ path: "b.txt", conflictType: "<img src=x onerror=alert(1)>" }}
        index={1}
        selected
        rowStriping="Strong"
        aiResolving="other.txt"
        handlers={calls}
      />,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector(".staging__conflict-type")?.textContent).toBe("<img src=x onerror=alert(1)>");
    expect([...container.querySelectorAll("button")].every((button) => button.disabled)).toBe(true);
    await act(async () =>
      container.querySelector(".staging__conflict-row")?.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })),
    );
    expect(calls.onOpenMergeTool).not.toHaveBeenCalled();
    expect(container.querySelector(".staging__conflict-row")?.className).toContain("--striped-strong");
  });
});

describe("a submodule's feedback line", () => {
  it("reveals the diagnostic as text and never counts below zero", async () => {
    const toggle = vi.fn();
    const future = Date.now() + 60_000;
    const running = await renderForTest(
      <SubmoduleFeedbackLine
        feedback={{ action: "fetch", startedAt: future, phase: "running", message: "Fetching submodule..." }}
        diagnosticShown={false}
        onToggleDiagnostic={toggle}
      />,
    );
    expect(running.container.textContent).toContain("Running for 0s");

    const failed = await renderForTest(
      <SubmoduleFeedbackLine
        feedback={{ action: "pull", startedAt: 0, phase: "error", message: "Pull failed", error: "<b>fatal</b>" }}
        diagnosticShown
        onToggleDiagnostic={toggle}
        onDismiss={() => {}}
      />,
    );
    expect(failed.container.querySelector("b")).toBeNull();
    expect(failed.container.querySelector("pre")?.textContent).toBe("<b>fatal</b>");
    await click(byText(failed.container, "button", "Hide diagnostic"));
    expect(toggle).toHaveBeenCalled();
    expect(byText(failed.container, "button", "Dismiss")).toBeDefined();
  });
});

const preview: SubmoduleRemotePreview = {
  repoPath: "/repo",
  path: "lib",
  recursive: true,
  remote: "origin",
  branch: "main",
  currentCommit: "1111111aaaa",
  indexCommit: null,
  parentHeadCommit: null,
  targetCommit: "2222222bbbb",
  alreadyCheckedOut: false,
  willDetachHead: true,
  configurationToken: "token",
};

describe("the remote update preview", () => {
  const render = (busy: boolean, onClose = vi.fn(), onApply = vi.fn()) =>
    renderForTest(
      <SubmoduleUpdateDialog
        preview={preview}
        busy={busy}
        recursive
        feedback={undefined}
        onRecursiveChange={() => {}}
        onApply={onApply}
        onClose={onClose}
      />,
    );
  const escape = () =>
    act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));

  it("shows the current and target commits and applies with the nested flag", async () => {
    const onApply = vi.fn();
    const { container } = await render(false, vi.fn(), onApply);
    const facts = [...container.querySelectorAll("dd")].map((element) => element.textContent);
    expect(facts).toEqual(["origin", "main", "1111111", "2222222"]);
    expect(container.textContent).toContain("Checking out this commit will leave the submodule detached.");
    await click(byText(container, "button", "Apply update"));
    expect(onApply).toHaveBeenCalledWith("lib", true);
  });

  it.each([
    [false, 1],
    [true, 0],
  ])("closes on Escape unless busy (busy %s: %i closes)", async (busy, closes) => {
    const onClose = vi.fn();
    await render(busy, onClose);
    await escape();
    expect(onClose).toHaveBeenCalledTimes(closes);
  });
});
