// Pictures of a window for a person to look at, written only when PELMOR_E2E_SCREENSHOTS names a
// folder: each state in the light and the dark theme, at text scale 1.0 and 1.2.

import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";

import { applyLook, captureWindow, type Capture, looks } from "./look.ts";
import { type Session, waitForLaidOut } from "./webdriver.ts";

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
    await waitForLaidOut(session);
    if (capture) capture(file);
    else writeFileSync(file, Buffer.from(await session.screenshot(), "base64"));
  }
  await applyLook(session, "Light", 1);
}

/** The X window with this id as it is now, in one look only: for a window that follows no change of the look. */
export function shootXWindow(id: string, name: string): void {
  const into = folder();
  if (into) captureXWindow(id, join(into, `${name}.png`));
}

/** An 8-bit RGB PNG of the capture. */
function png(capture: Capture): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(capture.width, 0);
  header.writeUInt32BE(capture.height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((capture.width * 3 + 1) * capture.height);
  for (let y = 0; y < capture.height; y += 1) {
    const start = y * (capture.width * 3 + 1);
    for (let x = 0; x < capture.width; x += 1) rows.set(capture.rgb(x, y), start + 1 + x * 3);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Writes the X window with this id as a PNG file. */
export function captureXWindow(id: string, file: string): void {
  writeFileSync(file, png(captureWindow(id)));
}
