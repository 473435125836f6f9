import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { AiConflictResolutionResult } from "../../../shared/backend/ai-types";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { AiConflictReviewDialog, type AiConflictReviewProps } from "./AiConflictReviewDialog";
import type { AiConflictReviewItem } from "./conflict-controller";
import { primaryAction, type ReviewMarks } from "./review-state";
import { proposal } from "./test-backend";

const ready = (path: string, regions = 2, cost: number | null = 0.001): AiConflictReviewItem => ({
  status: "ready",
  filePath: path,
  proposal: proposal(path, regions, `p-${path}`, cost),
});
const failed = (path: string): AiConflictReviewItem => ({ status: "failed", filePath: path, message: "timed out" });

function callbacks(result: Partial<AiConflictResolutionResult> = {}) {
  return {
    onApply: vi.fn(async (_id: string, regionIds: string[]) => ({
      filePath: "a.txt",
      resolvedRegions: regionIds.length,
      markedResolved: false,
      ...result,
    })),
    onRegenerate: vi.fn(async () => undefined),
    onRetry: vi.fn(async () => undefined),
    onUndo: vi.fn(async () => undefined),
    onUndoBatch: vi.fn(async () => undefined),
    onClose: vi.fn(),
  };
}

async function open(
  items: AiConflictReviewItem[],
  calls = callbacks(),
  operation: AiConflictReviewProps["operation"] = null,
) {
  const view = await renderForTest(<AiConflictReviewDialog items={items} operation={operation} {...calls} />);
  await settle();
  const button = (label: string) => byText(document.body, "button", label) as HTMLButtonElement | undefined;
  const footer = () => document.body.querySelector(".ai-dialog__status")?.textContent;
  const rerender = (next: AiConflictReviewItem[], op: AiConflictReviewProps["operation"] = null) =>
    view.rerender(<AiConflictReviewDialog items={next} operation={op} {...calls} />);
  return { ...view, calls, button, footer, rerender };
}

const marks = (entries: [string, string[], string[]][]): ReviewMarks =>
  new Map(
    entries.map(([id, selected, applied]) => [
      id,
      { selected: new Set(selected), applied: new Set(applied), markedResolved: false },
    ]),
  );

describe("the primary button", () => {
  const a = ready("a.txt");
  const b = ready("b.txt");
  it.each([
    ["a failed active file retries, even when the rest is applied", failed("x"), [failed("x"), a], [], "retry"],
    [
      "everything applied closes",
      a,
      [a, b],
      [
        ["p-a.txt", [], ["r1", "r2"]],
        ["p-b.txt", [], ["r1", "r2"]],
      ],
      "done",
    ],
    ["a fully applied file moves on", a, [a, b], [["p-a.txt", [], ["r1", "r2"]]], "next"],
    ["a partly applied file applies", a, [a, b], [["p-a.txt", ["r2"], ["r1"]]], "apply"],
    ["a failed other file keeps it from done", a, [a, failed("x")], [["p-a.txt", [], ["r1", "r2"]]], "next"],
  ] as const)("%s", (_name, active, items, entries, expected) => {
    expect(primaryAction(active, items, marks(entries as unknown as [string, string[], string[]][]))).toBe(expected);
  });
});

