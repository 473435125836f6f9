// The secondary windows as a user meets them: opened once per label, with their titles, sizes and
// resizability as the window system sees them, themed before their page runs, shown when their page
// has rendered; the system theme hint; the attributions window's links.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import {
  inWindow,
  invoke,
  launchProgram,
  launchWithRecordingBrowser,
  subWindows,
  type Program,
  type Session,
  waitForMainWindow,
} from "./webdriver.ts";

interface XWindow {
  id: string;
  width: number;
  height: number;
  x: number;
  y: number;
}

// The program's top-level windows with that title, as the X server lists them.
function xWindows(title: string): XWindow[] {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  const found: XWindow[] = [];
  for (const line of tree.split("\n")) {
    const match = /^\s+(0x[0-9a-f]+) "(.*)": \("pelmor" "Pelmor"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line);
    if (match && match[2] === title) {
      found.push({ id: match[1], width: +match[3], height: +match[4], x: +match[5], y: +match[6] });
    }
  }
  return found;
}

const mapped = (id: string) =>
  /Map State: IsViewable/.test(execFileSync("xwininfo", ["-id", id], { encoding: "utf8" }));

// Whether the window system lets the user resize it: a fixed window has equal minimum and maximum sizes.
function resizable(id: string): boolean {
  const hints = execFileSync("xprop", ["-id", id, "WM_NORMAL_HINTS"], { encoding: "utf8" });
  const min = /minimum size: (\d+) by (\d+)/.exec(hints);
  const max = /maximum size: (\d+) by (\d+)/.exec(hints);
  return !(min && max && min[1] === max[1] && min[2] === max[2]);
}

async function onlyWindow(session: Session, title: string): Promise<XWindow> {
  return session.waitFor(`the window "${title}"`, async () => {
    const found = xWindows(title);
    return found.length === 1 ? found[0] : undefined;
  });
}

// What the theme script left on the document of a page that has no script of its own.
const themeOfDocument = `
  const root = document.documentElement;
  const style = root.style;
  return { theme: root.getAttribute("data-theme"), scale: style.getPropertyValue("--text-scale"),
           fontUi: style.getPropertyValue("--font-ui"), bg: style.getPropertyValue("--bg"),
           shadow: style.getPropertyValue("--shadow-dialog"), rootBackground: getComputedStyle(root).backgroundColor,
           bodyBackground: getComputedStyle(document.body).backgroundColor };`;

// A valid light theme whose values hold a double quote, a line feed and a carriage return.
const lightTheme = `name = "E2E Light"
mode = "light"

[font]
uiFamily = "\\"E2E Sans\\", sans-serif"
monoFamily = "default"
regularWeight = "default"
mediumWeight = "default"
semiboldWeight = "default"
boldWeight = "default"

[background]
base = "\\n#102030\\r"
surface = "#ffffff"
elevated = "#ffffff"
hover = "#ffffff"
subtle = "#ffffff"

[border]
default = "#000000"
subtle = "#000000"

[text]
primary = "#000000"
secondaryStrong = "#000000"
secondary = "#000000"
muted = "#000000"
onAccent = "#ffffff"

[accent]
default = "#0000ff"
hover = "#0000ff"
dim = "rgba(0, 0, 255, 0.1)"
selectionBg = "rgba(0, 0, 255, 0.1)"
selectionBorder = "rgba(0, 0, 255, 0.3)"
focusRing = "rgba(0, 0, 255, 0.2)"

[semantic]
green = "#00ff00"
greenDim = "#00ff00"
red = "#ff0000"
redDim = "#ff0000"
yellow = "#ffff00"

[diff]
addBg = "#00ff00"
addText = "#00ff00"
addBorder = "#00ff00"
delBg = "#ff0000"
delText = "#ff0000"
delBorder = "#ff0000"

[shadow]
popover = "none"
dialog = "none"
`;

