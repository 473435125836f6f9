// The pages as the program serves them: their content security policy and its nonces, the theme
// and text scale they open with, the result log shared between windows, and the attributions.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { git, makeRepo, text, xWindowsTitled } from "./main-window-fixture.ts";
import {
  inWindow,
  invoke,
  launchProgram,
  launchWithRecordingBrowser,
  subWindows,
  type Program,
  waitForMainWindow,
} from "./webdriver.ts";

// The policy and type of a fresh response for the path, and the nonces of its style-src.
const fetchPage = `
  const [path, done] = arguments;
  fetch(path).then(async (response) => {
    const policy = response.headers.get("content-security-policy") || "";
    const styleSrc = policy.split("; ").find((d) => d.startsWith("style-src")) || "";
    done({ policy, type: response.headers.get("content-type"), text: await response.text(),
           nonces: [...styleSrc.matchAll(/'nonce-([^']+)'/g)].map((m) => m[1]) });
  }, (error) => done({ error: String(error) }));`;

interface FetchedPage {
  policy: string;
  type: string;
  text: string;
  nonces: string[];
}

describe("pages", () => {
  let program: Program;
  before(async () => {
    program = await launchProgram({
      prepareHome(home) {
        const config = join(home, ".config", "com.dovek.pelmor");
        mkdirSync(config, { recursive: true });
        writeFileSync(join(config, "config.toml"), "uiTextScale = 1.3\n");
      },
    });
    await waitForMainWindow(program.session);
  });
  after(async () => {
    await program?.stop();
  });

  it("serves every page with the policy, a fresh nonce per response that its inline style carries", async () => {
    const { session } = program;
    for (const page of [
      "index.html",
      "settings.html",
      "clone.html",
      "about.html",
      "result-log.html",
      "ATTRIBUTIONS.html",
    ]) {
      const first = await session.executeAsync<FetchedPage>(fetchPage, `/${page}`);
      const second = await session.executeAsync<FetchedPage>(fetchPage, `/${page}`);
      assert.match(first.type, /^text\/html/, page);
      assert.ok(first.policy.startsWith("default-src 'self'; script-src 'self' 'sha256-"), `${page}: ${first.policy}`);
      assert.equal(first.nonces.length, 1, page);
      assert.notEqual(first.nonces[0], second.nonces[0], page);
      assert.ok(first.text.includes(`<style nonce="${first.nonces[0]}">`), page);
      assert.ok(!first.text.includes("__PELMOR_"), `${page} keeps a placeholder`);
      assert.ok(!/<[a-z][^>]*\sstyle=/i.test(first.text), `${page} has a style attribute`);
    }
  });

  it("answers an unknown extensionless path with the main page under the policy", async () => {
    const fallback = await program.session.executeAsync<FetchedPage>(fetchPage, "/no/such/page");
    assert.match(fallback.type, /^text\/html/);
    assert.ok(fallback.text.includes("<title>Pelmor</title>"));
    assert.ok(fallback.policy.includes("style-src 'self' 'unsafe-inline' 'nonce-"), fallback.policy);
  });

  it("runs the pages with their styles applied and no policy violation", async () => {
    const { session } = program;
    for (const page of ["result-log.html", "about.html", "index.html"]) {
      await session.navigate(`pelmor://localhost/${page}`);
      const seen = await session.executeAsync<{ violations: string[]; font: string; styled: boolean }>(`
        const done = arguments[0];
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective + " " + e.blockedURI));
        // Two frames: the page's own rendering has been painted, and a violation it caused has been
        // queued before the task that reads them. A blocked inline style would leave it unstyled.
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done({ violations,
          font: getComputedStyle(document.body).fontFamily,
          styled: getComputedStyle(document.body).backgroundColor !== "rgba(0, 0, 0, 0)" }), 0)));`);
      assert.deepEqual(seen.violations, [], page);
      assert.ok(seen.styled, page);
      assert.match(seen.font, /^"?Inter"?, sans-serif$/, page);
    }
    await session.navigate("pelmor://localhost/index.html");
  });

  it("opens the About window dark from the stored mode, at the text scale of the settings", async () => {
    const { session } = program;
    await session.execute(`localStorage.setItem("pelmor.themeMode", "Dark");`);
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.about), { ok: true, value: null });
    const about = await inWindow(session, "about", () =>
      session.execute<Record<string, string>>(`
        const style = getComputedStyle(document.body);
        return { theme: document.documentElement.getAttribute("data-theme"), background: style.backgroundColor,
                 surface: getComputedStyle(document.querySelector(".about")).backgroundColor,
                 fontSize: style.fontSize, nameSize: getComputedStyle(document.querySelector(".about__name")).fontSize,
                 name: document.querySelector(".about__name")?.textContent ?? "" };`),
    );
    await session.execute(`localStorage.removeItem("pelmor.themeMode");`);
    assert.deepEqual(about, {
      theme: "dark",
      background: "rgb(15, 17, 23)",
      surface: "rgb(15, 17, 23)",
      fontSize: "16.9px",
      nameSize: "26px",
      name: "Pelmor",
    });
  });

  it("shows what another window logs at once, and reads a corrupted log as empty", async () => {
    const { session } = program;
    await session.execute(`localStorage.removeItem("pelmor.resultLogEntries");`);
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.resultLog), { ok: true, value: null });
    const messages = () =>
      inWindow(session, "result-log", () =>
        session.execute<string[]>(
          `return [...document.querySelectorAll(".result-log__message, .result-log__empty")].map((n) => n.textContent);`,
        ),
      );
    await session.waitFor("the empty log", async () => (await messages()).join() === "No results yet.");

    const entry = (message: string) => ({
      id: `${Date.now()}-abcdef`,
      ts: new Date().toISOString(),
      level: "success",
      message,
      details: null,
      backend: "git-cli",
      repoPath: "/work/repo",
    });
    await session.execute(
      `localStorage.setItem("pelmor.resultLogEntries", arguments[0]);`,
      JSON.stringify([entry("Pushed <b>main</b>"), entry("Fetched origin")]),
    );
    await session.waitFor(
      "the new entries",
      async () => (await messages()).join("|") === "Pushed <b>main</b>|Fetched origin",
    );

    await session.execute(`localStorage.setItem("pelmor.resultLogEntries", '{"not":"a list"}');`);
    await session.waitFor(
      "the corrupted log read as empty",
      async () => (await messages()).join() === "No results yet.",
    );
  });

  it("sets the body font at 13 × the text scale again when the scale changes and a window reopens", async () => {
    const { session } = program;
    const reopenedFontSize = async () => {
      if (xWindowsTitled(subWindows.about.title).length > 0) {
        await inWindow(session, "about", () =>
          session.execute(`window.pelmorShell.invoke("plugin:window|close", { label: "about" }); return null;`),
        );
        await session.waitFor(
          "the About window closed",
          async () => xWindowsTitled(subWindows.about.title).length === 0,
        );
      }
      assert.deepEqual(await invoke(session, "open_sub_window", subWindows.about), { ok: true, value: null });
      return inWindow(session, "about", () =>
        session.execute<string>("return getComputedStyle(document.body).fontSize;"),
      );
    };
    for (const [scale, fontSize] of [
      [1, "13px"],
      [1.3, "16.9px"],
    ] as const) {
      const stored = await invoke(session, "set_ui_text_scale", { uiTextScale: scale });
      assert.equal((stored.value as { uiTextScale: number }).uiTextScale, scale);
      assert.equal(await reopenedFontSize(), fontSize, `at ${scale}`);
    }
  });

  it("logs the main window's actions for the result-log window at once, at most 500, over a corrupted log", async () => {
    const { session } = program;
    const repo = makeRepo("logged-repo");
    await invoke(session, "test_emit", { event: "repository-selected", payload: { repoPath: repo } });
    await session.waitFor(
      "the repository open",
      async () => (await text(session, ".titlebar__repo-name"))?.trim() === "logged-repo",
    );
    const stored = () =>
      session.execute<{ id: string; message: string; repoPath: string | null }[]>(`
        const value = JSON.parse(localStorage.getItem("pelmor.resultLogEntries") || "[]");
        return Array.isArray(value) ? value : [];`);
    let changes = 0;
    // Stages a new file with Ctrl+Shift+A, as the user would, and waits for the action's entry.
    const stageAll = async () => {
      const file = `change-${++changes}.txt`;
      writeFileSync(join(repo, file), "x\n");
      const before = (await stored())[0]?.id;
      await session.execute(
        "document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'A', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));",
      );
      await session.waitFor(`${file} staged`, async () => git(repo, "diff", "--cached", "--name-only").includes(file));
      await session.waitFor("the action logged", async () => {
        const [newest] = await stored();
        return newest !== undefined && newest.id !== before;
      });
    };
    const shown = () =>
      inWindow(session, "result-log", () =>
        session.execute<string[]>(
          `return [...document.querySelectorAll(".result-log__message, .result-log__empty")].map((n) => n.textContent);`,
        ),
      );

    await session.execute(`localStorage.removeItem("pelmor.resultLogEntries");`);
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.resultLog), { ok: true, value: null });
    await session.waitFor("the empty log", async () => (await shown()).join() === "No results yet.");
    await stageAll();
    const [first] = await stored();
    assert.equal(first.repoPath, repo);
    await session.waitFor(
      "the entry in the result-log window",
      async () => (await shown()).join("|") === first.message,
    );

    const old = Array.from({ length: 500 }, (_, i) => ({
      id: `1-${i}`,
      ts: "2026-01-01T00:00:00.000Z",
      level: "info",
      message: `old ${i}`,
      details: null,
      backend: "git-cli",
      repoPath: repo,
    }));
    await session.execute(`localStorage.setItem("pelmor.resultLogEntries", arguments[0]);`, JSON.stringify(old));
    await session.waitFor("the old entries shown", async () => (await shown()).length === 500);
    await stageAll();
    const capped = await stored();
    assert.equal(capped.length, 500);
    assert.deepEqual([capped[0].message, capped[1].message, capped[499].message], [first.message, "old 0", "old 498"]);
    await session.waitFor("the newest first in the window", async () => {
      const messages = await shown();
      return messages.length === 500 && messages[0] === first.message && messages[499] === "old 498";
    });

    await session.execute(`localStorage.setItem("pelmor.resultLogEntries", '{"not":"a list"}');`);
    await session.waitFor("the corrupted log shown empty", async () => (await shown()).join() === "No results yet.");
    await stageAll();
    assert.deepEqual(
      (await stored()).map((entry) => entry.message),
      [first.message],
    );
    await session.waitFor("the one entry in the window", async () => (await shown()).join("|") === first.message);
  });

  it("lists every direct dependency with its licence text, without script, in the theme", async () => {
    const { session } = program;
    const frontend = JSON.parse(readFileSync(new URL("../frontend/package.json", import.meta.url), "utf8")) as {
      dependencies: Record<string, string>;
    };
    const debian = readFileSync(new URL("../src/context/linked-debian-packages.txt", import.meta.url), "utf8")
      .split("\n")
      .map((line) => line.trim())
      .filter((line) => line !== "" && !line.startsWith("#"));

    await session.execute(`localStorage.setItem("pelmor.themeMode", "Dark");`);
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.attributions), { ok: true, value: null });
    const page = await inWindow(session, "attributions", () =>
      session.execute<{ packages: string[]; emptyTexts: number; scripts: number; background: string }>(`
        return { packages: [...document.querySelectorAll(".group__packages strong")].map((n) => n.textContent),
                 emptyTexts: [...document.querySelectorAll(".group pre")].filter((n) => n.textContent.trim() === "").length,
                 scripts: document.scripts.length,
                 background: getComputedStyle(document.body).backgroundColor };`),
    );
    await session.execute(`localStorage.removeItem("pelmor.themeMode");`);
    assert.deepEqual(page.packages.sort(), [...debian, ...Object.keys(frontend.dependencies)].sort());
    assert.equal(page.emptyTexts, 0);
    assert.equal(page.scripts, 0);
    assert.equal(page.background, "rgb(15, 17, 23)");
  });
});

