// A page script that reads whether a user can see and reach every control and every named text of
// the window as it stands: each button, link, tab, check box, radio button and select, and each
// row's name, path or tag name.

import { type Session, waitForLaidOut } from "./webdriver.ts";

/** One element a user cannot see whole or reach, and why. */
export interface ReachFailure {
  element: string;
  problem: string;
}

export interface ReachReport {
  failures: ReachFailure[];
  /** How many elements of each kind were read: controls, and named texts by their class. */
  read: Record<string, number>;
  /** How many of each kind showed whole before anything was scrolled. */
  shown: Record<string, number>;
}

// The texts that name what a row shows. Readable means at least a few characters of it, or all of
// it when it is shorter.
const namedTexts = [
  ".sidebar__name",
  ".file-row__path",
  ".staging__conflict-path",
  ".submodule-row__path",
  ".log-row__subject",
  ".result-log__message",
];

const script = `
  const [namedSelectors] = arguments;
  const controls = "button, a[href], [role=tab], input[type=checkbox], input[type=radio], select";
  const rowSelector = ".virtual-list__row, li, tr, [role=row]";
  const failures = [];
  const read = {};
  const seen = new Set();
  const describe = (element) => {
    const classes = typeof element.className === "string" && element.className.trim()
      ? "." + element.className.trim().split(/\\s+/).join(".") : "";
    const text = (element.textContent || element.getAttribute("aria-label") || element.title || "").trim().slice(0, 40);
    return element.tagName.toLowerCase() + classes + " " + JSON.stringify(text);
  };
  const fail = (element, problem) => {
    const key = describe(element) + " " + problem;
    if (seen.has(key)) return;
    seen.add(key);
    failures.push({ element: describe(element), problem });
  };
  const hidden = (element) => {
    if (element.getClientRects().length === 0) return true;
    // What a closed disclosure holds besides its summary is not drawn, whatever boxes it has.
    const closed = element.closest("details:not([open])");
    if (closed && !closed.querySelector(":scope > summary")?.contains(element)) return true;
    for (let node = element; node && node.nodeType === 1; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.visibility === "hidden" || style.display === "none" || Number(style.opacity) === 0) return true;
    }
    return false;
  };
  // While a modal dialog is open, only what it holds can be reached.
  const modals = [...document.querySelectorAll("[aria-modal=true], .dialog-backdrop")].filter((m) => !hidden(m));
  const scope = modals.length > 0 ? modals[modals.length - 1] : document;
  const clips = (style, axis) => style["overflow" + axis] !== "visible";
  const scrolls = (style, axis) => ["auto", "scroll"].includes(style["overflow" + axis]);
  // The part of an element's padding box that shows its content, without its scroll bars.
  const clientBox = (element) => {
    const box = element.getBoundingClientRect();
    const left = box.left + element.clientLeft;
    const top = box.top + element.clientTop;
    return { left, top, right: left + element.clientWidth, bottom: top + element.clientHeight };
  };
  const restore = new Map();
  // Scrolls every scrolling ancestor, nearest first, as little as brings the element into its view,
  // as a user would; containers that clip without scrolling stay where they are.
  const bringIntoView = (element) => {
    for (let node = element.parentElement; node && node !== document.documentElement; node = node.parentElement) {
      const style = getComputedStyle(node);
      const [y, x] = [scrolls(style, "Y"), scrolls(style, "X")];
      if (!x && !y) continue;
      if (!restore.has(node)) restore.set(node, [node.scrollTop, node.scrollLeft]);
      const box = element.getBoundingClientRect();
      const view = clientBox(node);
      if (y) {
        if (box.top < view.top) node.scrollTop -= view.top - box.top;
        else if (box.bottom > view.bottom) node.scrollTop += Math.min(box.bottom - view.bottom, box.top - view.top);
      }
      if (x) {
        if (box.left < view.left) node.scrollLeft -= view.left - box.left;
        else if (box.right > view.right) node.scrollLeft += Math.min(box.right - view.right, box.left - view.left);
      }
    }
  };
  // Whether the element shows whole where it is, before anything is scrolled.
  const inView = (element) => {
    const box = element.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return false;
    for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (!clips(style, "X") && !clips(style, "Y")) continue;
      const view = clientBox(node);
      if (box.left < view.left - 0.5 || box.right > view.right + 0.5 || box.top < view.top - 0.5 || box.bottom > view.bottom + 0.5) return false;
    }
    return box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight + 0.5 && box.right <= window.innerWidth + 0.5;
  };
  const shown = {};
  const check = (element, kind) => {
    read[kind] = (read[kind] || 0) + 1;
    bringIntoView(element);
    const box = element.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) {
      fail(element, "no size: " + Math.round(box.width) + " × " + Math.round(box.height));
      return;
    }
    const within = (outer, axis) =>
      axis === "X" ? box.left >= outer.left - 1 && box.right <= outer.right + 1
                   : box.top >= outer.top - 1 && box.bottom <= outer.bottom + 1;
    const window_ = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
    if (!within(window_, "X") || !within(window_, "Y")) fail(element, "outside the window");
    for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) {
      const style = getComputedStyle(node);
      for (const axis of ["X", "Y"]) {
        if (clips(style, axis) && !within(clientBox(node), axis)) {
          fail(element, (scrolls(style, axis) ? "outside its scrolling container " : "cut off by ") + describe(node) + " (" + axis + ")");
        }
      }
    }
    const row = element.parentElement?.closest(rowSelector);
    if (row && (!within(row.getBoundingClientRect(), "X") || !within(row.getBoundingClientRect(), "Y"))) {
      fail(element, "reaches out of its row " + describe(row));
    }
    const x = (Math.max(box.left, 0) + Math.min(box.right, window.innerWidth)) / 2;
    const y = (Math.max(box.top, 0) + Math.min(box.bottom, window.innerHeight)) / 2;
    const hit = document.elementFromPoint(x, y);
    const label = element.closest("label");
    const reached = hit && (hit === element || element.contains(hit) || (label && label.contains(hit) && !element.matches("button, a[href], select")));
    if (!reached) fail(element, "covered at its centre by " + (hit ? describe(hit) : "nothing"));
    if (kind === "control" && element.matches("button, [role=tab]") && element.scrollWidth > element.clientWidth + 1) {
      fail(element, "label cut: " + element.scrollWidth + " > " + element.clientWidth);
    }
    if (kind !== "control") {
      const size = parseFloat(getComputedStyle(element).fontSize);
      const needed = Math.min(element.scrollWidth, 3 * size);
      if (box.width + 0.5 < needed) fail(element, "unreadable: " + Math.round(box.width) + " px of " + element.scrollWidth);
    }
  };
  // The tabs of a strip stay on one line.
  for (const strip of scope.querySelectorAll("[role=tablist]")) {
    const tops = [...strip.querySelectorAll("[role=tab]")].filter((tab) => !hidden(tab)).map((tab) => Math.round(tab.getBoundingClientRect().top));
    if (new Set(tops).size > 1) fail(strip, "tabs on more than one line");
  }
  const targets = [...scope.querySelectorAll(controls)].filter((e) => !hidden(e)).map((e) => [e, "control"]);
  for (const selector of namedSelectors) {
    for (const element of scope.querySelectorAll(selector)) if (!hidden(element)) targets.push([element, selector]);
  }
  for (const [element, kind] of targets) if (inView(element)) shown[kind] = (shown[kind] || 0) + 1;
  for (const [element, kind] of targets) check(element, kind);
  for (const [node, [top, left]] of restore) {
    node.scrollTop = top;
    node.scrollLeft = left;
  }
  return { failures, read, shown };
`;

/** Reads every control and named text of the page the session is on. */
export const readReach = async (session: Session) =>
  (await waitForLaidOut(session)) && session.execute<ReachReport>(script, namedTexts);
