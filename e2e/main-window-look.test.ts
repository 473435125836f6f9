// The main window as it is drawn: every control in the theme's colours in the light and the dark
// theme, the quiet texts legible in both (and disabled controls legible enough), no light patch in a capture of the dark window, every header control whole at each text
// scale the settings offer, sizes that follow the scale, and a hunk header that stays in view while
// a long line scrolls sideways.

import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import {
  applyLook,
  captureWindow,
  largeLightRegions,
  readClipping,
  readControlColours,
  readQuietColours,
  readScaledSizes,
} from "./look.ts";
import { count, git, makeRepo, xdotool, xWindowsTitled } from "./main-window-fixture.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

// The text scales the settings window offers.
const textScales = [0.9, 1, 1.1, 1.2, 1.3];

/** Clicks the first element matching the selector whose text is `label`. */
const clickText = (session: Session, selector: string, label: string) =>
  session.execute<boolean>(
    "const e = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent === arguments[1]); if (e) e.click(); return !!e;",
    selector,
    label,
  );

// One control of each kind the pages can draw, the kinds the main window does not draw yet among
// them, put where the sidebar will be.
const addControlOfEachKind = (session: Session) =>
  session.execute<void>(`
    const box = document.createElement("div");
    box.id = "e2e-controls";
    const add = (html) => { const holder = document.createElement("div"); holder.innerHTML = html; box.append(...holder.childNodes); };
    add('<button type="button">Plain button</button>');
    add('<input type="checkbox"><input type="checkbox" checked><input type="checkbox" id="e2e-mixed">');
    add('<input type="radio" name="e2e"><input type="radio" name="e2e" checked>');
    add('<input type="text" value="Text field"><select><option>First choice</option></select>');
    add('<textarea>Text area</textarea>');
    document.querySelector(".app__pane--left-content").append(box);
    document.getElementById("e2e-mixed").indeterminate = true;
  `);

