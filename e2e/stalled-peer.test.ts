// Repository commands while the Log's avatar look-ups hang on the repository's forge: a loopback
// stand-in over HTTPS, in a network namespace of this file's own, that takes connections and never
// answers, as a company server behind a tunnel that is down does. The test build lists it as a
// forge and trusts its certificate authority, both named in the program's environment. In both
// backends the commands answer while the look-ups still hang, the look-ups give up together after
// one time-out, and the server is then left alone until the avatar settings change. How long the
// commands take meanwhile is measured by `make bench`.

import "./private-network.ts";

import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpsServer } from "node:https";
import { createServer, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { dismissDiffToolNotice, git, makeRepo, openLogTab } from "./main-window-fixture.ts";
import { makeCertificates } from "./update-feed.ts";
import { invoke, launchProgram, type Program } from "./webdriver.ts";

const programs: Program[] = [];
const closers: (() => void)[] = [];
after(async () => {
  for (const program of programs) await program.stop();
  for (const close of closers) close();
});

/**
 * A forge on 127.0.0.1 over HTTPS, with a certificate of the authority `authority` names, that
 * answers every request with 404, or takes connections and says nothing (no handshake) while
 * `silence()`d.
 */
async function forgeStandIn() {
  const folder = mkdtempSync(join(tmpdir(), "pelmor-stalled-peer-"));
  const tls = makeCertificates(folder);
  let silent = false;
  const held: Socket[] = [];
  let reached = 0;
  let answered = 0;
  const speaker = createHttpsServer({ key: tls.key, cert: tls.certificate }, (_request, response) => {
    answered += 1;
    response.writeHead(404, { "content-length": "0", connection: "close" });
    response.end();
  });
  const server = createServer((socket) => {
    socket.on("error", () => undefined);
    if (silent) {
      reached += 1;
      held.push(socket);
      return;
    }
    speaker.emit("connection", socket);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  closers.push(() => {
    held.forEach((socket) => socket.destroy());
    server.close();
    speaker.closeAllConnections();
    rmSync(folder, { recursive: true, force: true });
  });
  return {
    origin: `https://127.0.0.1:${port}`,
    authority: tls.authority,
    silence: () => (silent = true),
    speak: () => (silent = false),
    reached: () => reached,
    answered: () => answered,
  };
}

const authors = 32;

describe("a forge that never answers", () => {
  it("holds up no repository command, and is asked once per time-out", async () => {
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

    const program = await launchProgram({
      args: ["open", repo],
      env: { PELMOR_TEST_AVATAR_FORGE: "127.0.0.1", PELMOR_TEST_AVATAR_CA: forge.authority },
    });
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
    const lookUps = () => session.execute<{ answered: number; pictures: number }>("return window.__lookUps;");

    for (const mode of ["Default", "GitCliOnly"]) {
      assert.ok((await invoke(session, "set_backend_mode", { mode })).ok, mode);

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

      // Each command answers while every look-up still waits on the server, which holds every
      // connection it took: a command queued behind the look-ups would answer only after them.
      for (const [cmd, args] of commands) {
        const reply = await invoke(session, cmd, args);
        assert.ok(reply.ok, `${mode} ${cmd} failed while the look-ups hang: ${JSON.stringify(reply)}`);
      }
      assert.equal((await lookUps()).answered, 0, "a command waited for the look-ups");
      assert.ok(forge.reached() - before <= 2, `${forge.reached() - before} connections at once: more than a share`);

      // One time-out ends them all, without a picture; the server is then not asked again.
      await session.waitFor("every look-up answered", async () => (await lookUps()).answered === authors, 60000);
      assert.equal((await lookUps()).pictures, 0);
      const reached = forge.reached();
      const again = await invoke(session, "fetch_avatar", { email: `later-${mode}@example.com`, repoPath: repo });
      assert.ok(again.ok, JSON.stringify(again));
      assert.equal(forge.reached(), reached, "the failed server was asked again at once");

      // A change of the avatar settings forgets the failure: the server is asked again.
      forge.speak();
      const spoken = forge.answered();
      for (const tryPlatformFirst of [false, true]) {
        assert.ok((await invoke(session, "set_try_platform_first", { tryPlatformFirst })).ok);
      }
      await invoke(session, "fetch_avatar", { email: `after-${mode}@example.com`, repoPath: repo });
      assert.ok(forge.answered() > spoken, "the settings change left the failure in place");
    }
  });
});
