// With PELMOR_E2E_PRIVATE_DISPLAY=1 (run.sh sets it for the files that run side by side), the test
// file's process gets an X server and a home folder of its own, so that windows, the root window's
// tree and whatever tools write under the home belong to one file's programs only.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Readable } from "node:stream";

if (process.env.PELMOR_E2E_PRIVATE_DISPLAY === "1") {
  // -displayfd picks a free display and writes its number; -noreset keeps the server when its last
  // client leaves, since the next program may connect during a reset and be turned away.
  const server = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset", "-auth", "/dev/null"],
    {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    },
  );
  let log = "";
  server.stderr?.on("data", (chunk: Buffer) => (log += chunk.toString()));
  const display = await new Promise<string>((resolve, reject) => {
    let text = "";
    (server.stdio[3] as Readable).on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    server.once("exit", () => reject(new Error(`Xvfb did not start: ${log}`)));
  });
  // The server must not keep the test process alive: it ends with the process.
  server.stdio[3]?.destroy();
  server.stderr?.destroy();
  server.unref();
  const home = mkdtempSync(join(tmpdir(), "pelmor-e2e-file-"));
  process.env.DISPLAY = `:${display}`;
  process.env.HOME = home;
  delete process.env.WAYLAND_DISPLAY;
  const stop = () => {
    server.kill();
    rmSync(home, { recursive: true, force: true });
  };
  process.once("exit", stop);
  for (const signal of ["SIGINT", "SIGTERM"] as const) {
    process.once(signal, () => {
      stop();
      process.exit(1);
    });
  }
}
