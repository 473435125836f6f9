// A configuration folder in which the registry of instances cannot be written: the program still
// starts, on its own, and its main window says why.

import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { shoot } from "./screenshots.ts";
import { invoke, launchProgram, waitForMainWindow, type Program } from "./webdriver.ts";

const configFolder = (home: string) => join(home, ".config", "com.dovek.pelmor");

describe("a configuration folder whose registry of instances cannot be written", () => {
  let program: Program;

  before(async () => {
    program = await launchProgram({
      captureOutput: true,
      prepareHome: (home) => {
        // A folder with something in it stands where the registry file goes, so replacing it fails
        // whoever runs the program.
        mkdirSync(join(configFolder(home), "instance-registry.json", "inside"), { recursive: true });
        // The notice stays until dismissed, so the pictures below all show it.
        writeFileSync(join(configFolder(home), "config.toml"), "persistentErrorToasts = true\n");
      },
    });
  });
  after(async () => {
    await program?.stop();
  });

  it("starts without the other instances and says why in the main window", async () => {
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
    await shoot(session, "unwritable-config-folder");
  });
});
