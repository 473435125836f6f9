// What the main-window look tests share: the theme and text scale changed the way the settings
// window changes them, page scripts that read the colours and boxes of the drawn controls, and an
// X capture of a window read as pixels (and written out as a PNG image to look at).

import { execFileSync } from "node:child_process";
import * as zlib from "node:zlib";

import { invoke, type Session, waitForLaidOut } from "./webdriver.ts";

/** Stores the theme mode and the text scale and announces them, as the settings window's Save does. */
/** The themes and text scales a window is looked at in. */
export const looks = [
  ["Light", 1],
  ["Dark", 1],
  ["Light", 1.2],
  ["Dark", 1.2],
] as const;

export async function applyLook(session: Session, themeMode: "Light" | "Dark", uiTextScale: number): Promise<void> {
  await invoke(session, "set_theme_mode", { themeMode });
  const stored = await invoke(session, "set_ui_text_scale", { uiTextScale });
  if (!stored.ok) throw new Error(`set_ui_text_scale: ${JSON.stringify(stored.error)}`);
  await session.execute("window.pelmorShell.emit('settings-updated', arguments[0]);", stored.value);
  const theme = themeMode.toLowerCase();
  await session.waitFor(`the ${theme} theme at ${uiTextScale}`, () =>
    session.execute<boolean>(
      `const root = document.documentElement;
       return root.dataset.theme === arguments[0] && root.style.getPropertyValue("--text-scale") === arguments[1];`,
      theme,
      String(uiTextScale),
    ),
  );
  // The toast that announces the change would cover part of the window.
  await session.waitFor(
    "the settings toast to go",
    async () => !(await session.execute<boolean>("return !!document.querySelector('.toast--visible');")),
    30000,
  );
}

// Colour arithmetic shared by the page scripts: computed colours as [r, g, b, a], composited over
// what lies behind them, and the contrast ratio of two opaque colours.
const colourFunctions = `
  const parse = (text) => {
    // A mixed colour is given as color(srgb r g b / a), each part from 0 to 1.
    const srgb = text.match(/color\\(srgb ([^)]+)\\)/);
    if (srgb) {
      const parts = srgb[1].split(/[ /]+/).filter(Boolean).map(Number);
      return [parts[0] * 255, parts[1] * 255, parts[2] * 255, parts.length > 3 ? parts[3] : 1];
    }
    const m = text.match(/rgba?\\(([^)]+)\\)/);
    if (!m) return [0, 0, 0, 0];
    const parts = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
  };
  const over = (top, bottom) => {
    const a = top[3] + bottom[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a).concat([a]);
  };
  const luminance = (c) => {
    const lin = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
  };
  const contrast = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  // The colour an element's box shows: its own background over its ancestors', down to the page's.
  const backgroundOf = (element) => {
    const layers = [];
    for (let node = element; node && node.nodeType === 1; node = node.parentElement) {
      layers.push(parse(getComputedStyle(node).backgroundColor));
    }
    let colour = [255, 255, 255, 1];
    for (const layer of layers.reverse()) colour = over(layer, colour);
    return colour;
  };
  const describe = (element) =>
    element.tagName.toLowerCase() + (element.className && typeof element.className === "string" ? "." + element.className.trim().split(/\\s+/).join(".") : "") +
    (element.type ? "[" + element.type + "]" : "") + " " + JSON.stringify((element.textContent || element.placeholder || "").trim().slice(0, 30));
`;

/** One control that fails a contrast rule, with what was measured. */
export interface ColourFailure {
  control: string;
  rule: string;
  ratio: number;
}

/**
 * Reads, for every control in view (buttons, check boxes, radio buttons, text fields, selects, text
 * areas and the title bar's search box) and every open dialog, its text against its background
 * (at least 4.5:1) and a drawn border against its background (at least 3:1). Disabled controls are
 * left out, as the contrast rules leave them out. Answers the failures, the number of controls of
 * each kind read, and the document's colour scheme.
 */
