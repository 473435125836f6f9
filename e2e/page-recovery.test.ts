// What a page's own misfortunes leave of the window: a web process killed from outside, and calls
// whose payload no page of ours would post.

import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { count, git, makeRepo, waitForStoredText, xWindowsTitled } from "./main-window-fixture.ts";
import { typeInto } from "./user-input.ts";
import { invoke, launchProgram, processesOfHome, type Program, type Session, waitUntil } from "./webdriver.ts";

// The web engine's processes that render pages (not its network process), by their program name.
function webProcessesOf(home: string): number[] {
  return processesOfHome(home).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].endsWith("WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

// Calls a command through the page's own invoke, with `raw` posted as the payload's text in place of
// the arguments the page would write.
const invokeRaw = (session: Session, cmd: string, raw: string) =>
  session.executeAsync<{ ok: boolean; value?: unknown; error?: unknown }>(
    `const [cmd, raw, done] = arguments;
     const stringify = JSON.stringify;
     JSON.stringify = () => raw;
     let call;
     try { call = window.pelmorShell.invoke(cmd, {}); } finally { JSON.stringify = stringify; }
     call.then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    cmd,
    raw,
  );

describe("the page of a window", () => {
  let program: Program;
  let repo: string;

  before(async () => {
    repo = makeRepo("recovery-repo");
    git(repo, "config", "user.name", "Ada");
    git(repo, "config", "user.email", "ada@example.com");
    writeFileSync(join(repo, "README.md"), "changed\n");
    git(repo, "add", "README.md");
    program = await launchProgram({ args: ["open", repo] });
    await program.session.waitFor(
      "the changes list",
      async () => (await count(program.session, ".staging__section-header")) === 2,
    );
  });
  after(async () => {
    await program?.stop();
  });

  it("refuses a payload nested a million levels deep or holding a key twice, and answers the next call", async () => {
    const { session } = program;
    const deep = "[".repeat(1_000_000) + "]".repeat(1_000_000);
    const refusals = [
      ["validate_repo_path", deep, "nesting deeper than 64 levels"],
      ["validate_repo_path", `{"repoPath":"/a","repoPath":${JSON.stringify(repo)}}`, "duplicate field `repoPath`"],
      ["plugin:event|emit", deep, "nesting deeper than 64 levels"],
      ["plugin:event|emit", `{"event":"a","event":"b"}`, "duplicate field `event`"],
    ];
    for (const [cmd, raw, detail] of refusals) {
      const reply = await invokeRaw(session, cmd, raw);
      assert.equal(reply.ok, false, cmd);
      assert.equal(reply.error, `invalid payload for command \`${cmd}\`: ${detail}`);
    }
    const validated = await invoke(session, "validate_repo_path", { repoPath: repo });
    assert.equal(validated.ok, true, JSON.stringify(validated.error));
  });

  // The automation session ends with the page it drove, so the loaded page is watched from outside:
  // its web process, and the title it gives its window once it has opened its repository again.
  it("is loaded again when its web process is killed, and opens its repository with the draft kept", async () => {
    const { session, home } = program;
    await typeInto(session, ".commit-box__subject", "A subject that outlives its page");
    await typeInto(session, ".commit-box__body", "And a body");
    // What the page had handed to its storage before it went.
    await waitForStoredText(session, home, "And a body");
    const title = await invoke(session, "plugin:window|title", { label: "main" });
    assert.equal(title.value, `recovery-repo - ${repo}`);
    const stale = await invoke(session, "plugin:window|set_title", { label: "main", value: "Before the kill" });
    assert.equal(stale.ok, true, JSON.stringify(stale.error));
    await waitUntil("the changed title", () => xWindowsTitled("Before the kill").length === 1);

    const before = webProcessesOf(home);
    assert.ok(before.length > 0, "no web process found");
    for (const pid of before) process.kill(pid, "SIGKILL");

    await waitUntil("a new web process", () => webProcessesOf(home).some((pid) => !before.includes(pid)), 30000);
    await waitUntil("the repository opened again", () => xWindowsTitled(`recovery-repo - ${repo}`).length === 1, 30000);
  });
});
