// The theme mode as the windows take it: every open window and its web view get the background of
// the chosen theme, read back from the toolkit, and "System" follows the main window's toolkit theme.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { invoke, launchProgram, subWindows, type Program, type Session, waitForMainWindow } from "./webdriver.ts";

type Channels = [number, number, number, number];
interface Backgrounds {
  window: Channels;
  webView: Channels;
}

const builtinLight: Channels = [0xec, 0xef, 0xf3, 255];
const builtinDark: Channels = [0x0f, 0x11, 0x17, 255];

async function backgrounds(session: Session, label: string): Promise<Backgrounds> {
  const reply = await invoke(session, "test_window_backgrounds", { label });
  assert.equal(reply.ok, true, String(reply.error));
  assert.ok(reply.value, `no window ${label}`);
  return reply.value as Backgrounds;
}

// Gives the theme file's background a base of its own; the file is read again at every change.
function setBase(program: Program, file: string, base: string): void {
  const path = join(program.home, ".config", "com.dovek.pelmor", "themes", file);
  const text = readFileSync(path, "utf8");
  const changed = text.replace(/(\[background\]\nbase = )"[^"]*"/, `$1"${base}"`);
  assert.notEqual(changed, text, `${file} has a background base`);
  writeFileSync(path, changed);
}

async function setMode(session: Session, themeMode: string): Promise<void> {
  const reply = await invoke(session, "set_theme_mode", { themeMode });
  assert.equal(reply.ok, true, String(reply.error));
  assert.equal((reply.value as { themeMode: string }).themeMode, themeMode);
}

describe("theme mode", () => {
  let program: Program;
  before(async () => {
    program = await launchProgram();
    await waitForMainWindow(program.session);
    assert.deepEqual(await invoke(program.session, "open_sub_window", subWindows.settings), { ok: true, value: null });
    await program.session.waitFor(
      "the settings window shown",
      async () => (await invoke(program.session, "test_window_visible", { label: "settings" })).value === true,
    );
  });
  after(async () => {
    await program?.stop();
  });

  it("gives the main and the settings window and their web views the chosen theme's base", async () => {
    const { session } = program;
    assert.equal((await invoke(session, "get_theme_bundle")).ok, true); // the theme files exist from here on
    setBase(program, "dark.toml", "#123456");
    setBase(program, "light.toml", "#a0b0c0");
    const cases: { mode: string; prepare?: () => void; colour: Channels }[] = [
      { mode: "Dark", colour: [0x12, 0x34, 0x56, 255] },
      { mode: "Light", colour: [0xa0, 0xb0, 0xc0, 255] },
      // A base that is a colour but no six-digit hexadecimal one leaves the window the built-in dark.
      { mode: "Dark", prepare: () => setBase(program, "dark.toml", "rgb(1, 2, 3)"), colour: builtinDark },
      // The main window's toolkit theme is the light default here.
      { mode: "System", colour: [0xa0, 0xb0, 0xc0, 255] },
    ];
    for (const c of cases) {
      c.prepare?.();
      await setMode(session, c.mode);
      for (const label of ["main", "settings"]) {
        assert.deepEqual(
          await backgrounds(session, label),
          { window: c.colour, webView: c.colour },
          `${c.mode} ${label}`,
        );
      }
    }
    const stored = await invoke(session, "get_settings");
    assert.equal((stored.value as { themeMode: string }).themeMode, "System");
  });
});

describe("theme mode under a dark toolkit theme", () => {
  it("follows the main window's toolkit theme for System", async () => {
    const program = await launchProgram({ env: { GTK_THEME: "Adwaita:dark" } });
    try {
      const { session } = program;
      await waitForMainWindow(session);
      await setMode(session, "Light");
      assert.deepEqual(await backgrounds(session, "main"), { window: builtinLight, webView: builtinLight });
      await setMode(session, "System");
      assert.deepEqual(await backgrounds(session, "main"), { window: builtinDark, webView: builtinDark });
    } finally {
      await program.stop();
    }
  });
});

describe("a theme file that no one writes to", () => {
  it("leaves the window to show with the built-in theme", async () => {
    // A FIFO waits for a writer at its first read: the window used to wait with it, never shown.
    const program = await launchProgram({
      captureOutput: true,
      prepareHome: (home) => {
        const themes = join(home, ".config", "com.dovek.pelmor", "themes");
        mkdirSync(themes, { recursive: true });
        execFileSync("mkfifo", [join(themes, "light.toml")]);
      },
    });
    try {
      const { session } = program;
      await waitForMainWindow(session);
      await setMode(session, "Light");
      assert.deepEqual(await backgrounds(session, "main"), { window: builtinLight, webView: builtinLight });
      const light = join(program.home, ".config", "com.dovek.pelmor", "themes", "light.toml");
      assert.ok(statSync(light).isFIFO());
      assert.ok(
        program.output().includes(`Failed to read theme ${light}: No such device or address. Using built-in fallback.`),
      );
    } finally {
      await program.stop();
    }
  });
});
