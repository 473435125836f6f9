// A run killed in the middle of a commit (power loss, the out-of-memory killer, kill -9) leaves the
// file that handed git the message; the next start removes it, and nothing else of the user's.

import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { git, makeRepo } from "./main-window-fixture.ts";
import { launchProgram, processesOfHome, type Program } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const messageFiles = (folder: string) =>
  readdirSync(folder).filter((name) => name.startsWith("pelmor-commit-message-"));
const named = (pid: number) => (name: string) => name.startsWith(`pelmor-commit-message-${pid}-`);
const isProgram = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "pelmor";
  } catch {
    return false;
  }
};

describe("a run killed mid-commit", () => {
  it("leaves its message file only until the next start", async () => {
    const temporary = mkdtempSync(join(tmpdir(), "pelmor-killed-run-"));
    const repo = makeRepo("killed-commit");
    git(repo, "config", "user.name", "Ada");
    git(repo, "config", "user.email", "ada@example.com");
    writeFileSync(join(repo, "new.txt"), "new\n");
    git(repo, "add", "new.txt");
    // A hook that holds the commit until the program is gone.
    writeFileSync(join(repo, ".git", "hooks", "pre-commit"), "#!/bin/sh\nsleep 30\n");
    chmodSync(join(repo, ".git", "hooks", "pre-commit"), 0o755);
    // Files of the user's own beside them: a name of the same look, and one whose process runs.
    const own = ["pelmor-commit-message-notes.txt", `pelmor-commit-message-${process.pid}-1-0.txt`];
    for (const name of own) writeFileSync(join(temporary, name), "mine\n");

    const first = await launchProgram({ args: ["open", repo], env: { TMPDIR: temporary } });
    programs.push(first);
    await first.session.execute<void>(
      "window.pelmorShell.invoke('commit_changes', { request: { repoPath: arguments[0], message: 'Killed mid-way', amend: false, skipHooks: false }, onProgress: new window.pelmorShell.Channel() }).catch(() => {});",
      repo,
    );
    const [pid] = processesOfHome(first.home).filter(isProgram);
    assert.ok(pid, "the program's process");
    await first.session.waitFor("the message file", async () => messageFiles(temporary).some(named(pid)));
    process.kill(pid, "SIGKILL");
    for (const left of processesOfHome(first.home)) {
      try {
        process.kill(left, "SIGKILL");
      } catch {
        // ended with the program
      }
    }
    assert.ok(messageFiles(temporary).some(named(pid)), "the killed run's file is left");

    const second = await launchProgram({ args: ["open", repo], env: { TMPDIR: temporary } });
    programs.push(second);
    await second.session.waitFor("the left file removed", async () => !messageFiles(temporary).some(named(pid)));
    assert.deepEqual(messageFiles(temporary).sort(), [...own].sort());
    for (const name of own) assert.equal(readFileSync(join(temporary, name), "utf8"), "mine\n");
  });
});
