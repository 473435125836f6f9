import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { CommitHistoryItem, RepoStatus } from "../../../shared/backend/types";
import { fetchAvatar, getSettings, verifyCommits } from "../../../shared/backend";
import type { Settings } from "../../../shared/backend/app-types";
import { DEFAULT_SETTINGS } from "../../../shared/settings-store";
import { listeners } from "../../../shell/bridge";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import type { CommitSearch, SearchState } from "./commit-search";
import type { HistoryState } from "../model/history-source";
import type { CommitSearchView } from "./use-commit-search";
import type { GraphCellProps } from "./GraphCell";
import { LogView, type LogViewProps } from "./LogView";

// Counts the graph cells drawn, each time their row is drawn, and draws the real one.
const graphCellDraws = vi.hoisted(() => ({ count: 0 }));
vi.mock("./GraphCell", async (original) => {
  const { createElement } = await import("react");
  const actual = await original<typeof import("./GraphCell")>();
  return {
    GraphCell: (cell: GraphCellProps) => {
      graphCellDraws.count += 1;
      return createElement(actual.GraphCell, cell);
    },
  };
});

vi.mock("../../../shared/backend", async (original) => ({
  ...(await original<typeof import("../../../shared/backend")>()),
  verifyCommits: vi.fn(),
  getSettings: vi.fn(async () => ({})),
  fetchAvatar: vi.fn(async () => null),
}));

const commit = (index: number): CommitHistoryItem => ({
  hash: `${index}`.padStart(40, "0"),
  shortHash: `${index}`.padStart(7, "0"),
  author: "Ada Lovelace",
  authorEmail: "ada@example.com",
  date: new Date().toISOString(),
  message: `Subject ${index}`,
  parentHashes: [],
  refDecorations: [],
  signatureStatus: "none",
  keyType: null,
});
function searchView(state: Partial<SearchState>, current = true): CommitSearchView {
  const search = { loadMore: vi.fn(), restart: vi.fn() } as unknown as CommitSearch;
  return {
    active: true,
    current,
    search,
    state: { requestKey: "k", sessionId: "s", commits: [], scanned: 0, status: "scanning", error: null, ...state },
  };
}
const rows = (count: number) => Array.from({ length: count }, (_, index) => commit(index));
const history = (partial: Partial<HistoryState>): HistoryState => ({
  commits: [],
  loading: false,
  loadingMore: false,
  hasMore: true,
  error: null,
  loadMoreError: null,
  ...partial,
});

function props(partial: Partial<LogViewProps>): LogViewProps {
  return {
    repoPath: "/repo",
    active: true,
    history: history({}),
    scope: "currentCheckout",
    markers: { localHead: null, upstreamHead: null, upstreamRef: null, localHeadMessage: null },
    status: null,
    selectedCommit: null,
    rowStriping: "Off",
    showGraph: false,
    onSelectCommit: vi.fn(),
    onLoadMore: vi.fn(),
    ...partial,
  };
}

const text = (container: HTMLElement, selector: string) =>
  [...container.querySelectorAll(selector)].map((element) => element.textContent);

