// The settings window against the real program, with a global Git configuration file of the test's
// own: what it loads, what Save writes there and in the settings, what the other window takes from
// it, and the actions that take effect at once.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, it } from "node:test";

import {
  clickButton,
  closeSettings,
  controlValue,
  loadedText,
  openSettings,
  setControl,
  waitForStatus,
} from "./settings-page.ts";
import { xWindowsTitled } from "./main-window-fixture.ts";
import { shootXWindow } from "./screenshots.ts";
import {
  installRecordingBrowser,
  inWindow,
  invoke,
  launchProgram,
  type Program,
  type Session,
  waitForMainWindow,
} from "./webdriver.ts";

// Records the app-wide events the main window receives, in window.settingsEvents.
const recordEvents = (session: Session) =>
  session.executeAsync<boolean>(`
    const done = arguments[0];
    if (!window.settingsEvents) {
      for (const name of ["settings-updated", "signature-settings-updated"]) {
        window.pelmorShell.listen(name, (event) => window.settingsEvents.push(event.event));
      }
    }
    window.settingsEvents = [];
    done(true);`);

const recordedEvents = (session: Session) => session.execute<string[]>("return window.settingsEvents;");

// The lines of the panel that lists what the last Save could not store.
const refusedLines = (session: Session) =>
  session.execute<string[]>(
    `return [...document.querySelectorAll(".settings-window__save-errors li")].map((li) => li.textContent);`,
  );

