// At the window's default size, which is also its smallest, every pane's header fits or wraps:
// no button of the sidebar, the changes list or the diff panel reaches past its pane; a toast, on
// either tab, lies over no control; a notice told once stays until dismissed; a check box keeps off
// its words; and the commit graph's column is no wider than its lanes.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { applyLook, looks, readQuietColours } from "./look.ts";
import {
  count,
  dismissDiffToolNotice,
  git,
  makeFolder,
  makeRepo,
  openLogTab,
  showLogGraph,
  xWindowsTitled,
} from "./main-window-fixture.ts";
import { shootXWindow } from "./screenshots.ts";
import { launchProgram, type Program, type Session, waitForLaidOut } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

// The controls the shown toast lies over: each control whose box meets the toast's and that is what
// the window shows at the middle of that overlap once the toast is out of the way (a row scrolled
// out of its list is not in view there, and the toast covers nothing of it).
const coveredControls = (session: Session) =>
  session.execute<{ shown: boolean; covered: string[]; inView: boolean; box: string }>(`
    const toast = document.querySelector(".toast--visible");
    if (!toast) return { shown: false, covered: [], inView: false, box: "" };
    const t = toast.getBoundingClientRect();
    const inView = t.width > 0 && t.left >= 0 && t.top >= 0 && t.right <= innerWidth && t.bottom <= innerHeight;
    const box = [t.left, t.top, t.right, t.bottom].map(Math.round).join(",");
    const covered = [];
    toast.style.visibility = "hidden";
    for (const control of document.querySelectorAll("button, input, select, textarea, a[href], [role=option], [role=separator], .file-row")) {
      if (toast.contains(control)) continue;
      const c = control.getBoundingClientRect();
      const left = Math.max(c.left, t.left), right = Math.min(c.right, t.right);
      const top = Math.max(c.top, t.top), bottom = Math.min(c.bottom, t.bottom);
      if (c.width === 0 || c.height === 0 || left >= right || top >= bottom) continue;
      const hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
      if (hit && (control === hit || control.contains(hit))) {
        covered.push(control.tagName + " " + (control.textContent || control.getAttribute("aria-label") || "").trim().slice(0, 30));
      }
    }
    toast.style.visibility = "";
    return { shown: true, covered, inView, box };`);

/** The settings file the program reads at start, written into its fresh home. */
const withSettings = (toml: string) => (home: string) => {
  const config = join(home, ".config", "com.dovek.pelmor");
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, "config.toml"), toml);
};

// The labels in view whose check box comes first: where its words begin after the box. The boxes
// are drawn without margins, so a label that sets no gap runs the words into the box.
const checkBoxGaps = (session: Session) =>
  session.execute<{ label: string; gap: number }[]>(`
    const out = [];
    for (const label of document.querySelectorAll("label")) {
      const box = label.querySelector("input[type=checkbox], input[type=radio]");
      const words = [...label.childNodes].find((node) => node.nodeType === 3 && node.textContent.trim() !== "");
      if (!box || !words || box.getBoundingClientRect().width === 0) continue;
      const range = document.createRange();
      range.selectNodeContents(words);
      out.push({ label: label.textContent.trim(), gap: Math.round(range.getBoundingClientRect().left - box.getBoundingClientRect().right) });
    }
    return out;`);

