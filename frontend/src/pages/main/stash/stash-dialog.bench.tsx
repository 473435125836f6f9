import { act } from "react";
import { bench, describe } from "vitest";
import type { FileStatusItem } from "../../../shared/backend/types";
import { click, renderForTest, settle } from "../changes/render-for-test";
import { StashDialog } from "./StashDialog";

// 10,000 changed files in 100 folders.
const files: FileStatusItem[] = Array.from({ length: 10_000 }, (_, index) => ({
  path: `folder${index % 100}/file${index}.txt`,
  status: "modified",
  kind: "file",
  additions: null,
  deletions: null,
}));
const none = () => {};

const open = async () => {
  const view = await renderForTest(
    <StashDialog
      repoPath="/bench"
      stagedFiles={[]}
      changedFiles={files}
      unversionedFiles={[]}
      locked={false}
      onStash={async () => ({ closed: true })}
      onClose={none}
      loadCandidates={async () => []}
    />,
  );
  await settle(1);
  return view;
};

describe("the stash dialog", () => {
  bench(
    "opens over 10,000 changed files",
    async () => {
      const view = await open();
      await view.unmount();
    },
    { iterations: 5 },
  );

  bench(
    "moves the focus one row down with Arrow Down",
    async () => {
      const view = await open();
      const row = view.container.querySelector<HTMLElement>('[data-row-index="0"]');
      await act(async () => row?.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true })));
      await view.unmount();
    },
    { iterations: 5 },
  );

  bench(
    "toggles one folder's checkbox in the tree",
    async () => {
      const view = await open();
      const tree = [...view.container.querySelectorAll("button")].find((button) => button.textContent === "Tree");
      await click(tree);
      await click(view.container.querySelector('[data-row-index="0"] input[type="checkbox"]'));
      await view.unmount();
    },
    { iterations: 5 },
  );
});
