// The unlocked keyring daemon that run.sh puts on the run's session bus, in a home of its own, so
// that no test reads or writes the user's keyring; and what secret-tool finds in it. It is started
// before any test: the programs of the files running side by side share the bus, and a keyring the
// bus started on demand for one of them would be the user's own, locked, holding the name.

import { execFileSync } from "node:child_process";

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
  if (!process.env.PELMOR_E2E_KEYRING_HOME) throw new Error("the keyring is started by run.sh on the run's bus");
  // Looked up without activating it: asked before the daemon owns its name, the bus would start
  // another one of its own accord.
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
