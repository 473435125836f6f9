// A repository that another user owns, opened from the command line: the window says what git says
// of it (dubious ownership, and the way to trust it), in the words of neither backend's code.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { makeRepo } from "./main-window-fixture.ts";
import { launchProgram, type Program } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const rootOnly = process.getuid?.() !== 0;

describe("a repository of another user", () => {
  for (const backendMode of ["Default", "GitCliOnly"]) {
    it(
      `is refused in git's words (${backendMode})`,
      { skip: rootOnly && "giving a folder away takes root" },
      async () => {
        const repo = makeRepo("foreign");
        execFileSync("chown", ["-R", "4242:4242", repo]);
        const program = await launchProgram({
          args: ["open", repo],
          prepareHome: (home) => {
            const config = join(home, ".config", "com.dovek.pelmor");
            mkdirSync(config, { recursive: true });
            writeFileSync(join(config, "config.toml"), `backendMode = "${backendMode}"\n`);
          },
        });
        programs.push(program);
        const { session } = program;
        const text = await session.waitFor("git's refusal in the window", async () => {
          const shown = await session.execute<string>("return document.body.innerText;");
          return shown.includes("dubious ownership") ? shown : null;
        });
        // The refusal is a notice that a change of the look would replace: taken at once, as it is.
        const into = process.env.PELMOR_E2E_SCREENSHOTS;
        if (into) {
          writeFileSync(
            join(into, `foreign-repository-${backendMode.toLowerCase()}.png`),
            Buffer.from(await session.screenshot(), "base64"),
          );
        }
        assert.ok(!text.includes("gix"), text);
        assert.ok(!text.includes("safe.directory' was not found"), text);
      },
    );
  }
});
