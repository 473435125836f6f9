// The commit graph as the window draws it, over a merge-heavy history made by git and read page by
// page with "View next": the rows come in the order of `git log --graph`, every line that leaves a
// row at its lower edge goes on from the same place at the upper edge of the row below, and each
// row boundary is crossed by as many lanes as git has commits still to draw there. Checked at text
// scale 1.0 and 1.2, where row heights are no longer whole pixels.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, describe, it } from "node:test";

import { applyLook } from "./look.ts";
import { dismissDiffToolNotice, git, makeRepo, openLogTab, showLogGraph } from "./main-window-fixture.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

/** Eight long-lived topics forking from main at different times, some merging main into
 * themselves, merged back at others: many lanes open at once, fewer than the ten the column shows. */
function importMergeHeavyHistory(repo: string): void {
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
  for (let step = 0; step < 420; step += 1) {
    const topic = (step * 5) % 8;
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
  execFileSync("git", ["-C", repo, "fast-import", "--quiet", "--force"], { input: `${lines.join("\n")}\n` });
  git(repo, "reset", "--quiet", "--hard");
}

/** The commits of `git log --graph`, in the order it draws them, with their parents. */
function gitGraphOrder(repo: string): { hash: string; parents: string[] }[] {
  return git(repo, "log", "--graph", "--format=%x01%H %P")
    .split("\n")
    .filter((line) => line.includes("\x01"))
    .map((line) => {
      const [hash, ...parents] = line
        .slice(line.indexOf("\x01") + 1)
        .trim()
        .split(" ");
      return { hash, parents };
    });
}

interface DrawnRow {
  hash: string;
  /** The row's box and its graph picture's, in the list's content coordinates. */
  rowTop: number;
  rowBottom: number;
  top: number;
  bottom: number;
  /** Where lines meet the picture's upper and lower edges, from the list's left edge. */
  topXs: number[];
  bottomXs: number[];
  /** Where the lines meet the lower edge, in the picture's own units: lanes shown or not. */
  lanesBelow: number;
}

/**
 * Every row of the list as drawn, read while the list is scrolled through from top to bottom: each
 * is measured while it is wholly in view, as a user sees it.
 */
const readDrawnRows = (session: Session) =>
  session.executeAsync<DrawnRow[]>(`
    const done = arguments[arguments.length - 1];
    const list = document.querySelector(".log-view__list");
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    // The ends of a path's pieces: each "M" starts one, and its last pair of numbers ends it.
    const ends = (d) =>
      d.split("M").filter((piece) => piece.trim()).map((piece) => {
        const numbers = piece.replace(/[A-Z]/g, " ").trim().split(/\\s+/).map(Number);
        return [[numbers[0], numbers[1]], [numbers[numbers.length - 2], numbers[numbers.length - 1]]];
      });
    const rows = new Map();
    (async () => {
      list.scrollTop = 0;
      // The list draws the rows of a new position once its scroll event is handled, which a busy
      // machine may leave for a few frames: the rows are read once those in view are all drawn.
      const drawnThroughView = () => {
        const top = list.getBoundingClientRect().top + list.clientTop;
        const boxes = [...list.querySelectorAll(".virtual-list__row")].map((row) => row.getBoundingClientRect());
        if (boxes.length === 0) return false;
        const viewEnd = top + Math.min(list.clientHeight, list.scrollHeight - list.scrollTop);
        return Math.min(...boxes.map((box) => box.top)) <= top + 0.5 &&
          Math.max(...boxes.map((box) => box.bottom)) >= viewEnd - 0.5;
      };
      for (;;) {
        await frame();
        for (let frames = 0; !drawnThroughView() && frames < 600; frames += 1) await frame();
        const listBox = list.getBoundingClientRect();
        const y = (value) => value - listBox.top + list.scrollTop;
        for (const row of list.querySelectorAll(".log-view__row[data-hash]")) {
          const svg = row.querySelector(".log-view__graph-lines");
          if (!svg || rows.has(row.dataset.hash)) continue;
          const box = svg.getBoundingClientRect();
          const rowBox = row.getBoundingClientRect();
          // Rows drawn beyond the list's edges are not seen; each is read once it is in view.
          if (rowBox.top < listBox.top || rowBox.bottom > listBox.bottom) continue;
          const [left, , , units] = svg.getAttribute("viewBox").split(" ").map(Number);
          const topXs = new Set();
          const bottomXs = new Set();
          let lanesBelow = new Set();
          for (const path of svg.querySelectorAll("path")) {
            for (const [from, to] of ends(path.getAttribute("d"))) {
              for (const [x, at] of [from, to]) {
                const shown = Math.round((box.left - listBox.left + x - left) * 10) / 10;
                const inView = x - left >= 0 && x - left <= box.width;
                if (at === 0 && inView) topXs.add(shown);
                if (at === units) {
                  lanesBelow.add(x);
                  if (inView) bottomXs.add(shown);
                }
              }
            }
          }
          rows.set(row.dataset.hash, {
            hash: row.dataset.hash,
            rowTop: y(rowBox.top), rowBottom: y(rowBox.bottom), top: y(box.top), bottom: y(box.bottom),
            topXs: [...topXs].sort((a, b) => a - b), bottomXs: [...bottomXs].sort((a, b) => a - b),
            lanesBelow: lanesBelow.size,
          });
        }
        if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
        list.scrollTop += Math.max(1, Math.floor(list.clientHeight / 2));
      }
      done([...rows.values()]);
    })();
  `);

/** Clicks "View next" at the list's end until `rows` rows are loaded. */
async function loadRows(session: Session, rows: number): Promise<void> {
  await session.waitFor(
    `${rows} rows`,
    async () => {
      const loaded = await session.execute<number>(
        `const list = document.querySelector(".log-view__list");
         if (list) list.scrollTop = list.scrollHeight;
         const more = [...document.querySelectorAll(".log-view__load-more")].find((b) => !b.disabled);
         const count = window.__loadedRows?.() ?? 0;
         if (more && count < arguments[0]) more.click();
         return count;`,
        rows,
      );
      return loaded >= rows;
    },
    60_000,
  );
}

describe("the commit graph in the window", () => {
  it("draws every lane continuous through every merge, as git does, across the pages", async () => {
    const repo = makeRepo("merge-heavy");
    importMergeHeavyHistory(repo);
    const order = gitGraphOrder(repo);
    const shown = 400;
    assert.ok(order.length > shown + 50, `${order.length} commits`);
    assert.ok(order.filter((commit) => commit.parents.length > 1).length > 40);

    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);
    await openLogTab(session);
    await showLogGraph(session);
    // The rows loaded so far: the list's scroll height counts them, the footer aside.
    await session.execute<void>(`
      window.__loadedRows = () => {
        const list = document.querySelector(".log-view__list");
        const row = list?.querySelector(".log-view__row[data-hash]");
        return row ? Math.floor(list.scrollHeight / row.getBoundingClientRect().height) : 0;
      };`);
    await loadRows(session, shown);

    for (const scale of [1, 1.2]) {
      await applyLook(session, "Light", scale);
      // The rows as drawn once the new text size has settled: two reads in a row that agree.
      let drawn = await readDrawnRows(session);
      for (let reads = 0; reads < 5; reads += 1) {
        const again = await readDrawnRows(session);
        if (JSON.stringify(again) === JSON.stringify(drawn)) break;
        drawn = again;
      }
      const byHash = new Map(drawn.map((row) => [row.hash, row]));
      const rows = drawn.sort((a, b) => a.rowTop - b.rowTop);
      assert.ok(rows.length >= shown, `${rows.length} rows drawn at ${scale}`);
      assert.deepEqual(
        rows.map((row) => row.hash),
        order.slice(0, rows.length).map((commit) => commit.hash),
        `the order of git log --graph at ${scale}`,
      );

      const faults: string[] = [];
      const pending = new Set<string>();
      for (let index = 0; index + 1 < rows.length; index += 1) {
        const commit = order[index];
        pending.delete(commit.hash);
        for (const parent of commit.parents) pending.add(parent);
        const above = byHash.get(commit.hash) as DrawnRow;
        const below = byHash.get(order[index + 1].hash) as DrawnRow;
        const where = `row ${index} (${commit.hash.slice(0, 7)}) at ${scale}`;
        if (Math.abs(above.top - above.rowTop) > 0.5 || Math.abs(above.bottom - above.rowBottom) > 0.5)
          faults.push(`${where}: the picture ${above.top}-${above.bottom}, the row ${above.rowTop}-${above.rowBottom}`);
        if (Math.abs(above.bottom - below.top) > 0.5)
          faults.push(`${where}: a gap of ${below.top - above.bottom} px below`);
        if (above.bottomXs.join() !== below.topXs.join())
          faults.push(`${where}: lines leave at ${above.bottomXs.join()} and go on at ${below.topXs.join()}`);
        if (above.lanesBelow !== pending.size)
          faults.push(`${where}: ${above.lanesBelow} lanes below, git has ${pending.size} commits to draw`);
      }
      assert.deepEqual(faults, []);
    }
  });
});
