import { act } from "react";
import { bench, describe } from "vitest";
import type { BranchInfo, TagInfo } from "../../../shared/backend/types";
import { byText, click, renderForTest } from "../changes/render-for-test";
import { CreateBranchDialog } from "./CreateBranchDialog";
import { Sidebar, type SidebarHandlers } from "./Sidebar";

const branch = (name: string, isRemote: boolean): BranchInfo => ({
  name,
  isCurrent: name === "branch-0",
  isRemote,
  upstream: isRemote ? null : `origin/${name}`,
  upstreamStatus: isRemote ? "none" : "tracked",
  ahead: 0,
  behind: 0,
});
const local = Array.from({ length: 5_000 }, (_, i) => branch(`branch-${i}`, false));
const remote = Array.from({ length: 20_000 }, (_, i) => branch(`${["origin", "upstream"][i % 2]}/feature/${i}`, true));
const branches = [...local, ...remote];
const tags: TagInfo[] = Array.from({ length: 10_000 }, (_, i) => ({
  name: `v${i}.0.0`,
  hash: "abcdef1",
  message: null,
}));
const remotes = [
  { name: "origin", url: "https://example.com/team/project.git" },
  { name: "upstream", url: "https://example.com/upstream/project.git" },
];
const handlers = new Proxy({}, { get: () => () => {} }) as SidebarHandlers;

async function renderTab(tab: string) {
  const view = await renderForTest(
    <Sidebar
      repoPath="/bench"
      currentBranch="branch-0"
      branches={branches}
      tags={tags}
      remotes={remotes}
      stashes={[]}
      branchRemoteOperation={null}
      remoteBusy={false}
      stashBusy={false}
      handlers={handlers}
    />,
  );
  if (tab !== "Branches") await click(byText(view.container, "button", tab));
  await act(async () => view.unmount());
}

describe("the sidebar", () => {
  bench("renders 5,000 local branches", () => renderTab("Branches"), { iterations: 5 });
  bench("renders 20,000 remote-tracking branches under 2 remotes", () => renderTab("Remotes"), { iterations: 5 });
  bench("renders 10,000 tags", () => renderTab("Tags"), { iterations: 5 });
  bench(
    "filters the create-branch list over 20,000 remote branches by one keystroke",
    async () => {
      const view = await renderForTest(
        <CreateBranchDialog
          branches={branches}
          tags={tags}
          currentBranch="branch-0"
          initialType="local"
          onConfirm={() => {}}
          onCancel={() => {}}
        />,
      );
      await click(byText(view.container, "button", "Remote Branch"));
      const filter = view.container.querySelectorAll("input")[1] as HTMLInputElement;
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
      await act(async () => {
        setValue?.call(filter, "7");
        filter.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await act(async () => view.unmount());
    },
    { iterations: 5 },
  );
});
