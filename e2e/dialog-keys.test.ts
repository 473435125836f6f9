// The page's dialogs as the keyboard meets them in the real window: each takes the focus, Tab and
// Shift+Tab cycle inside it, Escape closes it, and a confirmation that throws work away opens on
// Cancel, so that Enter alone discards nothing (git's own status says so).

import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { clickButton, git, makeRepo, openForActions } from "./main-window-fixture.ts";
import { keys, pressKeys } from "./user-input.ts";
import type { Program, Session } from "./webdriver.ts";

const tab = "\uE004";
const enter = "\uE007";

/** Where the focus is: the dialog that holds it (by class) and the control's label. */
interface Focus {
  dialog: string | null;
  label: string;
}

const focus = (session: Session) =>
  session.execute<Focus>(`
    const e = document.activeElement;
    const dialog = e?.closest("[role=dialog], [role=alertdialog]");
    return {
      dialog: dialog ? dialog.className : null,
      label: e?.getAttribute("aria-label") || e?.textContent?.trim() || e?.getAttribute("placeholder") ||
        (e?.tagName ?? "") + (dialog ? "#" + [...dialog.querySelectorAll("*")].indexOf(e) : ""),
    };`);

const dialogShown = (session: Session, selector: string) =>
  session.execute<boolean>("return !!document.querySelector(arguments[0]);", selector);

/** The labels Tab (or Shift+Tab) reaches from where the focus is until it comes back there. */
async function cycle(session: Session, dialog: string, ...pressed: string[]): Promise<string[]> {
  const start = await focus(session);
  assert.match(start.dialog ?? "", new RegExp(dialog), "the dialog holds the focus at the start");
  const reached: string[] = [];
  for (let step = 0; step < 40; step += 1) {
    await pressKeys(session, ...pressed);
    const now = await focus(session);
    assert.match(now.dialog ?? "", new RegExp(dialog), `the focus left the dialog for ${now.label}`);
    if (now.label === start.label) return reached;
    reached.push(now.label);
  }
  assert.fail(`Tab never came back to ${start.label}: ${reached.join(", ")}`);
}

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

describe("dialogs and the keyboard", () => {
  let session: Session;
  let repo: string;

  before(async () => {
    repo = makeRepo("dialog-keys");
    writeFileSync(join(repo, "notes.txt"), "one\n");
    git(repo, "add", "notes.txt");
    git(repo, "commit", "-q", "-m", "notes");
    writeFileSync(join(repo, "notes.txt"), "two\n");
    session = await openForActions(programs, repo);
  });

  const openDiscard = async () => {
    await session.waitFor("the file's discard button", () =>
      session.execute<boolean>(
        `const row = [...document.querySelectorAll(".file-row")].find((r) => r.querySelector(".file-row__path")?.textContent === "notes.txt");
         const button = row?.querySelector("button[aria-label='Revert changes?']");
         if (button) button.click();
         return !!button;`,
      ),
    );
    await session.waitFor("the confirmation", () => dialogShown(session, ".confirm-revert-dialog"));
  };

  it("opens the discard confirmation on Cancel, so Enter keeps the file's changes", async () => {
    await openDiscard();
    assert.deepEqual(await focus(session), { dialog: "dialog confirm-revert-dialog", label: "Cancel" });
    await pressKeys(session, enter);
    await session.waitFor(
      "the confirmation to close",
      async () => !(await dialogShown(session, ".confirm-revert-dialog")),
    );
    assert.equal(readFileSync(join(repo, "notes.txt"), "utf8"), "two\n");
    assert.equal(git(repo, "status", "--porcelain"), " M notes.txt\n");
  });

  it("cycles Tab and Shift+Tab inside the confirmation, and closes it on Escape", async () => {
    await openDiscard();
    const forward = await cycle(session, "confirm-revert-dialog", tab);
    const backward = await cycle(session, "confirm-revert-dialog", keys.shift, tab);
    assert.ok(forward.length >= 2, `Tab reached ${forward.join(", ")}`);
    assert.deepEqual(backward, [...forward].reverse());
    await pressKeys(session, keys.escape);
    await session.waitFor(
      "the confirmation to close",
      async () => !(await dialogShown(session, ".confirm-revert-dialog")),
    );
    assert.equal(git(repo, "status", "--porcelain"), " M notes.txt\n");
  });

  it("keeps the focus inside the stash dialog, and Escape closes it without stashing", async () => {
    await clickButton(session, "Stash");
    await session.waitFor("the stash dialog", () => dialogShown(session, ".stash-push-dialog [data-path]"));
    const start = await focus(session);
    assert.match(start.dialog ?? "", /stash-push-dialog/);
    const forward = await cycle(session, "stash-push-dialog", tab);
    assert.ok(forward.length >= 2, `Tab reached ${forward.join(", ")}`);
    await pressKeys(session, keys.escape);
    await session.waitFor("the stash dialog to close", async () => !(await dialogShown(session, ".stash-push-dialog")));
    assert.equal(git(repo, "stash", "list"), "");
  });
});
