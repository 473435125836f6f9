// Times the settings window against git itself: opening it until it has read everything, and a
// Save that changes all ten global keys, each against the same number of `git config --global`
// runs made directly, on one global configuration file. Run through bench/settings-window.sh.

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { inWindow, invoke, launchProgram, subWindows, waitForMainWindow, type Session } from "../e2e/webdriver.ts";

const rounds = Number(process.env.PELMOR_BENCH_ROUNDS ?? 5);
// What the window reads of the global configuration at load: the diff tool, the default branch,
// the file mode, the ten keys and the GPG program twice.
const loadReads = 15;
// Save with the ten keys changed: each compared with the file, then written, then everything read again.
const saveRuns = 10 + 10 + loadReads;

// The ten keys with two values each, so that every round changes all of them.
const keys: [string, string, [string, string]][] = [
  ["Pull strategy", "pull.rebase", ["true", "false"]],
  ["Pull fast-forward", "pull.ff", ["only", "true"]],
  ["Pull autostash", "pull.autostash", ["true", "false"]],
  ["Fetch behaviour", "fetch.prune", ["true", "false"]],
  ["Submodule recursion", "submodule.recurse", ["true", "false"]],
  ["Default push target", "push.default", ["current", "simple"]],
  ["Auto-set upstream", "push.autoSetupRemote", ["true", "false"]],
  ["Git editor", "core.editor", ["nano", "vim"]],
  ["Line endings", "core.autocrlf", ["input", "false"]],
  ["Credential helper", "credential.helper", ["cache", "store"]],
];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timeGit(config: string, runs: (round: number) => string[][]): number[] {
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    for (const args of runs(round)) {
      try {
        execFileSync("git", ["config", "--global", ...args], { env: { ...process.env, GIT_CONFIG_GLOBAL: config } });
      } catch {
        // an unset key exits with 1, as it does for the window
      }
    }
    times.push(performance.now() - start);
  }
  return times;
}

// Waits inside the settings page until its status line matches, polling every 5 ms.
const waitForStatus = (session: Session, pattern: string) =>
  session.executeAsync<void>(
    `const [pattern, done] = arguments;
     const check = () => {
       const text = document.querySelector(".settings-window__status")?.textContent ?? "";
       if (new RegExp(pattern).test(text)) done(); else setTimeout(check, 5);
     };
     check();`,
    pattern,
  );

// Sets the ten controls, presses Save and answers the milliseconds until the status says it saved.
const saveAll = (session: Session, values: [string, string][]) =>
  session.executeAsync<number>(
    `const [values, done] = arguments;
     for (const [label, value] of values) {
       const control = document.querySelector('[aria-label="' + label + '"]');
       Object.getOwnPropertyDescriptor(Object.getPrototypeOf(control), "value").set.call(control, value);
       control.dispatchEvent(new Event(control.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
     }
     setTimeout(() => {
       const start = performance.now();
       [...document.querySelectorAll("button")].find((b) => b.textContent === "Save").click();
       const check = () => {
         const text = document.querySelector(".settings-window__status").textContent;
         if (text.startsWith("Saved settings.") || text.startsWith("Save failed")) done(performance.now() - start);
         else setTimeout(check, 1);
       };
       check();
     }, 0);`,
    values,
  );

async function main(): Promise<void> {
  const folder = mkdtempSync(join(tmpdir(), "pelmor-bench-settings-"));
  const config = join(folder, "gitconfig");
  writeFileSync(config, "");
  const program = await launchProgram({ env: { GIT_CONFIG_GLOBAL: config } });
  try {
    const { session } = program;
    await waitForMainWindow(session);
    const opens: number[] = [];
    const saves: number[] = [];
    for (let round = 0; round < rounds; round++) {
      const start = performance.now();
      await invoke(session, "open_sub_window", subWindows.settings);
      await inWindow(session, "settings", async () => {
        await waitForStatus(session, "^Loaded settings");
        opens.push(performance.now() - start);
        await session.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent === "Git").click();`);
        saves.push(
          await saveAll(
            session,
            keys.map(([label, , values]) => [label, values[round % 2]]),
          ),
        );
        const status = await session.execute<string>(
          `return document.querySelector(".settings-window__status").textContent;`,
        );
        if (!status.startsWith("Saved settings. Set git global")) throw new Error(`Save did not write: ${status}`);
        await session.execute(
          `[...document.querySelectorAll("button")].find((b) => b.textContent === "Close").click();`,
        );
      });
      await session.waitFor(
        "the settings window closed",
        async () => (await invoke(session, "test_window_visible", { label: "settings" })).value !== true,
      );
    }
    const reads = () => Array.from({ length: loadReads }, (_, i) => ["--get", keys[i % keys.length][1]]);
    const gitOpen = timeGit(config, reads);
    const gitSave = timeGit(config, (round) => [
      ...keys.map(([, key]) => ["--get", key]),
      ...keys.map(([, key, values]) => [key, values[(round + 1) % 2]]),
      ...reads(),
    ]);
    const line = (what: string, ours: number[], git: number[], runs: number) =>
      console.log(
        `${what}: median ${median(ours).toFixed(0)} ms; ${runs} git config runs ${median(git).toFixed(0)} ms; ratio ${(median(ours) / median(git)).toFixed(2)}`,
      );
    line("settings window open to loaded", opens, gitOpen, loadReads);
    line("settings Save with ten keys changed", saves, gitSave, saveRuns);
  } finally {
    await program.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
