/**
 * Widths of the main window's side panes. The centre keeps at least 420 px; the sidebar and the
 * right pane give way in that order when the window is too narrow for what was asked.
 */

export const DEFAULT_LEFT_WIDTH = 300;
export const DEFAULT_RIGHT_WIDTH = 480;
export const DEFAULT_LEFT_RATIO = 0.13;
export const DEFAULT_RIGHT_RATIO = 0.54;
export const MIN_CENTRE_WIDTH = 420;
export const DIVIDER_WIDTH = 6;
export const COLLAPSED_DIVIDER_WIDTH = 24;
const DIVIDERS = 2 * DIVIDER_WIDTH;

export interface PaneWidths {
  left: number;
  right: number;
}

/** A fraction of the body width; null when absent or not strictly between 0 and 1. */
export type Ratio = number | null;

export interface PaneRatios {
  left: Ratio;
  right: Ratio;
}

const positive = (value: number) => Number.isFinite(value) && value > 0;
const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** The widths the body of width `bodyWidth` can give to the wished left and right widths. */
export function clampPaneWidths(bodyWidth: number, wishedLeft: number, wishedRight: number): PaneWidths {
  if (!positive(bodyWidth)) return { left: DEFAULT_LEFT_WIDTH, right: DEFAULT_RIGHT_WIDTH };
  let left = positive(wishedLeft) ? wishedLeft : Math.round(bodyWidth * DEFAULT_LEFT_RATIO);
  let right = positive(wishedRight) ? wishedRight : Math.round(bodyWidth * DEFAULT_RIGHT_RATIO);

  const available = Math.max(0, bodyWidth - MIN_CENTRE_WIDTH - DIVIDERS);
  if (available === 0) {
    const half = Math.max(0, Math.floor((bodyWidth - DIVIDERS) / 2));
    return { left: half, right: Math.max(0, bodyWidth - DIVIDERS - half) };
  }

  const rightMin = Math.min(120, available);
  const leftMin = available >= 260 + rightMin ? 260 : Math.max(0, available - rightMin);
  const rightFloor = Math.min(rightMin, Math.max(0, available - leftMin));
  const rightGrowFloor = Math.min(360, Math.max(0, available - leftMin));

  left = Math.max(left, leftMin);
  right = Math.max(right, rightGrowFloor);

  let excess = left + right - available;
  if (excess > 0) {
    const fromRight = Math.min(excess, Math.max(0, right - rightFloor));
    right -= fromRight;
    excess -= fromRight;
    const fromLeft = Math.min(excess, Math.max(0, left - leftMin));
    left -= fromLeft;
    excess -= fromLeft;
    if (excess > 0) {
      const total = left + right;
      left = Math.max(0, Math.floor((left * (total - excess)) / total));
      right = available - left;
    }
  }

  left = clamp(left, 0, available);
  right = clamp(right, 0, available - left);
  return { left: Math.round(left), right: Math.round(right) };
}

/** The fraction `width` is of `bodyWidth`, kept only when strictly between 0 and 1. */
export function ratioOf(width: number, bodyWidth: number): Ratio {
  if (!positive(bodyWidth)) return null;
  const ratio = width / bodyWidth;
  return ratio > 0 && ratio < 1 ? ratio : null;
}

export interface SettingsLayout {
  widths: PaneWidths;
  ratios: PaneRatios;
}

/**
 * The layout for the widths the settings keep. Widths still at their defaults follow the default
 * fractions of the window, so a fresh installation scales with the screen; stored fractions win.
 */
export function layoutFromSettings(
  bodyWidth: number,
  stored: PaneRatios,
  settingsLeft: number,
  settingsRight: number,
): SettingsLayout {
  const defaults = settingsLeft === DEFAULT_LEFT_WIDTH && (settingsRight === 480 || settingsRight === 420);
  const useDefaultRatios = defaults && stored.left === null && stored.right === null;
  const wish = (ratio: Ratio, defaultRatio: number, width: number) => {
    if (ratio !== null) return ratio * bodyWidth;
    return useDefaultRatios ? defaultRatio * bodyWidth : width;
  };
  const widths = positive(bodyWidth)
    ? clampPaneWidths(
        bodyWidth,
        wish(stored.left, DEFAULT_LEFT_RATIO, settingsLeft),
        wish(stored.right, DEFAULT_RIGHT_RATIO, settingsRight),
      )
    : { left: settingsLeft, right: settingsRight };
  const complete = (ratio: Ratio, defaultRatio: number, width: number) => {
    if (ratio !== null) return ratio;
    return useDefaultRatios ? defaultRatio : ratioOf(width, bodyWidth);
  };
  return {
    widths,
    ratios: {
      left: complete(stored.left, DEFAULT_LEFT_RATIO, widths.left),
      right: complete(stored.right, DEFAULT_RIGHT_RATIO, widths.right),
    },
  };
}

/** The layout after the body was resized: the fractions are kept, missing ones taken from the result. */
export function layoutAfterResize(bodyWidth: number, ratios: PaneRatios, current: PaneWidths): SettingsLayout {
  const widths = clampPaneWidths(
    bodyWidth,
    ratios.left !== null ? ratios.left * bodyWidth : current.left,
    ratios.right !== null ? ratios.right * bodyWidth : current.right,
  );
  return {
    widths,
    ratios: {
      left: ratios.left ?? ratioOf(widths.left, bodyWidth),
      right: ratios.right ?? ratioOf(widths.right, bodyWidth),
    },
  };
}

/** How far the right pane grows while the sidebar is collapsed: the room the sidebar gave up. */
export function collapsedSidebarExtra(leftWidth: number): number {
  return Math.max(0, leftWidth + DIVIDER_WIDTH - COLLAPSED_DIVIDER_WIDTH);
}

export interface BodyBox {
  left: number;
  right: number;
  width: number;
}

/** The widths while a splitter is dragged to the pointer's x. */
export function widthsWhileDragging(
  pane: "left" | "right",
  pointerX: number,
  body: BodyBox,
  current: PaneWidths,
  sidebarCollapsed: boolean,
): PaneWidths {
  if (pane === "left") return clampPaneWidths(body.width, pointerX - body.left, current.right);
  const extra = sidebarCollapsed ? collapsedSidebarExtra(current.left) : 0;
  return clampPaneWidths(body.width, current.left, Math.max(0, body.right - pointerX - extra));
}
