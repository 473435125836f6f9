import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { byText, click, renderForTest } from "../changes/render-for-test";
import { NoDiffToolDialog, suggestedDiffTools } from "./NoDiffToolDialog";

describe("the no-diff-tool dialog", () => {
  it.each([
    ["gnome", ["Meld", "VS Code", "Kompare"]],
    ["windows", ["Meld", "VS Code", "WinMerge"]],
    ["macos", ["Meld", "VS Code"]],
  ])("suggests tools for %s", (desktop, tools) => {
    expect(suggestedDiffTools(desktop)).toEqual(tools);
  });

  it("lists the tools with a final 'or', and Open Settings dismisses with the box's value", async () => {
    const onDismiss = vi.fn();
    const onOpenSettings = vi.fn();
    const view = await renderForTest(
      <NoDiffToolDialog desktop="kde" onDismiss={onDismiss} onOpenSettings={onOpenSettings} />,
    );
    expect(view.container.querySelector("p")?.textContent).toContain("such as Meld, VS Code, or Kompare. Without one");
    await click(view.container.querySelector('input[type="checkbox"]'));
    await click(byText(view.container, "button", "Open Settings"));
    expect(onDismiss).toHaveBeenCalledWith(true);
    expect(onOpenSettings).toHaveBeenCalled();
  });

  it("dismisses on Escape without suppressing, even with the box ticked", async () => {
    const onDismiss = vi.fn();
    const view = await renderForTest(
      <NoDiffToolDialog desktop="gnome" onDismiss={onDismiss} onOpenSettings={() => {}} />,
    );
    await click(view.container.querySelector('input[type="checkbox"]'));
    await act(async () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(onDismiss).toHaveBeenCalledWith(false);
  });
});
