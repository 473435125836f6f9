// Times the Log tab on a long history against git itself, in one run: the first 100 rows drawn
// against `git log -n 100` with the same fields; the frames of a scroll through 5,000 loaded rows
// with the commit graph on; and a refresh with those 5,000 rows loaded against `git log -n 5000`,
// until the page has drawn the new list, with the page's own part (answer to drawn) beside it;
// each "View next 100 commits" with the graph on, from the request to its rows drawn, against
// `git log --topo-order -n 100`; the memory the program and its web processes hold with those
// rows loaded, at rest, right after the scroll and 15 s later; and the pages on to row 20,000,
// each against the first later page, with the memory a row adds. Run through bench/log-view.sh.

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

import { launchProgram, processesOfHome, type Session } from "../e2e/webdriver.ts";

const repo = process.argv[2];
if (!repo) throw new Error("usage: log-view.mts <repository with a long history>");
const rounds = Number(process.env.PELMOR_BENCH_ROUNDS ?? 5);
const fields = "--pretty=format:%H%x1f%h%x1f%aN%x1f%aE%x1f%ad%x1f%P%x1f%D%x1f%s";

/** The proportional set size of the processes, in MiB: each shared page counted once in all. */
function pssMiB(pids: number[]): number {
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

/** Each process's share of that, split into anonymous, file-backed and shared memory, and the
 * largest mappings behind it: where the memory goes, for the reader of the figures. */
function pssBreakdown(pids: number[]): string[] {
  const lines: string[] = [];
  const field = (text: string, name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  const mib = (kib: number) => (kib / 1024).toFixed(0);
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const byMapping = new Map<string, number>();
      for (const block of readFileSync(`/proc/${pid}/smaps`, "utf8").split(/\n(?=[0-9a-f]+-[0-9a-f]+ )/)) {
        const head = block.slice(0, block.indexOf("\n"));
        const mapping = head.split(/\s+/).slice(5).join(" ") || "[anonymous]";
        const key = mapping.replace(/.*\/(objects\/pack\/)/, "$1").replace(/pack-[0-9a-f]+/, "pack-*");
        byMapping.set(key, (byMapping.get(key) ?? 0) + field(block, "Pss"));
      }
      const largest = [...byMapping].sort((a, b) => b[1] - a[1]).slice(0, 4);
      lines.push(
        `  ${name} (${pid}): ${mib(field(rollup, "Pss"))} MiB: anonymous ${mib(field(rollup, "Pss_Anon"))}, files ${mib(field(rollup, "Pss_File"))}, shared ${mib(field(rollup, "Pss_Shmem"))}; largest ${largest.map(([key, kib]) => `${key} ${mib(kib)}`).join(", ")}`,
      );
    } catch {
      // gone meanwhile
    }
  }
  return lines;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timeGitLog(count: number, extra: string[] = []): number {
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    execFileSync("git", ["-C", repo, "log", "--date=iso-strict", fields, "-n", String(count), ...extra], {
      maxBuffer: 1 << 30,
    });
    times.push(performance.now() - start);
  }
  return median(times);
}

const clickButton = (session: Session, text: string) =>
  session.waitFor(`the button "${text}"`, () =>
    session.execute<boolean>(
      "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled); if (b) b.click(); return !!b;",
      text,
    ),
  );

// Clicks a scope button and answers the milliseconds until its history's first page is drawn, and
// the command's own part (posted to answered) and when it was posted.
const timeScopeLoad = (session: Session, scope: string) =>
  session.executeAsync<[number, number, number]>(
    `const [scope, done] = arguments;
     window.__historyPosts.clear();
     const start = performance.now();
     [...document.querySelectorAll('.log-toolbar__scope')].find((b) => b.textContent === scope).click();
     const check = () => {
       const post = [...window.__historyPosts.values()].find((p) => p.drawnAt);
       if (post) done([post.drawnAt - start, post.answeredAt - post.postedAt, post.postedAt - start]);
       else setTimeout(check, 1);
     };
     check();`,
    scope,
  );

const rowCount = (session: Session) =>
  session.execute<number>(
    "return Number(document.querySelector('.log-view__list > div')?.style.height.replace('px', '') ?? 0) / 56;",
  );

