// Two real instances sharing one configuration folder, on a session bus of their own with an
// unlocked keyring daemon: an AI profile saved in one is announced in its windows and reaches the
// other, whose configuration view then shows it.

import assert from "node:assert/strict";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { invoke, launchProgram, type Program, waitUntil } from "./webdriver.ts";

const haveKeyring = ["dbus-run-session", "gnome-keyring-daemon"].every(
  (tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0,
);

// The processes started with `home` as their home: the keyring daemon leaves its bus's process
// group as it starts.
function processesAtHome(home: string): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^[0-9]+$/.test(entry))
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`HOME=${home}`);
      } catch {
        return false;
      }
    })
    .map(Number);
}

// A bus with the keyring daemon on it, in a home of its own; it ends by itself after ten minutes.
async function startKeyringBus(home: string): Promise<{ bus: ChildProcess; address: string }> {
  for (const folder of ["runtime", "data", "config"]) mkdirSync(join(home, folder), { mode: 0o700 });
  const bus = spawn(
    "dbus-run-session",
    [
      "--",
      "sh",
      "-c",
      'printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1; echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep 600',
    ],
    {
      detached: true,
      stdio: ["ignore", "pipe", "inherit"],
      env: {
        ...process.env,
        HOME: home,
        XDG_RUNTIME_DIR: join(home, "runtime"),
        XDG_DATA_HOME: join(home, "data"),
        XDG_CONFIG_HOME: join(home, "config"),
      },
    },
  );
  const address = await new Promise<string>((resolve, reject) => {
    let text = "";
    bus.stdout?.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    bus.once("exit", () => reject(new Error("the keyring's bus did not start")));
  });
  return { bus, address };
}

// A loopback stand-in for the local model server, which saving a profile never needs to reach.
async function startModelServer(): Promise<{ server: Server; endpoint: string; requests: string[] }> {
  const requests: string[] = [];
  const server = createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return { server, endpoint: `http://127.0.0.1:${port}/v1`, requests };
}

const registryEntries = (configHome: string): number => {
  const file = join(configHome, "com.dovek.pelmor", "instance-registry.json");
  if (!existsSync(file)) return 0;
  try {
    return Object.keys((JSON.parse(readFileSync(file, "utf8")) as { instances: object }).instances).length;
  } catch {
    return 0;
  }
};

// Records the announcements a window hears, in window.aiAnnouncements.
const recordAnnouncementsScript = `
  const done = arguments[0];
  window.aiAnnouncements = [];
  const names = ["ai-configuration-updated", "instance-settings-updated"];
  Promise.all(names.map((name) => window.pelmorShell.listen(name, (event) => {
    window.aiAnnouncements.push([event.event, event.payload]);
  }))).then(() => done(true), (error) => done(String(error)));`;

const announcements = (program: Program) =>
  program.session.execute<[string, unknown][]>("return window.aiAnnouncements;");

interface View {
  enabled: boolean;
  selectedProfileId: string;
  provider: string;
  endpoint: string;
  model: string;
  hasApiKey: boolean;
  configured: boolean;
  profiles: { id: string; name: string; provider: string; endpoint: string; model: string }[];
}

describe("AI configuration across instances", { skip: haveKeyring ? false : "no keyring daemon" }, () => {
  let keyringHome: string;
  let configHome: string;
  let bus: ChildProcess;
  let modelServer: Awaited<ReturnType<typeof startModelServer>>;
  let saving: Program;
  let other: Program;

  before(async () => {
    keyringHome = mkdtempSync(join(tmpdir(), "pelmor-keyring-"));
    configHome = mkdtempSync(join(tmpdir(), "pelmor-ai-instances-"));
    const started = await startKeyringBus(keyringHome);
    bus = started.bus;
    modelServer = await startModelServer();
    const env = { XDG_CONFIG_HOME: configHome, DBUS_SESSION_BUS_ADDRESS: started.address };
    saving = await launchProgram({ env });
    other = await launchProgram({ env });
    await waitUntil("both instances registered", () => registryEntries(configHome) === 2);
    for (const program of [saving, other]) {
      assert.equal(await program.session.executeAsync(recordAnnouncementsScript), true);
    }
  });
  after(async () => {
    await other?.stop();
    await saving?.stop();
    modelServer?.server.close();
    if (bus?.pid) {
      try {
        process.kill(-bus.pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    for (const pid of processesAtHome(keyringHome)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    rmSync(configHome, { recursive: true, force: true });
    rmSync(keyringHome, { recursive: true, force: true });
  });

  it("announces a saved Ollama profile in its windows and the other instance shows it", async () => {
    const saved = await invoke(saving.session, "save_ai_configuration", {
      request: {
        enabled: true,
        profileName: "Local",
        provider: "Ollama",
        endpoint: modelServer.endpoint,
        model: "llama3",
        reasoningPreference: "Automatic",
      },
    });
    assert.equal(saved.ok, true, JSON.stringify(saved.error));
    const view = saved.value as View;
    assert.equal(view.provider, "Ollama");
    assert.equal(view.profiles.length, 1);
    const id = view.selectedProfileId;
    assert.match(id, /^profile-[0-9a-f]+$/);

    await waitUntil("the other instance told", async () =>
      (await announcements(other)).some(([name]) => name === "instance-settings-updated"),
    );
    const shown = await invoke(other.session, "get_ai_configuration", {});
    assert.equal(shown.ok, true, JSON.stringify(shown.error));
    const otherView = shown.value as View;
    assert.equal(otherView.selectedProfileId, id);
    assert.deepEqual(
      otherView.profiles.map(({ id, name, provider, endpoint, model }) => ({ id, name, provider, endpoint, model })),
      [{ id, name: "Local", provider: "Ollama", endpoint: modelServer.endpoint, model: "llama3" }],
    );
    assert.equal(otherView.enabled, true);
    assert.equal(otherView.hasApiKey, false);
    assert.equal(otherView.configured, true);

    // The saving instance's own windows heard the change once, and nothing came back to it.
    assert.deepEqual(await announcements(saving), [["ai-configuration-updated", null]]);
    assert.deepEqual(modelServer.requests, []);
  });
});
