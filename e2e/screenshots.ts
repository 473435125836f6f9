// Pictures of a window for a person to look at, written only when PELMOR_E2E_SCREENSHOTS names a
// folder: each state in the light and the dark theme, at text scale 1.0 and 1.2.

import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { applyLook } from "./look.ts";
import type { Session } from "./webdriver.ts";

const looks = [
  ["Light", 1],
  ["Dark", 1],
  ["Light", 1.2],
  ["Dark", 1.2],
] as const;

const folder = () => {
  const named = process.env.PELMOR_E2E_SCREENSHOTS;
  if (named) mkdirSync(named, { recursive: true });
  return named;
};

/**
 * The web view in each look, as `<name>-<light|dark>-<scale>.png`, and the look given back as
 * Light at 1.0 afterwards. `capture` takes the picture instead of the web view's own (an X window).
 */
export async function shoot(session: Session, name: string, capture?: (file: string) => void): Promise<void> {
  const into = folder();
  if (!into) return;
  for (const [mode, scale] of looks) {
    await applyLook(session, mode, scale);
    const file = join(into, `${name}-${mode.toLowerCase()}-${scale.toFixed(1)}.png`);
    if (capture) capture(file);
    else writeFileSync(file, Buffer.from(await session.screenshot(), "base64"));
  }
  await applyLook(session, "Light", 1);
}

/** Writes the X window with this id as a PNG file. */
export function captureXWindow(id: string, file: string): void {
  const dump = execFileSync("xwd", ["-id", id, "-silent"], { maxBuffer: 64 << 20 });
  execFileSync("convert", ["xwd:-", file], { input: dump });
}
