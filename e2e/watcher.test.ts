// The repository watch as a page sees it: "git-fs-changed" after changes that matter, and no more
// once the page stops watching.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { invokeScript, launchProgram, type Program } from "./webdriver.ts";

// Longer than the watch takes to settle after a change, on a loaded machine too.
const settled = 1500;

describe("repository watch", () => {
  let program: Program;
  let folder: string;
  let repo: string;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pelmor-e2e-watch-"));
    repo = join(folder, "repo");
    const init = spawnSync("git", ["init", "--quiet", repo], { env: { ...process.env, GIT_CONFIG_NOSYSTEM: "1" } });
    assert.equal(init.status, 0, String(init.stderr));
    program = await launchProgram();
    await program.session.executeAsync(`
      const done = arguments[0];
      window.fsChanges = [];
      window.pelmorShell.listen("git-fs-changed", (event) => window.fsChanges.push(event.payload));
      done();`);
  });
  after(async () => {
    await program?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  const invoke = (cmd: string, args: unknown = {}) =>
    program.session.executeAsync<{ ok: boolean; value?: unknown; error?: unknown }>(invokeScript, cmd, args);
  const changes = () => program.session.execute<unknown[]>("return window.fsChanges;");

  it("refuses a folder without a Git directory, naming it as passed", async () => {
    assert.deepEqual(await invoke("watch_repo", { repoPath: `${folder}/` }), {
      ok: false,
      error: `No .git directory found in ${folder}/`,
    });
  });

  it("tells the page once a change has settled, and not about lock files", async () => {
    assert.deepEqual(await invoke("watch_repo", { repoPath: repo }), { ok: true, value: null });
    writeFileSync(join(repo, ".git/HEAD"), "ref: refs/heads/main\n");
    await program.session.waitFor("git-fs-changed", async () => (await changes()).length > 0);
    writeFileSync(join(repo, ".git/index.lock"), "");
    unlinkSync(join(repo, ".git/index.lock"));
    await sleep(settled);
    assert.deepEqual(await changes(), [null]);
  });

  it("says nothing more once the page stops watching", async () => {
    assert.deepEqual(await invoke("unwatch_repo"), { ok: true, value: null });
    writeFileSync(join(repo, ".git/HEAD"), "ref: refs/heads/main\n");
    // A watch started afterwards tells of a later change; one that had outlived the unwatch would
    // have told of the earlier change too, which was due first.
    assert.deepEqual(await invoke("watch_repo", { repoPath: repo }), { ok: true, value: null });
    writeFileSync(join(repo, ".git/refs/heads/later"), "0000000000000000000000000000000000000000\n");
    await program.session.waitFor("the later change", async () => (await changes()).length > 1);
    assert.deepEqual(await changes(), [null, null]);
  });
});
