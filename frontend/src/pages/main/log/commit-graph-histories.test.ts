// @vitest-environment node
/// <reference types="node" />
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { extendGraph, layoutGraph, type Graph, type GraphInput } from "./commit-graph";

// A merge-heavy history made by git: long-lived topics forking from the trunk at different times,
// merged back at others, some merging the trunk into themselves first, as a busy project's history
// looks. fast-import makes its thousand commits in a moment.
function mergeHeavyStream(): string {
  const lines: string[] = [];
  let mark = 0;
  let time = 1_700_000_000;
  const commit = (branch: string, message: string, from: number | null, merges: number[] = []) => {
    mark += 1;
    time += 60;
    lines.push(`commit refs/heads/${branch}`, `mark :${mark}`, `committer A <a@example.com> ${time} +0000`);
    lines.push(`data ${message.length}`, message);
    if (from !== null) lines.push(`from :${from}`);
    for (const merged of merges) lines.push(`merge :${merged}`);
    lines.push("");
    return mark;
  };
  let trunk = commit("main", "root", null);
  const topics = new Map<number, number>();
  for (let step = 0; step < 700; step += 1) {
    const topic = (step * 7) % 13;
    const tip = topics.get(topic);
    if (tip === undefined) topics.set(topic, commit(`t${topic}`, `start ${topic}/${step}`, trunk));
    else if (step % 5 === 0) {
      trunk = commit("main", `merge t${topic} at ${step}`, trunk, [tip]);
      topics.delete(topic);
    } else if (step % 11 === 0) topics.set(topic, commit(`t${topic}`, `sync ${topic}/${step}`, tip, [trunk]));
    else topics.set(topic, commit(`t${topic}`, `work ${topic}/${step}`, tip));
    if (step % 3 === 0) trunk = commit("main", `trunk ${step}`, trunk);
  }
  for (const tip of topics.values()) trunk = commit("main", "merge the rest", trunk, [tip]);
  return `${lines.join("\n")}\n`;
}

let folder = "";
let commits: GraphInput[] = [];

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "pelmor-graph-"));
  const git = (args: string[], input?: string) =>
    execFileSync("git", ["-C", folder, ...args], { input, encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
  git(["init", "--quiet", "--initial-branch=main"]);
  git(["fast-import", "--quiet"], mergeHeavyStream());
  commits = git(["log", "--topo-order", "--format=%H %P", "main"])
    .trim()
    .split("\n")
    .map((line) => {
      const [hash, ...parentHashes] = line.split(" ");
      return { hash, parentHashes };
    });
});

afterAll(() => rmSync(folder, { recursive: true, force: true }));

/**
 * Where a row's lines leave it and where the next row's lines enter, as "lane:hash": a line that
 * leaves a row at the bottom goes on at the top of the next in the same lane, for the same commit,
 * and a line enters a row only where one left the row above (or at the row's own new tip).
 */
function breaks(graph: Graph, order: readonly GraphInput[] = commits): string[] {
  const found: string[] = [];
  for (let index = 0; index + 1 < order.length; index += 1) {
    const above = graph.rows.get(order[index].hash);
    const below = graph.rows.get(order[index + 1].hash);
    if (!above || !below) {
      found.push(`row ${index} not laid out`);
      continue;
    }
    const bottom = 100 * above.heightUnits;
    const leaving = new Set<string>();
    for (const segment of above.segments) {
      if (segment.kind === "vertical" && segment.to === bottom) leaving.add(`${segment.lane}:${segment.hash}`);
      if (segment.kind === "curve" && segment.to === bottom) leaving.add(`${segment.toLane}:${segment.hash}`);
    }
    const entering = new Set<string>();
    for (const segment of below.segments) {
      if (segment.kind === "vertical" && segment.from === 0) entering.add(`${segment.lane}:${segment.hash}`);
    }
    for (const line of leaving) if (!entering.has(line)) found.push(`row ${index}: ${line} stops`);
    for (const line of entering) if (!leaving.has(line)) found.push(`row ${index + 1}: ${line} starts from nothing`);
  }
  return found;
}

describe("the graph of a merge-heavy history made by git", () => {
  it("has many lanes open at once, as the history's topics overlap", () => {
    expect(commits.length).toBeGreaterThan(900);
    expect(layoutGraph(commits).laneCount).toBeGreaterThanOrEqual(8);
  });

  it("keeps every lane continuous through every merge, laid out whole", () => {
    const graph = layoutGraph(commits);
    expect(breaks(graph)).toEqual([]);
    expect(strayLines(graph, commits)).toEqual([]);
  });

  it.each([6, 70, 100])("lays out the same rows when pages of %i are added one by one", (page) => {
    const whole = layoutGraph(commits);
    let paged = layoutGraph(commits.slice(0, page));
    for (let end = 2 * page; end < commits.length + page; end += page) {
      paged = extendGraph(paged, commits.slice(0, Math.min(end, commits.length)));
    }
    expect(breaks(paged)).toEqual([]);
    expect([...paged.rows.values()]).toEqual([...whole.rows.values()]);
    expect(paged.laneCount).toBe(whole.laneCount);
  });
});

/**
 * Rows where the lines crossing into the next row are not the commits git still has to draw: the
 * parents named by the rows above that are not drawn yet, one line for each. `git log --graph`
 * carries exactly those down from each row.
 */
