// Times the settings window with a full AI tab against the same window with an empty one: opening
// it until it has read everything, showing the AI tab until its usage history is on screen, and a
// discovery until its page of models is. The full tab holds 1,000 usage records (the most the history keeps)
// and a local model server that lists 100 models (one page); the empty one neither. Run through
// bench/settings-ai.sh.

import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { startOllamaFake } from "../e2e/ai-provider-fakes.ts";
import { inWindow, invoke, launchProgram, subWindows, waitForMainWindow, type Session } from "../e2e/webdriver.ts";

const rounds = Number(process.env.PELMOR_BENCH_ROUNDS ?? 5);

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function configuration(endpoint: string, records: number): string {
  const now = Math.floor(Date.now() / 1000);
  const history = Array.from(
    { length: records },
    (_, index) =>
      `[[extensions.ai.usageHistory]]\ntimestamp = ${now - records + index}\nprovider = "Ollama"\n` +
      `profileId = "bench"\nmodel = "local-model-${index % 7}"\ntask = "commitMessage"\ndurationMs = ${100 + index}\n` +
      `inputTokens = ${900 + index}\noutputTokens = 40\ncost = 0.00042\nrequestId = "req-${index}"\nstatus = "completed"\n`,
  );
  return [
    "[extensions.ai]",
    "enabled = true",
    'selectedProfileId = "bench"',
    "",
    "[[extensions.ai.profiles]]",
    'id = "bench"',
    'name = "Bench"',
    'provider = "Ollama"',
    `endpoint = "${endpoint}"`,
    'model = "local-model-0"',
    "",
    ...history,
  ].join("\n");
}

// Answers the milliseconds from the call until `ready` holds in the page, polling every 2 ms.
const until = (session: Session, action: string, ready: string) =>
  session.executeAsync<number>(
    `const done = arguments[0];
     const start = performance.now();
     ${action};
     const check = () => { if (${ready}) done(performance.now() - start); else setTimeout(check, 2); };
     check();`,
  );

async function measure(
  records: number,
  models: number,
): Promise<{ open: number[]; tab: number[]; discovery: number[] }> {
  const provider = await startOllamaFake(undefined, models);
  const program = await launchProgram({
    prepareHome(home) {
      const folder = join(home, ".config", "com.dovek.pelmor");
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, "config.toml"), configuration(provider.endpoint, records));
    },
  });
  const open: number[] = [];
  const tab: number[] = [];
  const discovery: number[] = [];
  try {
    const { session } = program;
    await waitForMainWindow(session);
    for (let round = 0; round < rounds; round++) {
      const start = performance.now();
      await invoke(session, "open_sub_window", subWindows.settings);
      await inWindow(session, "settings", async () => {
        await session.executeAsync<void>(
          `const done = arguments[0];
           const check = () => (document.querySelector(".settings-window__status")?.textContent ?? "").startsWith("Loaded settings") ? done() : setTimeout(check, 2);
           check();`,
        );
        open.push(performance.now() - start);
        const button = (text: string) =>
          `[...document.querySelectorAll("button")].find((b) => b.textContent === "${text}")`;
        const shownRecords = `document.querySelectorAll(".settings-window__usage-record").length === ${records}`;
        const shownModels = `document.querySelectorAll('[role="option"]').length === ${models}`;
        // A click is a discrete event: the page has rendered what it changes by the time it returns.
        tab.push(await until(session, `${button("AI")}.click()`, shownRecords));
        discovery.push(
          await until(
            session,
            `${button("Discover models")}.click()`,
            `${button("Discover models")} && ${shownModels}`,
          ),
        );
        await session.execute(`${button("Close")}.click();`);
      });
      await session.waitFor(
        "the settings window closed",
        async () => (await invoke(session, "test_window_visible", { label: "settings" })).value !== true,
      );
    }
  } finally {
    await program.stop();
    await provider.close();
  }
  return { open, tab, discovery };
}

const full = await measure(1000, 100);
const empty = await measure(0, 0);
const line = (what: string, ours: number[], base: number[]) =>
  console.log(
    `${what}: 1,000 records and 100 models ${median(ours).toFixed(0)} ms; none ${median(base).toFixed(0)} ms; ratio ${(median(ours) / median(base)).toFixed(2)}`,
  );
line("settings window open to loaded", full.open, empty.open);
line("AI tab shown with its usage history", full.tab, empty.tab);
line("Discover models until the page is shown", full.discovery, empty.discovery);