export const readControlColours = async (session: Session) =>
  (await waitForLaidOut(session)) &&
  session.execute<{ failures: ColourFailure[]; kinds: Record<string, number>; colorScheme: string }>(`
    ${colourFunctions}
    const failures = [];
    const kinds = {};
    const kindOf = (element) => {
      if (element.matches(".dialog, [role=dialog], [role=alertdialog]")) return "dialog";
      if (element.matches(".titlebar__search")) return "input";
      if (element.tagName === "INPUT") return element.type === "checkbox" || element.type === "radio" ? element.type : "input";
      return element.tagName.toLowerCase();
    };
    const shown = (element) => {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return false;
      for (let node = element; node; node = node.parentElement) {
        const style = getComputedStyle(node);
        if (style.visibility === "hidden" || style.display === "none" || Number(style.opacity) < 1) return false;
      }
      return true;
    };
    const controls = document.querySelectorAll("button, input, select, textarea, .titlebar__search, .dialog, [role=dialog], [role=alertdialog]");
    for (const element of controls) {
      if (!shown(element) || element.disabled || element.getAttribute("aria-disabled") === "true") continue;
      const kind = kindOf(element);
      kinds[kind] = (kinds[kind] || 0) + 1;
      const style = getComputedStyle(element);
      const background = backgroundOf(element);
      const text = over(parse(style.color), background);
      const hasText = kind !== "checkbox" && kind !== "radio";
      if (hasText) {
        const ratio = contrast(text, background);
        if (ratio < 4.5) failures.push({ control: describe(element), rule: "text", ratio });
      }
      const width = parseFloat(style.borderTopWidth);
      const border = parse(style.borderTopColor);
      if (style.borderTopStyle !== "none" && width > 0 && border[3] > 0) {
        const drawn = over(border, background);
        const same = drawn.slice(0, 3).every((value, i) => Math.abs(value - background[i]) < 1);
        const ratio = contrast(drawn, background);
        if (!same && ratio < 3) failures.push({ control: describe(element), rule: "border", ratio });
      }
    }
    return { failures, kinds, colorScheme: getComputedStyle(document.documentElement).colorScheme };
  `);

/**
 * Reads the quiet texts of the window that are not controls (hunk headers, line numbers, the diff's
 * status bar, the commit box's hints and counter, section counts, the Log's hashes and times, the
 * submodule and conflict rows' marks) at
 * least 4.5:1 against what lies behind them, and every disabled control in view, its text at least
 * 3:1, with the control's opacity applied to its text and its background. Answers the failures and
 * how many of each were read.
 */
export const readQuietColours = (session: Session) =>
  session.execute<{ failures: ColourFailure[]; texts: number; disabled: number }>(`
    ${colourFunctions}
    const failures = [];
    const visible = (element) => {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || box.bottom < 0 || box.top > innerHeight) return false;
      for (let node = element; node; node = node.parentElement) {
        const style = getComputedStyle(node);
        if (style.visibility === "hidden" || style.display === "none") return false;
      }
      return (element.textContent || "").trim() !== "";
    };
    const opacityOf = (element) => {
      let opacity = 1;
      for (let node = element; node && node.nodeType === 1; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
      return opacity;
    };
    const quiet = [
      ".diff-panel__hunk-text", ".diff-line__number", ".diff-panel__statusbar", ".commit-box__hints span",
      ".commit-box__counter", ".staging__folder-count", ".staging__empty", ".log-view__meta",
      ".log-view__empty", ".diff-panel__placeholder", ".app__empty-recent-path", ".titlebar__repo--empty",
      ".submodule-row__state", ".staging__conflict-badge",
    ];
    let texts = 0;
    for (const element of document.querySelectorAll(quiet.join(","))) {
      if (!visible(element)) continue;
      texts += 1;
      const background = backgroundOf(element);
      const ratio = contrast(over(parse(getComputedStyle(element).color), background), background);
      if (ratio < 4.5) failures.push({ control: describe(element), rule: "quiet text", ratio });
    }
    let disabled = 0;
    for (const element of document.querySelectorAll("button:disabled, input:disabled, select:disabled, textarea:disabled")) {
      if (!visible(element) && !(element.value || element.placeholder)) continue;
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      disabled += 1;
      const opacity = opacityOf(element);
      const behind = element.parentElement ? backgroundOf(element.parentElement) : [255, 255, 255, 1];
      const own = parse(getComputedStyle(element).backgroundColor);
      const background = over([own[0], own[1], own[2], own[3] * opacity], behind);
      const text = parse(getComputedStyle(element).color);
      const drawn = over([text[0], text[1], text[2], text[3] * opacity], background);
      const ratio = contrast(drawn, background);
      if (ratio < 3) failures.push({ control: describe(element), rule: "disabled text", ratio });
    }
    return { failures, texts, disabled };
  `);