describe("secondary windows", () => {
  let program: Program;
  before(async () => {
    program = await launchProgram({
      prepareHome(home) {
        // A light theme whose declarations hold a quote, a line feed and a carriage return.
        const themes = join(home, ".config", "com.dovek.pelmor", "themes");
        mkdirSync(themes, { recursive: true });
        writeFileSync(join(themes, "light.toml"), lightTheme);
        writeFileSync(join(themes, "..", "config.toml"), "uiTextScale = 1.1\n");
      },
    });
    await waitForMainWindow(program.session);
  });
  after(async () => {
    await program?.stop();
  });

  it("opens each window with its title, size and resizability, centred, shown when its page has rendered", async () => {
    const { session } = program;
    const [main] = xWindows("Pelmor");
    for (const entry of Object.values(subWindows)) {
      assert.deepEqual(await invoke(session, "open_sub_window", entry), { ok: true, value: null }, entry.label);
      const created = await onlyWindow(session, entry.title);
      if (entry.showImmediately) assert.ok(mapped(created.id), `${entry.label} is shown at once`);
      await session.waitFor(`${entry.label} shown`, async () => mapped(created.id));
      const window = await onlyWindow(session, entry.title);
      assert.deepEqual([window.width, window.height], [entry.width, entry.height], entry.label);
      assert.equal(resizable(window.id), entry.resizable, entry.label);
      // Centred over the main window, which has no frame here.
      assert.deepEqual(
        [window.x, window.y],
        [Math.round(main.x + (main.width - entry.width) / 2), Math.round(main.y + (main.height - entry.height) / 2)],
        entry.label,
      );
      const inner = await inWindow(session, entry.label, () =>
        session.execute<[number, number]>("return [window.innerWidth, window.innerHeight];"),
      );
      assert.deepEqual(inner, [entry.width, entry.height], entry.label);
    }
  });

  it("keeps one window per label and raises it again", async () => {
    const { session } = program;
    const settings = subWindows.settings;
    assert.deepEqual(await invoke(session, "open_sub_window", { ...settings, title: "Other", width: 300 }), {
      ok: true,
      value: null,
    });
    assert.equal(xWindows("Settings").length, 1);
    assert.equal(xWindows("Other").length, 0);
    assert.equal((await onlyWindow(session, "Settings")).width, 650);

    // A page that never calls show_window stays hidden until the window is opened again.
    const silent = {
      label: "e2e-silent",
      path: "ATTRIBUTIONS.html",
      title: "Silent",
      width: 300,
      height: 200,
      resizable: true,
      showImmediately: false,
    };
    assert.deepEqual(await invoke(session, "open_sub_window", silent), { ok: true, value: null });
    const window = await onlyWindow(session, "Silent");
    // Its page has loaded and had a turn, and the back end has answered a call after that.
    await inWindow(session, "e2e-silent", () => session.executeAsync("setTimeout(arguments[0], 0);"));
    assert.deepEqual(await invoke(session, "test_echo", { value: null }), { ok: true, value: null });
    assert.equal(mapped(window.id), false);
    assert.deepEqual(await invoke(session, "open_sub_window", silent), { ok: true, value: null });
    await session.waitFor("the silent window raised", async () => mapped(window.id));
    assert.equal(xWindows("Silent").length, 1);

    assert.deepEqual(await invoke(session, "show_window", { label: "closed-or-never-opened" }), {
      ok: true,
      value: null,
    });
  });

  it("refuses a page that is not one of the application's before making a window", async () => {
    const { session } = program;
    for (const path of [
      "../settings.html",
      "/settings.html",
      "https://example.com/",
      "pelmor://localhost/about.html",
      "nope.html",
    ]) {
      const reply = await invoke(session, "open_sub_window", {
        ...subWindows.about,
        label: "e2e-refused",
        title: "Refused",
        path,
      });
      assert.equal(reply.ok, false, path);
      assert.match(String(reply.error), /not a page of the application/, path);
    }
    assert.equal(xWindows("Refused").length, 0);
  });

  it("themes a new page before its own scripts run", async () => {
    const { session } = program;
    const probe = {
      label: "e2e-theme",
      path: "ATTRIBUTIONS.html",
      title: "Theme",
      width: 300,
      height: 200,
      resizable: true,
      showImmediately: true,
    };
    assert.deepEqual(await invoke(session, "open_sub_window", probe), { ok: true, value: null });
    const theme = await inWindow(session, probe.label, () => session.execute<Record<string, string>>(themeOfDocument));
    assert.deepEqual(theme, {
      theme: "light",
      scale: "1.1",
      fontUi: '"E2E Sans", sans-serif',
      bg: "#102030",
      shadow: "none",
      rootBackground: "rgb(16, 32, 48)",
      bodyBackground: "rgb(16, 32, 48)",
    });

    // The mode the pages stored wins over the system theme.
    await session.execute(`localStorage.setItem("pelmor.themeMode", "Dark");`);
    const dark = { ...probe, label: "e2e-theme-dark", title: "Theme Dark" };
    await invoke(session, "open_sub_window", dark);
    const stored = await inWindow(session, dark.label, () => session.execute<Record<string, string>>(themeOfDocument));
    await session.execute(`localStorage.removeItem("pelmor.themeMode");`);
    assert.equal(stored.theme, "dark");
    assert.equal(stored.bodyBackground, "rgb(15, 17, 23)");
  });

  it("keeps the web engine's context menu to the elements that allow it", async () => {
    const { session } = program;
    const prevented = await inWindow(session, "e2e-theme", () =>
      session.execute<Record<string, boolean>>(`
        const allowed = document.createElement("div");
        allowed.setAttribute("data-allow-native-context-menu", "true");
        const inner = document.createElement("span");
        inner.textContent = "text";
        allowed.appendChild(inner);
        const other = document.createElement("div");
        other.setAttribute("data-allow-native-context-menu", "false");
        document.body.append(allowed, other);
        const fire = (target) => !target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
        return { body: fire(document.body), allowed: fire(allowed), inner: fire(inner),
                 text: fire(inner.firstChild), other: fire(other) };`),
    );
    assert.deepEqual(prevented, { body: true, allowed: false, inner: false, text: false, other: true });
  });

  it("answers the system theme of the window system", async () => {
    assert.deepEqual(await invoke(program.session, "get_system_theme_hint"), { ok: true, value: "light" });
  });

  it("hands clone options to the clone window and refuses a local copy while it is switched off", async () => {
    const { session } = program;
    const copy = { operationMode: "copy", options: { source: "/r", destinationMode: "dropOnTop" } };
    assert.deepEqual(await invoke(session, "open_clone_window", { options: copy }), {
      ok: false,
      error: "localCopy.featureDisabled",
    });
    assert.deepEqual(await invoke(session, "take_pending_clone_window_options"), { ok: true, value: null });

    // The clone window is open from the first test: new options replace the pending ones and tell it.
    const updated = await session.executeAsync<unknown[]>(`
      const done = arguments[0];
      const shell = window.pelmorShell;
      const payloads = [];
      const open = (repoUrl) => shell.invoke("open_clone_window", { options: { operationMode: "clone", options: { repoUrl } } });
      Promise.resolve(shell.listen("clone-window-options-updated", (event) => payloads.push(event.payload)))
        .then(() => open("a")).then(() => open("b"))
        .then(() => new Promise((resolve) => {
          const arrived = () => (payloads.length >= 2 ? resolve() : setTimeout(arrived, 20));
          arrived();
        }))
        .then(() => done(payloads), (error) => done(["error", String(error)]));`);
    assert.deepEqual(updated, [null, null]);
    // The clone window's page takes the newest options on the event and shows them.
    await inWindow(session, "clone-repository", () =>
      session.waitFor("the newest options in the clone window", () =>
        session.execute<boolean>("return document.querySelector('#clone-url')?.value === 'b';"),
      ),
    );
    assert.deepEqual(await invoke(session, "take_pending_clone_window_options"), { ok: true, value: null });
    assert.deepEqual(await invoke(session, "open_clone_window", { options: copy }), {
      ok: false,
      error: "localCopy.featureDisabled",
    });
    assert.equal(xWindows("Clone Repository").length, 1);
  });
});