describe("the review dialog", () => {
  it("applies every region, marks the file resolved and moves to the next file, then is done", async () => {
    const calls = callbacks({ markedResolved: true });
    const view = await open([ready("a.txt"), ready("b.txt", 1)], calls);
    expect(document.body.querySelector(".ai-dialog__subtitle")?.textContent).toBe("Reviewing 2 conflict files");
    expect(view.footer()).toBe("Provider cost: $0.002000");
    await click(view.button("Apply and mark resolved"));
    expect(calls.onApply).toHaveBeenCalledWith("p-a.txt", ["r1", "r2"]);
    expect(view.footer()).toBe("File marked resolved");
    expect(view.button("Close")).toBeDefined();
    expect(view.button("Discard")).toBeUndefined();
    const states = () => [...document.body.querySelectorAll(".ai-conflict-file__state")].map((s) => s.textContent);
    expect(states()).toEqual(["Resolved", "1 region"]);
    await click(view.button("Next file"));
    expect(document.body.querySelector(".ai-conflict-main__path")?.textContent).toBe("b.txt");
    await click(view.button("Apply and mark resolved"));
    expect(view.button("Close")).toBeUndefined();
    await click(view.button("Done"));
    expect(calls.onClose).toHaveBeenCalledTimes(1);
  });

  it("applies only the selected regions, and then blocks regeneration until an undo", async () => {
    const calls = callbacks();
    const view = await open([ready("a.txt", 3)], calls);
    expect(document.body.querySelector(".ai-dialog__subtitle")?.textContent).toBe("a.txt");
    expect(view.button("Regenerate region")?.disabled).toBe(false);
    // Deselect the first region: two remain selected.
    await click(document.body.querySelector(".ai-conflict-region__header input"));
    await click(view.button("Apply 2 selected regions"));
    expect(calls.onApply).toHaveBeenCalledWith("p-a.txt", ["r2", "r3"]);
    expect(view.footer()).toBe("2 regions applied");
    for (const label of ["Regenerate region", "Regenerate proposal"]) {
      expect(view.button(label)?.disabled).toBe(true);
      expect(view.button(label)?.title).toBe("Undo applied changes before regenerating this proposal.");
    }
    await click(view.button("Undo applied changes"));
    expect(calls.onUndo).toHaveBeenCalledWith("p-a.txt");
    expect(calls.onRegenerate).not.toHaveBeenCalled();
  });

  it("keeps the selection when an apply fails", async () => {
    const calls = callbacks();
    calls.onApply.mockRejectedValueOnce({ code: "fileChanged" });
    const view = await open([ready("a.txt")], calls);
    await click(view.button("Apply and mark resolved"));
    await settle();
    expect(view.button("Apply and mark resolved")?.disabled).toBe(false);
    expect(view.footer()).toBe("");
  });

  it("disables Close, Discard and the actions while an operation runs, with its footer text", async () => {
    const view = await open([ready("a.txt"), failed("b.txt")], callbacks(), "regenerate");
    expect(view.footer()).toBe("Regenerating conflict proposal...");
    expect(view.button("Discard")?.disabled).toBe(true);
    expect(view.button("Regenerate region")?.disabled).toBe(true);
    await click(byText(document.body, ".ai-conflict-file__path", "b.txt"));
    expect(document.body.querySelector("[role=alert]")?.textContent).toBe(
      "No AI proposal was generated for this filetimed out",
    );
    expect(view.button("Generating...")?.disabled).toBe(true);
    await view.rerender([ready("a.txt"), failed("b.txt")]);
    await click(view.button("Retry file"));
    expect(view.calls.onRetry).toHaveBeenCalledWith("b.txt");
  });

  it("undoes all applied proposals of a batch", async () => {
    const calls = callbacks();
    const view = await open([ready("a.txt", 1), ready("b.txt", 1), ready("c.txt", 1)], calls);
    expect(view.button("Undo all applied changes")).toBeUndefined();
    await click(view.button("Apply and mark resolved"));
    await click(view.button("Next file"));
    await click(view.button("Apply and mark resolved"));
    await click(view.button("Undo all applied changes"));
    expect(calls.onUndoBatch).toHaveBeenCalledWith(["p-a.txt", "p-b.txt"]);
  });

  it("shows one region's panel at a time, moved by the arrow keys, Home and End", async () => {
    await open([ready("a.txt", 3)]);
    const panels = () => [...document.body.querySelectorAll("[role=tabpanel]")].map((panel) => panel.id);
    expect(panels()).toEqual(["ai-conflict-region-panel-0-0"]);
    const key = async (name: string) =>
      act(async () =>
        document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true })),
      );
    (document.body.querySelector("#ai-conflict-region-tab-0-0") as HTMLElement).focus();
    await key("ArrowLeft");
    expect(panels()).toEqual(["ai-conflict-region-panel-0-2"]);
    expect(document.activeElement?.id).toBe("ai-conflict-region-tab-0-2");
    await key("Home");
    await key("ArrowRight");
    expect(panels()).toEqual(["ai-conflict-region-panel-0-1"]);
    await key("End");
    expect(panels()).toEqual(["ai-conflict-region-panel-0-2"]);
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Region 3, selected");
  });

  it("swallows Escape and keeps Tab inside the dialog", async () => {
    const outside = document.createElement("button");
    document.body.prepend(outside);
    const view = await open([ready("a.txt", 1)]);
    const dialog = document.body.querySelector(".ai-dialog") as HTMLElement;
    expect(dialog.contains(document.activeElement)).toBe(true);
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    await act(async () => dialog.dispatchEvent(escape));
    expect(escape.defaultPrevented).toBe(true);
    expect(view.calls.onClose).not.toHaveBeenCalled();
    for (let step = 0; step < 12; step += 1) {
      await act(async () =>
        (document.activeElement ?? dialog).dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", bubbles: true })),
      );
      expect(dialog.contains(document.activeElement)).toBe(true);
    }
  });

  it("shows proposals, explanations and paths as text", async () => {
    const hostile = "<img src=x onerror=alert(1)><script>alert(2)</script>";
    const item = ready(`${hostile}.txt`, 1);
    if (item.status === "ready") {
      item.proposal.regions[0] = { ...item.proposal.regions[0], proposed: hostile, explanation: `**${hostile}**` };
    }
    await open([item]);
    expect(document.body.querySelector("img, script")).toBeNull();
    expect(document.body.querySelector(".ai-conflict-version--proposed pre")?.textContent).toBe(hostile);
    expect(document.body.querySelector(".ai-conflict-explanation p")?.textContent).toBe(`**${hostile}**`);
    expect(document.body.querySelector(".ai-dialog__subtitle")?.textContent).toBe(`${hostile}.txt`);
  });
});
