// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  ancestry,
  extendGraph,
  gradientId,
  growReach,
  graphWidth,
  lanesInRows,
  layoutGraph,
  reach,
  segmentPath,
  visibleGraphWidth,
  type GraphInput,
  type GraphRow,
} from "./commit-graph";

const c = (hash: string, ...parentHashes: string[]): GraphInput => ({ hash, parentHashes });
/** A row's segments as short texts: "v0:0-50", "c1>0:50-100", "n0". */
const drawn = (row: GraphRow | undefined) =>
  (row?.segments ?? []).map((segment) =>
    segment.kind === "node"
      ? `n${segment.lane}`
      : segment.kind === "vertical"
        ? `v${segment.lane}:${segment.from}-${segment.to}`
        : `c${segment.fromLane}>${segment.toLane}:${segment.from}-${segment.to}`,
  );

describe("layoutGraph", () => {
  it("draws a linear history in one lane, with nothing above the tip or below the root", () => {
    const graph = layoutGraph([c("c3", "c2"), c("c2", "c1"), c("c1")]);
    expect(graph.laneCount).toBe(1);
    expect(drawn(graph.rows.get("c3"))).toEqual(["v0:50-100", "n0"]);
    expect(drawn(graph.rows.get("c2"))).toEqual(["v0:0-50", "v0:50-100", "n0"]);
    expect(drawn(graph.rows.get("c1"))).toEqual(["v0:0-50", "n0"]);
  });

  it("joins a second tip into the lane of the shared parent", () => {
    const graph = layoutGraph([c("a1", "p"), c("b1", "p"), c("p")]);
    expect(graph.laneCount).toBe(2);
    expect(graph.rows.get("b1")).toMatchObject({ lane: 1, laneCount: 2 });
    // The parent's lane gets only the connector, no straight line of its own.
    expect(drawn(graph.rows.get("b1"))).toEqual(["v0:0-50", "c1>0:50-100", "n1"]);
    expect(graph.rows.get("p")?.lane).toBe(0);
  });

  it("gives a merge's second parent the next lane and expects it there", () => {
    const graph = layoutGraph([c("m", "a", "b"), c("a", "base"), c("b", "base"), c("base")]);
    expect(drawn(graph.rows.get("m"))).toEqual(["v0:50-100", "c0>1:50-100", "n0"]);
    expect(graph.rows.get("b")?.lane).toBe(1);
    expect(graph.rows.get("base")?.lane).toBe(0);
    expect(graph.laneCount).toBe(2);
  });

  it("moves a first parent from a lane to the right into the commit's own lane", () => {
    // y sits in lane 0 while its parent q is held by lane 1: q moves into lane 0 and lane 1 closes.
    const graph = layoutGraph([c("m", "y", "q"), c("y", "q"), c("q")]);
    // The connector is the only line below y's node: lane 0 gets no straight line of its own.
    expect(drawn(graph.rows.get("y"))).toEqual(["v0:0-50", "v1:0-50", "c1>0:50-100", "n0"]);
    expect(graph.rows.get("q")).toMatchObject({ lane: 0, laneCount: 1 });
  });

  it("treats a repeated parent once and grows an octopus merge", () => {
    expect(layoutGraph([c("m", "p", "p"), c("p")]).rows.get("m")).toMatchObject({ heightUnits: 1, laneCount: 1 });
    const octopus = layoutGraph([c("o", "a", "b", "d"), c("a"), c("b"), c("d")]).rows.get("o");
    expect(octopus?.heightUnits).toBe(2);
    expect(drawn(octopus)).toEqual(["v0:50-200", "c0>1:50-200", "c0>2:50-200", "n0"]);
  });

  it("shows ten of fifteen lanes and scrolls the rest", () => {
    const tips = Array.from({ length: 15 }, (_, index) => c(`t${index}`, `r${index}`));
    const roots = Array.from({ length: 15 }, (_, index) => c(`r${index}`, "root"));
    const graph = layoutGraph([...tips, ...roots, c("root")]);
    expect(graph.laneCount).toBe(15);
    expect(visibleGraphWidth(graph.laneCount)).toBe(120);
    expect(graphWidth(graph.laneCount)).toBe(180);
    expect(visibleGraphWidth(0)).toBe(14);
  });

  it("sizes the column for the rows in view: one lane above a fork, fifteen where it spreads", () => {
    const line = Array.from({ length: 5 }, (_, index) => c(`l${index}`, `l${index + 1}`));
    const tips = Array.from({ length: 15 }, (_, index) => c(`t${index}`, `r${index}`));
    const roots = Array.from({ length: 15 }, (_, index) => c(`r${index}`, "root"));
    // The line's last commit is one of the tips' roots: five rows of one lane, then the spread.
    const order = [...line.slice(0, 4), c("l4", "root"), ...tips, ...roots, c("root")];
    const graph = layoutGraph(order);
    expect(graph.laneCount).toBeGreaterThan(10);
    expect(lanesInRows(graph, order, 0, 4)).toBe(1);
    expect(lanesInRows(graph, order, 0, 12)).toBe(8);
    expect(lanesInRows(graph, order, 18, 30)).toBe(graph.laneCount);
    expect(lanesInRows(graph, order, 40, 60)).toBe(1);
  });

  it("lays out fifty thousand rows and walks their ancestry without recursion", () => {
    const chain = Array.from({ length: 50_000 }, (_, index) => c(`h${index}`, `h${index + 1}`));
    const graph = layoutGraph(chain);
    expect(graph.laneCount).toBe(1);
    const byHash = new Map(chain.map((commit) => [commit.hash, commit]));
    expect(ancestry("h0", byHash)?.size).toBe(50_000);
    expect(ancestry("h49990", byHash)?.size).toBe(10);
    expect(ancestry("missing", byHash)).toBeNull();
  });
});

