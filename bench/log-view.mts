// Times the Log tab on a long history against git itself: the first 100 rows drawn against
// `git log -n 100` with the same fields; each "View next 100 commits" with the graph on, from the
// request to its rows drawn, against `git log --topo-order -n 100`; the frames of a scroll through
// 5,000 loaded rows with the graph, split into the page's script and the engine's drawing, and the
// same with the graph hidden; a refresh with those rows loaded against `git log -n 5000`. Then, in
// a second program whose script engine collects its whole heap every time (so that its collector
// log tells the live heap), the memory of the web process that shows the window (from /proc) at
// 100 rows, 5,000, after each of 5 refreshes, after 200 pages and a scroll, and at the end of the
// history, reached page by page with a ceiling that tells a stuck page from a slow one. Run
// through bench/log-view.sh; PELMOR_BENCH_PART=timings or memory runs one of the two.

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
  session.execute<number>("return window.__rowsLoaded ? window.__rowsLoaded() : 0;");

// Clicks "View next 100 commits" at the bottom of the list, a page at a time, from `loaded` rows
// until `rows` are loaded or nothing more is offered; answers the rows loaded. A page that has not
// come after `ceiling` ms is reported as stuck, with what the page shows.
async function viewNextUntil(session: Session, rows: number, ceiling = 120_000): Promise<number> {
  let shown = await rowCount(session);
  while (shown < rows) {
    const before = shown;
    const started = performance.now();
    // The footer is drawn only once the list has scrolled to its end: nothing more is offered when
    // it stays away for a while after that.
    let footerless: number | null = null;
    for (;;) {
      const [count, more] = await session.execute<[number, boolean]>(
        "const l = document.querySelector('.log-view__list'); l.scrollTop = l.scrollHeight; const b = [...document.querySelectorAll('.log-view__load-more')]; const free = b.find((x) => !x.disabled); if (free) free.click(); return [window.__rowsLoaded(), b.length > 0];",
      );
      shown = count;
      if (shown > before) break;
      if (more) footerless = null;
      else if (footerless === null) footerless = performance.now();
      else if (performance.now() - footerless > 2000) return shown;
      if (performance.now() - started > ceiling) {
        const footer = await session.execute<string>(
          "return document.querySelector('.log-view__footer')?.textContent ?? '(no footer)';",
        );
        throw new Error(`stuck at ${before} rows for ${ceiling} ms: the footer reads "${footer}"`);
      }
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }
  return shown;
}

// Scrolls the list from top to bottom, 600 px a frame, and answers each frame's duration and how
// it splits. In a frame the engine first draws what the elements show (style, layout, paint); the
// list's answer to the scroll (the rows that came into view) runs after it as a task of its own. A
// timer set in the frame's callback fires as the engine's drawing ends, and a mutation observer
// right after the list's update: the first part is the drawing, from there to the update the
// page's script.
const scrollFrames = (session: Session) =>
  session.executeAsync<[number, number, number][]>(
    `const done = arguments[0];
     const list = document.querySelector('.log-view__list');
     list.scrollTop = 0;
     const frames = [];
     let start = performance.now();
     let drawn = null;
     let changed = null;
     const observer = new MutationObserver(() => { changed = performance.now(); });
     observer.observe(list, { subtree: true, childList: true, attributes: true, characterData: true });
     const step = (now) => {
       const script = drawn !== null && changed !== null && changed > drawn ? changed - drawn : 0;
       frames.push([now - start, script, drawn !== null ? drawn - start : 0]);
       start = now;
       drawn = null;
       changed = null;
       setTimeout(() => { drawn = performance.now(); }, 0);
       if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) { observer.disconnect(); done(frames.slice(2)); }
       else { list.scrollTop += 600; requestAnimationFrame(step); }
     };
     requestAnimationFrame(step);`,
  );

const percentile = (values: number[], share: number) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * share))];

function frameLine(what: string, frames: [number, number, number][]): string {
  const totals = frames.map(([total]) => total);
  const part = (pick: (frame: [number, number, number]) => number) => {
    const values = frames.map(pick);
    return `median ${median(values).toFixed(1)} ms, p95 ${percentile(values, 0.95).toFixed(1)} ms`;
  };
  return `${what}: ${frames.length} frames, median ${median(totals).toFixed(1)} ms, p95 ${percentile(totals, 0.95).toFixed(1)} ms, worst ${Math.max(...totals).toFixed(1)} ms (aims 16 and 33); the engine's drawing ${part(([, , drawing]) => drawing)}; the list's script ${part(([, script]) => script)}`;
}

/** The script heap the engine kept after its latest full collection, in KiB, from its collector
 * log: of the largest heap, where the page's script lives (each heap logs with its own address). */