// Clicks "View next 100 commits" at the bottom of the list, a page at a time, from `loaded` rows
// until `rows` are loaded.
async function viewNextUntil(session: Session, loaded: number, rows: number): Promise<void> {
  for (let shown = loaded; shown < rows; shown += 100) {
    await session.waitFor(
      `${shown + 100} rows`,
      async () => {
        await session.execute(
          "const l = document.querySelector('.log-view__list'); l.scrollTop = l.scrollHeight; const b = [...document.querySelectorAll('.log-view__load-more')].find((x) => !x.disabled); if (b) b.click();",
        );
        return (await rowCount(session)) >= shown + 100;
      },
      60_000,
    );
  }
}

// Scrolls the list from top to bottom, 600 px a frame, and answers each frame's duration.
const scrollFrames = (session: Session) =>
  session.executeAsync<number[]>(
    `const done = arguments[0];
     const list = document.querySelector('.log-view__list');
     list.scrollTop = 0;
     const frames = [];
     let last = performance.now();
     const step = (now) => {
       frames.push(now - last);
       last = now;
       if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) done(frames.slice(1));
       else { list.scrollTop += 600; requestAnimationFrame(step); }
     };
     requestAnimationFrame(step);`,
  );

async function main(): Promise<void> {
  const program = await launchProgram({ args: ["open", repo] });
  try {
    const { session } = program;
    await session
      .waitFor("the diff tool notice", () =>
        session.execute<boolean>(
          "const b = [...document.querySelectorAll('.no-diff-tool-dialog button')].find((x) => x.textContent === 'Got it'); if (b) b.click(); return !!b;",
        ),
      )
      .catch(() => undefined);
    await clickButton(session, "Log");
    await session.waitFor("the history", async () => (await rowCount(session)) > 0);
    // Notes when each history request is posted, answered and its answer drawn.
    await session.execute(`
      window.__historyPosts = new Map();
      const namespace = window.webkit.messageHandlers;
      const handler = namespace.ipc;
      const recording = { postMessage(message) {
        if (message.cmd === "get_commit_history")
          window.__historyPosts.set(message.callback, {
            limit: JSON.parse(message.payload).request.limit,
            offset: JSON.parse(message.payload).request.offset ?? 0,
            postedAt: performance.now(),
          });
        return handler.postMessage(message);
      } };
      Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
      window.__recordingNamespace = namespace;
      const ipc = window.__PELMOR_IPC__;
      window.__PELMOR_IPC__ = Object.freeze({
        settle(id, value) {
          const post = window.__historyPosts.get(id);
          if (post) post.answeredAt = performance.now();
          ipc.settle(id, value);
          if (post) setTimeout(() => requestAnimationFrame(() => { post.drawnAt = performance.now(); }), 0);
        },
        event: (delivery) => ipc.event(delivery),
      });`);

    const loads: number[] = [];
    const commands: number[] = [];
    const askings: number[] = [];
    for (let round = 0; round < rounds; round++) {
      await timeScopeLoad(session, "All refs");
      const [load, command, asked] = await timeScopeLoad(session, "Current checkout");
      loads.push(load);
      commands.push(command);
      askings.push(asked);
    }
    const gitFirst = timeGitLog(100);
    console.log(
      `first 100 rows drawn: median ${median(loads).toFixed(0)} ms, of it get_commit_history ${median(commands).toFixed(0)} ms, asked after ${median(askings).toFixed(0)} ms; git log -n 100 ${gitFirst.toFixed(0)} ms; ratio ${(median(loads) / gitFirst).toFixed(2)} (aim 3)`,
    );

    // The graph on (a topological reload), then 49 more pages.
    await session.execute("document.querySelector('.log-toolbar__graph').click();");
    await session.waitFor("the graph", () =>
      session.execute<boolean>("return !!document.querySelector('.log-view__graph');"),
    );
    await session.execute("window.__historyPosts.clear();");
    await viewNextUntil(session, 100, 5000);
    const pages = await session.execute<number[]>(
      "return [...window.__historyPosts.values()].filter((p) => p.offset > 0 && p.drawnAt).map((p) => p.drawnAt - p.postedAt);",
    );
    // The first later pages once the walk they are cut from has been read (the first one may wait
    // for it): what every deeper page is held against.
    const firstLaterPages = median(pages.slice(1, 10));
    const gitTopoFirst = timeGitLog(100, ["--topo-order"]);
    const sortedPages = [...pages].sort((a, b) => a - b);
    console.log(
      `"View next 100 commits" with the graph, ${pages.length} pages to 5000 rows, request to rows drawn: median ${median(pages).toFixed(0)} ms, ${sortedPages[0]?.toFixed(0)}-${sortedPages.at(-1)?.toFixed(0)} ms; git log --topo-order -n 100 ${gitTopoFirst.toFixed(0)} ms`,
    );

    // The WebDriver that steers the benchmark is no part of the program: it is listed, not counted.
    const programProcesses = () =>
      processesOfHome(program.home).filter((pid) => {
        try {
          return readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== "WebKitWebDriver";
        } catch {
          return false;
        }
      });
    await new Promise((resolve) => setTimeout(resolve, 5000));
    console.log(
      `the program and its web processes with 5000 rows loaded, at rest: ${pssMiB(programProcesses()).toFixed(0)} MiB of proportional set size (aim 300)`,
    );

    // Hundreds of frames on a loaded machine can take longer than a script is given by default.
    await session.setTimeouts(120_000);
    const frames = await scrollFrames(session);
    const sorted = [...frames].sort((a, b) => a - b);
    console.log(
      `scrolling 5000 rows with the graph: ${frames.length} frames, median ${median(frames).toFixed(1)} ms, worst ${sorted.at(-1)?.toFixed(1)} ms (aims 16 and 50)`,
    );

    console.log(
      `the program and its web processes with 5000 rows loaded, right after the scroll: ${pssMiB(programProcesses()).toFixed(0)} MiB of proportional set size (aim 360)`,
    );
    for (const line of pssBreakdown(programProcesses())) console.log(line);
    await new Promise((resolve) => setTimeout(resolve, 15_000));
    console.log(
      `the program and its web processes with 5000 rows loaded, 15 s after the scroll: ${pssMiB(programProcesses()).toFixed(0)} MiB of proportional set size`,
    );

    // "r" refreshes every page in one request: timed until its answer is drawn, and the drawing alone.
    const refreshes: number[] = [];
    const applies: number[] = [];
    for (let round = 0; round < rounds; round++) {
      const [total, apply] = await session.executeAsync<[number, number]>(
        `const done = arguments[0];
         window.__historyPosts.clear();
         const start = performance.now();
         document.querySelector('.app__pane--centre').dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));
         const check = () => {
           const post = [...window.__historyPosts.values()].find((p) => p.limit >= 5000 && p.drawnAt);
           if (post) done([post.drawnAt - start, post.drawnAt - post.answeredAt]);
           else setTimeout(check, 1);
         };
         check();`,
      );
      refreshes.push(total);
      applies.push(apply);
    }
    const gitRefresh = timeGitLog(5000, ["--topo-order"]);
    console.log(
      `refresh with 5000 rows until drawn: median ${median(refreshes).toFixed(0)} ms, of it drawing ${median(applies).toFixed(0)} ms; git log --topo-order -n 5000 ${gitRefresh.toFixed(0)} ms; ratio ${(median(refreshes) / gitRefresh).toFixed(2)}`,
    );

    // On to row 20,000, a page at a time: each page's cost against the first later page's, and what
    // the rows beyond the first 5,000 add to the memory.
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const before = pssMiB(programProcesses());
    await session.execute("window.__historyPosts.clear();");
    await viewNextUntil(session, 5000, 20_000);
    const deep = await session.execute<[number, number, number][]>(
      "return [...window.__historyPosts.values()].filter((p) => p.offset > 0 && p.drawnAt).map((p) => [p.offset, p.drawnAt - p.postedAt, p.drawnAt - p.answeredAt]);",
    );
    const band = (from: number) => deep.filter(([offset]) => offset >= from && offset < from + 1000);
    const bands = [5000, 10_000, 15_000, 19_000].map((from) => {
      const times = band(from).map(([, total]) => total);
      const drawing = band(from).map(([, , drawn]) => drawn);
      return `rows ${from}-${from + 900}: median ${median(times).toFixed(0)} ms (${(median(times) / firstLaterPages).toFixed(2)}x), worst ${Math.max(...times).toFixed(0)} ms, answer to drawn ${median(drawing).toFixed(0)} ms`;
    });
    console.log(
      `pages to row 20000 with the graph, request to rows drawn: the first later pages (rows 200-1000) median ${firstLaterPages.toFixed(0)} ms; ${bands.join("; ")}`,
    );
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const after = pssMiB(programProcesses());
    console.log(
      `the program and its web processes with 20000 rows loaded (200 pages), at rest: ${after.toFixed(0)} MiB; the 15000 rows past 5000 added ${(after - before).toFixed(0)} MiB, ${(((after - before) * 1024 * 1024) / 15_000).toFixed(0)} bytes a row`,
    );
    for (const line of pssBreakdown(programProcesses())) console.log(line);
  } finally {
    await program.stop();
  }
}

await main();