describe("log view", () => {
  it("shows the rows and the load-more button, and a failed page above it", async () => {
    const onLoadMore = vi.fn();
    const view = await renderForTest(<LogView {...props({ history: history({ commits: rows(5) }), onLoadMore })} />);
    expect(view.container.querySelectorAll("[role=option]").length).toBeGreaterThan(0);
    await click(byText(view.container, "button", "View next 100 commits"));
    expect(onLoadMore).toHaveBeenCalledOnce();

    await view.rerender(
      <LogView {...props({ history: history({ commits: rows(5), loadMoreError: "disk full" }), onLoadMore })} />,
    );
    expect(text(view.container, "[role=alert]")).toEqual(["Could not load more commits: disk full"]);
    expect(byText(view.container, "button", "View next 100 commits")).toBeDefined();

    await view.rerender(<LogView {...props({ history: history({ commits: rows(5), loadingMore: true }) })} />);
    expect(byText(view.container, "button", "Loading more commits...")?.hasAttribute("disabled")).toBe(true);

    await view.rerender(<LogView {...props({ history: history({ commits: rows(5), hasMore: false }) })} />);
    expect(view.container.querySelector(".log-view__load-more")).toBeNull();
  });

  it.each<[Partial<LogViewProps>, string]>([
    [{ history: history({ error: "not a repository" }) }, "Could not load commit history: not a repository"],
    [{ history: history({ loading: true }) }, "Loading commit history..."],
    [{}, "No commits yet"],
    [{ scope: "allRefs" }, "No commits were returned for any refs."],
  ])("shows the empty state %#", async (partial, expected) => {
    const view = await renderForTest(<LogView {...props(partial)} />);
    expect(text(view.container, ".log-view__empty")).toEqual([expected]);
  });

  it.each<[Partial<LogViewProps>, string[]]>([
    [
      { scope: "allRefs", status: { detachedHead: true, shallow: true } as RepoStatus },
      ["Showing one combined timeline"],
    ],
    [{ status: { detachedHead: true, shallow: true } as RepoStatus }, ["This checkout is detached and shallow"]],
    [{ status: { detachedHead: true, shallow: false } as RepoStatus }, ["This checkout is detached."]],
    [{ status: { detachedHead: false, shallow: true } as RepoStatus }, ["This checkout is shallow"]],
    [
      {
        markers: { localHead: null, upstreamHead: "f".repeat(40), upstreamRef: "origin/main", localHeadMessage: null },
      },
      ["Upstream tip origin/main is outside this local history view."],
    ],
  ])("shows the notices %#", async (partial, expected) => {
    const view = await renderForTest(<LogView {...props({ history: history({ commits: rows(3) }), ...partial })} />);
    const notices = text(view.container, ".log-view__notice");
    expect(notices).toHaveLength(expected.length);
    expected.forEach((start, index) => expect(notices[index]).toContain(start));
  });

  it("selects with clicks and arrows and reports each choice", async () => {
    const onSelectCommit = vi.fn();
    const view = await renderForTest(
      <LogView {...props({ history: history({ commits: rows(5) }), onSelectCommit })} />,
    );
    const options = () => [...view.container.querySelectorAll<HTMLElement>("[role=option]")];
    const selected = () => options().flatMap((option, index) => (option.ariaSelected === "true" ? [index] : []));
    expect(selected()).toEqual([0]);
    await click(options()[1]);
    await act(async () => options()[3].dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true })));
    expect(selected()).toEqual([1, 2, 3]);
    const list = view.container.querySelector<HTMLElement>("[role=listbox]") as HTMLElement;
    await act(async () => list.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true })));
    expect(selected()).toEqual([2]);
    expect(onSelectCommit).toHaveBeenLastCalledWith(commit(2).hash);
    await act(async () =>
      list.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", ctrlKey: true, bubbles: true })),
    );
    expect(selected()).toEqual([2]);
  });

  it("follows the arrows to rows not drawn yet, scrolling them into view from either side", async () => {
    const view = await renderForTest(
      <LogView {...props({ history: history({ commits: rows(200), hasMore: false }) })} />,
    );
    const list = view.container.querySelector<HTMLElement>(".log-view__list")!;
    const listbox = view.container.querySelector<HTMLElement>("[role=listbox]")!;
    const press = (key: string) =>
      act(async () => listbox.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
    const selectedSubject = () =>
      view.container.querySelector("[role=option][aria-selected=true]")?.querySelector(".log-view__subject")
        ?.textContent ?? null;
    const rowTop = (subject: string) => {
      const option = [...view.container.querySelectorAll<HTMLElement>("[role=option]")].find(
        (row) => row.querySelector(".log-view__subject")?.textContent === subject,
      );
      return option ? parseFloat(option.closest<HTMLElement>(".virtual-list__row")!.style.top) : null;
    };
    for (let step = 0; step < 40; step += 1) await press("ArrowDown");
    expect(selectedSubject()).toBe("Subject 40");
    const top = rowTop("Subject 40")!;
    // The row sits at the lower edge of the (assumed) viewport.
    expect(list.scrollTop).toBeGreaterThan(0);
    expect(top).toBeGreaterThanOrEqual(list.scrollTop);

    await act(async () => {
      list.scrollTop = 150 * 56;
      list.dispatchEvent(new Event("scroll"));
    });
    expect(rowTop("Subject 39")).toBeNull();
    await press("ArrowUp");
    expect(selectedSubject()).toBe("Subject 39");
    expect(list.scrollTop).toBe(rowTop("Subject 39"));
  });

  it("marks the commit the controller chose elsewhere, and leaves a choice of its own as the click made it", async () => {
    const commits = rows(5);
    const onSelectCommit = vi.fn();
    const shown = (selectedCommit: string | null) => (
      <LogView {...props({ history: history({ commits }), selectedCommit, onSelectCommit })} />
    );
    const view = await renderForTest(shown(null));
    const options = () => [...view.container.querySelectorAll<HTMLElement>("[role=option]")];
    const selected = () => options().flatMap((option, index) => (option.ariaSelected === "true" ? [index] : []));
    expect(selected()).toEqual([0]);
    // Given back after a search, or a parent chosen in the details: the row follows.
    await view.rerender(shown(commits[3].hash));
    expect(selected()).toEqual([3]);
    // A Ctrl-click that takes a row out of the selection reports that row; the echo changes nothing.
    await act(async () => options()[1].dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: true })));
    expect(selected()).toEqual([1, 3]);
    await act(async () => options()[1].dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: true })));
    expect(onSelectCommit).toHaveBeenLastCalledWith(commits[1].hash);
    await view.rerender(shown(commits[1].hash));
    expect(selected()).toEqual([3]);
    // A commit the list does not hold marks nothing new.
    await view.rerender(shown("f".repeat(40)));
    expect(selected()).toEqual([3]);
  });

  it("keeps the local head's refs beside the subject on a row that is not the first", async () => {
    const head = commit(2);
    head.refDecorations = [{ name: "main", kind: "localBranch" }];
    const commits = [commit(0), commit(1), head];
    const markers = { localHead: head.hash, upstreamHead: null, upstreamRef: null, localHeadMessage: null };
    const view = await renderForTest(<LogView {...props({ history: history({ commits }), markers })} />);
    const row = view.container.querySelector(`[data-hash="${head.hash}"]`) as HTMLElement;
    expect(text(row, ".log-view__refs--prominent .log-view__ref")).toEqual(["@HEAD", "Lmain"]);
  });

  it("draws the graph, dims what the hovered commit does not reach, and nothing for two selected rows", async () => {
    const tip = { ...commit(0), parentHashes: [commit(2).hash] };
    const side = { ...commit(1), parentHashes: [commit(2).hash] };
    const base = commit(2);
    const view = await renderForTest(
      <LogView {...props({ history: history({ commits: [tip, side, base], hasMore: false }), showGraph: true })} />,
    );
    const row = (index: number) => view.container.querySelector(`[data-hash="${commit(index).hash}"]`) as HTMLElement;
    const classes = (index: number) =>
      [...row(index).querySelectorAll(".log-view__graph-piece")].map((piece) => piece.getAttribute("class"));
    // The first row is selected alone, so its ancestry is lit: the lines into the base, not the side's node.
    expect(classes(1)).toEqual([
      expect.stringContaining("--active"),
      expect.stringContaining("--active"),
      expect.stringContaining("--dimmed"),
    ]);
    await act(async () => row(1).dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    expect(row(1).querySelector(".log-view__graph-node")?.getAttribute("class")).toContain("--active");
    expect(row(0).querySelector(".log-view__graph-node")?.getAttribute("class")).toContain("--dimmed");
    await act(async () => row(1).dispatchEvent(new MouseEvent("mouseout", { bubbles: true })));
    await act(async () => row(1).dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: true })));
    expect(
      view.container.querySelectorAll(".log-view__graph-piece--dimmed, .log-view__graph-piece--active"),
    ).toHaveLength(0);

    await view.rerender(
      <LogView
        {...props({
          history: history({ commits: [tip, side, base] }),
          showGraph: true,
          search: searchView({ status: "scanning" }),
        })}
      />,
    );
    expect(view.container.querySelector(".log-view__graph")).toBeNull();
  });

  it("draws again, while scrolling with the graph on, only the row that comes into view", async () => {
    const commits = rows(100).map((row, index) => ({ ...row, parentHashes: [commit(index + 1).hash] }));
    const view = await renderForTest(<LogView {...props({ history: history({ commits }), showGraph: true })} />);
    const drawn = view.container.querySelectorAll(".log-view__graph").length;
    expect(drawn).toBeGreaterThan(10);
    const before = graphCellDraws.count;
    const list = view.container.querySelector(".log-view__list") as HTMLElement;
    await act(async () => {
      list.scrollTop = 56;
      list.dispatchEvent(new Event("scroll"));
    });
    expect(view.container.querySelectorAll(".log-view__graph")).toHaveLength(drawn + 1);
    expect(graphCellDraws.count - before).toBe(1);
  });

  it("draws each row of a list that arrives once, already showing the selection it brings", async () => {
    const linked = (from: number) =>
      rows(from + 40)
        .slice(from)
        .map((row) => ({ ...row, parentHashes: [commit(Number(row.hash) + 1).hash] }));
    const view = await renderForTest(
      <LogView {...props({ history: history({ commits: linked(0) }), showGraph: true })} />,
    );
    const before = graphCellDraws.count;
    await view.rerender(<LogView {...props({ history: history({ commits: linked(100) }), showGraph: true })} />);
    await settle();
    const drawn = view.container.querySelectorAll(".log-view__graph").length;
    expect(drawn).toBeGreaterThan(10);
    expect(graphCellDraws.count - before).toBe(drawn);
    const selected = [...view.container.querySelectorAll(".log-view__row--selected")];
    expect(selected.map((row) => row.textContent?.includes("Subject 100"))).toEqual([true]);
  });

  it("draws the rows a page adds as the whole list read at once draws them, and checks their signatures", async () => {
    const calls: string[][] = [];
    vi.mocked(verifyCommits).mockImplementation(async (_repo, hashes) => {
      calls.push(hashes);
      return [];
    });
    // Two lines of work side by side, a merge of the second into the first every seventh row,
    // a signed commit in each page: lanes run on from the first page into the second.
    const linked = rows(40).map((row, index) => ({
      ...row,
      parentHashes: index % 7 === 0 ? [commit(index + 2).hash, commit(index + 1).hash] : [commit(index + 2).hash],
      signatureStatus: index === 3 || index === 9 ? ("signed" as const) : ("none" as const),
      keyType: index === 3 || index === 9 ? ("ssh" as const) : null,
    }));
    const graphs = (container: HTMLElement) =>
      [...container.querySelectorAll("[data-hash]")].map(
        (row) => `${row.getAttribute("data-hash")}: ${row.querySelector(".log-view__graph")?.outerHTML}`,
      );
    const paged = await renderForTest(
      <LogView {...props({ history: history({ commits: linked.slice(0, 5) }), showGraph: true })} />,
    );
    await settle(10);
    expect(calls.flat()).toEqual([commit(3).hash]);
    await paged.rerender(
      <LogView
        {...props({ history: history({ commits: linked.slice(0, 5).concat(linked.slice(5)) }), showGraph: true })}
      />,
    );
    await settle(10);
    // The shown rows are checked again with every list; the page's signed row joins them.
    expect(calls.flat().slice(1).sort()).toEqual([commit(3).hash, commit(9).hash]);
    const whole = await renderForTest(
      <LogView {...props({ history: history({ commits: linked }), showGraph: true })} />,
    );
    expect(graphs(paged.container).length).toBeGreaterThan(10);
    expect(graphs(paged.container)).toEqual(graphs(whole.container));
  });

  it("hands the rows' elements on to the rows that scroll into view, each showing its own commit", async () => {
    const commits = rows(200).map((row, index) => ({ ...row, parentHashes: [commit(index + 1).hash] }));
    const view = await renderForTest(<LogView {...props({ history: history({ commits }), showGraph: true })} />);
    const rowElements = () => new Set(view.container.querySelectorAll(".virtual-list__row"));
    const list = view.container.querySelector(".log-view__list") as HTMLElement;
    const scrollTo = (row: number) =>
      act(async () => {
        list.scrollTop = row * 56;
        list.dispatchEvent(new Event("scroll"));
      });
    await scrollTo(60);
    const before = rowElements();
    await scrollTo(150);
    const after = rowElements();
    expect(after.size).toBe(before.size);
    expect([...after].filter((element) => !before.has(element))).toEqual([]);
    const shown = [...view.container.querySelectorAll<HTMLElement>(".log-view__row")];
    expect(shown.map((row) => row.dataset.hash)).toContain(commit(150).hash);
    expect(shown.map((row) => row.dataset.hash)).not.toContain(commit(60).hash);
    for (const row of shown) {
      const index = commits.findIndex((entry) => entry.hash === row.dataset.hash);
      expect(row.querySelector(".log-view__subject")?.textContent).toBe(`Subject ${index}`);
      expect(row.querySelector(".log-view__hash")?.textContent).toBe(commits[index].shortHash);
      expect((row.parentElement as HTMLElement).style.top).toBe(`${index * 56}px`);
    }

    // The pointer stays on an element that now shows another commit: its ancestry is the one lit.
    const pointed = shown[5];
    const hoveredFirst = pointed.dataset.hash;
    await act(async () => pointed.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    await scrollTo(180);
    expect(pointed.dataset.hash).not.toBe(hoveredFirst);
    await act(async () => pointed.dispatchEvent(new MouseEvent("mousemove", { bubbles: true })));
    // A line of history: the commit under the pointer and those below it are lit, none above.
    const litFrom = Math.min(
      ...[...view.container.querySelectorAll<HTMLElement>(".log-view__row")]
        .filter((row) => row.querySelector(".log-view__graph-node.log-view__graph-piece--active"))
        .map((row) => commits.findIndex((entry) => entry.hash === row.dataset.hash)),
    );
    expect(commits[litFrom].hash).toBe(pointed.dataset.hash);
  });

  it("makes an octopus merge's row two units tall", async () => {
    const octopus = { ...commit(0), parentHashes: [commit(1).hash, commit(2).hash, commit(3).hash] };
    const view = await renderForTest(
      <LogView
        {...props({ history: history({ commits: [octopus, commit(1), commit(2), commit(3)] }), showGraph: true })}
      />,
    );
    const cell = view.container.querySelector(`[data-hash="${octopus.hash}"]`)?.parentElement as HTMLElement;
    expect(cell.style.height).toBe("112px");
    expect(view.container.querySelector<HTMLElement>(".log-view__graph-node")?.style.top).toBe("calc(25% - 4px)");
  });

  it("badges signed rows and shows the verified outcome, only while the tab is shown", async () => {
    const calls: string[][] = [];
    vi.mocked(verifyCommits).mockImplementation(async (_repo, hashes) => {
      calls.push(hashes);
      return [{ hash: hashes[0], status: "verified", signer: "Ada", fingerprint: null }];
    });
    const commits = [
      { ...commit(0), signatureStatus: "signed" as const, keyType: "gpg" as const },
      { ...commit(1), signatureStatus: "signed" as const, keyType: "ssh" as const },
      commit(2),
    ];
    const view = await renderForTest(<LogView {...props({ history: history({ commits }), active: false })} />);
    expect(text(view.container, ".log-view__sig-badge")).toEqual(["Signed", "Signed"]);
    await settle();
    expect(calls).toEqual([]);

    await view.rerender(<LogView {...props({ history: history({ commits }), active: true })} />);
    await settle(10);
    // SSH first, then GPG, each verified by its own batch.
    expect(calls).toEqual([[commit(1).hash], [commit(0).hash]]);
    expect(text(view.container, ".log-view__sig-badge--verified")).toEqual(["Verified", "Verified"]);
  });

  it("shows the search in place of the history, with its status, load more and restart", async () => {
    const paused = searchView({ commits: rows(3), scanned: 500, status: "paused" });
    const view = await renderForTest(
      <LogView {...props({ history: history({ commits: rows(5) }), search: paused })} />,
    );
    expect(view.container.querySelectorAll("[role=option]")).toHaveLength(3);
    expect(text(view.container, "[role=status]")).toEqual(["3 matches found after scanning 500 commits."]);
    await click(byText(view.container, "button", "Load more results"));
    expect(paused.search.loadMore).toHaveBeenCalledOnce();

    const cases: [Partial<SearchState>, string, string][] = [
      [{ status: "scanning", scanned: 40 }, "Searching commits: 40 scanned.", ""],
      [{ status: "complete", scanned: 90, commits: rows(1) }, "Search complete: 1 match from 90 commits.", ""],
      [{ status: "complete", scanned: 90 }, "Search complete: 0 matches from 90 commits.", "No matching commits"],
      [{ status: "error", error: { code: "x", details: "" } }, "Could not search commits: an unknown error", ""],
    ];
    for (const [state, line, empty] of cases) {
      await view.rerender(
        <LogView {...props({ history: history({ commits: rows(5) }), search: searchView(state) })} />,
      );
      expect(text(view.container, "[role=status]")).toEqual([line]);
      expect(text(view.container, ".log-view__empty")).toEqual(state.commits ? [] : [empty]);
    }
    const failed = searchView({ status: "error", error: { code: "x", details: "git died" } });
    await view.rerender(<LogView {...props({ search: failed })} />);
    await click(byText(view.container, "button", "Restart search"));
    expect(failed.search.restart).toHaveBeenCalledOnce();
    // Matches of an earlier query are not shown.
    await view.rerender(
      <LogView {...props({ search: searchView({ commits: rows(2), status: "complete" }, false) })} />,
    );
    expect(view.container.querySelectorAll("[role=option]")).toHaveLength(0);
  });

  it("reads the trust settings at each rebuild and checks the shown rows again when they changed", async () => {
    const calls: string[][] = [];
    vi.mocked(verifyCommits).mockImplementation(async (_repo, hashes) => {
      calls.push(hashes);
      return hashes.map((hash) => ({ hash, status: "unknownKey" as const, signer: null, fingerprint: null }));
    });
    let settings: Settings = { ...DEFAULT_SETTINGS, gpgKeyserverVerificationEnabled: false };
    vi.mocked(getSettings).mockImplementation(async () => settings);
    const signedRow = { ...commit(0), signatureStatus: "signed" as const, keyType: "gpg" as const };
    const show = () => <LogView {...props({ history: history({ commits: [signedRow] }) })} />;
    const view = await renderForTest(show());
    await settle(10);
    expect(calls).toHaveLength(1);

    // A rebuild checks the shown rows again; with the same settings, once.
    await view.rerender(show());
    await settle(10);
    expect(calls).toHaveLength(2);

    // The key-server switch turned on elsewhere: the fresh read differs and asks once more.
    settings = { ...settings, gpgKeyserverVerificationEnabled: true };
    await view.rerender(show());
    await settle(10);
    expect(calls).toHaveLength(4);

    // An announced change only replaces what was seen: the next read finds nothing new.
    settings = { ...settings, gitExecutablePath: "/opt/git/bin/git" };
    await act(async () => listeners.dispatch({ event: "settings-updated", payload: settings, target: null }));
    await view.rerender(show());
    await settle(10);
    expect(calls).toHaveLength(5);
  });

  it("looks up the avatars of the first rows and of the rows in view, each e-mail once a generation", async () => {
    const asked: string[] = [];
    vi.mocked(fetchAvatar).mockImplementation(async (email) => {
      asked.push(email);
      return email === "author0@example.com" ? "data:image/png;base64,AAAA" : null;
    });
    const commits = rows(80).map((row, index) => ({ ...row, authorEmail: `author${index}@example.com` }));
    const view = await renderForTest(<LogView {...props({ history: history({ commits }), active: false })} />);
    await settle();
    expect(asked).toEqual([]);
    await view.rerender(<LogView {...props({ history: history({ commits }), active: true })} />);
    await settle(20);
    const indexes = () => asked.map((email) => Number(/\d+/.exec(email)?.[0]));
    // 720 px of assumed viewport: rows 0 to 12 are in view, so the first 20 cover them and 5 more.
    expect(indexes()).toEqual(Array.from({ length: 20 }, (_, index) => index));
    const image = view.container.querySelector<HTMLImageElement>(".log-view__avatar-image");
    expect(image?.getAttribute("src")).toBe("data:image/png;base64,AAAA");

    const list = view.container.querySelector(".log-view__list") as HTMLElement;
    await act(async () => {
      list.scrollTop = 40 * 56;
      list.dispatchEvent(new Event("scroll"));
    });
    await settle(20);
    // Rows 40 to 52 in view, and 5 below them.
    expect(indexes().slice(20)).toEqual(Array.from({ length: 18 }, (_, index) => 40 + index));

    // New avatar choices: a new generation asks again for what is shown.
    const before = asked.length;
    await act(async () => listeners.dispatch({ event: "settings-updated", payload: {}, target: null }));
    await settle(20);
    expect(new Set(indexes().slice(before))).toEqual(
      new Set([...Array.from({ length: 20 }, (_, index) => index), ...Array.from({ length: 18 }, (_, i) => 40 + i)]),
    );
  });

  it("gives the history its place back when a search ends, and forgets it with another scope", async () => {
    const commits = rows(80);
    const shown = (partial: Partial<LogViewProps>) => (
      <LogView {...props({ history: history({ commits }), ...partial })} />
    );
    const view = await renderForTest(shown({}));
    const list = () => view.container.querySelector(".log-view__list") as HTMLElement;
    await act(async () => {
      list().scrollTop = 30 * 56;
      list().dispatchEvent(new Event("scroll"));
    });
    const firstShown = () => view.container.querySelector("[role=option]")?.getAttribute("data-hash");

    await view.rerender(shown({ search: searchView({ commits: rows(40), status: "complete" }) }));
    expect(list().scrollTop).toBe(0);
    await act(async () => {
      list().scrollTop = 10 * 56;
      list().dispatchEvent(new Event("scroll"));
    });
    await view.rerender(shown({}));
    expect(list().scrollTop).toBe(30 * 56);
    // The rows drawn are those around the restored place, not the top ones.
    expect(firstShown()).toBe(commit(22).hash);

    await view.rerender(shown({ scope: "allRefs", history: history({ commits: [] }) }));
    await view.rerender(shown({ scope: "allRefs" }));
    expect(list().scrollTop).toBe(0);
  });
});