describe("attributions links", () => {
  let program: Program;
  let opened: string;
  before(async () => {
    ({ program, opened } = await launchWithRecordingBrowser());
  });
  after(async () => {
    await program?.stop();
  });

  it("opens web addresses in the desktop's browser, keeps the application's pages and refuses the rest", async () => {
    const { session } = program;
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.attributions), { ok: true, value: null });
    // Each step adds a link, follows it as a user would, and reads where the window is then: once a
    // web address followed after it has reached the browser, the window has dealt with the link.
    let step = 0;
    const click = (href: string, target: string) =>
      session
        .execute(
          `const link = document.createElement("a");
           link.id = "e2e-link"; link.href = arguments[0]; link.target = arguments[1]; link.textContent = "link";
           document.getElementById("e2e-link")?.remove();
           document.body.prepend(link);`,
          href,
          target,
        )
        .then(() => session.click("#e2e-link"));
    const follow = (href: string, target: string) =>
      inWindow(session, "attributions", async () => {
        await click(href, target);
        step += 1;
        const marker = `https://example.com/after-${step}`;
        await click(marker, "_blank");
        await session.waitFor(
          `${marker} in the browser`,
          async () => existsSync(opened) && readFileSync(opened, "utf8").includes(marker),
        );
        return session.url();
      });
    const page = "pelmor://localhost/ATTRIBUTIONS.html";
    assert.equal(await follow("https://example.com/licence", "_self"), page);
    assert.equal(await follow("http://example.org/notice", "_blank"), page);
    assert.equal(await follow("file:///etc/passwd", "_self"), page);
    assert.equal(await follow("pelmor://localhost/about.html", "_blank"), page);
    const followed = readFileSync(opened, "utf8")
      .trim()
      .split("\n")
      .filter((line) => !line.includes("/after-"));
    assert.deepEqual(followed.sort(), ["http://example.org/notice", "https://example.com/licence"]);
    // The application's own page opens in the window itself.
    await inWindow(session, "attributions", async () => {
      await click("pelmor://localhost/about.html", "_self");
      await session.waitFor("the about page", async () => (await session.url()) === "pelmor://localhost/about.html");
    });
  });
});

