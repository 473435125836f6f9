// Fetches and a prune against remotes that take connections and never answer (a VPN that is down
// looks like this): a git:// and an http:// stand-in on 127.0.0.1, in a network namespace of this
// file's own. In both backends the repository's reads answer while sixteen fetches and a prune hang
// (before any of them ends), each of them then fails with the text that the remote did not answer,
// and the page shows it. The user's own low-speed time sets the wait, as git's setting does; how
// fast the reads are meanwhile is `make bench`'s to measure.
// Last, the program is ended with SIGTERM, and once by closing its window, while a fetch hangs: no
// process of the fetch's group is left, and the settings file is whole.

import "./private-network.ts";

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { createServer, type Socket } from "node:net";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { applyLook } from "./look.ts";
import { dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { invoke, launchProgram, processesOfHome, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
const closers: (() => void)[] = [];
after(async () => {
  for (const program of programs) await program.stop();
  for (const close of closers) close();
});

/** A server on 127.0.0.1 that takes every connection and never says a word. */
async function silentServer() {
  const held: Socket[] = [];
  const server = createServer((socket) => {
    held.push(socket);
    socket.on("error", () => undefined);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  closers.push(() => {
    held.forEach((socket) => socket.destroy());
    server.close();
  });
  return { port, reached: () => held.length };
}

/** The slowest of `rounds` calls of a command, one after another inside the page, in milliseconds. */
const slowestInPage = async (session: Session, cmd: string, args: unknown, rounds: number) => {
  const timed = await session.executeAsync<{ slowest?: number; error?: string }>(
    `const [cmd, args, rounds, done] = arguments;
     (async () => {
       let slowest = 0;
       for (let round = 0; round < rounds; round += 1) {
         const started = performance.now();
         try {
           await window.pelmorShell.invoke(cmd, args);
         } catch (error) {
           done({ error: JSON.stringify(error) });
           return;
         }
         slowest = Math.max(slowest, performance.now() - started);
       }
       done({ slowest });
     })();`,
    cmd,
    args,
    rounds,
  );
  assert.ok(timed.slowest !== undefined, `${cmd} failed: ${timed.error}`);
  return timed.slowest;
};

/** Starts calls inside the page without waiting; window.__ended collects how each ended. */
const startInPage = (session: Session, calls: [string, unknown][]) =>
  session.execute<void>(
    `window.__ended = window.__ended ?? [];
     for (const [cmd, args] of arguments[0]) {
       window.pelmorShell.invoke(cmd, args).then(
         () => window.__ended.push({ cmd, ok: true, text: "" }),
         (error) => window.__ended.push({ cmd, ok: false, text: typeof error === "string" ? error : JSON.stringify(error) }));
     }`,
    calls,
  );
const ended = (session: Session) =>
  session.execute<{ cmd: string; ok: boolean; text: string }[]>("return window.__ended ?? [];");

// Long enough for every read to answer many times over while the runs hang, on a busy machine too.
const lowSpeedSeconds = 10;

function silentRepo(gitPort: number, httpPort: number): string {
  const repo = makeRepo();
  git(repo, "remote", "add", "origin", `git://127.0.0.1:${gitPort}/project.git`);
  git(repo, "remote", "add", "mirror", `http://127.0.0.1:${httpPort}/project.git`);
  git(repo, "config", "http.lowSpeedTime", String(lowSpeedSeconds));
  return repo;
}

/** The git processes of the program's home that run `words`, by process id and process group. */
function gitRunsOf(home: string, words: string): { pid: number; group: number }[] {
  const found: { pid: number; group: number }[] = [];
  for (const pid of processesOfHome(home)) {
    try {
      const commandLine = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").join(" ");
      if (!commandLine.includes(words)) continue;
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const group = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
      found.push({ pid, group });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** The processes of a process group that have not ended. */
function liveMembersOf(group: number): number[] {
  const members: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) === group && fields[0] !== "Z") members.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return members;
}

describe("remotes that never answer", () => {
  it("hold up no read, and every fetch and the prune fail saying the remote did not answer", async (t) => {
    const gitPeer = await silentServer();
    const httpPeer = await silentServer();
    const repo = silentRepo(gitPeer.port, httpPeer.port);
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);

    const reads: [string, unknown][] = [
      ["get_repo_status", { request: { repoPath: repo } }],
      ["get_diff", { request: { repoPath: repo, filePath: "README.md", staged: false } }],
      ["get_branches", { request: { repoPath: repo } }],
      ["get_commit_history", { request: { repoPath: repo, limit: 100 } }],
    ];
    const rounds = 6;
    for (const mode of ["Default", "GitCliOnly"]) {
      assert.ok((await invoke(session, "set_backend_mode", { mode })).ok, mode);
      await session.execute<void>("window.__ended = [];");
      const idle: number[] = [];
      for (const [cmd, args] of reads) idle.push(await slowestInPage(session, cmd, args, rounds));

      const hanging: [string, unknown][] = [];
      for (let i = 0; i < 16; i += 1) {
        hanging.push(["fetch_remote", { request: { repoPath: repo, remote: i % 2 === 0 ? "origin" : "mirror" } }]);
      }
      hanging.push(["prune_remote", { request: { repoPath: repo, name: "origin" } }]);
      const gitBefore = gitPeer.reached();
      const httpBefore = httpPeer.reached();
      await startInPage(session, hanging);
      // Every run waits on a peer: eight fetches and the prune on the git:// one, eight on the other.
      await session.waitFor(
        "all seventeen runs at the silent remotes",
        async () => gitPeer.reached() >= gitBefore + 9 && httpPeer.reached() >= httpBefore + 8,
      );

      // Each read answers while every run still hangs: none of them waited for a run to end.
      for (const [index, [cmd, args]] of reads.entries()) {
        const slowest = await slowestInPage(session, cmd, args, rounds);
        t.diagnostic(
          `${mode} ${cmd}: idle ${idle[index].toFixed(1)} ms, with the runs hanging ${slowest.toFixed(1)} ms`,
        );
      }
      assert.deepEqual(await ended(session), [], "a run ended before the reads had answered");

      await session.waitFor(
        "every fetch and the prune ended",
        async () => (await ended(session)).length === hanging.length,
        60_000,
      );
      for (const end of await ended(session)) {
        assert.equal(end.ok, false, `${end.cmd} succeeded against a silent remote`);
        assert.match(end.text, /The remote "(origin|mirror)" did not answer\./, end.text);
      }
    }

    // From the page's own control, the error the page shows names the remote: in each look when
    // pictures are asked for.
    await session.execute<void>(`
      window.__toasts = [];
      new MutationObserver(() => {
        const message = document.querySelector(".toast--visible .toast__message")?.textContent ?? null;
        if (message !== null && !window.__toasts.includes(message)) window.__toasts.push(message);
      }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });`);
    if (process.env.PELMOR_E2E_SCREENSHOTS) mkdirSync(process.env.PELMOR_E2E_SCREENSHOTS, { recursive: true });
    const looks = process.env.PELMOR_E2E_SCREENSHOTS
      ? ([
          ["Light", 1],
          ["Dark", 1],
          ["Light", 1.2],
          ["Dark", 1.2],
        ] as const)
      : ([] as const);
    const fetchFromTheTitleBar = async () => {
      await session.execute<void>("window.__toasts = [];");
      await session.waitFor("the Fetch button", () =>
        session.execute<boolean>(
          `const b = [...document.querySelectorAll("button")].find((x) => (x.getAttribute("aria-label") === "Fetch" || x.textContent.trim() === "Fetch") && !x.disabled);
           if (b) b.click(); return !!b;`,
        ),
      );
      await session.waitFor(
        "the toast saying the remote did not answer",
        async () =>
          (await session.execute<string[]>("return window.__toasts;")).some((message) =>
            message.includes('The remote "origin" did not answer.'),
          ),
        60_000,
      );
    };
    await fetchFromTheTitleBar();
    for (const [mode, scale] of looks) {
      await applyLook(session, mode, scale);
      await fetchFromTheTitleBar();
      await session.waitFor("the toast fully shown", () =>
        session.execute<boolean>(
          "const toast = document.querySelector('.toast--visible'); return !!toast && getComputedStyle(toast).opacity === '1';",
        ),
      );
      const file = join(
        process.env.PELMOR_E2E_SCREENSHOTS ?? "",
        `silent-remote-${mode.toLowerCase()}-${scale.toFixed(1)}.png`,
      );
      writeFileSync(file, Buffer.from(await session.screenshot(), "base64"));
    }
  });

  // A signal and a close of the last window end the program alike.
  const endings: { name: string; end: (pelmor: number) => void }[] = [
    { name: "after SIGTERM", end: (pelmor) => process.kill(pelmor, "SIGTERM") },
    {
      name: "when its window is closed",
      end: (pelmor) => {
        // As its close button would: the window manager's request to the window.
        const closed = spawnSync("python3", [join(import.meta.dirname, "close_window.py"), String(pelmor)], {
          encoding: "utf8",
        });
        assert.equal(closed.status, 0, closed.stderr);
      },
    },
  ];
  for (const ending of endings) {
    it(`leaves no process of a hanging fetch behind ${ending.name}, and the settings whole`, async () => {
      const gitPeer = await silentServer();
      const httpPeer = await silentServer();
      const repo = silentRepo(gitPeer.port, httpPeer.port);
      // A low-speed time the test never waits for: only the program's end may end the fetch.
      git(repo, "config", "http.lowSpeedTime", "600");
      const program = await launchProgram({ args: ["open", repo] });
      programs.push(program);
      const { session, home } = program;
      await dismissDiffToolNotice(session);
      assert.ok((await invoke(session, "set_row_striping", { rowStriping: "Strong" })).ok);
      const settingsFile = join(home, ".config", "com.dovek.pelmor", "config.toml");
      const before = readFileSync(settingsFile, "utf8");

      await startInPage(session, [["fetch_remote", { request: { repoPath: repo, remote: "origin" } }]]);
      await session.waitFor("the fetch at the silent remote", async () => gitPeer.reached() > 0);
      const runs = gitRunsOf(home, "fetch");
      assert.ok(runs.length > 0, "no git fetch runs");
      const binary = process.env.PELMOR_BINARY ?? "";
      const [pelmor] = processesOfHome(home).filter((pid) => {
        try {
          return readlinkSync(`/proc/${pid}/exe`) === binary;
        } catch {
          return false;
        }
      });
      assert.ok(pelmor, "the program's process");
      ending.end(pelmor);

      const groups = [...new Set(runs.map((run) => run.group))];
      await session.waitFor(
        "the program and its fetch gone",
        async () =>
          !processesOfHome(home).includes(pelmor) && groups.every((group) => liveMembersOf(group).length === 0),
        30_000,
      );
      const after = readFileSync(settingsFile, "utf8");
      assert.equal(after, before);
      assert.match(after, /"Strong"/);
    });
  }
});
