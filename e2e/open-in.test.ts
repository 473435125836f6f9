// The title bar's "Open in..." menu on a real repository: the terminal entry starts the chosen
// terminal in the repository, and the file manager entry reaches the desktop's handler of folders.

import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { makeRepo, text } from "./main-window-fixture.ts";
import { clickWith } from "./user-input.ts";
import { invoke, launchProgram, type Program, waitForMainWindow } from "./webdriver.ts";

// A stand-in program that writes its folder and then each argument, a line each, to `record`.
function recordingProgram(path: string, record: string): void {
  writeFileSync(
    path,
    `#!/bin/sh\n{ pwd -P; printf '%s\\n' "$@"; } > '${record}.tmp'\nmv '${record}.tmp' '${record}'\n`,
  );
  chmodSync(path, 0o755);
}

describe("Open in", () => {
  const stubs = mkdtempSync(join(tmpdir(), "pelmor-terminal-"));
  const terminalRecord = join(stubs, "terminal.txt");
  let fileManagerRecord = "";
  let program: Program;
  const repo = makeRepo("open-in-repo");

  before(async () => {
    recordingProgram(join(stubs, "gnome-terminal"), terminalRecord);
    program = await launchProgram({
      args: ["open", repo],
      env: { PATH: `${stubs}:${process.env.PATH ?? ""}` },
      prepareHome(home) {
        fileManagerRecord = join(home, "file-manager.txt");
        const fileManager = join(home, "file-manager.sh");
        recordingProgram(fileManager, fileManagerRecord);
        const applications = join(home, ".local", "share", "applications");
        mkdirSync(applications, { recursive: true });
        writeFileSync(
          join(applications, "e2e-files.desktop"),
          `[Desktop Entry]\nType=Application\nName=E2E Files\nExec=${fileManager} %f\nMimeType=inode/directory;\n`,
        );
        mkdirSync(join(home, ".config"), { recursive: true });
        writeFileSync(
          join(home, ".config", "mimeapps.list"),
          "[Default Applications]\ninode/directory=e2e-files.desktop\n",
        );
      },
    });
    await waitForMainWindow(program.session);
    await program.session.waitFor(
      "the repository",
      async () => (await text(program.session, ".titlebar__repo-name"))?.trim() === "open-in-repo",
    );
    const chosen = await invoke(program.session, "set_linux_terminal_emulator", {
      linuxTerminalEmulator: "gnome-terminal",
    });
    assert.equal(chosen.ok, true, JSON.stringify(chosen.error));
  });
  after(async () => {
    await program?.stop();
  });

  const choose = async (label: string) => {
    const { session } = program;
    const entries = () =>
      session.execute<string[]>(
        `return [...document.querySelectorAll(".titlebar__menu-item")].map((item) => item.textContent.trim());`,
      );
    // A click that reaches the window before it takes pointer input is lost: click until the menu opens.
    await session.waitFor("the menu", async () => {
      if ((await entries()).length > 0) return true;
      await clickWith(session, 'button[title="Open in..."]');
      return (await entries()).length > 0;
    });
    await session
      .waitFor(`the entry "${label}"`, async () => (await entries()).includes(label))
      .catch(async (error) => {
        throw new Error(`${error}; the menu holds ${JSON.stringify(await entries())}`);
      });
    await session.execute<void>(
      `[...document.querySelectorAll(".titlebar__menu-item")].find((item) => item.textContent.trim() === arguments[0]).click();`,
      label,
    );
  };

  it("starts the chosen terminal in the open repository", async () => {
    await choose("GNOME Terminal");
    await program.session.waitFor("the terminal", async () => existsSync(terminalRecord));
    assert.deepEqual(readFileSync(terminalRecord, "utf8").split("\n"), [
      realpathSync(repo),
      "--working-directory",
      repo,
      "",
    ]);
  });

  it("opens the repository with the desktop's handler of folders", async () => {
    await choose("File Manager");
    await program.session.waitFor("the file manager", async () => existsSync(fileManagerRecord));
    assert.equal(readFileSync(fileManagerRecord, "utf8").split("\n")[1], repo);
  });
});
