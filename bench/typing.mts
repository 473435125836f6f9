// Typing that keeps up: 60 keys typed as X key events, 30 ms apart, into each of the
// main window's fields and into a bare text area of the same size with spell checking on, put into
// the same page outside its components, in turns, for some rounds. For each field: how long after
// its press the last key was drawn (median and worst of the rounds), the worst such lag of any key,
// the time the page's script thread was busy per key, and the pace the keys came at. The search is
// typed twice: in one run of keys, and with a pause after the first word long enough for its
// matches to start coming while the rest is typed. The repository's history is a copy of the one
// named (a long history shows what each key costs the Log), else a short one. Run through
// bench/typing.sh.

import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { count, dismissDiffToolNotice, git, makeRepo, xdotool, xWindowsTitled } from "../e2e/main-window-fixture.ts";
import { clearField, typeThroughX, watchBusyTime, watchDrawLag } from "../e2e/typing-watch.ts";
import { launchProgram, type Session } from "../e2e/webdriver.ts";

const rounds = Number(process.env.PELMOR_BENCH_ROUNDS ?? 5);
const text = "Fix the parser: keep every key in order, all sixty of them..";
const pauseMs = 30;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const history = process.env.PELMOR_BENCH_HISTORY;
const repo = makeRepo("typing-bench");
if (history) {
  git(repo, "fetch", "-q", history, "HEAD");
  git(repo, "reset", "-q", "--hard", "FETCH_HEAD");
}
for (let i = 0; i < 200; i += 1) {
  writeFileSync(join(repo, `file-${i}.txt`), `${i}\n`);
  if (i % 4 === 0) {
    git(repo, "add", ".");
    git(repo, "commit", "-q", "-m", `Commit number ${i}`);
  }
}
git(repo, "add", ".");
git(repo, "commit", "-q", "-m", "The rest");
for (let i = 0; i < 200; i += 2) writeFileSync(join(repo, `file-${i}.txt`), `${i} changed\n`);

// Where the keys pause, if they do: after this many keys, for this long.
interface Field {
  selector: string;
  pause?: { after: number; ms: number };
}
const fields: Record<string, Field> = {
  "commit subject": { selector: ".commit-box__subject" },
  "commit body": { selector: ".commit-box__body" },
  "commit search": { selector: ".titlebar__search-input" },
  "commit search, paused after a word": { selector: ".titlebar__search-input", pause: { after: 3, ms: 1000 } },
  "bare text area": { selector: "#bench-bare-textarea" },
};

interface Round {
  /** From the last key's press to its frame, in milliseconds. */
  last: number;
  /** The largest lag of any key, and that key's place in the text (from 1). */
  worst: number;
  worstKey: number;
  busyPerKey: number;
  /** The keys' pace as their events tell it. */
  pace: number;
}

async function typeRound(session: Session, windowId: string, { selector, pause }: Field): Promise<Round> {
  xdotool("windowfocus", "--sync", windowId);
  // A search brings the Log tab forward, which hides the commit box: the Changes tab is brought
  // back for it. The window's first moments may move the focus too; the keys go where it settles.
  await session.waitFor(`${selector} focused`, () =>
    session.execute<boolean>(
      `const field = document.querySelector(arguments[0]);
       if (field.getBoundingClientRect().width === 0)
         document.querySelector(".centre__tab")?.click();
       field.focus();
       return document.activeElement === field;`,
      selector,
    ),
  );
  await watchDrawLag(session, selector);
  await watchBusyTime(session);
  if (pause) {
    typeThroughX(text.slice(0, pause.after), pauseMs);
    await new Promise((resolve) => setTimeout(resolve, pause.ms));
    typeThroughX(text.slice(pause.after), pauseMs);
  } else {
    typeThroughX(text, pauseMs);
  }
  const typed = () => session.execute<string>("return document.querySelector(arguments[0]).value;", selector);
  await session
    .waitFor("every key typed", async () => (await typed()).length === text.length, 20_000)
    .catch(async () => {
      throw new Error(`${selector} holds ${JSON.stringify(await typed())}`);
    });
  await new Promise((resolve) => setTimeout(resolve, 200));
  const busy = await session.execute<number>("return window.__busyWatch.stop();");
  const { lags, pace } = await session.execute<{ lags: number[]; pace: number }>("return window.__drawLag.stop();");
  await clearField(session, selector);
  // A search stays quiet once its query is gone; the wait lets its last run end.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const worst = Math.max(...lags);
  const worstKey = lags.indexOf(worst) + 1;
  return { last: lags.at(-1) ?? Number.NaN, worst, worstKey, busyPerKey: busy / text.length, pace };
}

const program = await launchProgram({ args: ["open", repo] });
const { session } = program;
try {
  await session.waitFor("the changes", async () => (await count(session, ".file-row")) >= 10, 60_000);
  // The first start's notice would hold the keys.
  await dismissDiffToolNotice(session);
  const windowId = await session.waitFor("the window", async () => xWindowsTitled(`typing-bench - ${repo}`)[0]);
  await session.execute(`
    const bare = document.createElement("textarea");
    bare.id = "bench-bare-textarea";
    bare.spellcheck = true;
    const body = document.querySelector(".commit-box__body").getBoundingClientRect();
    bare.style.cssText = "position: fixed; left: 0; bottom: 0; z-index: 100000; width: " + body.width + "px; height: " + body.height + "px";
    document.body.append(bare);`);
  const results: Record<string, Round[]> = {};
  for (let round = 0; round < rounds; round += 1) {
    for (const [name, field] of Object.entries(fields))
      (results[name] ??= []).push(await typeRound(session, windowId, field));
  }
  for (const [name, runs] of Object.entries(results)) {
    const last = runs.map((run) => run.last);
    const busy = runs.map((run) => run.busyPerKey);
    const worst = runs.reduce((a, b) => (b.worst > a.worst ? b : a));
    console.log(
      `${name}: last key drawn ${median(last).toFixed(0)} ms after its press (median; worst ${Math.max(...last).toFixed(0)}), ` +
        `any key at worst ${worst.worst.toFixed(0)} ms (key ${worst.worstKey}); busy ${median(busy).toFixed(1)} ms per key (median); ` +
        `keys ${median(runs.map((run) => run.pace)).toFixed(0)} ms apart`,
    );
  }
} finally {
  await program.stop();
}
