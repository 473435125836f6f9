import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { FileStatusItem } from "../../../shared/backend/types";
import { byText, click, renderForTest, settle, typeInto } from "../changes/render-for-test";
import { StashDialog, type StashDialogProps } from "./StashDialog";

const files = (count: number, prefix = "file"): FileStatusItem[] =>
  Array.from({ length: count }, (_, index) => ({
    path: `${prefix}${String(index).padStart(3, "0")}.txt`,
    status: "modified",
    kind: "file",
    additions: null,
    deletions: null,
  }));

async function render(props: Partial<StashDialogProps> = {}) {
  const onStash = vi.fn(async () => ({ closed: true }));
  const view = await renderForTest(
    <StashDialog
      repoPath="/repo"
      stagedFiles={[]}
      changedFiles={files(3)}
      unversionedFiles={[]}
      locked={false}
      onStash={onStash}
      onClose={() => {}}
      loadCandidates={async () => []}
      loadDiff={async () => ({ hunks: [] }) as never}
      {...props}
    />,
  );
  await settle();
  return { ...view, onStash };
}

const stashButton = (container: ParentNode) =>
  [...container.querySelectorAll<HTMLButtonElement>("button")].find((button) =>
    button.textContent?.startsWith("Stash "),
  );

describe("the stash dialog", () => {
  it("draws only the rows in view above 200 files, and Arrow Down scrolls to the next row", async () => {
    const { container } = await render({ changedFiles: files(250) });
    const rows = container.querySelectorAll("[data-row-index]");
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.length).toBeLessThan(250);
    const list = container.querySelector<HTMLElement>(".stash-push-dialog__list");
    const last = rows[rows.length - 1] as HTMLElement;
    const index = Number(last.dataset.rowIndex);
    await act(async () => {
      last.focus();
      last.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
    });
    expect(list?.scrollTop).toBeGreaterThan(0);
    await act(async () => list?.dispatchEvent(new Event("scroll")));
    await settle();
    expect(container.querySelector(`[data-row-index="${index + 1}"]`)).not.toBeNull();
  });

  it.each([
    ["a row below the list comes up to its lower edge", 10, "ArrowDown", 0, 56],
    ["a row flush with the lower edge stays put", 8, "ArrowDown", 0, 0],
    ["a row in view stays put", 5, "ArrowDown", 0, 0],
    ["a row above the list comes down to its upper edge", 7, "ArrowUp", 200, 168],
  ])("moves the focus with the arrows: %s", async (_name, from, key, scrolled, expected) => {
    const { container } = await render({ changedFiles: files(250) });
    const list = container.querySelector<HTMLElement>(".stash-push-dialog__list")!;
    // Ten rows of 28 pixels fit.
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 280 });
    list.scrollTop = scrolled;
    const row = container.querySelector<HTMLElement>(`[data-row-index="${from}"]`)!;
    await act(async () => {
      row.focus();
      row.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
    });
    expect(list.scrollTop).toBe(expected);
  });

  it.each([
    ["   ", "Select all"],
    [" file001 ", "Select matches"],
  ])("takes a search of %j as %s", async (search, label) => {
    const { container } = await render();
    await typeInto(container.querySelector('input[type="search"]'), search);
    await settle();
    expect(byText(container, "button", label)).toBeDefined();
  });

  it("enables untracked files only once the candidates have loaded", async () => {
    let answer: (paths: string[]) => void = () => {};
    const { container } = await render({ loadCandidates: () => new Promise((resolve) => (answer = resolve)) });
    const untracked = () => container.querySelector<HTMLInputElement>(".stash-push-dialog__untracked input");
    expect(untracked()?.disabled).toBe(true);
    await act(async () => answer(["new.txt"]));
    await settle();
    expect(untracked()?.disabled).toBe(false);
    await click(untracked());
    expect(stashButton(container)?.textContent).toBe("Stash 4 files");
  });

  it("sends the ticked files with the trimmed message and keeps a refused stash open with its text", async () => {
    const { container, onStash } = await render();
    onStash.mockResolvedValueOnce({
      closed: false,
      error: "Some selected files have changed or disappeared.",
    } as never);
    await click(container.querySelector('input[aria-label="Include file001.txt"]'));
    const message = container.querySelector<HTMLInputElement>(".dialog__field input");
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
    await act(async () => {
      setValue?.call(message, "  wip  ");
      message?.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click(stashButton(container));
    await settle();
    expect(onStash).toHaveBeenCalledWith("wip", false, ["file000.txt", "file002.txt"]);
    expect(container.querySelector('[role="alert"]')?.textContent).toBe(
      "Could not create stash: Some selected files have changed or disappeared.",
    );
  });

  it("refuses to stash while another action holds the lock, or with nothing ticked", async () => {
    const locked = await render({ locked: true });
    expect(stashButton(locked.container)?.disabled).toBe(true);
    const empty = await render();
    await click(byText(empty.container, "button", "Clear all"));
    expect(stashButton(empty.container)?.disabled).toBe(true);
  });
});
