import { bench, describe } from "vitest";
import { ancestry, layoutGraph, type GraphInput } from "./commit-graph";

/**
 * A history of `rows` commits in display order along `lanes` lines of work that run side by side:
 * each commit's first parent is the line's next commit, and every 50th commit of the first line
 * also merges the next commit of the second line. The last commits of every line end in one root.
 */
function history(rows: number, lanes: number): GraphInput[] {
  const hash = (index: number) => index.toString(16).padStart(40, "0");
  const root = rows - 1;
  return Array.from({ length: rows }, (_, index) => {
    if (index === root) return { hash: hash(index), parentHashes: [] };
    const next = Math.min(index + lanes, root);
    const parents = [hash(next)];
    if (lanes > 1 && index % lanes === 0 && index % 50 === 0 && index + 1 < root) parents.push(hash(index + 1));
    return { hash: hash(index), parentHashes: parents };
  });
}

for (const rows of [10_000, 50_000]) {
  describe(`layoutGraph over ${rows} rows`, () => {
    for (const lanes of [5, 30, 100]) {
      const commits = history(rows, lanes);
      bench(`${rows} rows, ${lanes} lanes (${layoutGraph(commits).laneCount} drawn)`, () => {
        layoutGraph(commits);
      });
    }
  });
}

describe("the ancestry of a hovered commit", () => {
  const commits = history(50_000, 30);
  const byHash = new Map(commits.map((commit) => [commit.hash, commit]));
  // The newest commit reaches every other: the longest walk there is.
  bench("50000 rows, from the newest commit", () => {
    ancestry(commits[0].hash, byHash);
  });
});