function strayLines(graph: Graph, order: readonly GraphInput[]): string[] {
  const found: string[] = [];
  const pending = new Set<string>();
  order.forEach((commit, index) => {
    pending.delete(commit.hash);
    for (const parent of commit.parentHashes) pending.add(parent);
    const row = graph.rows.get(commit.hash);
    if (!row || index + 1 === order.length) return;
    const bottom = 100 * row.heightUnits;
    const carried = new Map<string, number>();
    for (const segment of row.segments) {
      if (segment.kind === "node" || segment.to !== bottom) continue;
      carried.set(segment.hash, segment.kind === "vertical" ? segment.lane : segment.toLane);
    }
    const lanes = new Set(carried.values());
    const missing = [...pending].filter((hash) => !carried.has(hash));
    const extra = [...carried.keys()].filter((hash) => !pending.has(hash));
    if (missing.length > 0 || extra.length > 0 || lanes.size !== carried.size) {
      found.push(
        `row ${index}: missing ${missing.join(",")} extra ${extra.join(",")} lanes ${lanes.size}/${carried.size}`,
      );
    }
  });
  return found;
}

/** The history git draws for `revisions` in `folder`, newest first, in topological order. */
function gitOrder(folder: string, revisions: string[], count: number): GraphInput[] {
  const out = execFileSync("git", ["-C", folder, "log", "--topo-order", `-n${count}`, "--format=%H %P", ...revisions], {
    encoding: "utf8",
    maxBuffer: 256 * 1024 * 1024,
  });
  return out
    .trim()
    .split("\n")
    .map((line) => {
      const [hash, ...parentHashes] = line.split(" ");
      return { hash, parentHashes };
    });
}

/** Splits `order` into pages, each a layout of the ones before it extended, as "View next" does. */
function laidOutInPages(order: readonly GraphInput[], sizes: readonly number[]): Graph {
  let end = Math.min(sizes[0], order.length);
  let graph = layoutGraph(order.slice(0, end));
  for (let page = 1; end < order.length; page += 1) {
    end = Math.min(end + sizes[page % sizes.length], order.length);
    graph = extendGraph(graph, order.slice(0, end));
  }
  return graph;
}

// Histories made by other tools than this file: the benchmark's generated project history (when
// bench/make-repos.sh has made it) and this checkout's own, each of the current branch and of all
// references. The page sizes are the program's own and uneven ones, a page of one included.
const checkout = execFileSync("git", ["rev-parse", "--show-toplevel"], { encoding: "utf8" }).trim();
const realHistories = [
  { name: "this checkout, HEAD", folder: checkout, revisions: ["HEAD"] },
  { name: "this checkout, all references", folder: checkout, revisions: ["--branches", "--tags", "--remotes", "HEAD"] },
  {
    name: "the bench's project history, HEAD",
    folder: join(checkout, "build/bench-repos/project-history-graph"),
    revisions: ["HEAD"],
  },
  {
    name: "the bench's project history, all references",
    folder: join(checkout, "build/bench-repos/project-history-graph"),
    revisions: ["--branches", "--tags", "HEAD"],
  },
].filter((history) => existsSync(join(history.folder, ".git")));

describe.each(realHistories)("the graph of $name", ({ folder, revisions }) => {
  const order = gitOrder(folder, revisions, 4000);
  const whole = layoutGraph(order);

  it("carries down from every row the parents git has still to draw, each in a lane of its own", () => {
    expect(order.some((commit) => commit.parentHashes.length > 1)).toBe(true);
    expect(breaks(whole, order)).toEqual([]);
    expect(strayLines(whole, order)).toEqual([]);
  });

  it.each([[[100]], [[6]], [[70, 1, 33]], [[1]]])("lays out the same rows in pages of %j", (sizes) => {
    const paged = laidOutInPages(order, sizes);
    expect(breaks(paged, order)).toEqual([]);
    expect([...paged.rows.values()]).toEqual([...whole.rows.values()]);
    expect(paged.laneCount).toBe(whole.laneCount);
  });
});

describe("the graph of a history longer than the rows it keeps drawn", () => {
  // Thirty lines of work side by side, every 50th commit of the first merging the second: a few
  // thousand rows of many lanes each, far more than the page keeps worked out at once.
  const long: GraphInput[] = Array.from({ length: 4000 }, (_, index) => {
    const hash = index.toString(16).padStart(40, "0");
    if (index === 3999) return { hash, parentHashes: [] };
    const parents = [
      Math.min(index + 30, 3999)
        .toString(16)
        .padStart(40, "0"),
    ];
    if (index % 50 === 0 && index + 1 < 3999) parents.push((index + 1).toString(16).padStart(40, "0"));
    return { hash, parentHashes: parents };
  });

  it("works a row out again, asked in any order, as the pass that laid it out drew it", () => {
    const whole = layoutGraph(long);
    expect(whole.laneCount).toBeGreaterThanOrEqual(30);
    // Each row as the pass drew it: the last row of a layout that ends with it.
    const sampled = [0, 1, 31, 32, 33, 63, 64, 1000, 2047, 2048, 3000, 3998, 3999];
    const asDrawn = sampled.map((index) => layoutGraph(long.slice(0, index + 1)).rows.get(long[index].hash));
    for (const order of [sampled, [...sampled].reverse()]) {
      for (const index of order) {
        expect(whole.rows.get(long[index].hash), `row ${index}`).toEqual(asDrawn[sampled.indexOf(index)]);
      }
    }
    // Read through twice, front to back, evicting what the first read worked out.
    expect([...whole.rows.values()]).toEqual([...whole.rows.values()]);
  });

  it("grows page by page into the same rows as a layout of them all", () => {
    const whole = layoutGraph(long);
    let paged = layoutGraph(long.slice(0, 100));
    for (let end = 200; end <= long.length; end += 100) paged = extendGraph(paged, long.slice(0, end));
    expect(paged.rows.size).toBe(long.length);
    expect([...paged.rows.values()]).toEqual([...whole.rows.values()]);
    expect(breaks(paged, long)).toEqual([]);
  });
});
