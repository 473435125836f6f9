// Imported first by a test file whose program talks to loopback stand-ins of remote servers: the
// file then runs again in a network namespace of its own, where only its own loopback interface
// exists. Its stand-ins are all the program can reach, and a request meant for the Internet fails
// at once instead of leaving the machine.

import { spawnSync } from "node:child_process";

const marker = "PELMOR_E2E_PRIVATE_NETWORK";

if (process.env[marker] !== "1") {
  // As root a network namespace alone; otherwise inside a user namespace that maps this user to root.
  const isolation = process.getuid?.() === 0 ? ["--net"] : ["--user", "--map-root-user", "--net"];
  const run = spawnSync(
    "unshare",
    [
      ...isolation,
      "sh",
      "-c",
      'ip link set lo up && exec "$0" "$@"',
      process.execPath,
      ...process.execArgv,
      ...process.argv.slice(1),
    ],
    { stdio: "inherit", env: { ...process.env, [marker]: "1" } },
  );
  if (run.error) console.error(`could not start a network namespace: ${run.error.message}`);
  process.exit(run.status ?? 1);
}
