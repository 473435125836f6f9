// A repository that goes away: deleted while it is open, the next refresh says so in the window
// instead of keeping its last rows; chosen later from the recent list, it is told as not found in
// the window's own words, with its entry offered for removal. Both backends.

import assert from "node:assert/strict";
import { renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, describe, it } from "node:test";

import {
  clickButton,
  makeRepo,
  openForActions,
  queueDialogAnswers,
  recordDialogs,
  recordedDialogs,
} from "./main-window-fixture.ts";
import { shoot } from "./screenshots.ts";
import { invoke, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const storedRecent = (session: Session) =>
  session.execute<string[]>("return JSON.parse(localStorage.getItem('pelmor.recentRepos') || '[]');");

const shownText = (session: Session, selector: string) =>
  session.execute<string | null>(
    "const e = document.querySelector(arguments[0]); return e && e.offsetParent !== null ? e.textContent : null;",
    selector,
  );

describe("a repository that is gone", () => {
  for (const backendMode of ["Default", "GitCliOnly"]) {
    it(`is told as not found once its folder is moved away, without a refresh (${backendMode})`, async () => {
      const moved = makeRepo("moved-later");
      writeFileSync(join(moved, "draft.txt"), "unsaved\n");
      const session = await openForActions(programs, moved, { backendMode });
      await session.waitFor(
        "the changed file's row",
        async () => (await shownText(session, ".app__pane--centre")) !== null,
      );
      // The folder above the repository goes elsewhere: nothing inside the Git directory changes.
      renameSync(dirname(moved), `${dirname(moved)}-elsewhere`);
      await session.waitFor(
        "the notice in place of the rows",
        async () => (await shownText(session, ".app__unavailable-title")) === "Repository not found",
      );
      assert.equal(await shownText(session, ".app__unavailable-detail"), `${moved} no longer exists.`);
    });

    it(`is told as not found on refresh and from the recent list (${backendMode})`, async () => {
      const gone = makeRepo("deleted-later");
      writeFileSync(join(gone, "draft.txt"), "unsaved\n");
      const other = makeRepo("still-here");
      const session = await openForActions(programs, gone, { backendMode });
      await session.waitFor(
        "the changed file's row",
        async () => (await shownText(session, ".app__pane--centre")) !== null,
      );

      rmSync(dirname(gone), { recursive: true, force: true });
      await session.execute<void>("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));");
      await session.waitFor(
        "the notice in place of the rows",
        async () => (await shownText(session, ".app__unavailable-title")) === "Repository not found",
      );
      assert.equal(await shownText(session, ".app__unavailable-detail"), `${gone} no longer exists.`);
      assert.equal(
        await session.execute<boolean>("return document.querySelector('.app__centre-rows').hidden;"),
        true,
        "the last rows are out of sight",
      );
      await shoot(session, `missing-repository-refresh-${backendMode.toLowerCase()}`);

      // Opening another one lists the gone repository among the recent ones.
      await invoke(session, "test_emit", { event: "repository-selected", payload: { repoPath: other } });
      await session.waitFor("the other repository open", async () => (await storedRecent(session))[0] === other);
      assert.deepEqual(await storedRecent(session), [other, gone]);

      // Kept first: the entry stays; then removed.
      await recordDialogs(session);
      for (const [answer, expected] of [
        ["Keep", [other, gone]],
        ["Remove", [other]],
      ] as const) {
        await queueDialogAnswers(session, answer);
        await session.click(".titlebar__repository-actions .titlebar__menu-anchor button");
        await clickButton(session, "deleted-later", ".titlebar__recent-open");
        await session.waitFor(
          `the recent list after "${answer}"`,
          async () => JSON.stringify(await storedRecent(session)) === JSON.stringify(expected),
        );
        // The dialog has been answered and the workspace is the other repository's still.
        assert.equal(await shownText(session, ".app__unavailable-title"), null);
      }
      const dialogs = await recordedDialogs(session);
      assert.equal(dialogs.length, 2);
      for (const dialog of dialogs) {
        assert.equal(dialog.title, "Repository not found");
        assert.equal(dialog.message, `"${gone}" no longer exists. Remove it from the recent repositories?`);
      }
    });
  }
});
