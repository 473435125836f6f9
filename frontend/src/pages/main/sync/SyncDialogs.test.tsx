import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { BranchInfo } from "../../../shared/backend/types";
import { byText, renderForTest } from "../changes/render-for-test";
import { UpstreamDialog } from "./SyncDialogs";

const topic: BranchInfo = {
  name: "topic",
  isCurrent: true,
  isRemote: false,
  upstream: null,
  upstreamStatus: "none",
  ahead: 0,
  behind: 0,
};

async function typeBranch(container: HTMLElement, value: string) {
  const field = container.querySelector<HTMLInputElement>('.upstream-dialog input[type="text"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  await act(async () => {
    setter?.call(field, value);
    field?.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("the upstream dialog", () => {
  it("confirms only a remote branch name that passes the branch name check, as one argument", async () => {
    const onConfirm = vi.fn();
    const { container } = await renderForTest(
      <UpstreamDialog
        mode="publish"
        branch={topic}
        remotes={[{ name: "origin", url: "u" }]}
        branches={[]}
        onConfirm={onConfirm}
        onCancel={() => {}}
      />,
    );
    const confirm = () => byText(container, "button", "Publish Branch") as HTMLButtonElement;
    expect(confirm().disabled).toBe(false);
    await typeBranch(container, "--force main");
    expect(confirm().disabled).toBe(true);
    expect(container.textContent).toContain("Invalid branch name format");
    await typeBranch(container, "feature/x");
    await act(async () => confirm().click());
    expect(onConfirm).toHaveBeenCalledWith("origin", "feature/x");
  });

  it("says to add a remote first when there is none", async () => {
    const { container } = await renderForTest(
      <UpstreamDialog
        mode="change"
        branch={topic}
        remotes={[]}
        branches={[]}
        onConfirm={() => {}}
        onCancel={() => {}}
      />,
    );
    expect(container.textContent).toContain("Add a remote before using this flow.");
    expect(container.querySelector("select")?.disabled).toBe(true);
    expect((byText(container, "button", "Change Upstream") as HTMLButtonElement).disabled).toBe(true);
  });
});