/** One element of a header that does not fit. */
export interface ClipFailure {
  area: string;
  control: string;
  problem: string;
}

/**
 * Reads every button, field and placeholder of the title bar, the Changes tab's strip, section
 * headers and commit box, and the diff panel's header and hunk headers: each must lie inside its
 * area, each area inside the window, and no text may be cut (a button's or field's content wider
 * than its box, a placeholder wider than its field).
 */
export const readClipping = async (session: Session) =>
  (await waitForLaidOut(session)) &&
  session.execute<{ failures: ClipFailure[]; read: number }>(`
    ${colourFunctions}
    const failures = [];
    let read = 0;
    const areas = [".titlebar", ".centre__tabs", ".staging__section-header", ".commit-box", ".diff-panel__header", ".diff-panel__hunk-bar"];
    const inside = (inner, outer) =>
      inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
    const view = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
    for (const selector of areas) {
      for (const area of document.querySelectorAll(selector)) {
        const areaBox = area.getBoundingClientRect();
        if (areaBox.width === 0) continue;
        if (!inside(areaBox, view)) failures.push({ area: selector, control: "", problem: "area outside the window" });
        for (const element of area.querySelectorAll("button, input, textarea, select")) {
          const box = element.getBoundingClientRect();
          if (box.width === 0 && box.height === 0) continue;
          read += 1;
          if (!inside(box, areaBox)) failures.push({ area: selector, control: describe(element), problem: "outside its area" });
          if (element.scrollWidth > element.clientWidth + 1) {
            failures.push({ area: selector, control: describe(element), problem: "text cut: " + element.scrollWidth + " > " + element.clientWidth });
          }
          // A one-line field shows its placeholder where its text would go: with the placeholder
          // as its text for a moment (no input event, so the page does not see it), the field
          // scrolls when the placeholder is cut.
          if (element.tagName === "INPUT" && element.placeholder && element.value === "") {
            element.value = element.placeholder;
            const [scrolled, room] = [element.scrollWidth, element.clientWidth];
            element.value = "";
            if (scrolled > room + 1) failures.push({ area: selector, control: describe(element), problem: "placeholder cut: " + scrolled + " > " + room });
          }
        }
      }
    }
    return { failures, read };
  `);

/** The sizes that follow the text scale: a check box, a title bar icon, button text, in px. */
export const readScaledSizes = async (session: Session) =>
  (await waitForLaidOut(session)) &&
  session.execute<Record<string, number>>(`
    const size = (selector, read) => { const e = document.querySelector(selector); return e ? read(e) : 0; };
    return {
      checkbox: size(".file-row input[type=checkbox]", (e) => e.getBoundingClientRect().width),
      amendCheckbox: size(".commit-box__amend input", (e) => e.getBoundingClientRect().width),
      icon: size(".titlebar__icon svg", (e) => e.getBoundingClientRect().width),
      avatar: size(".titlebar__avatar", (e) => e.getBoundingClientRect().width),
      commitButtonText: size(".commit-box__primary", (e) => parseFloat(getComputedStyle(e).fontSize)),
      sectionButtonText: size(".staging__section-actions button", (e) => parseFloat(getComputedStyle(e).fontSize)),
      compareButtonText: size(".diff-panel__toolbar button", (e) => parseFloat(getComputedStyle(e).fontSize)),
      hunkButtonText: size(".diff-hunk__stage-btn", (e) => parseFloat(getComputedStyle(e).fontSize)),
    };
  `);

/** A captured window: its size and the colour of each pixel. */
export interface Capture {
  width: number;
  height: number;
  rgb(x: number, y: number): [number, number, number];
}

