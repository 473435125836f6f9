// The main window's update notice against a loopback release feed over HTTPS: the check at start,
// the versions the user dismissed, and "Update now" through the download, the signature check and
// the test build's recording installer.

import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { makeRepo, roundTrip, text } from "./main-window-fixture.ts";
import { makeCertificates, makeSigningKey, UpdateFeed } from "./update-feed.ts";
import { clickAt, keys, pressKeys } from "./user-input.ts";
import {
  inWindow,
  invoke,
  launchProgram,
  type Program,
  type Session,
  subWindows,
  waitForLaidOut,
  waitForMainWindow,
} from "./webdriver.ts";

const folder = mkdtempSync(join(tmpdir(), "pelmor-update-notice-"));
const tls = makeCertificates(folder);
const key = makeSigningKey(folder);
const feed = new UpdateFeed(tls);
const programs: Program[] = [];

before(() => feed.listen());
after(async () => {
  for (const program of programs) await program.stop();
  await feed.close();
  rmSync(folder, { recursive: true, force: true });
});

async function start(settings: string, options: { args?: string[]; env?: Record<string, string> } = {}) {
  const program = await launchProgram({
    args: options.args,
    env: { PELMOR_TEST_UPDATE_CA: tls.authority, ...options.env },
    prepareHome(home) {
      const config = join(home, ".config", "com.dovek.pelmor");
      mkdirSync(config, { recursive: true });
      writeFileSync(join(config, "config.toml"), `updateEndpoint = "${feed.endpoint}"\n${settings}\n`);
    },
  });
  programs.push(program);
  await waitForMainWindow(program.session);
  return program;
}

const manifestRequests = () => feed.requests.filter((path) => path === "/latest.json").length;
const dialogShown = (session: Session) =>
  session.execute<boolean>("return !!document.querySelector('.update-dialog');");
const dismissed = (session: Session) =>
  session.execute<string | null>("return localStorage.getItem('pelmor.dismissedUpdateVersion');");
const clickButton = (session: Session, label: string) =>
  session.execute<void>(
    "[...document.querySelectorAll('.update-dialog button')].find((b) => b.textContent === arguments[0]).click();",
    label,
  );
const dialogButtons = (session: Session) =>
  session.execute<string[]>(
    "return [...document.querySelectorAll('.update-dialog button')].map((b) => b.textContent);",
  );
const tickDontShowAgain = (session: Session) => session.click(".update-dialog__dont-show input");

async function waitForText(session: Session, selector: string, expected: string) {
  await session.waitFor(`"${expected}" in ${selector}`, async () => (await text(session, selector)) === expected);
}

// Until the page has applied its settings, after which the check at start would have been sent.
async function settledStart(session: Session) {
  await session.waitFor("the settings applied", () =>
    session.execute<boolean>("return document.documentElement.hasAttribute('data-theme');"),
  );
  await roundTrip(session);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await roundTrip(session);
}

const offerPayload = {
  currentVersion: "0.15.1",
  version: "1.0.0",
  date: 1704067200,
  body: "Release notes",
  source: "selfManaged",
};
const announce = (session: Session) =>
  invoke(session, "test_emit", { event: "update-available", payload: offerPayload });

describe("the check at start", () => {
  it("stays away from the feed when the setting is off or the system manages updates", async () => {
    feed.requests.length = 0;
    const off = await start("autoCheckForUpdatesOnLaunch = false");
    await settledStart(off.session);
    const managed = await start("autoCheckForUpdatesOnLaunch = true", { env: { PELMOR_NO_UPDATER: "1" } });
    await settledStart(managed.session);
    assert.deepEqual(feed.requests, []);
    assert.equal(await dialogShown(off.session), false);
    assert.equal(await dialogShown(managed.session), false);
  });

  it("shows nothing when the check fails", async () => {
    feed.requests.length = 0;
    feed.manifestStatus = 500;
    try {
      const program = await start("autoCheckForUpdatesOnLaunch = true");
      await program.session.waitFor("the check at start", async () => manifestRequests() > 0);
      await settledStart(program.session);
      assert.equal(await dialogShown(program.session), false);
      assert.equal(
        await program.session.execute<number>("return document.querySelectorAll('.toast--visible').length;"),
        0,
      );
    } finally {
      feed.manifestStatus = 200;
    }
  });
});

