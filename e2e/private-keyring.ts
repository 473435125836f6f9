// An unlocked keyring daemon on the session bus the end-to-end run made for itself (run.sh starts
// every test under dbus-run-session), with a home of its own, so that no test reads or writes the
// user's keyring; and what secret-tool finds in it. It stays on the bus until the run ends and the
// bus with it: the programs of the test files running beside this one share the bus, and once the
// keyring they saw was gone the bus would start the keyring of the user's home for them, locked,
// and they would wait for its password prompt.

import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { waitUntil } from "./webdriver.ts";

export interface PrivateKeyring {
  // Every secret stored under the attribute `service` with this value.
  secrets(service: string): string[];
}

function search(service: string): string {
  try {
    return execFileSync("secret-tool", ["search", "--all", "--unlock", "service", service], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "pipe"],
    });
  } catch {
    return "";
  }
}

export async function startPrivateKeyring(): Promise<PrivateKeyring> {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error("the keyring needs the run's private session bus");
  const home = mkdtempSync(join(tmpdir(), "pelmor-e2e-keyring-"));
  for (const folder of ["data", "config", "runtime"]) mkdirSync(join(home, folder), { mode: 0o700 });
  const daemon: ChildProcess = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    stdio: ["pipe", "ignore", "inherit"],
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_RUNTIME_DIR: join(home, "runtime"),
    },
  });
  // The login keyring is made, and unlocked, with the password read from standard input.
  daemon.stdin?.end("test");
  daemon.unref();
  // Its home goes with the process that made it, whatever the daemon still holds in memory.
  process.on("exit", () => rmSync(home, { recursive: true, force: true }));
  // Asked before the daemon owns its name, the bus would start another one of its own accord, in
  // the user's home and with a locked keyring; so the name is looked up without activating it.
  await waitUntil("the keyring daemon on the bus", () => {
    try {
      const reply = execFileSync(
        "dbus-send",
        [
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner",
          "string:org.freedesktop.secrets",
        ],
        { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] },
      );
      return reply.includes("boolean true");
    } catch {
      return false;
    }
  });
  return {
    secrets(service) {
      return [...search(service).matchAll(/^secret = (.*)$/gm)].map((match) => match[1]);
    },
  };
}