describe("system theme", () => {
  const hint = async (env: Record<string, string>) => {
    const program = await launchProgram({ env });
    try {
      // The page's shell object exists only once its script has run.
      await waitForMainWindow(program.session);
      return await invoke(program.session, "get_system_theme_hint");
    } finally {
      await program.stop();
    }
  };

  it("follows a dark toolkit theme, for the hint and for a new window", async () => {
    const program = await launchProgram({
      env: { GTK_THEME: "Adwaita:dark" },
      prepareHome(home) {
        // A scale written by hand that the pages do not offer.
        mkdirSync(join(home, ".config", "com.dovek.pelmor"), { recursive: true });
        writeFileSync(join(home, ".config", "com.dovek.pelmor", "config.toml"), "uiTextScale = 1.15\n");
      },
    });
    try {
      const { session } = program;
      assert.deepEqual(await invoke(session, "get_system_theme_hint"), { ok: true, value: "dark" });
      const probe = {
        label: "e2e-theme",
        path: "ATTRIBUTIONS.html",
        title: "Theme",
        width: 300,
        height: 200,
        resizable: true,
        showImmediately: true,
      };
      assert.deepEqual(await invoke(session, "open_sub_window", probe), { ok: true, value: null });
      const theme = await inWindow(session, probe.label, () =>
        session.execute<Record<string, string>>(themeOfDocument),
      );
      assert.equal(theme.theme, "dark");
      assert.equal(theme.scale, "1");
      assert.equal(theme.bg, "#0f1117");
    } finally {
      await program.stop();
    }
  });

  it("asks the desktop portal inside a sandbox", async () => {
    const bin = mkdtempSync(join(tmpdir(), "pelmor-gdbus-"));
    try {
      writeFileSync(join(bin, "gdbus"), "#!/bin/sh\nprintf '(<<uint32 1>>,)\\n'\n");
      chmodSync(join(bin, "gdbus"), 0o755);
      const env = { FLATPAK_ID: "com.dovek.pelmor", PATH: `${bin}:${process.env.PATH}` };
      assert.deepEqual(await hint(env), { ok: true, value: "dark" });
    } finally {
      rmSync(bin, { recursive: true, force: true });
    }
  });
});