describe("opening with the desktop", () => {
  let program: Program;
  let opened: string;
  before(async () => {
    ({ program, opened } = await launchWithRecordingBrowser());
  });
  after(async () => {
    await program?.stop();
  });

  it("opens the About window's web link in the browser and refuses what the scopes do not allow", async () => {
    const { session } = program;
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.about), { ok: true, value: null });
    await inWindow(session, "about", () => session.click('button[title="Website"]'));
    await session.waitFor("the browser", async () => existsSync(opened));
    assert.match(readFileSync(opened, "utf8"), /^https:\/\/\w[^\n]*\n$/);

    const refused = [
      ["plugin:shell|open", { path: "file:///etc/passwd", with: null }],
      ["plugin:shell|open", { path: "https://example.com/", with: "/bin/sh" }],
      ["plugin:opener|open_url", { url: "https://example.com/", with: null }],
      ["plugin:opener|open_path", { path: "/etc/passwd", with: null }],
      ["plugin:opener|open_path", { path: join(program.home, "..", "..", "etc", "passwd"), with: null }],
    ] as const;
    for (const [cmd, args] of refused) {
      const reply = await invoke(session, cmd, args);
      assert.equal(reply.ok, false, `${cmd} ${JSON.stringify(args)}`);
    }
    assert.equal(readFileSync(opened, "utf8").split("\n").length, 2, "nothing else reached the desktop");
  });
});
