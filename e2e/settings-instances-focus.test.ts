// Two instances under one display and one configuration folder: the settings window is one per
// user, so choosing it in the second instance brings the first instance's window back and opens
// none of its own.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import {
  invoke,
  launchProgram,
  processesOfHome,
  shownWindowsOf,
  subWindows,
  type Program,
  waitForMainWindow,
  waitUntil,
} from "./webdriver.ts";

// The program's own process among those of its home: the one whose command line is the binary's.
function programPid(program: Program): number {
  const binary = process.env.PELMOR_BINARY ?? "";
  const pid = processesOfHome(program.home).find((candidate) => {
    try {
      return readFileSync(`/proc/${candidate}/cmdline`, "utf8").split("\0")[0] === binary;
    } catch {
      return false;
    }
  });
  assert.ok(pid, "the program runs");
  return pid;
}

const xWindowsTitled = (title: string, pid: number) => {
  try {
    return execFileSync("xdotool", ["search", "--all", "--pid", String(pid), "--name", `^${title}$`], {
      encoding: "utf8",
    })
      .split("\n")
      .filter((line) => line.trim() !== "");
  } catch {
    return [];
  }
};

describe("the settings window across instances", () => {
  let configHome: string;
  let first: Program;
  let second: Program;

  before(async () => {
    configHome = mkdtempSync(join(tmpdir(), "pelmor-settings-instances-"));
    first = await launchProgram({ env: { XDG_CONFIG_HOME: configHome } });
    await waitForMainWindow(first.session);
    second = await launchProgram({ env: { XDG_CONFIG_HOME: configHome } });
    await waitForMainWindow(second.session);
    const registry = join(configHome, "com.dovek.pelmor", "instance-registry.json");
    await waitUntil("both instances registered", () => {
      if (!existsSync(registry)) return false;
      const entries = Object.keys((JSON.parse(readFileSync(registry, "utf8")) as { instances: object }).instances);
      return entries.length === 2;
    });
  });
  after(async () => {
    await second?.stop();
    await first?.stop();
    rmSync(configHome, { recursive: true, force: true });
  });

  it("raises the first instance's window and opens none in the second", async () => {
    assert.deepEqual(await invoke(first.session, "open_sub_window", subWindows.settings), { ok: true, value: null });
    await first.session.waitFor(
      "the first instance's settings window shown",
      async () => (await invoke(first.session, "test_window_visible", { label: "settings" })).value === true,
    );
    const firstPid = programPid(first);
    const secondPid = programPid(second);
    const [window] = xWindowsTitled("Settings", firstPid);
    assert.ok(window, "the first instance has its settings window");
    // Minimised, the window comes back only by being raised.
    execFileSync("xdotool", ["windowminimize", "--sync", window]);
    // On a busy display the window can still count as shown when xdotool returns.
    await waitUntil("the first instance's settings window minimised", () => !shownWindowsOf(firstPid).includes(window));

    assert.deepEqual(await invoke(second.session, "open_sub_window", subWindows.settings), { ok: true, value: null });
    await waitUntil("the first instance's settings window raised", () => shownWindowsOf(firstPid).includes(window));
    assert.equal((await invoke(second.session, "test_window_visible", { label: "settings" })).value, false);
    assert.deepEqual(xWindowsTitled("Settings", secondPid), []);
    assert.deepEqual(xWindowsTitled("Settings", firstPid), [window]);
  });
});
