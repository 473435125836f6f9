// The theme mode as the windows take it: every open window and its web view get the background of
// the chosen theme, read back from the toolkit, and "System" follows the main window's toolkit theme.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { execFileSync } from "node:child_process";

import { captureWindow } from "./look.ts";
import { captureXWindow } from "./screenshots.ts";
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

// The id of the X window with this title, once there is one.
const xWindowTitled = (session: Session, title: string) =>
  session.waitFor(`the window "${title}"`, async () => {
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    return tree
      .split("\n")
      .find((line) => line.includes(`"${title}": (`))
      ?.trim()
      .split(" ")[0];
  });

// The mean relative luminance of a captured window: near 0 for a dark theme, near 1 for a light one.
function meanLuminance(id: string): number {
  const capture = captureWindow(id);
  const lin = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  let sum = 0;
  let count = 0;
  for (let y = 0; y < capture.height; y += 2) {
    for (let x = 0; x < capture.width; x += 2) {
      const [r, g, b] = capture.rgb(x, y);
      sum += 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
      count += 1;
    }
  }
  return sum / count;
}

// The window's mean luminance once it has drawn: a capture before its first frame reads nothing
// drawn, so two captures in a row must agree, and on something.
async function drawnLuminance(session: Session, id: string): Promise<number> {
  let last = -1;
  const drawn = await session.waitFor(`the window ${id} drawn`, async () => {
    const now = meanLuminance(id);
    const settled = now > 0 && Math.abs(now - last) < 0.001;
    last = now;
    return settled && { luminance: now };
  });
  return drawn.luminance;
}

/** Shows a real native dialog (the page does not wait for its answer), reads how light it is, and closes it. */
async function nativeDialogLuminance(session: Session, command: string, args: object, title: string, shot: string) {
  await session.execute("window.pelmorShell.invoke(arguments[0], arguments[1]).catch(() => {});", command, args);
  const id = await xWindowTitled(session, title);
  const luminance = await drawnLuminance(session, id);
  const folder = process.env.PELMOR_E2E_SCREENSHOTS;
  if (folder) {
    mkdirSync(folder, { recursive: true });
    captureXWindow(id, join(folder, `${shot}.png`));
  }
  execFileSync("xdotool", ["windowfocus", "--sync", id, "key", "Escape"]);
  await session.waitFor(`the window "${title}" to go`, async () => {
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    return !tree.includes(`"${title}": (`);
  });
  return luminance;
}

/**
 * Pops up a real native context menu over the main window at (40, 40) of its page, reads how light
 * the menu's window is, and dismisses it.
 */
async function contextMenuLuminance(session: Session, shot: string): Promise<number> {
  await session.execute(`
    const shell = window.pelmorShell;
    (async () => {
      const item = await shell.invoke("plugin:menu|new", {
        kind: "MenuItem", options: { id: "0", text: "Checking the colours of a menu", enabled: true } });
      const menu = await shell.invoke("plugin:menu|new", { kind: "Menu", options: { items: [item] } });
      await shell.invoke("plugin:menu|popup", { rid: menu, at: { x: 40, y: 40 } });
    })().catch(() => {});`);
  const main = await xWindowTitled(session, "Pelmor");
  const info = execFileSync("xwininfo", ["-id", main], { encoding: "utf8" });
  const [left, top] = ["X", "Y"].map((axis) =>
    Number(new RegExp(`Absolute upper-left ${axis}:\\s+(\\d+)`).exec(info)?.[1]),
  );
  // The menu is a window of its own at that point of the screen.
  const menu = await session.waitFor("the menu's window", async () => {
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    return tree
      .split("\n")
      .find((line) => line.trim().endsWith(` +${left + 40}+${top + 40}`) && line.includes('"pelmor": ("pelmor"'))
      ?.trim()
      .split(" ")[0];
  });
  const luminance = await drawnLuminance(session, menu);
  const folder = process.env.PELMOR_E2E_SCREENSHOTS;
  if (folder) {
    mkdirSync(folder, { recursive: true });
    captureXWindow(menu, join(folder, `${shot}.png`));
  }
  execFileSync("xdotool", ["key", "Escape"]);
  await session.waitFor("the menu's window to go", async () => {
    try {
      const state = execFileSync("xwininfo", ["-id", menu], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      return !state.includes("IsViewable");
    } catch {
      return true; // gone
    }
  });
  return luminance;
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

describe("native dialogs in the theme mode", () => {
  it("draws message dialogs, file choosers and menus dark in the dark mode, light in the light one, as it changes", async () => {
    const program = await launchProgram();
    try {
      const { session } = program;
      await waitForMainWindow(session);
      const message = (title: string) => ({ message: "Checking the colours", title, kind: "info", buttons: "Ok" });
      const seen: Record<string, number> = {};
      for (const mode of ["Dark", "Light", "Dark", "System"]) {
        await setMode(session, mode);
        const title = `A ${mode} message ${Object.keys(seen).length}`;
        seen[title] = await nativeDialogLuminance(
          session,
          "plugin:dialog|message",
          message(title),
          title,
          `native-message-${mode.toLowerCase()}`,
        );
      }
      const chooser = await nativeDialogLuminance(
        session,
        "plugin:dialog|open",
        { options: { directory: true, multiple: false, title: "A chooser" } },
        "A chooser",
        "native-file-chooser-system",
      );
      const [dark, light, darkAgain, system] = Object.values(seen);
      assert.ok(dark < 0.1 && darkAgain < 0.1, JSON.stringify(seen));
      // The desktop here is the toolkit's light default, which "System" gives back.
      assert.ok(light > 0.5 && system > 0.5 && chooser > 0.5, JSON.stringify({ ...seen, chooser }));
      await setMode(session, "Dark");
      const darkChooser = await nativeDialogLuminance(
        session,
        "plugin:dialog|open",
        { options: { directory: true, multiple: false, title: "Another chooser" } },
        "Another chooser",
        "native-file-chooser-dark",
      );
      assert.ok(darkChooser < 0.1, String(darkChooser));
      const darkMenu = await contextMenuLuminance(session, "native-context-menu-dark");
      await setMode(session, "Light");
      const lightMenu = await contextMenuLuminance(session, "native-context-menu-light");
      assert.ok(darkMenu < 0.1 && lightMenu > 0.5, JSON.stringify({ darkMenu, lightMenu }));
    } finally {
      await program.stop();
    }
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
