// Two instances of one user under one configuration folder, each changing settings in turn: the
// first in its settings window and its main window, the second from its main window. Neither takes back the other's
// change, and both end with all of them. And a config.toml whose values cannot be read: the main
// window names it, and the file stays as the user left it.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { applyLook } from "./look.ts";
import { clickButton, loadedText, openSettings, setControl, waitForStatus } from "./settings-page.ts";
import { inWindow, invoke, launchProgram, type Program, waitForMainWindow, waitUntil } from "./webdriver.ts";

const appFolder = (configHome: string) => join(configHome, "com.dovek.pelmor");

const registryEntries = (configHome: string): number => {
  const file = join(appFolder(configHome), "instance-registry.json");
  if (!existsSync(file)) return 0;
  try {
    return Object.keys((JSON.parse(readFileSync(file, "utf8")) as { instances: object }).instances).length;
  } catch {
    return 0;
  }
};

const settingsOf = async (program: Program) => {
  const read = await invoke(program.session, "get_settings");
  assert.equal(read.ok, true, JSON.stringify(read.error));
  return read.value as Record<string, unknown>;
};

describe("two instances changing settings in turn", () => {
  let configHome: string;
  let first: Program;
  let second: Program;

  before(async () => {
    configHome = mkdtempSync(join(tmpdir(), "pelmor-settings-turns-"));
    first = await launchProgram({ env: { XDG_CONFIG_HOME: configHome } });
    await waitForMainWindow(first.session);
    second = await launchProgram({ env: { XDG_CONFIG_HOME: configHome } });
    await waitForMainWindow(second.session);
    await waitUntil("both instances registered", () => registryEntries(configHome) === 2);
  });
  after(async () => {
    await second?.stop();
    await first?.stop();
    rmSync(configHome, { recursive: true, force: true });
  });

  it("ends with all five changes in the file and in both instances", async () => {
    const { session } = first;
    await openSettings(session);
    // The status line reads the same after every Save. Each waits for its own value stored, which
    // comes while the Save runs, then for the Save button back, which comes with the read back.
    const saveInSettings = async (change: () => Promise<void>, field: string, value: unknown) => {
      await inWindow(session, "settings", async () => {
        await change();
        // Save takes the form as last drawn: the change is drawn first, as it is before a person
        // can reach the button.
        await session.executeAsync(
          "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
        );
        await clickButton(session, "Save");
      });
      await waitUntil(`${field} stored`, async () => (await settingsOf(first))[field] === value);
      await inWindow(session, "settings", async () => {
        await session.waitFor("the Save done", () =>
          session.execute<boolean>(
            `return [...document.querySelectorAll("button")].some((b) => b.textContent === "Save" && !b.disabled);`,
          ),
        );
        await waitForStatus(session, "Saved settings. No global Git config changes.");
      });
    };
    await inWindow(session, "settings", () => waitForStatus(session, loadedText));

    await saveInSettings(
      async () => {
        await clickButton(session, "Git");
        await setControl(session, "Commit message subject length", "50");
      },
      "commitMessageRecommendedLength",
      50,
    );
    assert.equal((await invoke(second.session, "set_wrap_diff_lines", { wrapDiffLines: true })).ok, true);
    await saveInSettings(
      async () => {
        await clickButton(session, "Application");
        await setControl(session, "Row striping", "Strong");
      },
      "rowStriping",
      "Strong",
    );
    const panes = await invoke(second.session, "set_panel_layout", { leftPaneWidth: 333, rightPaneWidth: 444 });
    assert.equal(panes.ok, true, JSON.stringify(panes.error));
    // The last from the first instance's main window, whose change the other instances hear of.
    const scale = await invoke(session, "set_ui_text_scale", { uiTextScale: 1.2 });
    assert.equal(scale.ok, true, JSON.stringify(scale.error));

    const expected = {
      commitMessageRecommendedLength: 50,
      wrapDiffLines: true,
      rowStriping: "Strong",
      leftPaneWidth: 333,
      rightPaneWidth: 444,
      uiTextScale: 1.2,
    };
    const file = readFileSync(join(appFolder(configHome), "config.toml"), "utf8");
    for (const line of [
      "commitMessageRecommendedLength = 50",
      "wrapDiffLines = true",
      'rowStriping = "Strong"',
      "leftPaneWidth = 333",
      "rightPaneWidth = 444",
      "uiTextScale = 1.2",
    ]) {
      assert.ok(file.split("\n").includes(line), `${line} in\n${file}`);
    }
    assert.deepEqual({ ...(await settingsOf(first)), ...expected }, await settingsOf(first));
    // The second hears of the last change, announced as the text scale is, and reads the file again.
    await waitUntil("the second instance holds every change", async () => {
      const shown = await settingsOf(second);
      return Object.entries(expected).every(([key, value]) => shown[key] === value);
    });
    // The settings window shows the second instance's change too, read back after its last Save.
    const shownWrap = await inWindow(session, "settings", async () => {
      await clickButton(session, "Application");
      return session.execute<boolean | null>(
        `const label = [...document.querySelectorAll(".settings-window__switch")]
           .find((each) => each.textContent === "Wrap long lines in diff view");
         return label ? label.querySelector("input").checked : null;`,
      );
    });
    assert.equal(shownWrap, true);
  });
});

