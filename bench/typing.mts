// The page's work per key: 50 keys typed through WebDriver's key input, 40 ms apart, into each of
// the main window's fields and into a bare text area of the same size put into the same page
// outside its components, in turns, for some rounds; the time the page's script thread was busy
// while the keys came, per key, with each field's median beside the bare text area's. Run through
// bench/typing.sh.

import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { count, git, makeRepo } from "../e2e/main-window-fixture.ts";
import { clearField, typeSteadily, watchBusyTime } from "../e2e/typing-watch.ts";
import { launchProgram, type Session } from "../e2e/webdriver.ts";

const rounds = Number(process.env.PELMOR_BENCH_ROUNDS ?? 5);
const text = "Fix the parser: keep every key in order, 50 chars.";
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const repo = makeRepo("typing-bench");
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

const fields = {
  "commit subject": ".commit-box__subject",
  "commit body": ".commit-box__body",
  "commit search": ".titlebar__search-input",
  "bare text area": "#bench-bare-textarea",
} as const;

async function busyPerKey(session: Session, selector: string): Promise<number> {
  await session.execute(
    `const field = document.querySelector(arguments[0]);
     field.focus();`,
    selector,
  );
  await watchBusyTime(session);
  await typeSteadily(session, text, 40);
  await new Promise((resolve) => setTimeout(resolve, 200));
  const busy = await session.execute<number>("return window.__busyWatch.stop();");
  await clearField(session, selector);
  // A search stays quiet once its query is gone; the wait lets its last run end.
  await new Promise((resolve) => setTimeout(resolve, 500));
  return busy / text.length;
}

const program = await launchProgram({ args: ["open", repo] });
const { session } = program;
try {
  await session.waitFor("the changes", async () => (await count(session, ".file-row")) >= 10, 60_000);
  await session.execute(`
    const bare = document.createElement("textarea");
    bare.id = "bench-bare-textarea";
    const body = document.querySelector(".commit-box__body").getBoundingClientRect();
    bare.style.cssText = "position: fixed; left: 0; bottom: 0; z-index: 100000; width: " + body.width + "px; height: " + body.height + "px";
    document.body.append(bare);`);
  const times: Record<string, number[]> = {};
  for (let round = 0; round < rounds; round += 1) {
    for (const [name, selector] of Object.entries(fields))
      (times[name] ??= []).push(await busyPerKey(session, selector));
  }
  const bare = median(times["bare text area"]);
  for (const [name, values] of Object.entries(times)) {
    const sorted = [...values].sort((a, b) => a - b);
    const ratio = name === "bare text area" ? "" : `, ${(median(values) / bare).toFixed(2)}x the bare text area`;
    console.log(
      `${name}: busy ${sorted[0].toFixed(1)}–${sorted[sorted.length - 1].toFixed(1)} ms per key (median ${median(values).toFixed(1)})${ratio}`,
    );
  }
} finally {
  await program.stop();
}