/** Reads the X window dump format (ZPixmap, 24 or 32 bits a pixel) that `xwd` writes. */
export function readXwd(data: Buffer): Capture {
  const field = (index: number) => data.readUInt32BE(index * 4);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] = [0, 4, 5, 7, 11, 12, 19].map(
    field,
  );
  const masks = [field(14), field(15), field(16)];
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) throw new Error(`xwd: ${bitsPerPixel} bits a pixel`);
  const bytes = bitsPerPixel / 8;
  const start = headerSize + colours * 12;
  const shifts = masks.map((mask) => Math.log2(mask & -mask));
  return {
    width,
    height,
    rgb(x, y) {
      const offset = start + y * bytesPerLine + x * bytes;
      const pixel = byteOrder === 0 ? data.readUIntLE(offset, bytes) : data.readUIntBE(offset, bytes);
      return masks.map((mask, i) => (pixel & mask) >>> shifts[i]) as [number, number, number];
    },
  };
}

/** Captures the X window with this id as the X server shows it. */
export const captureWindow = (id: string) =>
  readXwd(execFileSync("xwd", ["-id", id, "-silent"], { maxBuffer: 64 << 20 }));

/** A captured window as a PNG image: 8-bit RGB rows, each without a filter. */
export function pngOf(capture: Capture): Buffer {
  const rows = Buffer.alloc((capture.width * 3 + 1) * capture.height);
  for (let y = 0; y < capture.height; y += 1) {
    for (let x = 0; x < capture.width; x += 1) {
      const at = y * (capture.width * 3 + 1) + 1 + x * 3;
      [rows[at], rows[at + 1], rows[at + 2]] = capture.rgb(x, y);
    }
  }
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const frame = Buffer.alloc(4);
    frame.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([frame, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(capture.width, 0);
  header.writeUInt32BE(capture.height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A connected patch of light pixels: its bounding box and the number of pixels in it. */
export interface LightRegion {
  x: number;
  y: number;
  width: number;
  height: number;
  pixels: number;
}

const lin = (value: number) => {
  const v = value / 255;
  return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
};

/**
 * The patches of light pixels (relative luminance at least `threshold`) outside the rectangles
 * given that are larger than `maxPixels` or solid (a filled block at least `solidSide` pixels on
 * each side); pixels touching side by side or above one another belong to one patch. Text is made
 * of small, hollow patches, one glyph or a few; a button or a check box painted in a light theme's
 * colours is one large or solid patch.
 */
export function largeLightRegions(
  capture: Capture,
  options: {
    threshold: number;
    maxPixels: number;
    solidSide: number;
    exclude?: { x: number; y: number; width: number; height: number }[];
  },
): LightRegion[] {
  const { width, height } = capture;
  const light = new Uint8Array(width * height);
  const excluded = (x: number, y: number) =>
    (options.exclude ?? []).some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const [r, g, b] = capture.rgb(x, y);
      if (0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b) >= options.threshold && !excluded(x, y))
        light[y * width + x] = 1;
    }
  }
  const regions: LightRegion[] = [];
  const stack: number[] = [];
  for (let start = 0; start < light.length; start += 1) {
    if (light[start] !== 1) continue;
    light[start] = 2;
    stack.push(start);
    let [left, top, right, bottom, pixels] = [width, height, 0, 0, 0];
    while (stack.length > 0) {
      const at = stack.pop() as number;
      const x = at % width;
      const y = (at - x) / width;
      pixels += 1;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
      for (const next of [
        x > 0 ? at - 1 : -1,
        x < width - 1 ? at + 1 : -1,
        y > 0 ? at - width : -1,
        y < height - 1 ? at + width : -1,
      ]) {
        if (next >= 0 && light[next] === 1) {
          light[next] = 2;
          stack.push(next);
        }
      }
    }
    const [boxWidth, boxHeight] = [right - left + 1, bottom - top + 1];
    const solid =
      boxWidth >= options.solidSide && boxHeight >= options.solidSide && pixels >= 0.85 * boxWidth * boxHeight;
    if (pixels > options.maxPixels || solid)
      regions.push({ x: left, y: top, width: boxWidth, height: boxHeight, pixels });
  }
  return regions;
}
