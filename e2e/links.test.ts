// Links in the application's windows: a click that asks for a new window (target "_blank", or any
// link with Ctrl or Shift held) on a web, mail or telephone address goes to the opener's open_url,
// which opens only what its scope allows; everything else stays as the page made it.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import { clickWith, keys } from "./user-input.ts";
import {
  inWindow,
  invoke,
  launchWithRecordingBrowser,
  subWindows,
  type Program,
  type Session,
  waitForMainWindow,
} from "./webdriver.ts";

// The one address the opener's scope lets through, so the desktop's browser sees it.
const allowed = "https://chatgpt.com/codex/settings/usage";

// The links of the test, as [id, address, target]; the page itself handles clicks on "handled".
const links: [string, string, string][] = [
  ["allowed-blank", allowed, "_blank"],
  ["web-ctrl", "https://example.com/with-ctrl", ""],
  ["mail-shift", "mailto:ada@example.com", ""],
  ["tel-blank", "tel:+441234567890", "_blank"],
  ["ftp-blank", "ftp://example.com/file", "_blank"],
  ["file-blank", "file:///etc/hostname", "_blank"],
  ["handled", "https://example.com/handled", "_blank"],
  ["web-alt", "https://example.com/with-alt", "_blank"],
  ["same-page", "#e2e-anchor", ""],
  ["allowed-ctrl", allowed, ""],
];

// Writes down every address the page hands to open_url (by watching the messages it posts; see
// main-window-fixture's countCommands for why the namespace is kept) and adds the links.
const prepare = (session: Session) =>
  session.execute<void>(
    `window.__openedUrls = [];
     const namespace = window.webkit.messageHandlers;
     const handler = namespace.ipc;
     Object.defineProperty(namespace, "ipc", { configurable: true, value: { postMessage(message) {
       if (message.cmd === "plugin:opener|open_url") window.__openedUrls.push(JSON.parse(message.payload).url);
       return handler.postMessage(message);
     } } });
     window.__keptNamespace = namespace;
     const box = document.createElement("div");
     box.id = "e2e-links";
     for (const [id, href, target] of arguments[0]) {
       const link = document.createElement("a");
       link.id = id; link.href = href; link.textContent = id;
       if (target) link.target = target;
       box.append(link, document.createElement("br"));
     }
     const anchor = document.createElement("p");
     anchor.id = "e2e-anchor";
     box.append(anchor);
     document.body.prepend(box);
     // Above whatever the page draws, so that the clicks reach the links.
     box.style.setProperty("position", "fixed");
     box.style.setProperty("inset", "0 auto auto 0");
     box.style.setProperty("z-index", "100000");
     box.style.setProperty("background", "white");
     document.getElementById("handled").addEventListener("click", (event) => event.preventDefault());`,
    links,
  );

describe("links", () => {
  let program: Program;
  let opened: string;
  before(async () => {
    ({ program, opened } = await launchWithRecordingBrowser());
    await waitForMainWindow(program.session);
    for (const window of [subWindows.settings, subWindows.cloneRepository, subWindows.about, subWindows.resultLog]) {
      assert.deepEqual(await invoke(program.session, "open_sub_window", window), { ok: true, value: null });
    }
  });
  after(async () => {
    await program?.stop();
  });

  const labels = ["main", "settings", "clone-repository", "about", "result-log"];
  labels.forEach((label, index) => {
    it(`hands new-window clicks on web, mail and telephone links to open_url in ${label}`, async () => {
      const { session } = program;
      await inWindow(session, label, async () => {
        await prepare(session);
        await clickWith(session, "#allowed-blank");
        await clickWith(session, "#web-ctrl", [keys.control]);
        await clickWith(session, "#mail-shift", [keys.shift]);
        await clickWith(session, "#tel-blank");
        await clickWith(session, "#ftp-blank");
        await clickWith(session, "#file-blank");
        await clickWith(session, "#handled");
        await clickWith(session, "#web-alt", [keys.alt]);
        await clickWith(session, "#same-page");
        await clickWith(session, "#allowed-ctrl", [keys.control]);
        // The last click goes through the same way as the first, so by the time the browser has
        // seen it every click before it has been dealt with.
        await session.waitFor(
          "the browser",
          async () => existsSync(opened) && readFileSync(opened, "utf8").trim().split("\n").length === 2 * (index + 1),
        );
        assert.deepEqual(await session.execute<string[]>("return window.__openedUrls;"), [
          allowed,
          "https://example.com/with-ctrl",
          "mailto:ada@example.com",
          "tel:+441234567890",
          allowed,
        ]);
        assert.equal(await session.execute<string>("return location.hash;"), "#e2e-anchor");
        assert.ok((await session.url()).startsWith("pelmor://localhost/"), "the window stays on its page");
      });
      // The scope lets only its one address through to the desktop.
      assert.deepEqual([...new Set(readFileSync(opened, "utf8").trim().split("\n"))], [allowed]);
    });
  });
});
