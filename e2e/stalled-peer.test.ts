// Repository commands while the Log's avatar look-ups hang on the repository's forge: a loopback
// stand-in, in a network namespace of this file's own, that takes connections and never answers,
// as a company server behind a tunnel that is down does. In both backends the commands answer as
// fast as when idle, the look-ups give up together after one time-out, and the server is then left
// alone until the avatar settings change.

import "./private-network.ts";

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { createServer, type Socket } from "node:net";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { dismissDiffToolNotice, git, makeRepo, openLogTab } from "./main-window-fixture.ts";
import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
const closers: (() => void)[] = [];
after(async () => {
  for (const program of programs) await program.stop();
  for (const close of closers) close();
});

/** A forge on 127.0.0.1 that answers every request with 404, or none while `silence()`d. */
async function forgeStandIn() {
  let silent = false;
  const held: Socket[] = [];
  let reached = 0;
  let answered = 0;
  const server = createServer((socket) => {
    if (silent) {
      reached += 1;
      held.push(socket);
      socket.on("error", () => undefined);
      return;
    }
    let request = "";
    socket.on("data", (chunk) => {
      request += chunk.toString("latin1");
      if (!request.includes("\r\n\r\n") || socket.writableEnded) return;
      answered += 1;
      socket.end("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    socket.on("error", () => undefined);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  closers.push(() => {
    held.forEach((socket) => socket.destroy());
    server.close();
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    silence: () => (silent = true),
    speak: () => (silent = false),
    reached: () => reached,
    answered: () => answered,
  };
}

const authors = 32;

/** Times `rounds` calls of a command one after another inside the page, in milliseconds. */
const timeInPage = (session: Session, cmd: string, args: unknown, rounds: number) =>
  session.executeAsync<{ times?: number[]; error?: string }>(
    `const [cmd, args, rounds, done] = arguments;
     (async () => {
       const times = [];
       for (let round = 0; round < rounds; round += 1) {
         const started = performance.now();
         try {
           await window.pelmorShell.invoke(cmd, args);
         } catch (error) {
           done({ error: JSON.stringify(error) });
           return;
         }
         times.push(performance.now() - started);
       }
       done({ times });
     })();`,
    cmd,
    args,
    rounds,
  );

describe("a forge that never answers", () => {
  it("holds up no repository command, and is asked once per time-out", async (t) => {
    const forge = await forgeStandIn();
    const repo = makeRepo();
    for (let author = 1; author < authors; author += 1) {
      git(
        repo,
        "commit",
        "-q",
        "--allow-empty",
        "-m",
        `change ${author}`,
        `--author=Author ${author} <a${author}@example.com>`,
      );
    }
    git(repo, "remote", "add", "origin", `${forge.origin}/group/project.git`);
    writeFileSync(join(repo, "README.md"), "hello\nchanged in the work tree\n");

    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);
    await openLogTab(session);
    await session.waitFor("the Log's newest commit", () =>
      session.execute<boolean>(
        "return [...document.querySelectorAll('.log-view__subject')].some((e) => e.textContent === arguments[0]);",
        `change ${authors - 1}`,
      ),
    );

    const commands: [string, unknown][] = [
      ["get_repo_status", { request: { repoPath: repo } }],
      ["get_commit_history", { request: { repoPath: repo, limit: 100 } }],
      ["get_diff", { request: { repoPath: repo, filePath: "README.md", staged: false } }],
    ];
    const rounds = 8;
    const lookUps = () => session.execute<{ answered: number; pictures: number }>("return window.__lookUps;");

    for (const mode of ["Default", "GitCliOnly"]) {
      assert.ok((await invoke(session, "set_backend_mode", { mode })).ok, mode);
      const idle: number[] = [];
      for (const [cmd, args] of commands) {
        const timed = await timeInPage(session, cmd, args, rounds);
        assert.ok(timed.times, `${mode} ${cmd} failed: ${timed.error}`);
        idle.push(Math.max(...timed.times));
      }

      // The Log's first page of authors, looked up at once, all waiting on the silent server.
      forge.silence();
      const before = forge.reached();
      await session.execute<void>(
        `window.__lookUps = { answered: 0, pictures: 0 };
         for (let author = 0; author < arguments[1]; author += 1) {
           window.pelmorShell.invoke("fetch_avatar", { email: arguments[2] + author + "@example.com", repoPath: arguments[0] })
             .then((url) => { window.__lookUps.answered += 1; if (url !== null) window.__lookUps.pictures += 1; },
                   () => { window.__lookUps.answered += 1; });
         }`,
        repo,
        authors,
        `hanging-${mode}-`,
      );
      await session.waitFor("a look-up at the silent server", async () => forge.reached() > before);

      for (const [index, [cmd, args]] of commands.entries()) {
        const timed = await timeInPage(session, cmd, args, rounds);
        assert.ok(timed.times, `${mode} ${cmd} failed while the look-ups hang: ${timed.error}`);
        const hanging = Math.max(...timed.times);
        // Every call, the slowest included: a call queued behind the look-ups would wait for their
        // time-out. A floor under the idle time, so that a command of a few milliseconds is not held
        // to noise.
        const allowed = 3 * Math.max(idle[index], 15);
        t.diagnostic(
          `${mode} ${cmd}: slowest of ${rounds} idle ${idle[index].toFixed(1)} ms, look-ups hanging ${hanging.toFixed(1)} ms`,
        );
        assert.ok(
          hanging <= allowed,
          `${mode} ${cmd}: ${hanging.toFixed(1)} ms with the look-ups hanging, idle ${idle[index].toFixed(1)} ms`,
        );
      }
      assert.equal((await lookUps()).answered, 0, "the look-ups were no longer hanging while the commands were timed");
      assert.ok(forge.reached() - before <= 2, `${forge.reached() - before} connections at once: more than a share`);

      // One time-out ends them all, without a picture; the server is then not asked again.
      await session.waitFor("every look-up answered", async () => (await lookUps()).answered === authors, 20000);
      assert.equal((await lookUps()).pictures, 0);
      const reached = forge.reached();
      const started = Date.now();
      const again = await timeInPage(
        session,
        "fetch_avatar",
        { email: `later-${mode}@example.com`, repoPath: repo },
        1,
      );
      assert.ok(again.times, again.error);
      assert.ok(Date.now() - started < 2000, "a look-up after the failure waited on the server again");
      assert.equal(forge.reached(), reached, "the failed server was asked again at once");

      // A change of the avatar settings forgets the failure: the server is asked again.
      forge.speak();
      const spoken = forge.answered();
      for (const tryPlatformFirst of [false, true]) {
        assert.ok((await invoke(session, "set_try_platform_first", { tryPlatformFirst })).ok);
      }
      await timeInPage(session, "fetch_avatar", { email: `after-${mode}@example.com`, repoPath: repo }, 1);
      assert.ok(forge.answered() > spoken, "the settings change left the failure in place");
    }
  });
});
