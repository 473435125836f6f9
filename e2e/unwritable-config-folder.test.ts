// A configuration folder in which the registry of instances cannot be written: the program still
// starts, on its own, and its main window says why.

import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

import { invoke, launchProgram, waitForMainWindow } from "./webdriver.ts";

const configFolder = (home: string) => join(home, ".config", "com.dovek.pelmor");

// The notice shows once, at start, so each look of the pictures is a start of its own, stored in
// the settings beforehand; without pictures to take, one start in the default look.
const pictures = process.env.PELMOR_E2E_SCREENSHOTS;
const looks = pictures
  ? ([
      ["Light", 1],
      ["Dark", 1],
      ["Light", 1.2],
      ["Dark", 1.2],
    ] as const)
  : ([["Light", 1]] as const);

describe("a configuration folder whose registry of instances cannot be written", () => {
  for (const [themeMode, scale] of looks) {
    it(`starts without the other instances and says why in the main window (${themeMode}, ${scale})`, async () => {
      const program = await launchProgram({
        captureOutput: true,
        prepareHome: (home) => {
          // A folder with something in it stands where the registry file goes, so replacing it
          // fails whoever runs the program.
          mkdirSync(join(configFolder(home), "instance-registry.json", "inside"), { recursive: true });
          // The notice stays until dismissed, so that nothing races its clearing.
          writeFileSync(
            join(configFolder(home), "config.toml"),
            `persistentErrorToasts = true\nthemeMode = "${themeMode}"\nuiTextScale = ${scale.toFixed(1)}\n`,
          );
        },
      });
      try {
        const { session, home } = program;
        await waitForMainWindow(session);
        const shown = await session.waitFor("the notice", () =>
          session.execute<string | null>(
            `const message = document.querySelector(".toast--visible.toast--error .toast__message");
             return message ? message.textContent : null;`,
          ),
        );
        assert.ok(shown.includes(configFolder(home)), shown);
        assert.ok(shown.includes("instance-registry.json"), shown);
        assert.ok(shown.includes("could not be written"), shown);
        // Said once: a page that asks again hears nothing.
        assert.deepEqual(await invoke(session, "get_coordination_notice"), { ok: true, value: null });
        assert.ok(program.output().includes("running without the other instances"), program.output());
        if (pictures) {
          mkdirSync(pictures, { recursive: true });
          const file = join(pictures, `unwritable-config-folder-${themeMode.toLowerCase()}-${scale.toFixed(1)}.png`);
          writeFileSync(file, Buffer.from(await session.screenshot(), "base64"));
        }
      } finally {
        await program.stop();
      }
    });
  }
});
