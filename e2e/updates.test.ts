// The About window's update check against a loopback release feed over HTTPS. The feed's
// certificate comes from a certificate authority made here, which the test build's hook hands to
// the program's update checks.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { makeCertificates } from "./update-feed.ts";
import { inWindow, invoke, launchProgram, subWindows, type Program, waitForMainWindow } from "./webdriver.ts";

// Clicks the About window's check and waits for it to finish, in that window.
const checkForUpdates = `
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Check for updates");
  if (!button) return false;
  button.click();
  return true;`;

describe("update check", () => {
  let program: Program;
  let feed: Server;
  let folder: string;
  let offered = "";

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pelmor-feed-"));
    const { authority, key, certificate } = makeCertificates(folder);
    feed = createServer({ key, cert: certificate }, (request, response) => {
      const base = `https://127.0.0.1:${(feed.address() as { port: number }).port}`;
      if (request.url === "/latest.json") {
        response.writeHead(200, { "content-type": "application/json" });
        response.end(
          JSON.stringify({
            version: offered,
            notes: "Release notes",
            pub_date: "2024-01-01T00:00:00Z",
            platforms: { "linux-x86_64": { url: `${base}/package.tar.gz`, signature: "c2ln" } },
          }),
        );
        return;
      }
      response.writeHead(request.url === "/package.tar.gz" ? 206 : 404);
      response.end("x");
    });
    await new Promise<void>((resolve) => feed.listen(0, "127.0.0.1", resolve));
    const port = (feed.address() as { port: number }).port;
    program = await launchProgram({
      prepareHome(home) {
        const config = join(home, ".config", "com.dovek.pelmor");
        mkdirSync(config, { recursive: true });
        writeFileSync(join(config, "config.toml"), `updateEndpoint = "https://127.0.0.1:${port}/latest.json"\n`);
      },
    });
    await waitForMainWindow(program.session);
    const trusted = await invoke(program.session, "test_trust_update_certificate_authority", { path: authority });
    assert.deepEqual(trusted, { ok: true, value: null });
  });
  after(async () => {
    await program?.stop();
    await new Promise((resolve) => feed?.close(resolve));
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it("tells that the running version is the latest when the feed offers it", async () => {
    const { session } = program;
    offered = (await invoke(session, "get_build_version")).value as string;
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.about), { ok: true, value: null });
    const status = await inWindow(session, "about", async () => {
      await session.waitFor("the check button", () => session.execute<boolean>(checkForUpdates));
      return session.waitFor("the check's status", () =>
        session.execute<string | null>(
          `const status = [...document.querySelectorAll(".about__status")].map((e) => e.textContent);
           return status.length > 0 ? status.join("|") : null;`,
        ),
      );
    });
    assert.equal(status, "You are running the latest version.");
  });

  it("announces a newer version to the other windows", async () => {
    const { session } = program;
    const current = (await invoke(session, "get_build_version")).value as string;
    offered = "99.0.0";
    await session.executeAsync(`
      const done = arguments[0];
      window.updatesSeen = [];
      Promise.resolve(window.pelmorShell.listen("update-available", (event) => window.updatesSeen.push(event.payload)))
        .then(() => done(true), (error) => done(String(error)));`);
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.about), { ok: true, value: null });
    await inWindow(session, "about", () =>
      session.waitFor("the check button", () => session.execute<boolean>(checkForUpdates)),
    );
    const seen = await session.waitFor("the update-available event", () =>
      session.execute<unknown[] | null>("return window.updatesSeen.length > 0 ? window.updatesSeen : null;"),
    );
    assert.deepEqual(seen, [
      { currentVersion: current, version: "99.0.0", date: 1704067200, body: "Release notes", source: "selfManaged" },
    ]);
  });
});