describe("pane headers at the default window size", () => {
  it("show a toast over no control, on the Changes and the Log tab", async () => {
    const repo = makeRepo();
    for (let i = 0; i < 40; i += 1) writeFileSync(join(repo, `file-${i}.txt`), `${i}\n`);
    git(repo, "add", ".");
    git(repo, "commit", "-q", "-m", "files");
    for (let i = 0; i < 40; i += 1) writeFileSync(join(repo, `file-${i}.txt`), `${i} changed\n`);
    git(repo, "add", "file-0.txt");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) >= 10, 30_000);
    await dismissDiffToolNotice(session);
    await session.execute<void>("document.querySelector('.file-row__path').click();");
    await session.waitFor("the diff", async () => (await count(session, ".diff-hunk__stage-btn")) > 0);
    for (const tab of ["Changes", "Log"]) {
      if (tab === "Log") await openLogTab(session);
      // Fetch without a remote says so in an error toast, which stays for seconds.
      await session.execute(
        "[...document.querySelectorAll('.titlebar button')].find((b) => b.textContent.trim() === 'Fetch').click();",
      );
      const read = await session.waitFor(`a toast on the ${tab} tab`, async () => {
        const seen = await coveredControls(session);
        return seen.shown && seen;
      });
      assert.ok(read.inView, `the toast at ${read.box}`);
      const windowId = xWindowsTitled(`sample-repo - ${repo}`)[0];
      if (windowId) shootXWindow(windowId, `toast-${tab.toLowerCase()}`);
      assert.deepEqual(read.covered, [], tab);
      await session.waitFor("the toast to go", async () => !(await coveredControls(session)).shown, 20_000);
    }
  });

  it("keep the notice of a skipped automatic fetch, told once, until it is dismissed, after the first dialog", async () => {
    // The repository's own ssh command keeps the automatic fetch off; the window opens with the
    // notice of the missing diff tool over it.
    const repo = makeRepo("auto-fetch-off");
    const bare = join(makeFolder("auto-fetch-remote"), "remote.git");
    execFileSync("git", ["init", "-q", "--bare", bare]);
    git(repo, "remote", "add", "origin", bare);
    git(repo, "config", "core.sshCommand", "false");
    const program = await launchProgram({
      args: ["open", repo],
      prepareHome: withSettings("autoFetchIntervalMinutes = 5\n"),
    });
    programs.push(program);
    const { session } = program;
    // The automatic fetch runs while the window has the focus.
    await session.execute("window.dispatchEvent(new Event('focus'));");
    const shownText = () =>
      session.execute<string | null>(
        "return document.querySelector('.toast--visible .toast__message')?.textContent ?? null;",
      );
    await session.waitFor("the notice", async () => (await shownText())?.includes("core.sshcommand"), 30_000);
    await dismissDiffToolNotice(session);
    await waitForLaidOut(session);
    const read = await coveredControls(session);
    // The message whole, and the button's word on one line.
    const cut = await session.execute<string[]>(`
      const out = [];
      const message = document.querySelector(".toast--visible .toast__message");
      if (message.scrollWidth > message.clientWidth + 1 || message.scrollHeight > message.clientHeight + 1) out.push("message");
      const button = document.querySelector(".toast--visible .toast__dismiss");
      const range = document.createRange();
      range.selectNodeContents(button);
      const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
      if (lines.size !== 1 || button.scrollWidth > button.clientWidth + 1) out.push("button on " + lines.size + " lines");
      return out;`);
    const windowId = xWindowsTitled(`auto-fetch-off - ${repo}`)[0];
    if (windowId) shootXWindow(windowId, "auto-fetch-skipped");
    assert.ok(read.shown && read.inView, `the notice at ${read.box}`);
    assert.deepEqual(read.covered, []);
    assert.deepEqual(cut, []);
    // It goes when the user says so, and not before: the window's other toasts go by themselves.
    assert.match((await shownText()) ?? "", /^Automatic fetch is off for this repository/);
    await session.click(".toast--visible .toast__dismiss");
    await session.waitFor("the notice to go", async () => (await shownText()) === null);
  });

  it("keeps each check box off its words and draws a submodule's state readable and scaled with the text", async () => {
    // A submodule whose folder was deleted and a gitlink that no .gitmodules names.
    const library = makeRepo("library");
    const repo = makeRepo("two-gitlinks");
    git(repo, "-c", "protocol.file.allow=always", "submodule", "add", "-q", library, "lib");
    const nested = join(repo, "vendored");
    execFileSync("git", ["init", "-q", "-b", "main", nested]);
    git(nested, "commit", "-q", "--allow-empty", "-m", "nested");
    git(repo, "add", "vendored");
    git(repo, "commit", "-q", "-m", "two gitlinks");
    rmSync(join(repo, "lib"), { recursive: true, force: true });
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor(
      "the notice of the missing diff tool",
      async () => (await count(session, ".no-diff-tool-dialog")) === 1,
      30_000,
    );
    const inDialog = await checkBoxGaps(session);
    await dismissDiffToolNotice(session);
    await session.waitFor(
      "the submodule rows",
      async () => (await count(session, ".submodule-row__state")) === 2,
      30_000,
    );
    const stateSize = () =>
      session.execute<number>(
        "return parseFloat(getComputedStyle(document.querySelector('.submodule-row__state')).fontSize);",
      );
    const sizes = new Map<number, number>();
    const gaps = [...inDialog];
    const faint: string[] = [];
    for (const [theme, scale] of looks) {
      await applyLook(session, theme, scale);
      await waitForLaidOut(session);
      sizes.set(scale, await stateSize());
      gaps.push(...(await checkBoxGaps(session)));
      const colours = await readQuietColours(session);
      faint.push(...colours.failures.map((f) => `${theme} ${scale}: ${f.control} ${f.ratio.toFixed(2)}`));
    }
    const labels = gaps.map((gap) => gap.label);
    assert.ok(
      labels.includes("Don't show this again") && labels.includes("Include nested submodules"),
      labels.join(", "),
    );
    assert.deepEqual(
      gaps.filter((gap) => gap.gap < 4),
      [],
    );
    assert.deepEqual(faint, []);
    const [small, large] = [sizes.get(1) ?? 0, sizes.get(1.2) ?? 0];
    assert.ok(Math.abs(large - 1.2 * small) < 0.5, `the state at ${small} and ${large} px`);
  });

  it("keep every button within its pane", async () => {
    const repo = makeRepo();
    for (const name of ["feature/one", "feature/two", "release/2026-spring"]) git(repo, "branch", name);
    git(repo, "remote", "add", "origin", "https://example.com/team/project.git");
    git(repo, "tag", "v1.0.0");
    writeFileSync(join(repo, "README.md"), "hello\nmore\n");
    writeFileSync(join(repo, "new-file-with-a-long-name.txt"), "new\n");
    git(repo, "add", "new-file-with-a-long-name.txt");
    writeFileSync(join(repo, "untracked.txt"), "x\n");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) >= 3, 30_000);
    await dismissDiffToolNotice(session);
    await session.waitFor("the sidebar", async () => (await count(session, ".sidebar__branch")) === 4);
    await session.execute<void>(
      "[...document.querySelectorAll('.file-row__path')].find((e) => e.textContent === 'README.md')?.click();",
    );
    await session.waitFor("the diff header", async () => (await count(session, ".diff-panel__toolbar button")) > 0);
    await waitForLaidOut(session);
    const size = await session.execute<[number, number]>("return [window.innerWidth, window.innerHeight];");
    const clipped = await session.execute<[number, string[]]>(`
      const out = [];
      let checked = 0;
      for (const pane of document.querySelectorAll(".app__pane")) {
        const box = pane.getBoundingClientRect();
        for (const button of pane.querySelectorAll(".staging__section-header button, .diff-panel__header button, .sidebar__tabs button, .sidebar__action")) {
          const b = button.getBoundingClientRect();
          if (b.width === 0) continue;
          checked += 1;
          const inside = b.left >= box.left - 0.5 && b.right <= box.right + 0.5 && b.top >= box.top - 0.5 && b.bottom <= box.bottom + 0.5;
          const fits = button.scrollWidth <= button.clientWidth + 1;
          if (!inside || !fits) out.push(button.textContent + " in " + pane.className);
        }
      }
      return [checked, out];`);
    const [checked, outside] = clipped;
    assert.ok(checked >= 10, `only ${checked} buttons measured`);
    assert.deepEqual(outside, [], `at ${size.join(" × ")}`);
  });

  it("keeps a submodule row's buttons inside the row and the pane, light and dark, at text scale 1.0 and 1.2", async () => {
    const library = makeRepo("shared-library");
    const bare = join(library, "..", "shared-library.git");
    git(library, "clone", "-q", "--bare", library, bare);
    const repo = makeRepo("submodule-fit");
    git(repo, "-c", "protocol.file.allow=always", "submodule", "add", "-q", bare, "vendor/shared-library");
    git(repo, "commit", "-q", "-m", "add the library");
    git(repo, "remote", "add", "origin", "https://example.com/team/project.git");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the submodule row", async () => (await count(session, ".submodule-row")) === 1, 30_000);
    await dismissDiffToolNotice(session);
    for (const [theme, scale] of looks) {
      await applyLook(session, theme, scale);
      const look = `${theme} ${scale.toFixed(1)}`;
      // The row takes the height of its wrapped buttons once the list has been told of it.
      let read = { buttons: 0, outside: [] as string[] };
      await session
        .waitFor(`the buttons inside their row, ${look}`, async () => {
          await waitForLaidOut(session);
          read = await session.execute<{ buttons: number; outside: string[] }>(`
            const row = document.querySelector(".submodule-row");
            const r = row.getBoundingClientRect();
            const p = row.closest(".app__pane").getBoundingClientRect();
            const outside = [];
            const buttons = row.querySelectorAll(".submodule-row__buttons button");
            for (const button of buttons) {
              const b = button.getBoundingClientRect();
              const within = (box) => b.left >= box.left - 0.5 && b.right <= box.right + 0.5 && b.top >= box.top - 0.5 && b.bottom <= box.bottom + 0.5;
              if (!within(r)) outside.push(button.textContent + " outside the row");
              if (!within(p)) outside.push(button.textContent + " outside the pane");
              if (button.scrollWidth > button.clientWidth + 1) outside.push(button.textContent + " cut");
            }
            return { buttons: buttons.length, outside };`);
          return read.outside.length === 0;
        })
        .catch(() => undefined);
      const windowId = xWindowsTitled(`submodule-fit - ${repo}`)[0];
      if (windowId) shootXWindow(windowId, `submodule-row-${theme.toLowerCase()}-${scale.toFixed(1)}`);
      assert.deepEqual(read.outside, [], look);
      assert.ok(read.buttons >= 6, `${look}: ${read.buttons} buttons`);
    }
  });

  it("names a remote whole before its URL, and keeps a log row's date whole or ellipsed, at text scale 1.2", async () => {
    const repo = makeRepo();
    git(repo, "remote", "add", "upstream-mirror", `https://example.com/${"long-path/".repeat(8)}project.git`);
    for (let i = 0; i < 5; i += 1) {
      writeFileSync(join(repo, `f${i}.txt`), `${i}\n`);
      git(repo, "add", ".");
      git(
        repo,
        "-c",
        "user.name=Alexandra Konstantinopoulou-Vandenberghe of the Northern Office",
        "commit",
        "-q",
        "--author=Alexandra Konstantinopoulou-Vandenberghe of the Northern Office <a@example.com>",
        "-m",
        `Commit ${i} whose subject is long enough to run past the list's edge at this size`,
      );
    }
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the window", async () => (await count(session, ".sidebar__tabs button")) > 0, 30_000);
    await dismissDiffToolNotice(session);
    for (const theme of ["Light", "Dark"] as const) {
      await applyLook(session, theme, 1.2);
      await session.execute<void>(
        "[...document.querySelectorAll('.sidebar__tabs button')].find((b) => b.textContent === 'Remotes')?.click();",
      );
      await session.waitFor("the remote", async () => (await count(session, ".sidebar__remote-header")) === 1);
      await openLogTab(session);
      await session.waitFor("the log rows", async () => (await count(session, ".log-view__date")) >= 5);
      await waitForLaidOut(session);
      const read = await session.execute<{ name: string; nameWhole: boolean; urlCut: boolean; dates: string[] }>(`
        const name = document.querySelector(".sidebar__remote-header .sidebar__name");
        const url = document.querySelector(".sidebar__remote-header .sidebar__url");
        const dates = [];
        for (const date of document.querySelectorAll(".log-view__date")) {
          const meta = date.closest(".log-view__meta").getBoundingClientRect();
          const box = date.getBoundingClientRect();
          const whole = date.scrollWidth <= date.clientWidth + 1 && box.right <= meta.right + 0.5;
          const ellipsed = getComputedStyle(date).textOverflow === "ellipsis" && box.right <= meta.right + 0.5;
          if (!whole && !ellipsed) dates.push(date.textContent);
        }
        return { name: name.textContent, nameWhole: name.scrollWidth <= name.clientWidth + 1,
                 urlCut: url.scrollWidth > url.clientWidth, dates };`);
      assert.deepEqual(read, { name: "upstream-mirror", nameWhole: true, urlCut: true, dates: [] }, theme);
    }
  });

  it("draws the graph column only as wide as the lanes of the rows drawn, as the text scale goes 1.0, 1.2, 1.0", async () => {
    // Six topics merged at once, with thirty commits on main after the merge: the rows in view at
    // the top draw one lane, the graph below them seven.
    const repo = makeRepo("graph-width");
    for (let topic = 0; topic < 6; topic += 1) {
      git(repo, "checkout", "-q", "-b", `topic-${topic}`, "main~0");
      git(repo, "commit", "-q", "--allow-empty", "-m", `topic ${topic}`);
      git(repo, "checkout", "-q", "main");
    }
    git(
      repo,
      "merge",
      "-q",
      "--no-ff",
      "-m",
      "merge the topics",
      ...Array.from({ length: 6 }, (_, topic) => `topic-${topic}`),
    );
    for (let i = 0; i < 30; i += 1) git(repo, "commit", "-q", "--allow-empty", "-m", `after the merges ${i}`);
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the window", async () => (await count(session, ".sidebar__tabs button")) > 0, 30_000);
    await dismissDiffToolNotice(session);
    await openLogTab(session);
    await showLogGraph(session);
    /** The graph column's width and, over the rows the list has drawn, the most lanes a row draws
     * and the rows whose lines reach past the column: read at the top of the list or at its end,
     * where the merges are. */
    const read = (where: "top" | "end") =>
      session.executeAsync<{ width: number; lanes: number; rows: number; cut: string[] }>(
        `const [where, done] = arguments;
         const list = document.querySelector(".log-view__list");
         list.scrollTop = where === "top" ? 0 : list.scrollHeight;
         requestAnimationFrame(() => requestAnimationFrame(() => {
           let width = 0;
           let right = 0;
           let rows = 0;
           const cut = [];
           for (const row of list.querySelectorAll(".log-view__row[data-hash]")) {
             const svg = row.querySelector(".log-view__graph-lines");
             if (!svg) continue;
             rows += 1;
             const shown = svg.getBoundingClientRect().width;
             width = Math.max(width, shown);
             const left = Number(svg.getAttribute("viewBox").split(" ")[0]);
             let reach = 0;
             // Every x of every piece of every line: the numbers at even places after each "M".
             for (const path of svg.querySelectorAll("path")) {
               for (const piece of path.getAttribute("d").split("M").filter((text) => text.trim())) {
                 const numbers = piece.replace(/[A-Z]/g, " ").trim().split(/\\s+/).map(Number);
                 for (let i = 0; i < numbers.length; i += 2) reach = Math.max(reach, numbers[i] - left);
               }
             }
             right = Math.max(right, reach);
             if (reach > shown + 0.5) cut.push(row.dataset.hash.slice(0, 7) + ": " + reach + " > " + shown);
           }
           // Lane n is centred at 5 + 12n: the lanes drawn are those up to the rightmost line.
           done({ width, lanes: Math.round((right - 5) / 12) + 1, rows, cut });
         }));`,
        where,
      );
    // The column a list's drawn rows need: twelve pixels a lane, fourteen at the least.
    const fits = (seen: { width: number; lanes: number; rows: number; cut: string[] }) =>
      seen.rows > 0 && seen.cut.length === 0 && seen.width <= Math.max(14, 12 * seen.lanes) + 0.5;
    const windowId = xWindowsTitled(`graph-width - ${repo}`)[0];
    for (const theme of ["Light", "Dark"] as const) {
      // A new text size lays the window out again; the column follows the rows drawn after it.
      for (const scale of [1, 1.2, 1]) {
        const look = `${theme} at ${scale}`;
        await applyLook(session, theme, scale);
        await waitForLaidOut(session);
        const top = await session
          .waitFor(`the column for the top rows, ${look}`, async () => {
            const seen = await read("top");
            return seen.lanes === 1 && fits(seen) && seen;
          })
          .catch(async () => read("top"));
        assert.equal(top.lanes, 1, `${look}: the rows at the top`);
        assert.deepEqual(top.cut, [], `${look}: lanes cut at the top`);
        assert.ok(top.width <= 14, `${look}: a ${top.width} px column for one lane`);
        await waitForLaidOut(session);
        if (windowId) shootXWindow(windowId, `graph-width-top-${theme.toLowerCase()}-${scale}`);
        const end = await session
          .waitFor(`the column for the merges, ${look}`, async () => {
            const seen = await read("end");
            return seen.lanes >= 6 && fits(seen) && seen;
          })
          .catch(async () => read("end"));
        assert.ok(end.lanes >= 6, `${look}: ${end.lanes} lanes at the merges`);
        assert.deepEqual(end.cut, [], `${look}: lanes cut at the merges`);
        assert.ok(end.width >= 12 * end.lanes && end.width <= 12 * end.lanes + 0.5, `${look}: ${JSON.stringify(end)}`);
        await waitForLaidOut(session);
        if (windowId) shootXWindow(windowId, `graph-width-end-${theme.toLowerCase()}-${scale}`);
      }
    }
  });
});
