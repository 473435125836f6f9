// Two real instances of the program under one display, sharing one configuration folder: handing a
// start to the running instance, settings changes followed across instances, a new instance for a
// repository, and the registry entry of a closed main window.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchProgram, shownWindowsOf, waitUntil, type Program } from "./webdriver.ts";

const binary = process.env.PELMOR_BINARY ?? "";

interface Entry {
  instance_id: string;
  pid: number;
  port: number;
}

function registryEntries(configHome: string): Entry[] {
  const file = join(configHome, "com.dovek.pelmor", "instance-registry.json");
  if (!existsSync(file)) return [];
  try {
    return Object.values((JSON.parse(readFileSync(file, "utf8")) as { instances: Record<string, Entry> }).instances);
  } catch {
    return [];
  }
}

// A start from a terminal of the same user session.
function terminalEnv(configHome: string): NodeJS.ProcessEnv {
  const home = mkdtempSync(join(tmpdir(), "pelmor-terminal-"));
  return { ...process.env, HOME: home, XDG_CONFIG_HOME: configHome, ASAN_OPTIONS: "detect_leaks=0" };
}

function commandLine(pid: number): string[] {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").slice(0, -1);
  } catch {
    return [];
  }
}

// Calls a command from inside the page and answers {ok, value} or {ok: false, error}.
const invokeScript = `
  const [cmd, args, done] = arguments;
  window.pelmorShell.invoke(cmd, args).then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, error }));`;

// Records the coordinator's events in the page, in window.coordinatorEvents.
const recordEventsScript = `
  const done = arguments[0];
  window.coordinatorEvents = [];
  const names = ["instance-open-repo", "instance-initialise-repo", "instance-settings-updated"];
  Promise.all(names.map((name) => window.pelmorShell.listen(name, (event) => {
    window.coordinatorEvents.push([event.event, event.payload]);
  }))).then(() => done(true), (error) => done(String(error)));`;

describe("instances of one user", () => {
  let configHome: string;
  let running: Program;
  let runningEntry: Entry;
  const started: number[] = [];

  before(async () => {
    configHome = mkdtempSync(join(tmpdir(), "pelmor-instances-"));
    running = await launchProgram({ env: { XDG_CONFIG_HOME: configHome } });
    runningEntry = await waitUntil("the running instance's entry", () => registryEntries(configHome)[0]);
    assert.equal(await running.session.executeAsync(recordEventsScript), true);
  });
  after(async () => {
    for (const pid of started) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    await running?.stop();
    rmSync(configHome, { recursive: true, force: true });
  });

  const events = () => running.session.execute<[string, unknown][]>("return window.coordinatorEvents;");

  it("hands a --reuse-window start to the running instance, twice in a row, and the starts end with 0", async () => {
    for (const repo of ["/repos/first one", "/repos/second"]) {
      const result = spawnSync(binary, ["--reuse-window", "open", repo], {
        env: terminalEnv(configHome),
        encoding: "utf8",
        timeout: 60_000,
      });
      assert.equal(result.status, 0, result.stderr);
      // The forwarding process took its entry with it.
      assert.deepEqual(
        registryEntries(configHome).map((entry) => entry.instance_id),
        [runningEntry.instance_id],
      );
    }
    await waitUntil("the events", async () => (await events()).length === 2);
    assert.deepEqual(await events(), [
      ["instance-open-repo", "/repos/first one"],
      ["instance-open-repo", "/repos/second"],
    ]);
  });

  it("starts as usual when no instance runs", async () => {
    const alone = mkdtempSync(join(tmpdir(), "pelmor-alone-"));
    const child = spawn(binary, ["--reuse-window", "open", "/repos/alone"], {
      env: terminalEnv(alone),
      stdio: "ignore",
      detached: true,
    });
    try {
      const entry = await waitUntil("its own entry", () => registryEntries(alone).find((e) => e.pid === child.pid));
      assert.ok(entry);
      await waitUntil("its window", () => shownWindowsOf(child.pid).length > 0 || child.exitCode !== null, 30000);
      assert.equal(child.exitCode, null, "the start ended instead of opening a window");
    } finally {
      process.kill(-(child.pid ?? 0), "SIGKILL");
      rmSync(alone, { recursive: true, force: true });
    }
  });

  it("follows a theme change made in another instance", async () => {
    const other = await launchProgram({ env: { XDG_CONFIG_HOME: configHome } });
    try {
      await waitUntil("the second instance's entry", () => registryEntries(configHome).length === 2);
      const changed = await other.session.executeAsync<{ ok: boolean; error?: unknown }>(
        invokeScript,
        "set_theme_mode",
        {
          themeMode: "Dark",
        },
      );
      assert.equal(changed.ok, true, String(changed.error));
      await waitUntil("the announcement", async () =>
        (await events()).some(([name]) => name === "instance-settings-updated"),
      );
      const settings = await running.session.executeAsync<{ value: { themeMode: string } }>(
        invokeScript,
        "get_settings",
        {},
      );
      assert.equal(settings.value.themeMode, "Dark");
    } finally {
      await other.stop();
    }
  });

  it("opens a repository in a new instance, the path with its spaces as one argument", async () => {
    const repo = join(configHome, "a repo with  spaces");
    mkdirSync(repo);
    const reply = await running.session.executeAsync<{ ok: boolean; value?: unknown; error?: unknown }>(
      invokeScript,
      "open_repo_in_new_window",
      { path: repo },
    );
    assert.deepEqual(reply, { ok: true, value: null });
    const entry = await waitUntil("the new instance's entry", () =>
      registryEntries(configHome).find((e) => commandLine(e.pid).includes(repo)),
    );
    started.push(entry.pid);
    assert.deepEqual(commandLine(entry.pid).slice(1), ["open", repo]);
  });

  it("removes the entry when the main window closes", async () => {
    // As its close button would: the window manager's request to the window.
    const closed = spawnSync("python3", [join(import.meta.dirname, "close_window.py"), String(runningEntry.pid)], {
      encoding: "utf8",
    });
    assert.equal(closed.status, 0, closed.stderr);
    await waitUntil("the entry to go", () =>
      registryEntries(configHome).every((entry) => entry.instance_id !== runningEntry.instance_id),
    );
  });
});
