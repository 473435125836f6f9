// What the secondary windows show in the first frame after the X server maps them: with the dark
// mode stored by the pages on a light desktop, dark from the start, never a white flash.

import assert from "node:assert/strict";
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { invoke, launchProgram, type Program, subWindows, waitForMainWindow } from "./webdriver.ts";

interface Image {
  width: number;
  height: number;
  // [red, green, blue] of each pixel, row by row.
  pixels: [number, number, number][];
}

// Decodes the ZPixmap true-colour dump that `xwd` writes.
function decodeXwd(data: Buffer): Image {
  const field = (index: number) => data.readUInt32BE(index * 4);
  const [headerSize, , format, , width, height, , byteOrder, , , , bitsPerPixel, bytesPerLine] = Array.from(
    { length: 13 },
    (_, i) => field(i),
  );
  const [redMask, greenMask, blueMask] = [field(14), field(15), field(16)];
  const colourCount = field(19);
  if (format !== 2 || (bitsPerPixel !== 24 && bitsPerPixel !== 32)) {
    throw new Error(`unexpected dump: format ${format}, ${bitsPerPixel} bits`);
  }
  const channel = (pixel: number, mask: number) => {
    const shift = Math.log2(mask & -mask);
    return Math.round((((pixel & mask) >>> shift) * 255) / (mask >>> shift));
  };
  const start = headerSize + colourCount * 12;
  const pixels: [number, number, number][] = [];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const offset = start + y * bytesPerLine + (x * bitsPerPixel) / 8;
      const pixel =
        byteOrder === 0 ? data.readUIntLE(offset, bitsPerPixel / 8) : data.readUIntBE(offset, bitsPerPixel / 8);
      pixels.push([channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask)]);
    }
  }
  return { width, height, pixels };
}

const windowName = (id: string) => {
  try {
    return execFileSync("xprop", ["-id", id, "WM_NAME"], { encoding: "utf8" }).match(/= "(.*)"$/m)?.[1] ?? null;
  } catch {
    return null;
  }
};

/**
 * Watches the root window for top-level windows being mapped and dumps each one the moment the
 * server reports it, before anything else can paint it.
 */
class FirstFrames {
  private readonly watcher: ChildProcess;
  private readonly frames: { id: string; image: Buffer }[] = [];
  private pending = "";

  constructor() {
    this.watcher = spawn("xev", ["-root", "-event", "substructure"], { stdio: ["ignore", "pipe", "ignore"] });
    this.watcher.stdout!.setEncoding("utf8");
    this.watcher.stdout!.on("data", (chunk: string) => {
      this.pending += chunk;
      const mapped = /MapNotify event[^\n]*\n\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+), override NO/g;
      let consumed = 0;
      for (const match of this.pending.matchAll(mapped)) {
        consumed = match.index + match[0].length;
        try {
          this.frames.push({
            id: match[1],
            image: execFileSync("xwd", ["-silent", "-id", match[1]], { maxBuffer: 64 << 20 }),
          });
        } catch {
          // The window went away again before it could be dumped.
        }
      }
      this.pending = this.pending.slice(consumed);
    });
  }

  // The first frame of the window with the title, once it has been mapped.
  async of(title: string, timeoutMs = 30000): Promise<Image> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const frame = this.frames.find((candidate) => windowName(candidate.id) === title);
      if (frame) return decodeXwd(frame.image);
      if (Date.now() > deadline) {
        throw new Error(`${title} was not mapped; mapped: ${this.frames.map((f) => windowName(f.id)).join(", ")}`);
      }
      await sleep(50);
    }
  }

  stop() {
    this.watcher.kill();
  }
}

// The share of pixels at least as light as the light theme's page background.
const lightShare = (image: Image) =>
  image.pixels.filter(([r, g, b]) => Math.min(r, g, b) >= 0xe0).length / image.pixels.length;

describe("the first frame of the secondary windows", () => {
  let program: Program;
  let frames: FirstFrames;
  let backdrop: ChildProcess | undefined;
  before(async () => {
    program = await launchProgram();
    await waitForMainWindow(program.session);
    frames = new FirstFrames();
  });
  after(async () => {
    backdrop?.kill();
    frames?.stop();
    await program?.stop();
  });

  it("is dark in every themed window when the pages stored the dark mode on a light desktop", async () => {
    const { session } = program;
    assert.deepEqual(await invoke(session, "get_system_theme_hint"), { ok: true, value: "light" });
    // The main window hands the stored mode to the back end when it starts.
    await session.execute(`localStorage.setItem("pelmor.themeMode", "Dark"); location.reload();`);
    await session.waitFor("the stored mode in the settings", async () => {
      const settings = (await invoke(session, "get_settings")).value as { themeMode?: string } | undefined;
      return settings?.themeMode === "Dark";
    });
    // A white window over everything else: a window that maps without painting itself shows it.
    backdrop = spawn("xev", ["-geometry", "1920x1080+0+0", "-name", "light desktop"], { stdio: "ignore" });
    assert.ok(lightShare(await frames.of("light desktop")) > 0.9);

    for (const window of [subWindows.settings, subWindows.cloneRepository, subWindows.about, subWindows.resultLog]) {
      assert.deepEqual(await invoke(session, "open_sub_window", window), { ok: true, value: null }, window.label);
      const image = await frames.of(window.title);
      assert.deepEqual([image.width, image.height], [window.width, window.height], window.label);
      const share = lightShare(image);
      assert.ok(share < 0.05, `${window.label}: ${(share * 100).toFixed(1)} % of the first frame is light`);
    }
  });
});