describe("the settings window", () => {
  let program: Program;
  let folder: string;
  let globalConfig: string;
  let opened: string;
  let configFile: string;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pelmor-e2e-git-"));
    globalConfig = join(folder, "gitconfig");
    writeFileSync(globalConfig, "[pull]\n\trebase = preserve\n");
    program = await launchProgram({
      env: { GIT_CONFIG_GLOBAL: globalConfig },
      // Folders open with a script that writes down what it was asked to open.
      // A hand-edited file may leave the update feed blank, which the feed's setter refuses.
      prepareHome(home) {
        opened = installRecordingBrowser(home, ["inode/directory"]);
        const config = join(home, ".config", "com.dovek.pelmor");
        mkdirSync(config, { recursive: true });
        configFile = join(config, "config.toml");
        writeFileSync(configFile, 'updateEndpoint = ""\n');
      },
    });
    await waitForMainWindow(program.session);
  });
  after(async () => {
    await program?.stop();
    rmSync(folder, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await recordEvents(program.session);
  });
  // A test that failed midway leaves no window behind for the next one.
  afterEach(async () => {
    const { session } = program;
    if ((await invoke(session, "test_window_visible", { label: "settings" })).value === true)
      await closeSettings(session);
  });

  it("stores the page's own theme first, shows an unknown pull strategy as unset and leaves it alone", async () => {
    const { session } = program;
    await invoke(session, "set_theme_mode", { themeMode: "Light" });
    await session.execute(`localStorage.setItem("pelmor.themeMode", "Dark");`);
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      assert.equal(await controlValue(session, "Theme"), "Dark");
      await clickButton(session, "Git");
      assert.equal(await controlValue(session, "Pull strategy"), "");
      await clickButton(session, "Save");
      await waitForStatus(session, "Saved settings. No global Git config changes.");
    });
    assert.equal(readFileSync(globalConfig, "utf8"), "[pull]\n\trebase = preserve\n");
    assert.equal(((await invoke(session, "get_settings")).value as { themeMode: string }).themeMode, "Dark");
  });

  it("writes a changed pull strategy once, and a second Save leaves the file as it was", async () => {
    const { session } = program;
    writeFileSync(globalConfig, "");
    await openSettings(session);
    const written = await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      await clickButton(session, "Git");
      await setControl(session, "Pull strategy", "true");
      await clickButton(session, "Save");
      await waitForStatus(session, "Saved settings. Set git global pull.rebase=true");
      const text = readFileSync(globalConfig, "utf8");
      assert.match(text, /\[pull\]\s+rebase = true/);
      await clickButton(session, "Save");
      await waitForStatus(session, "Saved settings. No global Git config changes.");
      return text;
    });
    assert.equal(readFileSync(globalConfig, "utf8"), written);
    // The main window hears of the second Save after the settings window has drawn its status.
    await session.waitFor("both Saves announced", async () => (await recordedEvents(session)).length >= 2);
    assert.deepEqual(await recordedEvents(session), ["settings-updated", "settings-updated"]);
  });

  it("saves past a refused ftp feed, lists it with its reason and stores the values before and after it", async () => {
    const { session } = program;
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      await setControl(session, "Update feed URL", "ftp://x");
      await setControl(session, "Row striping", "Strong");
      await setControl(session, "Open repositories", "NewWindow");
      await clickButton(session, "Save");
      const reason = "Update feed URL must use http or https, got ftp.";
      await waitForStatus(session, `Save failed: Update feed URL: ${reason}`);
      assert.deepEqual(await refusedLines(session), [`Update feed URL: ${reason}`]);
      assert.equal(await controlValue(session, "Update feed URL"), "ftp://x");
    });
    await closeSettings(session);
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      assert.equal(await controlValue(session, "Row striping"), "Strong");
      assert.equal(await controlValue(session, "Open repositories"), "NewWindow");
      assert.equal(await controlValue(session, "Update feed URL"), "");
      assert.deepEqual(await refusedLines(session), []);
    });
    assert.deepEqual(await recordedEvents(session), ["settings-updated"]);
    assert.match(readFileSync(configFile, "utf8"), /^updateEndpoint = ""$/m);
  });

  it("saves with the blank feed and the AI tab untouched, and adds no AI profile", async () => {
    const { session } = program;
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      await setControl(session, "Row striping", "Subtle");
      await clickButton(session, "Save");
      await waitForStatus(session, "Saved settings. No global Git config changes.");
    });
    const file = readFileSync(configFile, "utf8");
    assert.match(file, /^rowStriping = "Subtle"$/m);
    assert.match(file, /^updateEndpoint = ""$/m);
    // Only what changed is written: nothing of the untouched AI tab.
    assert.doesNotMatch(file, /^\[extensions\.ai\]$/m);
    assert.doesNotMatch(file, /\[\[extensions\.ai\.profiles\]\]/);
    const ai = (await invoke(session, "get_ai_configuration", {})).value as { profiles: unknown[] };
    assert.deepEqual(ai.profiles, []);
  });

  // A configuration file that cannot be replaced (a folder took its name) refuses every value sent
  // the same way: each is named once under the one reason, and the settings in force stay those stored.
  it("keeps the stored settings when config.toml cannot be written, and names each setting", async () => {
    const { session } = program;
    const kept = readFileSync(configFile, "utf8");
    const before = (await invoke(session, "get_settings")).value as Record<string, unknown>;
    const changed = before.rowStriping === "Strong" ? "Subtle" : "Strong";
    rmSync(configFile);
    mkdirSync(configFile);
    try {
      await openSettings(session);
      await inWindow(session, "settings", async () => {
        await waitForStatus(session, loadedText);
        await setControl(session, "Row striping", changed);
        await clickButton(session, "Save");
        await waitForStatus(session, /^Save failed: /);
        // The plain setters report the file; the AI privacy store reports its own text.
        const lines = await refusedLines(session);
        assert.equal(lines.length, 2, lines.join("\n"));
        // Of the application's settings only the one changed is sent; the AI tab sends its values.
        assert.match(lines[0] ?? "", /^Row striping, Commit message context limit \(KiB\), .*: cannot read /);
        assert.equal(lines[1], "Privacy: The AI configuration could not be saved.");
        // The edit stays in the form to mend; what is in force is what the file holds.
        assert.equal(await controlValue(session, "Row striping"), changed);
        // Its one look: the file that would take another is the one that cannot be written.
        const [window] = xWindowsTitled("Settings");
        if (window) shootXWindow(window, "settings-save-refused");
      });
      assert.deepEqual((await invoke(session, "get_settings")).value, before);
      assert.deepEqual(await recordedEvents(session), ["settings-updated"]);
      await closeSettings(session);
    } finally {
      rmSync(configFile, { recursive: true });
      writeFileSync(configFile, kept);
    }
  });

  it("says a chosen diff tool is not installed, and nothing once no tool is chosen", async () => {
    const { session } = program;
    const missing = join(folder, "no-such-meld");
    writeFileSync(globalConfig, `[difftool "meld"]\n\tpath = ${missing}\n`);
    const warning = () =>
      session.execute<string | null>(
        `return [...document.querySelectorAll(".settings-window__warning")]
           .map((e) => e.textContent).find((text) => text.includes("not installed")) ?? null;`,
      );
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      await clickButton(session, "Git");
      await setControl(session, "External diff and merge tool", "Meld");
      const said = await session.waitFor("the missing tool's warning", warning);
      assert.match(said, /^The diff tool 'meld' is not installed: git finds no program for it\./);
      await setControl(session, "External diff and merge tool", "Other");
      await session.waitFor("no warning for no tool", async () => (await warning()) === null);
    });
    await closeSettings(session);
    writeFileSync(globalConfig, "");
  });

  it("re-themes and re-sizes both windows after Save", async () => {
    const { session } = program;
    await openSettings(session);
    const look = () =>
      session.execute<[string | null, string]>(
        `return [document.documentElement.getAttribute("data-theme"), getComputedStyle(document.body).fontSize];`,
      );
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      await setControl(session, "Theme", "Light");
      await setControl(session, "Text size", "3");
      await clickButton(session, "Save");
      await waitForStatus(session, /^Saved settings\./);
      assert.deepEqual(await look(), ["light", "15.6px"]);
    });
    await session.waitFor("the main window re-themed", async () => {
      const [theme, size] = await look();
      return theme === "light" && size === "15.6px";
    });
    assert.equal(await session.execute<string>(`return localStorage.getItem("pelmor.themeMode");`), "Light");
  });

  it("resets the panel layout and the Git executable at once, and opens the config folder", async () => {
    const { session } = program;
    await session.execute(
      `localStorage.setItem("pelmor.leftPaneRatio", "0.3"); localStorage.setItem("pelmor.rightPaneRatio", "0.4");`,
    );
    const git = (await invoke(session, "get_active_git_executable_path")).value as string;
    assert.equal((await invoke(session, "set_git_executable_path", { gitExecutablePath: git })).ok, true);
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      await clickButton(session, "Reset panel layout");
      await waitForStatus(session, "Reset panel layout to defaults.");
      await clickButton(session, "Open config folder");
      await waitForStatus(session, "Opened config folder.");
      await clickButton(session, "Git");
      await clickButton(session, "Reset Git executable override");
      await waitForStatus(session, "Cleared Git executable override and returned to automatic lookup.");
      assert.equal(await controlValue(session, "Git executable"), git);
      assert.match(await session.execute<string>("return document.body.textContent;"), /Git version: \d+\.\d+/);
    });
    const stored = (await invoke(session, "get_settings")).value as Record<string, unknown>;
    assert.deepEqual([stored.leftPaneWidth, stored.rightPaneWidth, stored.gitExecutablePath], [300, 480, ""]);
    // The old fractions are gone: the main window laid its panes out from the reset widths and
    // keeps the fractions of that layout.
    const ratios = await session.execute<[string | null, string | null]>(
      `return [localStorage.getItem("pelmor.leftPaneRatio"), localStorage.getItem("pelmor.rightPaneRatio")];`,
    );
    assert.notEqual(ratios[0], "0.3");
    assert.notEqual(ratios[1], "0.4");
    assert.deepEqual(await recordedEvents(session), [
      "settings-updated",
      "settings-updated",
      "signature-settings-updated",
    ]);
    await session.waitFor("the config folder opened", async () => {
      try {
        return readFileSync(opened, "utf8").includes("com.dovek.pelmor");
      } catch {
        return false;
      }
    });
  });

  it("shows a failed load with Retry, and closes with Escape", async () => {
    const { session } = program;
    // Git refuses to read a global configuration it cannot parse.
    writeFileSync(globalConfig, "[pull\n");
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, /^Failed to load settings: /);
      assert.match(
        await session.execute<string>(`return document.querySelector('[role="alert"]').textContent;`),
        /^Settings could not be loaded/,
      );
      writeFileSync(globalConfig, "");
      await clickButton(session, "Retry");
      await waitForStatus(session, loadedText);
      await session.execute(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));`);
    });
    await session.waitFor(
      "the settings window closed",
      async () => (await invoke(session, "test_window_visible", { label: "settings" })).value !== true,
    );
  });
});