function liveHeapKiB(output: string): number | null {
  const full = new Map<string, boolean>();
  const live = new Map<string, number>();
  for (const line of output.split("\n")) {
    const heap = /^\[GC<(0x[0-9a-f]+)>/.exec(line)?.[1];
    if (!heap) continue;
    if (/START .* => FullCollection/.test(line)) full.set(heap, true);
    else if (/START .* => EdenCollection/.test(line)) full.set(heap, false);
    const end = / => (\d+)kb, p=.* END\]/.exec(line);
    if (end && full.get(heap)) live.set(heap, Number(end[1]));
  }
  return live.size === 0 ? null : Math.max(...live.values());
}

const recorderScript = `
  window.__historyPosts = new Map();
  window.__loaded = 0;
  window.__rowsLoaded = () => window.__loaded;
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
      if (post) setTimeout(() => requestAnimationFrame(() => {
        post.drawnAt = performance.now();
        if (Array.isArray(value)) window.__loaded = post.offset === 0 ? value.length : window.__loaded + value.length;
      }), 0);
    },
    event: (delivery) => ipc.event(delivery),
  });`;

/** The program on the Log tab of the repository, its history requests recorded. */
async function openLog(env: Record<string, string>) {
  const program = await launchProgram({ args: ["open", repo], env, captureOutput: true });
  const { session } = program;
  await session
    .waitFor("the diff tool notice", () =>
      session.execute<boolean>(
        "const b = [...document.querySelectorAll('.no-diff-tool-dialog button')].find((x) => x.textContent === 'Got it'); if (b) b.click(); return !!b;",
      ),
    )
    .catch(() => undefined);
  await clickButton(session, "Log");
  await session.execute(recorderScript);
  // Hundreds of frames or pages on a loaded machine can take longer than a script is given by default.
  await session.setTimeouts(300_000);
  return program;
}

/** Switches the graph on or off and waits for its first page. */
async function showGraph(session: Session, shown: boolean): Promise<void> {
  await session.execute(
    "if (!!document.querySelector('.log-view__graph') !== arguments[0]) document.querySelector('.log-toolbar__graph').click();",
    shown,
  );
  await session.waitFor(`the graph ${shown ? "shown" : "hidden"}`, () =>
    session.execute<boolean>(
      "return !!document.querySelector('.log-view__graph') === arguments[0] && window.__rowsLoaded() === 100;",
      shown,
    ),
  );
}

const pageTimes = (session: Session) =>
  session.execute<[number, number, number][]>(
    "return [...window.__historyPosts.values()].filter((p) => p.offset > 0 && p.drawnAt).map((p) => [p.offset, p.drawnAt - p.postedAt, p.drawnAt - p.answeredAt]);",
  );

function pagesLine(what: string, pages: [number, number, number][]): string {
  const totals = pages.map(([, total]) => total);
  const drawing = pages.map(([, , drawn]) => drawn);
  if (pages.length === 0) return `${what}: no pages`;
  return `${what}, ${pages.length} pages, request to rows drawn: median ${median(totals).toFixed(0)} ms, p95 ${percentile(totals, 0.95).toFixed(0)} ms, worst ${Math.max(...totals).toFixed(0)} ms (aim 100); the page's part (answer to drawn) median ${median(drawing).toFixed(0)} ms, p95 ${percentile(drawing, 0.95).toFixed(0)} ms`;
}

// The times: first rows, pages to 5,000 rows, scroll frames with and without the graph, refreshes.
async function timings(): Promise<void> {
  const program = await openLog({});
  try {
    const { session } = program;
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

    await showGraph(session, true);
    await session.execute("window.__historyPosts.clear();");
    await viewNextUntil(session, 5000);
    console.log(
      `${pagesLine('"View next 100 commits" with the graph to 5000 rows', await pageTimes(session))}; git log --topo-order -n 100 ${timeGitLog(100, ["--topo-order"]).toFixed(0)} ms`,
    );
    console.log(frameLine("scrolling 5000 rows with the graph", await scrollFrames(session)));
    console.log(frameLine("the same again", await scrollFrames(session)));
    await showGraph(session, false);
    await viewNextUntil(session, 5000);
    console.log(frameLine("scrolling 5000 rows with the graph hidden", await scrollFrames(session)));
    await showGraph(session, true);
    await viewNextUntil(session, 5000);

    // "r" refreshes every page in one request: timed until its answer is drawn, and the drawing alone.
    const refreshes: number[] = [];
    const applies: number[] = [];
    for (let round = 0; round < rounds; round++) {
      const [total, apply] = await refresh(session, 5000);
      refreshes.push(total);
      applies.push(apply);
    }
    const gitRefresh = timeGitLog(5000, ["--topo-order"]);
    console.log(
      `refresh with 5000 rows, graph on, until drawn: median ${median(refreshes).toFixed(0)} ms, of it drawing ${median(applies).toFixed(0)} ms; git log --topo-order -n 5000 ${gitRefresh.toFixed(0)} ms; ratio ${(median(refreshes) / gitRefresh).toFixed(2)}`,
    );
  } finally {
    await program.stop();
  }
}

