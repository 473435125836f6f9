// The desktop's recently-used list as the real program writes it when a page opens repositories.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { invokeScript, launchProgram, type Program } from "./webdriver.ts";

function unescapeXml(text: string): string {
  return text
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&amp;/g, "&");
}

// The file keeps each command line as one word quoted for the shell.
function shellUnquote(word: string): string {
  let text = "";
  for (let i = 0; i < word.length; i++) {
    if (word[i] === "'") {
      const end = word.indexOf("'", i + 1);
      text += word.slice(i + 1, end);
      i = end;
    } else if (word[i] === "\\") {
      text += word[++i];
    } else {
      text += word[i];
    }
  }
  return text;
}

interface Entry {
  title?: string;
  description?: string;
  mimeType?: string;
  groups: string[];
  applications: { name: string; exec: string }[];
}

// The entries of a recently-used file by address, read from its XML as a desktop reads it.
function entries(file: string): Map<string, Entry> {
  const found = new Map<string, Entry>();
  if (!existsSync(file)) return found;
  for (const match of readFileSync(file, "utf8").matchAll(/<bookmark href="([^"]*)"[^>]*>([\s\S]*?)<\/bookmark>/g)) {
    const body = match[2];
    found.set(unescapeXml(match[1]), {
      title: body.match(/<title>([^<]*)<\/title>/)?.[1],
      description: body.match(/<desc>([^<]*)<\/desc>/)?.[1],
      mimeType: body.match(/<mime:mime-type type="([^"]*)"/)?.[1],
      groups: [...body.matchAll(/<bookmark:group>([^<]*)<\/bookmark:group>/g)].map((group) => unescapeXml(group[1])),
      applications: [...body.matchAll(/<bookmark:application name="([^"]*)" exec="([^"]*)"/g)].map((app) => ({
        name: unescapeXml(app[1]),
        exec: shellUnquote(unescapeXml(app[2])),
      })),
    });
  }
  return found;
}

describe("recent repositories", () => {
  let program: Program;
  let listFile: string;

  before(async () => {
    program = await launchProgram();
    listFile = join(program.home, ".local/share/recently-used.xbel");
  });
  after(async () => {
    await program?.stop();
  });

  const invoke = (cmd: string, args: unknown = {}) =>
    program.session.executeAsync<{ ok: boolean; value?: unknown; error?: unknown }>(invokeScript, cmd, args);
  const sync = (linuxSeedPaths: string[], accessedPath: string | null) =>
    invoke("sync_recent_repositories", {
      request: { paths: ["/kept/by/the/page"], categoryLabel: "Recent", accessedPath, linuxSeedPaths },
    });
  // The toolkit writes the whole file at once from the main loop, a moment after the entries were
  // added, so an entry is complete when it first appears.
  const waitForEntry = (uri: string) =>
    program.session.waitFor(`${uri} in the recently-used list`, async () => entries(listFile).get(uri));

  it("leaves the desktop's list alone when there is nothing to record", async () => {
    assert.deepEqual(await sync([], null), { ok: true, value: [] });
    // The toolkit saves its whole list at once: once a later entry is in the file, anything the
    // first request had added would be saved beside it.
    assert.deepEqual(await sync([], "/home/u/work/repo/"), { ok: true, value: [] });
    await waitForEntry("file:///home/u/work/repo/");
    assert.deepEqual([...entries(listFile).keys()], ["file:///home/u/work/repo/"]);
  });

  it("lists an opened repository as a folder named after it that opens it in a new window", async () => {
    assert.deepEqual(await sync([], "/home/u/work/repo/"), { ok: true, value: [] });
    const entry = await waitForEntry("file:///home/u/work/repo/");
    const binary = process.env.PELMOR_BINARY ?? "";
    assert.deepEqual(entry, {
      title: "repo",
      description: "/home/u/work/repo/",
      mimeType: "inode/directory",
      groups: ["pelmor"],
      applications: [{ name: "Pelmor", exec: `'${binary.replace(/%/g, "%%")}' --new-window open %f` }],
    });
  });

  it("stops at a relative path with its error and keeps the entries recorded before it", async () => {
    assert.deepEqual(await sync(["/home/u/first", "relative/repo"], "/home/u/last"), {
      ok: false,
      error: "Cannot convert repository path to URI: relative/repo",
    });
    assert.deepEqual((await waitForEntry("file:///home/u/first/")).groups, ["pelmor"]);
    assert.equal(entries(listFile).has("file:///home/u/last/"), false);
  });

  it("refuses a malformed request with the reader's text", async () => {
    assert.deepEqual(await invoke("sync_recent_repositories", { request: [[], "Recent", null] }), {
      ok: false,
      error:
        "invalid args `request` for command `sync_recent_repositories`: invalid length 3, expected struct " +
        "RecentRepositoriesSyncRequest with 4 elements",
    });
  });
});
