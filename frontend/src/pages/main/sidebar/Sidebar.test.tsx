import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { BranchInfo } from "../../../shared/backend/types";
import type { MenuRequest } from "../../../shared/context-menu";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { Sidebar, type SidebarHandlers, type SidebarProps } from "./Sidebar";

const branch = (change: Partial<BranchInfo>): BranchInfo => ({
  name: "main",
  isCurrent: true,
  isRemote: false,
  upstream: "origin/main",
  upstreamStatus: "tracked",
  ahead: 1,
  behind: 2,
  ...change,
});

function props(change: Partial<SidebarProps> = {}) {
  const requests: MenuRequest[] = [];
  const cache: Record<string, unknown> = {};
  const handlers = new Proxy(cache, {
    // Merging and rebasing from the sidebar are not there yet.
    get: (target, name: string) =>
      name === "merge" || name === "rebaseOnto" ? undefined : (target[name] ?? (target[name] = vi.fn())),
  }) as unknown as SidebarHandlers;
  const value: SidebarProps = {
    repoPath: "/repo",
    currentBranch: "main",
    branches: [
      branch({}),
      branch({ name: "topic", isCurrent: false, upstream: null, upstreamStatus: "none", ahead: 0, behind: 0 }),
    ],
    tags: [],
    remotes: [{ name: "origin", url: "https://user:token@host/team/repo.git" }],
    stashes: [],
    branchRemoteOperation: null,
    remoteBusy: false,
    stashBusy: false,
    handlers,
    showMenu: async (request) => {
      requests.push(request);
    },
    ...change,
  };
  return { value, requests, handlers };
}

const labels = (request: MenuRequest | undefined) =>
  request?.entries.map((entry) =>
    "separator" in entry ? "-" : `${entry.label}${entry.enabled === false ? " (off)" : ""}`,
  );

describe("the sidebar", () => {
  it("shows the branches with their tracking text and counts, and opens a branch's menu by right-click", async () => {
    const { value, requests } = props();
    const { container } = await renderForTest(<Sidebar {...value} />);
    const current = container.querySelector(".sidebar__branch--current");
    expect(current?.textContent).toContain("Tracking origin/main");
    expect(current?.textContent).toContain("↓2↑1");
    const topic = container.querySelector('[data-branch="topic"]');
    await act(async () => {
      topic?.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 30, clientY: 40 }));
    });
    expect(requests[0]).toMatchObject({ x: 30, y: 40 });
    expect(labels(requests[0])).toEqual([
      "Publish Branch...",
      'Rename "topic"',
      'Merge "topic" into main (off)',
      'Rebase main onto "topic" (off)',
      'Delete "topic"',
      'Force Delete "topic"',
    ]);
  });

  it("opens the menu from the keyboard at the row's lower left corner, every entry off while a remote operation runs", async () => {
    const { value, requests } = props({ remoteBusy: true });
    const { container } = await renderForTest(<Sidebar {...value} />);
    const row = container.querySelector<HTMLElement>(".sidebar__branch--current");
    if (!row) throw new Error("no row");
    row.getBoundingClientRect = () => ({
      left: 12,
      bottom: 48,
      top: 20,
      right: 200,
      width: 188,
      height: 28,
      x: 12,
      y: 20,
      toJSON: () => ({}),
    });
    await act(async () => {
      row.dispatchEvent(new KeyboardEvent("keydown", { key: "F10", shiftKey: true, bubbles: true }));
    });
    await settle();
    await act(async () => {
      row.dispatchEvent(new KeyboardEvent("keydown", { key: "ContextMenu", bubbles: true }));
    });
    expect(requests).toHaveLength(2);
    expect(requests[0]).toMatchObject({ x: 12, y: 48 });
    expect(requests[0]?.entries.every((entry) => "separator" in entry || entry.enabled === false)).toBe(true);
  });

  it("shows a remote's URL masked and its branches' menu with full names", async () => {
    const { value, requests, handlers } = props({
      branches: [branch({}), branch({ name: "origin/main", isRemote: true, isCurrent: false })],
    });
    const { container } = await renderForTest(<Sidebar {...value} />);
    await click(byText(container, "button", "Remotes"));
    expect(container.querySelector(".sidebar__url")?.textContent).toBe("https://<redacted>@host/team/repo.git");
    expect(container.querySelector(".sidebar__badge")?.textContent).toBe("upstream");
    await act(async () => {
      container
        .querySelector(".sidebar__remote-branch")
        ?.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true }));
    });
    expect(labels(requests[0])).toEqual([
      'Checkout "origin/main"',
      'Merge "origin/main" into current (off)',
      'Delete "origin/main"',
    ]);
    const checkout = requests[0]?.entries[0];
    if (checkout && "action" in checkout) checkout.action();
    expect(handlers.checkoutRemoteBranch).toHaveBeenCalledWith("origin/main");
  });

  it("shows each tag's name with its short hash, and each stash's message with its full text as tooltip", async () => {
    const message = "On main: work in progress on the settings page layout before the review";
    const { value, handlers } = props({
      tags: [{ name: "v1.0.0", hash: "c1faf24a80c9417f6e9bd662a4d245bb2e0f1a3d", message: null }],
      stashes: [{ index: 0, message, shortHash: "83c3ed7" }],
    });
    const { container } = await renderForTest(<Sidebar {...value} />);
    await click(byText(container, "button", "Tags"));
    const tag = container.querySelector(".sidebar__tag");
    expect([...(tag?.children ?? [])].map((part) => part.textContent)).toEqual(["v1.0.0", "c1faf24"]);
    await click(byText(container, "button", "Stashes"));
    const stash = container.querySelector(".sidebar__stash");
    const name = stash?.querySelector(".sidebar__name");
    expect([name?.textContent, name?.getAttribute("title")]).toEqual([message, message]);
    expect(stash?.querySelector(".sidebar__hash")?.textContent).toBe("83c3ed7");
    await click(byText(container, "button", "Pop"));
    expect(handlers.popStash).toHaveBeenCalledWith(value.stashes[0]);
  });
});