describe("extendGraph", () => {
  // Histories whose lanes open, move, close and cross the page boundary: tips joining, merges
  // reaching rows further down, an octopus, a lane to the right moving left, and roots apart.
  const histories: Record<string, GraphInput[]> = {
    "tips and merges": [
      c("t2", "m2"),
      c("t1", "a3"),
      c("m2", "m1", "b2"),
      c("b2", "b1"),
      c("m1", "a3", "b1"),
      c("b1", "a2"),
      c("a3", "a2"),
      c("a2", "a1"),
      c("a1"),
    ],
    octopus: [c("o", "a", "b", "d"), c("x", "d"), c("a", "r"), c("b", "r"), c("d", "r"), c("r")],
    "a lane moving left": [c("m", "y", "q"), c("z", "q"), c("y", "q"), c("q", "p"), c("p")],
    "roots apart": [c("a", "b"), c("c"), c("b"), c("d", "e"), c("e")],
  };
  const rows = (graph: ReturnType<typeof layoutGraph>) => [...graph.rows.values()];

  for (const [name, commits] of Object.entries(histories)) {
    it(`lays out the rows after any page as a layout of them all does: ${name}`, () => {
      const whole = layoutGraph(commits);
      for (let split = 1; split < commits.length; split += 1) {
        const grown = extendGraph(layoutGraph(commits.slice(0, split)), commits);
        expect(rows(grown), `after ${split} rows`).toEqual(rows(whole));
        expect(grown.laneCount, `after ${split} rows`).toBe(whole.laneCount);
      }
      // Page after page, two rows each, each layout grown from the one before.
      let paged = layoutGraph(commits.slice(0, 2));
      for (let end = 4; end < commits.length + 2; end += 2) paged = extendGraph(paged, commits.slice(0, end));
      expect(rows(paged)).toEqual(rows(whole));
      expect(paged.openLanes).toEqual(whole.openLanes);
    });
  }

  it("grows what a commit reaches with the rows a page adds as a walk over them all finds it", () => {
    for (const [name, commits] of Object.entries(histories)) {
      const all = new Map(commits.map((commit) => [commit.hash, commit]));
      for (let split = 1; split < commits.length; split += 1) {
        const loaded = new Map(commits.slice(0, split).map((commit) => [commit.hash, commit]));
        for (const focus of loaded.keys()) {
          const before = reach(focus, loaded);
          const grown = before && growReach(before, commits.slice(split), all);
          const label = `${name}, ${focus} after ${split} rows`;
          expect([...(grown?.seen ?? [])].sort(), label).toEqual([...(reach(focus, all)?.seen ?? [])].sort());
          // Nothing new reached: the same sets, so that no row is drawn again for it.
          if (grown?.seen.size === before?.seen.size) expect(grown, label).toBe(before);
        }
      }
    }
  });

  it("leaves the rows laid out before untouched and lays out no row twice", () => {
    const commits = histories["tips and merges"];
    const before = layoutGraph(commits.slice(0, 4));
    const earlier = [...before.rows.values()];
    const grown = extendGraph(before, commits);
    expect(grown.laidOut).toBe(commits.length);
    expect(earlier.every((row) => grown.rows.get(row.hash) === row)).toBe(true);
    // Asked again for the same rows (a render done twice): the same layout.
    expect(rows(extendGraph(before, commits))).toEqual(rows(layoutGraph(commits)));
  });
});

describe("drawing", () => {
  it("writes paths with whole numbers as integers and others with two decimals", () => {
    expect(segmentPath({ kind: "vertical", lane: 1, from: 0, to: 50, hash: "h", colour: 1 })).toBe("M 17 0 L 17 50");
    expect(segmentPath({ kind: "curve", fromLane: 1, toLane: 0, from: 50, to: 125, hash: "h", colour: 0 })).toBe(
      "M 17 50 C 17 83 5 92 5 125",
    );
    expect(segmentPath({ kind: "curve", fromLane: 0, toLane: 1, from: 50, to: 101, hash: "h", colour: 0 })).toBe(
      "M 5 50 C 5 72.44 17 78.56 17 101",
    );
  });

  it("keeps only safe characters in gradient ids", () => {
    const id = gradientId("abc\"def'0123456789", 3, {
      kind: "curve",
      fromLane: 0,
      toLane: 1,
      from: 50,
      to: 100,
      hash: "x) url(#evil",
      colour: 0,
    });
    expect(id).toBe("graph-gradient-abc_def_0123-3-curve-0-1-x__url__evil");
  });
});
