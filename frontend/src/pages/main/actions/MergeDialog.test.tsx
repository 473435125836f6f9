import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { byText, click, renderForTest } from "../changes/render-for-test";
import { MergeDialog } from "./MergeDialog";

describe("the merge dialog", () => {
  it("confirms the chosen strategy with Enter and cancels with Escape", async () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const { container } = await renderForTest(
      <MergeDialog source="topic" target="main" onConfirm={onConfirm} onCancel={onCancel} />,
    );
    expect(container.querySelector(".merge-dialog__summary")?.textContent).toBe("Merge topic into main");
    const radios = container.querySelectorAll<HTMLInputElement>('input[type="radio"]');
    expect(radios[0].checked).toBe(true);
    await click(radios[2]);
    await act(async () => radios[2].dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(onConfirm).toHaveBeenLastCalledWith("ffOnly");
    await click(radios[1]);
    await click(byText(container, "button", "Merge"));
    expect(onConfirm).toHaveBeenLastCalledWith("noFf");
    await act(async () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(onCancel).toHaveBeenCalled();
  });
});