describe("a config.toml whose values cannot be read", () => {
  // Valid TOML with a value of the wrong kind: the user's values are there but not taken in.
  const userFile = '# mine\nleftPaneWidth = 350\nshowResultLog = "yes"\n';
  let program: Program;
  let file: string;

  before(async () => {
    program = await launchProgram({
      prepareHome: (home) => {
        const folder = join(home, ".config", "com.dovek.pelmor");
        mkdirSync(folder, { recursive: true });
        file = join(folder, "config.toml");
        writeFileSync(file, userFile);
      },
    });
    await waitForMainWindow(program.session);
  });
  after(async () => {
    await program?.stop();
  });

  const notice = () =>
    program.session.waitFor("the notice", () =>
      program.session.execute<string | null>(
        `const message = document.querySelector(".toast--visible.toast--error .toast__message");
         return message ? message.textContent : null;`,
      ),
    );

  it("is named in the main window with its reason, and no save writes the defaults into it", async () => {
    const shown = await notice();
    assert.ok(shown.includes(file), shown);
    assert.ok(shown.includes("could not be read"), shown);
    assert.ok(shown.includes("showResultLog"), shown);
    const unread = await invoke(program.session, "get_unread_config");
    assert.equal((unread.value as { path: string }).path, file);

    // A change the user makes now is written alone; every value of theirs stays as they wrote it.
    assert.equal((await invoke(program.session, "set_row_striping", { rowStriping: "Subtle" })).ok, true);
    const after = readFileSync(file, "utf8");
    assert.ok(after.startsWith(userFile), after);
    assert.ok(after.endsWith('rowStriping = "Subtle"\n'), after);

    const pictures = process.env.PELMOR_E2E_SCREENSHOTS;
    if (!pictures) return;
    mkdirSync(pictures, { recursive: true });
    for (const [mode, scale] of [
      ["Light", 1],
      ["Dark", 1],
      ["Light", 1.2],
      ["Dark", 1.2],
    ] as const) {
      await applyLook(program.session, mode, scale);
      // The notice is given at every start of the page.
      await program.session.execute("location.reload();");
      await waitForMainWindow(program.session);
      await notice();
      await program.session.waitFor(`the ${mode} look at ${scale} after the reload`, () =>
        program.session.execute<boolean>(
          `const root = document.documentElement;
           return root.dataset.theme === arguments[0] && root.style.getPropertyValue("--text-scale") === arguments[1];`,
          mode.toLowerCase(),
          String(scale),
        ),
      );
      const picture = join(pictures, `unread-config-${mode.toLowerCase()}-${scale.toFixed(1)}.png`);
      writeFileSync(picture, Buffer.from(await program.session.screenshot(), "base64"));
    }
  });
});
