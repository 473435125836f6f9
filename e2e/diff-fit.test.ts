// The diff panel fits its pane: side by side, each side keeps to its own half at every width the
// splitters give the pane, long lines and all; the commit details popover shows a message's
// 72-column lines as written, wraps only longer ones, and scrolls inside itself instead of running
// past the window.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git, makeRepo, openLogTab } from "./main-window-fixture.ts";
import { applyLook } from "./look.ts";
import { shoot } from "./screenshots.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const longLine = (word: string) => `${word} `.repeat(60);
// A paragraph its author wrapped at 72 columns, as git's own guidance asks.
const authorWrapped = Array.from({ length: 4 }, (_, i) =>
  `${i} The change keeps every line of this paragraph at 72 columns`.padEnd(72, "."),
);

/** Drags the splitter named by `selector` to the window's x coordinate. */
const dragSplitter = (session: Session, selector: string, x: number) =>
  session.execute<void>(
    `const splitter = document.querySelector(arguments[0]);
     const box = splitter.getBoundingClientRect();
     splitter.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, clientX: box.left, clientY: box.top + 5 }));
     window.dispatchEvent(new MouseEvent("mousemove", { clientX: arguments[1], clientY: box.top + 5 }));
     window.dispatchEvent(new MouseEvent("mouseup", { clientX: arguments[1], clientY: box.top + 5 }));`,
    selector,
    x,
  );

