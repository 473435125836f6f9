// Git's index lock left by a git killed mid-way: the window names it while no process holds it and
// removes it with the user's agreement (Cancel keeps it); a lock that a process holds open is not
// offered. Both backends.

import assert from "node:assert/strict";
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import {
  git,
  makeRepo,
  openForActions,
  queueDialogAnswers,
  recordDialogs,
  xWindowsTitled,
} from "./main-window-fixture.ts";
import { captureXWindow, shoot } from "./screenshots.ts";
import { invoke, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
const holders: ChildProcess[] = [];
after(async () => {
  for (const holder of holders) holder.kill("SIGKILL");
  for (const program of programs) await program.stop();
});

const bannerText = (session: Session) =>
  session.execute<string | null>("const e = document.querySelector('.stale-lock-banner'); return e && e.textContent;");

const refresh = (session: Session) =>
  session.execute<void>("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));");

const dialogs = (session: Session) =>
  session.execute<{ title: string; message: string }[]>("return window.__dialogs || [];");

describe("a lock file that git left behind", () => {
  for (const backendMode of ["Default", "GitCliOnly"]) {
    it(`is named and removed once the user agrees, and a held one is not offered (${backendMode})`, async () => {
      const repo = makeRepo("locked");
      writeFileSync(join(repo, "README.md"), "changed\n");
      const lock = join(repo, ".git", "index.lock");
      // Held open by a process of the user's, as a git that is still writing holds it.
      writeFileSync(lock, "");
      const holder = spawn("bash", ["-c", `exec 3<"${lock}"; exec sleep 600`], { stdio: "ignore" });
      holders.push(holder);
      const session = await openForActions(programs, repo, { backendMode });
      await session.waitFor("the changed file's row", async () =>
        session.execute<boolean>(
          "return (document.querySelector('.app__pane--centre')?.textContent ?? '').includes('README.md');",
        ),
      );
      // The back end's own answer, which the banner follows.
      assert.deepEqual(await invoke(session, "find_stale_index_lock", { request: { repoPath: repo } }), {
        ok: true,
        value: null,
      });
      assert.equal(await bannerText(session), null, "a held lock is offered");

      // The holder goes, as a killed git does: the next read names the lock.
      holder.kill("SIGKILL");
      await new Promise((resolve) => holder.once("exit", resolve));
      await refresh(session);
      await session.waitFor("the banner", async () => ((await bannerText(session)) ?? "").includes(lock));
      const windowId = await session.waitFor("the main window", async () => xWindowsTitled(`locked - ${repo}`)[0]);
      await shoot(session, `stale-lock-${backendMode.toLowerCase()}`, (file) => captureXWindow(windowId, file));

      await recordDialogs(session);
      for (const [answer, kept] of [
        ["Cancel", true],
        ["Remove Lock File", false],
      ] as const) {
        await queueDialogAnswers(session, answer);
        await session.click(".stale-lock-banner button");
        await session.waitFor(`the lock after "${answer}"`, async () => {
          if (kept) return (await dialogs(session)).length === 1;
          return !existsSync(lock) && (await bannerText(session)) === null;
        });
        assert.equal(existsSync(lock), kept);
      }
      const asked = await dialogs(session);
      assert.equal(asked.length, 2);
      assert.equal(asked[0].title, "Remove Git's lock file");
      assert.match(asked[0].message, new RegExp(`^Remove ${lock.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}\\?`));
      // git can write the index again.
      git(repo, "add", "README.md");
    });
  }
});
