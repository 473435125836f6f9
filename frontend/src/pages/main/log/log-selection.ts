/** The Log's multi-selection: a set of hashes and the anchor a Shift-click extends from. */
export interface LogSelection {
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export interface ClickModifiers {
  shift: boolean;
  /** Ctrl, or Cmd. */
  toggle: boolean;
}

/** The selection after a click on `hash`, with the list as it is shown. */
export function clickSelection(
  current: LogSelection,
  hashes: readonly string[],
  hash: string,
  modifiers: ClickModifiers,
): LogSelection {
  if (modifiers.shift && current.anchor !== null) {
    const from = hashes.indexOf(current.anchor);
    const to = hashes.indexOf(hash);
    if (from < 0 || to < 0) return { selected: new Set([hash]), anchor: current.anchor };
    const [low, high] = from <= to ? [from, to] : [to, from];
    return { selected: new Set(hashes.slice(low, high + 1)), anchor: current.anchor };
  }
  if (modifiers.toggle) {
    const selected = new Set(current.selected);
    if (selected.has(hash) && selected.size > 1) selected.delete(hash);
    else selected.add(hash);
    return { selected, anchor: hash };
  }
  return { selected: new Set([hash]), anchor: hash };
}

/** The row an arrow key moves a single selection to, or null when nothing moves. */
export function arrowTarget(
  selected: ReadonlySet<string>,
  hashes: readonly string[],
  direction: "up" | "down",
): string | null {
  if (hashes.length === 0) return null;
  const first = hashes.findIndex((hash) => selected.has(hash));
  let target: number;
  if (first < 0) target = direction === "down" ? 0 : hashes.length - 1;
  else target = Math.min(hashes.length - 1, Math.max(0, first + (direction === "down" ? 1 : -1)));
  const hash = hashes[target];
  if (selected.size === 1 && selected.has(hash)) return null;
  return hash;
}

/**
 * The selection kept valid when the list changes, preferring the controller's selected commit.
 * `listed` tells whether a hash is in `hashes`; a caller that keeps such a map saves a set a call.
 */
export function upkeepLogSelection(
  current: LogSelection,
  hashes: readonly string[],
  controllerSelected: string | null,
  listed: { has(hash: string): boolean } = new Set(hashes),
): LogSelection {
  if (hashes.length === 0) return { selected: new Set(), anchor: null };
  const remaining = new Set([...current.selected].filter((hash) => listed.has(hash)));
  const controllerListed = controllerSelected !== null && listed.has(controllerSelected);
  let selected: ReadonlySet<string>;
  if (remaining.size > 0 && (controllerSelected === null || remaining.has(controllerSelected))) selected = remaining;
  else if (controllerListed) selected = new Set([controllerSelected]);
  else if (remaining.size > 0) selected = remaining;
  else selected = new Set([hashes[0]]);
  const anchor =
    current.anchor !== null && listed.has(current.anchor)
      ? current.anchor
      : controllerListed
        ? controllerSelected
        : hashes[0];
  return { selected, anchor };
}

/** The rows a context menu acts on: the selection when the clicked row is in it, else that row. */
export function menuTargets(selected: ReadonlySet<string>, hashes: readonly string[], clicked: string): string[] {
  if (!selected.has(clicked)) return [clicked];
  return hashes.filter((hash) => selected.has(hash));
}