describe("the diff panel in its pane", () => {
  let program: Program;
  let session: Session;
  before(async () => {
    const repo = makeRepo("fit-repo");
    writeFileSync(join(repo, "wide.txt"), `${longLine("old")}\nsame\n`);
    git(repo, "add", ".");
    const message = [
      "A subject",
      "",
      longLine("message"),
      ...authorWrapped,
      ...Array.from({ length: 80 }, (_, i) => `Line ${i} of a long body`),
    ].join("\n");
    git(repo, "commit", "-q", "-m", message);
    writeFileSync(join(repo, "wide.txt"), `${longLine("new")}\nsame\n`);
    program = await launchProgram({ args: ["open", repo] });
    session = program.session;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) === 1, 30_000);
    await dismissDiffToolNotice(session);
  });
  after(async () => {
    await program?.stop();
  });

  it("keeps both sides of a side-by-side diff inside the pane at every splitter layout", async () => {
    await session.execute("document.querySelector('.file-row__path').click();");
    await session.waitFor(
      "the Split button",
      () =>
        session.execute<boolean>(
          "const b = [...document.querySelectorAll('.diff-panel__header button')].find((x) => x.textContent === 'Split'); if (b) b.click(); return !!b;",
        ),
      20_000,
    );
    await session.waitFor("the side-by-side diff", async () => (await count(session, ".diff-table--split")) === 1);
    const width = await session.execute<number>("return window.innerWidth;");
    // The layout it started in, the widest diff pane the splitters allow and the narrowest.
    const right = ".app__splitter[aria-label='Resize right panel']";
    const left = ".app__left-divider .app__splitter";
    const layouts: [string, [string, number][]][] = [
      ["default", []],
      [
        "widest",
        [
          [left, 0],
          [right, 0],
        ],
      ],
      ["narrowest", [[right, width]]],
    ];
    for (const [name, drags] of layouts) {
      for (const [splitter, x] of drags) await dragSplitter(session, splitter, x);
      const read = await session.execute<{
        overflow: number;
        pane: number;
        cells: { left: number; right: number }[];
        body: { left: number; right: number };
      }>(`
        const body = document.querySelector(".diff-panel__body");
        const row = [...document.querySelectorAll(".diff-table--split tr")].find((r) => r.cells.length === 4);
        const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right }; };
        return { overflow: body.scrollWidth - body.clientWidth, pane: body.clientWidth, body: box(body), cells: [...row.cells].map(box) };`);
      assert.ok(read.overflow <= 1, `${name}: ${read.overflow} px past a ${read.pane} px pane`);
      for (const cell of read.cells) {
        assert.ok(
          cell.left >= read.body.left - 1 && cell.right <= read.body.right + 1,
          `${name}: ${JSON.stringify(read)}`,
        );
      }
      // The two code halves are equal.
      assert.ok(Math.abs(read.cells[1].right - read.cells[1].left - (read.cells[3].right - read.cells[3].left)) <= 1);
    }
    await shoot(session, "diff-split-narrow");
    await dragSplitter(session, ".app__splitter[aria-label='Resize right panel']", Math.round(width * 0.55));
    await shoot(session, "diff-split");
  });

  it("wraps a long commit message in the details popover and scrolls it inside the window", async () => {
    await openLogTab(session);
    await session.waitFor("the commit", async () => (await count(session, ".log-view__row")) === 2);
    // The row is clicked until the panel offers the commit's details; the button is read before the
    // click that disables it while the details load.
    await session.waitFor("the details button", async () => {
      const ready = await session.execute<boolean>(
        "const b = document.querySelector(\"button[title='Commit details']\"); const ready = !!b && !b.disabled; if (ready) b.click(); return ready;",
      );
      if (!ready) await session.click(".log-view__row");
      return ready;
    });
    await session.waitFor("the popover", async () => (await count(session, ".commit-details-popover pre")) === 1);
    const read = await session.execute<{
      box: { left: number; right: number; top: number; bottom: number };
      view: [number, number];
      preOverflow: number;
      scrolls: boolean;
      text: string;
    }>(`
      const popover = document.querySelector(".commit-details-popover");
      const pre = popover.querySelector("pre");
      const r = popover.getBoundingClientRect();
      return { box: { left: r.left, right: r.right, top: r.top, bottom: r.bottom }, view: [innerWidth, innerHeight],
               preOverflow: pre.scrollWidth - pre.clientWidth, scrolls: popover.scrollHeight > popover.clientHeight, text: pre.textContent };`);
    assert.ok(read.box.left >= 0 && read.box.right <= read.view[0], JSON.stringify(read.box));
    assert.ok(read.box.top >= 0 && read.box.bottom <= read.view[1], JSON.stringify(read.box));
    assert.ok(read.preOverflow <= 1, `the message runs ${read.preOverflow} px past its box`);
    assert.ok(read.scrolls, "a message taller than the window scrolls inside the popover");
    assert.ok(read.text.includes("Line 79 of a long body"));

    // The author's 72-column lines are shown as written, each on one line of the popover, in both
    // themes at the larger text scale too, and the copy button's glyph is drawn.
    for (const [theme, scale] of [
      ["Light", 1],
      ["Light", 1.2],
      ["Dark", 1.2],
    ] as const) {
      await applyLook(session, theme, scale);
      const wrapped = await session.execute<string[]>(
        `const pre = document.querySelector(".commit-details-popover pre");
         const node = pre.firstChild;
         const out = [];
         for (const line of arguments[0]) {
           const at = node.textContent.indexOf(line);
           const range = document.createRange();
           range.setStart(node, at);
           range.setEnd(node, at + line.length);
           // The empty box at the end of the line before, where the range starts, is not of this line.
           const boxes = [...range.getClientRects()].filter((r) => r.width > 0);
           const tops = new Set(boxes.map((r) => Math.round(r.top)));
           if (tops.size !== 1) out.push(line.slice(0, 12) + ": " + tops.size + " lines");
         }
         return out;`,
        authorWrapped,
      );
      assert.deepEqual(wrapped, [], `${theme} at ${scale}`);
      // A picture of its own, drawn whatever fonts the system has.
      const glyph = await session.execute<number[]>(
        `const icon = document.querySelector(".commit-details-popover button[title='Copy full hash'] svg");
         const box = icon?.getBoundingClientRect();
         return box ? [box.width, box.height, icon.querySelectorAll("path, rect").length] : [];`,
      );
      assert.ok(
        glyph.length === 3 && glyph[0] >= 10 && glyph[1] >= 10 && glyph[2] > 0,
        `the copy glyph ${glyph.join(" × ")}`,
      );
    }
    await applyLook(session, "Light", 1);
    await shoot(session, "commit-details-popover");
  });
});