describe("the main window's look", () => {
  let program: Program;
  let session: Session;
  let repo: string;
  let windowId: string;
  before(async () => {
    repo = makeRepo("look-repo");
    mkdirSync(join(repo, "src"), { recursive: true });
    for (let i = 0; i < 60; i += 1) writeFileSync(join(repo, "src", `file-${i}.txt`), "one\n");
    // In a folder that sorts before the others, so that its row is in view.
    mkdirSync(join(repo, "docs"));
    writeFileSync(join(repo, "docs", "long.txt"), "short\n");
    git(repo, "add", ".");
    git(repo, "commit", "-q", "-m", "files");
    for (let i = 0; i < 60; i += 1) writeFileSync(join(repo, "src", `file-${i}.txt`), "two\n");
    writeFileSync(join(repo, "docs", "long.txt"), `${"a".repeat(2000)}\n`);
    program = await launchProgram({ args: ["open", repo] });
    session = program.session;
    await session.waitFor(
      "the changes list",
      async () => (await count(session, ".staging__section-header")) === 2,
      30_000,
    );
    windowId = await session.waitFor("the main window", async () => xWindowsTitled(`look-repo - ${repo}`)[0]);
    await addControlOfEachKind(session);
  });
  after(async () => {
    await program?.stop();
  });

  // A settings change reads the repository again, and the diff with it.
  const diffShown = () =>
    session.waitFor("the diff", async () => (await count(session, ".diff-hunk__stage-btn")) === 1);

  // Headers measure themselves after a change of size and take two rows where they must, so the
  // boxes are read again until they fit or a few seconds have passed.
  const settledClipping = (what: string) =>
    session
      .waitFor(
        `whole controls at ${what}`,
        async () => {
          const read = await readClipping(session);
          return read.failures.length === 0 && read;
        },
        30000,
      )
      .catch(async () => readClipping(session));

  // The long file's diff, with the diff tool's dialog out of the way and one row's box ticked.
  const showLongDiff = async () => {
    await clickText(session, ".no-diff-tool-dialog button", "Got it");
    if ((await count(session, ".diff-hunk__stage-btn")) === 0) {
      await session.waitFor("the long file", async () => clickText(session, ".file-row__path", "long.txt"));
      await session.execute("document.querySelector('.file-row input[type=checkbox]:not(:checked)')?.click();");
    }
    await diffShown();
  };

  it("draws every control, the dialog's included, in the theme's colours in both themes", async () => {
    // No diff tool is configured here, so the page opens its dialog about that.
    await session.waitFor("the diff tool dialog", async () => (await count(session, ".no-diff-tool-dialog")) === 1);
    for (const stage of ["with the dialog", "with a diff"]) {
      for (const theme of ["Dark", "Light"] as const) {
        await applyLook(session, theme, 1);
        const read = await readControlColours(session);
        assert.equal(read.colorScheme, theme.toLowerCase(), `${stage}, ${theme}`);
        assert.deepEqual(read.failures, [], `${stage}, ${theme}`);
        for (const kind of ["button", "checkbox", "radio", "input", "select", "textarea"])
          assert.ok(read.kinds[kind] > 0, `no ${kind} read`);
        if (stage === "with the dialog") assert.equal(read.kinds.dialog, 1);
      }
      if (stage === "with the dialog") await showLongDiff();
    }
  });

  it("shows no light patch in the dark window beyond what a glyph covers", async () => {
    await applyLook(session, "Dark", 1);
    await showLongDiff();
    // The list and the long line both scroll, so both kinds of scroll bar are in the capture.
    const scrolls = await session.execute<boolean[]>(
      "return ['.staging__list', '.diff-panel__body'].map((s) => { const e = document.querySelector(s); return e.scrollHeight > e.clientHeight || e.scrollWidth > e.clientWidth; });",
    );
    assert.deepEqual(scrolls, [true, true]);
    const capture = captureWindow(windowId);
    assert.deepEqual([capture.width, capture.height], [1180, 700]);
    assert.deepEqual(largeLightRegions(capture, { threshold: 0.5, maxPixels: 150, solidSide: 6 }), []);
  });

  it("keeps every header control whole at each text scale, growing with the text", async () => {
    assert.deepEqual(await session.windowRect().then(({ width, height }) => [width, height]), [1180, 700]);
    const sizes: Record<number, Record<string, number>> = {};
    for (const scale of textScales) {
      await applyLook(session, "Dark", scale);
      await showLongDiff();
      const clipping = await settledClipping(`text scale ${scale}`);
      assert.deepEqual(clipping.failures, [], `text scale ${scale}`);
      assert.ok(clipping.read >= 20, `${clipping.read} controls read at ${scale}`);
      sizes[scale] = await readScaledSizes(session);
    }
    for (const scale of textScales) {
      for (const [name, size] of Object.entries(sizes[scale])) {
        assert.ok(sizes[1][name] > 0, `no ${name} to measure`);
        assert.ok(
          Math.abs(size / sizes[1][name] - scale) < 0.03,
          `${name} is ${size} px at ${scale}, ${sizes[1][name]} px at 1`,
        );
      }
    }
  });

  it("keeps the title bar whole at the largest text scale in wider windows too, where its labels come back", async () => {
    await applyLook(session, "Dark", 1.3);
    try {
      for (const width of [1280, 1390, 1500]) {
        xdotool("windowsize", windowId, String(width), "700");
        await session.waitFor(
          `a ${width} px window`,
          async () => (await session.execute<number>("return window.innerWidth;")) === width,
        );
        const clipping = await settledClipping(`${width} px`);
        assert.deepEqual(clipping.failures, [], `${width} px`);
      }
    } finally {
      xdotool("windowsize", windowId, "1180", "700");
      await session.waitFor(
        "the window's own size",
        async () => (await session.execute<number>("return window.innerWidth;")) === 1180,
      );
    }
  });

  it("keeps the hunk header and its action in view while a 2,000-character line scrolls sideways", async () => {
    await applyLook(session, "Dark", 1);
    await showLongDiff();
    const boxes = () =>
      session.execute<{ body: DOMRect; text: DOMRect; button: DOMRect; scrollable: boolean }>(`
        const body = document.querySelector(".diff-panel__body");
        return { body: body.getBoundingClientRect(), text: document.querySelector(".diff-panel__hunk-text").getBoundingClientRect(),
                 button: document.querySelector(".diff-hunk__stage-btn").getBoundingClientRect(), scrollable: body.scrollWidth > body.clientWidth * 4 };`);
    const inView = (box: DOMRect, body: DOMRect) => box.left >= body.left && box.right <= body.right;
    const before = await boxes();
    assert.ok(before.scrollable);
    assert.ok(
      inView(before.button, before.body),
      `the button at ${before.button.left}..${before.button.right} before scrolling`,
    );
    await session.execute(
      "const body = document.querySelector('.diff-panel__body'); body.scrollLeft = body.scrollWidth;",
    );
    await session.waitFor("the scrolled diff", () =>
      session.execute<boolean>("return document.querySelector('.diff-panel__body').scrollLeft > 1000;"),
    );
    const scrolled = await boxes();
    assert.ok(
      inView(scrolled.button, scrolled.body),
      `the button at ${scrolled.button.left}..${scrolled.button.right}`,
    );
    assert.ok(inView(scrolled.text, scrolled.body), `the header at ${scrolled.text.left}..${scrolled.text.right}`);
    assert.deepEqual([scrolled.button.left, scrolled.text.left], [before.button.left, before.text.left]);

    await session.click(".diff-hunk__stage-btn");
    await session.waitFor(
      "the staged hunk",
      async () => git(repo, "diff", "--cached", "--name-only").trim() === "docs/long.txt",
    );
  });

  it("draws the quiet texts at 4.5:1 and disabled controls at 3:1 in both themes", async () => {
    await showLongDiff();
    for (const tab of ["Changes", "Log"]) {
      if (tab === "Log") await clickText(session, "button", "Log");
      for (const theme of ["Dark", "Light"] as const) {
        await applyLook(session, theme, 1);
        const read = await session.waitFor(`the ${tab} tab's texts`, async () => {
          const seen = await readQuietColours(session);
          return seen.texts > 0 && seen;
        });
        assert.deepEqual(read.failures, [], `${tab}, ${theme}`);
        assert.ok(read.disabled > 0 || tab === "Log", `no disabled control read on the ${tab} tab`);
      }
    }
  });
});
