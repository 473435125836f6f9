// A button's native tooltip, as the X server shows it, never lies over what a click on the button
// opened: the real pointer rests on the button until its tooltip shows, clicks there, moves a
// little as a hand does, and the tooltip windows mapped meanwhile are compared with what opened.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { applyLook } from "./look.ts";
import {
  clickButton,
  count,
  dismissDiffToolNotice,
  git,
  makeRepo,
  openLogTab,
  xdotool,
  xWindowsTitled,
} from "./main-window-fixture.ts";
import { launchProgram, type Program, type Session, waitForLaidOut } from "./webdriver.ts";

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The boxes, on the screen, of the override-redirect windows mapped now: the toolkit's tooltips. */
function popupWindows(): Box[] {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  const boxes: Box[] = [];
  // The lines of the root's children start with their ids; the root's and its parent's are named
  // on lines of their own.
  for (const [, id] of tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)) {
    let info: string;
    try {
      info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
    } catch {
      continue; // gone meanwhile
    }
    if (!/Map State: IsViewable/.test(info) || !/Override Redirect State: yes/.test(info)) continue;
    const field = (name: string) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))?.[1]);
    const left = field("Absolute upper-left X");
    const top = field("Absolute upper-left Y");
    // The toolkit keeps a 1x1 window of its own mapped at -1,-1.
    if (field("Width") <= 1) continue;
    boxes.push({ left, top, right: left + field("Width"), bottom: top + field("Height") });
  }
  return boxes;
}

const meets = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * The screen box of the first element the selector matches, once it is drawn (a row's buttons show
 * once the pointer's move over the row has reached the page), the window's web view lying at `origin`.
 */
async function screenBox(session: Session, origin: [number, number], selector: string): Promise<Box> {
  const box = await session.waitFor(`${selector} drawn`, () =>
    session.execute<Box | null>(
      `const e = document.querySelector(arguments[0]);
       const b = e?.getBoundingClientRect();
       return b && b.width > 0 && b.height > 0 ? { left: b.left, top: b.top, right: b.right, bottom: b.bottom } : null;`,
      selector,
    ),
  );
  return {
    left: origin[0] + box.left,
    top: origin[1] + box.top,
    right: origin[0] + box.right,
    bottom: origin[1] + box.bottom,
  };
}

const centre = (box: Box) => [Math.round((box.left + box.right) / 2), Math.round((box.top + box.bottom) / 2)];

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

describe("a button's tooltip", () => {
  let session: Session;
  let origin: [number, number];
  before(async () => {
    const repo = makeRepo("tooltip-repo");
    for (let i = 0; i < 5; i += 1) git(repo, "commit", "-q", "--allow-empty", "-m", `commit ${i}`);
    writeFileSync(join(repo, "README.md"), "changed\n");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    session = program.session;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) === 1, 30_000);
    await dismissDiffToolNotice(session);
    const windowId = xWindowsTitled(`tooltip-repo - ${repo}`)[0];
    assert.ok(windowId, "the main window");
    const geometry = xdotool("getwindowgeometry", windowId).match(/Position: (-?\d+),(-?\d+)/);
    assert.ok(geometry);
    origin = [Number(geometry[1]), Number(geometry[2])];
    await applyLook(session, "Light", 1.2);
  });

  /**
   * Rests the pointer on the button until its tooltip shows, clicks it, waits for what it opened,
   * moves the pointer by two pixels, and answers the tooltip windows that met `covered` (by
   * default what opened) during three times the wait the tooltip first took, and at least 1.5 s.
   */
  async function tooltipsOverWhatOpened(button: string, opened: string, covered = opened): Promise<Box[]> {
    await waitForLaidOut(session);
    const [x, y] = centre(await screenBox(session, origin, button));
    xdotool("mousemove", String(x), String(y));
    const started = Date.now();
    await session.waitFor(`the tooltip of ${button}`, async () => popupWindows().length > 0, 15_000);
    const shownAfter = Date.now() - started;
    xdotool("click", "1");
    await session.waitFor(opened, async () => (await count(session, opened)) > 0);
    await waitForLaidOut(session);
    const target = await screenBox(session, origin, covered);
    xdotool("mousemove", String(x + 2), String(y + 1));
    const covering: Box[] = [];
    const until = Date.now() + Math.max(1500, 3 * shownAfter);
    while (Date.now() < until) {
      covering.push(...popupWindows().filter((box) => meets(box, target)));
      await sleep(100);
    }
    return covering;
  }

  it("lies over no item of the menu its button opened", async () => {
    const covering = await tooltipsOverWhatOpened(
      ".titlebar__menu-anchor > button[aria-haspopup]",
      ".titlebar__menu .titlebar__menu-item",
    );
    // A second click on the button shuts its menu, for the tests after this one.
    xdotool("click", "1");
    await session.waitFor("the menu shut", async () => (await count(session, ".titlebar__menu")) === 0);
    assert.deepEqual(covering, []);
  });

  it("lies over no part of the confirmation its button opened", async () => {
    // The row's buttons show while the pointer is over the row.
    const [x, y] = centre(await screenBox(session, origin, ".file-row"));
    xdotool("mousemove", String(x), String(y));
    const covering = await tooltipsOverWhatOpened(
      '.file-row button[aria-label="Revert changes?"]',
      ".confirm-revert-dialog",
    );
    await clickButton(session, "Cancel", ".confirm-revert-dialog button");
    await session.waitFor("the dialog shut", async () => (await count(session, ".confirm-revert-dialog")) === 0);
    assert.deepEqual(covering, []);
  });

  it("lies over no row of the graph its button turned on", async () => {
    await openLogTab(session);
    await session.waitFor("the log rows", async () => (await count(session, ".log-view__row")) >= 5);
    await session.execute<void>("document.querySelector(\".log-toolbar__graph[aria-pressed='true']\")?.click();");
    const covering = await tooltipsOverWhatOpened(".log-toolbar__graph", ".log-view__graph-lines", ".log-view__row");
    assert.deepEqual(covering, []);
    // The tooltip shows again once the pointer has left the button and come back.
    const button = await screenBox(session, origin, ".log-toolbar__graph");
    xdotool("mousemove", String(Math.round(button.right + 200)), String(Math.round(button.bottom + 200)));
    await session.waitFor("no tooltip", async () => popupWindows().length === 0);
    const [x, y] = centre(button);
    xdotool("mousemove", String(x), String(y));
    await session.waitFor("the tooltip back", async () => popupWindows().length > 0, 15_000);
  });
});
