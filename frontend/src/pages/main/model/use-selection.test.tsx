import { act } from "react";
import { describe, expect, it } from "vitest";
import type { CommitHistoryItem } from "../../../shared/backend/types";
import { renderForTest } from "../changes/render-for-test";
import { useSelection } from "./use-selection";

type Selection = ReturnType<typeof useSelection>;

/** The hook in a component of its own; `result.current` is its latest answer. */
async function renderSelection(history: CommitHistoryItem[]) {
  const result = { current: null as unknown as Selection };
  function Probe() {
    result.current = useSelection(null, history);
    return null;
  }
  await renderForTest(<Probe />);
  return { result };
}

const commit = (hash: string): CommitHistoryItem => ({
  hash,
  shortHash: hash.slice(0, 7),
  author: "Ada",
  authorEmail: "ada@example.com",
  date: "2026-03-01T10:00:00Z",
  message: hash,
  parentHashes: [],
  refDecorations: [],
  signatureStatus: "none",
  keyType: null,
});
const list = (...hashes: string[]) => hashes.map(commit);

describe("the selected commit during a search", () => {
  it("follows the matches the Log shows, and comes back to the history's selection after", async () => {
    const view = await renderSelection(list("a", "b", "c"));
    expect(view.result.current.selectedCommit).toBe("a");
    await act(async () => view.result.current.setSelectedCommit("b"));

    // No matches yet: nothing selected, so the details pane shows nothing that the list does not.
    await act(async () => view.result.current.showSearchResults([]));
    expect(view.result.current.selectedCommit).toBeNull();
    await act(async () => view.result.current.showSearchResults(list("x", "y")));
    expect(view.result.current.selectedCommit).toBe("x");
    await act(async () => view.result.current.setSelectedCommit("y"));
    await act(async () => view.result.current.showSearchResults(list("x", "y", "z")));
    expect(view.result.current.selectedCommit).toBe("y");

    await act(async () => view.result.current.showSearchResults(null));
    expect(view.result.current.selectedCommit).toBe("b");
  });

  it("keeps a selection that the matches hold", async () => {
    const view = await renderSelection(list("a", "b", "c"));
    await act(async () => view.result.current.setSelectedCommit("c"));
    await act(async () => view.result.current.showSearchResults(list("b", "c")));
    expect(view.result.current.selectedCommit).toBe("c");
    await act(async () => view.result.current.showSearchResults(null));
    expect(view.result.current.selectedCommit).toBe("c");
  });
});
