import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { byText, click, renderForTest } from "../changes/render-for-test";
import { ConfirmRevertDialog } from "./ConfirmRevertDialog";

describe("the revert confirmation", () => {
  it("names one file and passes its Don't ask again box", async () => {
    const onConfirm = vi.fn();
    const view = await renderForTest(
      <ConfirmRevertDialog paths={["src/a.txt"]} onConfirm={onConfirm} onCancel={() => {}} />,
    );
    expect(view.container.querySelector("p")?.textContent).toBe(
      "All uncommitted changes to a.txt will be permanently lost.",
    );
    await click(view.container.querySelector('input[type="checkbox"]'));
    await click(byText(view.container, "button", "Revert"));
    expect(onConfirm).toHaveBeenCalledWith(true);
  });

  it("offers no Don't ask again for several files, and cancels on Escape", async () => {
    const onCancel = vi.fn();
    const view = await renderForTest(
      <ConfirmRevertDialog paths={["a", "b"]} onConfirm={() => {}} onCancel={onCancel} />,
    );
    expect(view.container.querySelector("p")?.textContent).toBe(
      "All uncommitted changes to these 2 files will be permanently lost.",
    );
    expect(view.container.querySelector('input[type="checkbox"]')).toBeNull();
    await act(async () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(onCancel).toHaveBeenCalled();
  });
});