describe("the update dialog", () => {
  let program: Program;
  let session: Session;
  const installs = join(folder, "installs");
  const pkg = randomBytes(300 * 1024);
  const secondRepo = makeRepo("second-repo");

  before(async () => {
    mkdirSync(installs);
    feed.package = pkg;
    feed.signature = key.sign(pkg);
    feed.notes = "<b>Fixes</b> & more\n  - one";
    program = await start("autoCheckForUpdatesOnLaunch = true", { args: [makeRepo("first-repo")] });
    session = program.session;
    const recording = await invoke(session, "test_record_update_installations", {
      publicKey: key.publicKey,
      folder: installs,
    });
    assert.deepEqual(recording, { ok: true, value: null });
  });

  it("opens at start on the offer, dated in local time, with its notes as preformatted text", async () => {
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 is available");
    assert.equal(await text(session, ".update-dialog__body"), "A newer Pelmor release is ready to download.");
    await waitForLaidOut(session);
    const shown = await session.execute<Record<string, unknown>>(`
      const notes = document.querySelector(".update-dialog__notes");
      return {
        published: document.querySelector(".update-dialog__published").textContent,
        localTime: "Published " + new Date(1704067200 * 1000).toLocaleString(),
        notesTag: notes.tagName, notes: notes.textContent, markup: notes.children.length,
        width: document.querySelector(".update-dialog").getBoundingClientRect().width,
      };`);
    assert.equal(shown.published, shown.localTime);
    assert.deepEqual(
      { tag: shown.notesTag, notes: shown.notes, markup: shown.markup, width: shown.width },
      { tag: "PRE", notes: "<b>Fixes</b> & more\n  - one", markup: 0, width: 420 },
    );
    assert.deepEqual(await dialogButtons(session), ["Close", "Remind me later", "Update now"]);
  });

  it("keeps a dismissed version from the check at start but not from the About window", async () => {
    await tickDontShowAgain(session);
    await clickButton(session, "Close");
    assert.equal(await dialogShown(session), false);
    assert.equal(await dismissed(session), "self-managed:1.0.0");

    for (const stored of ["self-managed:1.0.0", "1.0.0"]) {
      await session.execute("localStorage.setItem('pelmor.dismissedUpdateVersion', arguments[0]);", stored);
      const before = manifestRequests();
      await session.navigate("pelmor://localhost/index.html");
      await session.waitFor("the check at start", async () => manifestRequests() > before);
      await settledStart(session);
      assert.equal(await dialogShown(session), false, stored);
    }

    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.about), { ok: true, value: null });
    await inWindow(session, "about", () =>
      session.waitFor("the check button", () =>
        session.execute<boolean>(`
          const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Check for updates");
          button?.click();
          return !!button;`),
      ),
    );
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 is available");

    // Ticked, "Remind me later" stores nothing.
    await session.execute("localStorage.removeItem('pelmor.dismissedUpdateVersion');");
    await tickDontShowAgain(session);
    await clickButton(session, "Remind me later");
    assert.equal(await dialogShown(session), false);
    assert.equal(await dismissed(session), null);
  });

  it("downloads with a known length, installs, and survives a change of repository", async () => {
    feed.sendLength = true;
    feed.hold();
    writeFileSync(join(installs, "hold"), "");
    await announce(session);
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 is available");
    await clickButton(session, "Update now");
    await waitForText(session, ".update-dialog__body", "150 KB of 300 KB downloaded");
    assert.equal(await text(session, "#update-dialog-title"), "Downloading update 1.0.0");
    assert.equal(await text(session, ".update-dialog__progress-label"), "50%");
    assert.equal(
      await session.execute<string>("return document.querySelector('.update-dialog__fill').style.width;"),
      "50%",
    );
    assert.deepEqual(await dialogButtons(session), []);

    // Neither Escape nor the backdrop stops it.
    await pressKeys(session, keys.escape);
    await clickAt(session, 5, 5);
    await roundTrip(session);
    assert.equal(await text(session, "#update-dialog-title"), "Downloading update 1.0.0");

    await invoke(session, "test_emit", { event: "repository-selected", payload: { repoPath: secondRepo } });
    await session.waitFor(
      "the second repository",
      async () => (await text(session, ".titlebar__repo-name"))?.trim() === "second-repo",
    );
    assert.equal(await text(session, ".update-dialog__body"), "150 KB of 300 KB downloaded");

    feed.release();
    await waitForText(session, "#update-dialog-title", "Installing update 1.0.0");
    assert.equal(await text(session, ".update-dialog__progress-label"), "Installing...");
    assert.equal(await text(session, ".update-dialog__body"), "Download complete. Pelmor is applying the update now.");
    await pressKeys(session, keys.escape);
    assert.equal(await text(session, "#update-dialog-title"), "Installing update 1.0.0");

    rmSync(join(installs, "hold"));
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 installed");
    assert.equal(await text(session, ".update-dialog__body"), "Restart Pelmor to finish applying the update.");
    assert.deepEqual(await dialogButtons(session), ["Close"]);
    assert.ok(readFileSync(join(installs, "installed-1")).equals(pkg));
    await pressKeys(session, keys.escape);
    await session.waitFor("the dialog closed", async () => !(await dialogShown(session)));
  });

  it("moves the bar back and forth and counts the bytes without a length", async () => {
    feed.sendLength = false;
    feed.hold();
    await announce(session);
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 is available");
    await clickButton(session, "Update now");
    await waitForText(session, ".update-dialog__body", "150 KB downloaded");
    assert.equal(await text(session, ".update-dialog__progress-label"), "Downloading...");
    assert.equal(
      await session.execute<boolean>(
        "return document.querySelector('.update-dialog__bar').classList.contains('update-dialog__bar--moving');",
      ),
      true,
    );
    feed.release();
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 installed");
    assert.ok(readFileSync(join(installs, "installed-2")).equals(pkg));
    await clickButton(session, "Close");
  });

  it("returns to the prompt in red when the package does not verify, and can run again", async () => {
    feed.sendLength = true;
    const flipped = Buffer.from(pkg);
    flipped[1000] ^= 0xff;
    feed.package = flipped;
    await announce(session);
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 is available");
    await clickButton(session, "Update now");
    await waitForText(session, ".update-dialog__error", "Update failed: The signature does not match the file.");
    assert.equal(await text(session, "#update-dialog-title"), "Update 1.0.0 is available");
    const colours = await session.execute<string[]>(`
      const probe = document.createElement("span");
      probe.style.setProperty("color", "var(--red)");
      document.body.append(probe);
      const red = getComputedStyle(probe).color;
      probe.remove();
      return [getComputedStyle(document.querySelector(".update-dialog__error")).color, red];`);
    assert.equal(colours[0], colours[1]);
    assert.equal(existsSync(join(installs, "installed-3")), false);

    feed.package = pkg;
    await clickButton(session, "Update now");
    await waitForText(session, "#update-dialog-title", "Update 1.0.0 installed");
    assert.equal(await session.execute<boolean>("return !!document.querySelector('.update-dialog__error');"), false);
    assert.ok(readFileSync(join(installs, "installed-3")).equals(pkg));
  });
});