const refresh = (session: Session, rows: number) =>
  session.executeAsync<[number, number]>(
    `const [rows, done] = arguments;
     window.__historyPosts.clear();
     const start = performance.now();
     document.querySelector('.app__pane--centre').dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));
     const check = () => {
       const post = [...window.__historyPosts.values()].find((p) => p.limit >= rows && p.drawnAt);
       if (post) done([post.drawnAt - start, post.drawnAt - post.answeredAt]);
       else setTimeout(check, 1);
     };
     check();`,
    rows,
  );

// The memory, in a program whose script engine collects its whole heap every time (its collector
// log then tells the live heap after each collection), and the pages on to the end of the history.
async function memory(): Promise<void> {
  const program = await openLog({ JSC_logGC: "1", JSC_useGenerationalGC: "false" });
  try {
    const { session } = program;
    const webProcesses = () =>
      processesOfHome(program.home).filter((pid) => {
        try {
          return readFileSync(`/proc/${pid}/comm`, "utf8").trim().startsWith("WebKitWebProces");
        } catch {
          return false;
        }
      });
    const rssMiB = (pids: number[]) =>
      pids.reduce((sum, pid) => {
        try {
          return sum + Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
        } catch {
          return sum;
        }
      }, 0);
    // Garbage enough for a collection, then a pause for the engine to hand freed pages back.
    const atRest = async () => {
      await session.executeAsync(
        "const done = arguments[0]; let round = 0; const churn = () => { for (let i = 0; i < 4000; i++) { const junk = []; for (let j = 0; j < 50; j++) junk.push({ j }); } if (++round < 100) setTimeout(churn, 10); else setTimeout(done, 2000); }; churn();",
      );
      await new Promise((resolve) => setTimeout(resolve, 8000));
      const pids = webProcesses();
      return {
        pss: pssMiB(pids),
        rss: rssMiB(pids),
        heap: (liveHeapKiB(program.output()) ?? 0) / 1024,
        elements: await session.execute<number>("return document.getElementsByTagName('*').length;"),
      };
    };
    type Rest = Awaited<ReturnType<typeof atRest>>;
    const restLine = (what: string, rest: Rest) =>
      `${what}: web process PSS ${rest.pss.toFixed(0)} MiB, RSS ${rest.rss.toFixed(0)} MiB; live script heap ${rest.heap.toFixed(1)} MiB; ${rest.elements} elements in the page`;

    await showGraph(session, true);
    const hundred = await atRest();
    console.log(restLine("100 rows, graph on, at rest", hundred));
    await viewNextUntil(session, 5000);
    const five = await atRest();
    console.log(
      `${restLine("5000 rows, at rest", five)}; PSS ${(five.pss / hundred.pss).toFixed(2)}x the 100-row figure (aim 2)`,
    );
    const afterRefresh: Rest[] = [];
    for (let round = 0; round < 5; round++) {
      await refresh(session, 5000);
      afterRefresh.push(await atRest());
    }
    console.log(
      `after each of 5 refreshes of 5000 rows, at rest: web process PSS ${afterRefresh.map((rest) => rest.pss.toFixed(0)).join(" / ")} MiB; live script heap ${afterRefresh.map((rest) => rest.heap.toFixed(1)).join(" / ")} MiB; elements ${afterRefresh.map((rest) => rest.elements).join(" / ")}`,
    );

    await session.execute("window.__historyPosts.clear();");
    const started = performance.now();
    await viewNextUntil(session, 20_000);
    const twenty = await atRest();
    console.log(restLine("20000 rows (200 pages), at rest", twenty));
    await scrollFrames(session);
    const scrolled = await atRest();
    console.log(
      `${restLine("20000 rows, after a scroll through them, at rest", scrolled)}; PSS ${(scrolled.pss - twenty.pss).toFixed(0)} MiB beside the resting figure`,
    );

    const total = await viewNextUntil(session, Number.MAX_SAFE_INTEGER);
    const seconds = (performance.now() - started) / 1000;
    const pages = await pageTimes(session);
    const band = (from: number, to: number) => pages.filter(([offset]) => offset >= from && offset < to);
    console.log(
      `"View next" with the graph from 5000 rows on to the end, ${total} rows in ${seconds.toFixed(0)} s, every collection a full one: ${pagesLine("rows 5000-20000", band(5000, 20_000))}; ${pagesLine(`rows 20000-${total}`, band(20_000, total))}`,
    );
    const end = await atRest();
    console.log(
      `${restLine(`${total} rows, at rest`, end)}; live script heap ${(((end.heap - hundred.heap) * 1024) / (total - 100)).toFixed(2)} KiB a row (aim 2); PSS ${(end.pss / hundred.pss).toFixed(2)}x the 100-row figure`,
    );
    for (const line of pssBreakdown(webProcesses())) console.log(line);
  } finally {
    await program.stop();
  }
}

if (process.env.PELMOR_BENCH_PART !== "memory") await timings();
if (process.env.PELMOR_BENCH_PART !== "timings") await memory();
