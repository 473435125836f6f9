/** The lane layout of the commit graph, computed in the page from the loaded rows. */

export const LANE_PITCH = 12;
export const MAX_VISIBLE_LANES = 10;
export const MIN_GRAPH_WIDTH = 14;
export const ROW_UNIT_HEIGHT = 56;
const NODE_UNIT = 50;

export type GraphSegment =
  | { kind: "vertical"; lane: number; from: number; to: number; hash: string; colour: number }
  | { kind: "curve"; fromLane: number; toLane: number; from: number; to: number; hash: string; colour: number }
  | { kind: "node"; lane: number; hash: string; colour: number };

export interface GraphRow {
  hash: string;
  lane: number;
  laneCount: number;
  /** More than 1 for a merge of three or more parents: the row grows so that every connector fits. */
  heightUnits: number;
  segments: GraphSegment[];
}

/** The rows of a layout by hash; a row's segments are worked out when it is asked for. */
export interface GraphRows {
  get(hash: string): GraphRow | undefined;
  values(): IterableIterator<GraphRow>;
  readonly size: number;
}

export interface Graph {
  rows: GraphRows;
  laneCount: number;
  /** The rows laid out, in order. */
  laidOut: number;
  /** The lanes open below the last row: what the next row's lines continue. */
  openLanes: readonly string[];
  /** A row's height in rows of the plain height: more than 1 only for merges of three or more parents. */
  heightUnits(hash: string): number;
}

export interface GraphInput {
  hash: string;
  parentHashes: readonly string[];
}

type Lanes = (string | null)[];

function connector(fromLane: number, toLane: number, to: number, hash: string, colour: number): GraphSegment {
  return fromLane === toLane
    ? { kind: "vertical", lane: fromLane, from: NODE_UNIT, to, hash, colour }
    : { kind: "curve", fromLane, toLane, from: NODE_UNIT, to, hash, colour };
}

/** Puts `hash` at slot `at`, taking it out of the slot that held it and shifting right when taken. */
function place(lanes: Lanes, hash: string, at: number) {
  const held = lanes.indexOf(hash);
  if (held >= 0) lanes[held] = null;
  while (lanes.length < at) lanes.push(null);
  if (at === lanes.length || lanes[at] === null) lanes[at] = hash;
  else lanes.splice(at, 0, hash);
}

// A long history is kept as the lanes entering every CHECKPOINT_ROWS-th row: a row's segments are
// laid out again from the nearest of them when the row is drawn, so the page holds the segments of
// the rows near the view only, not dozens of objects for every row loaded.
const CHECKPOINT_ROWS = 32;
// Rows worked out and kept, the most recently asked last: more than a screen and its overscan, so
// that a row in view keeps its record (and its drawing its memo) while the list scrolls.
const KEPT_ROWS = 1024;

/** What the layouts grown from one another share: each adds its rows to it. */
interface Layout {
  inputs: readonly GraphInput[];
  positions: Map<string, number>;
  entering: (readonly string[])[];
  tall: Map<string, number>;
  kept: Map<number, GraphRow>;
}

interface LayoutSink {
  entering(index: number, lanes: Lanes): void;
  row(index: number, row: GraphRow): void;
}

const layouts = new WeakMap<Graph, Layout>();

function keep(layout: Layout, index: number, row: GraphRow) {
  if (layout.kept.has(index)) return;
  layout.kept.set(index, row);
  if (layout.kept.size > KEPT_ROWS) layout.kept.delete(layout.kept.keys().next().value as number);
}

function rowAt(layout: Layout, index: number, laidOut: number): GraphRow {
  const kept = layout.kept.get(index);
  if (kept) {
    layout.kept.delete(index);
    layout.kept.set(index, kept);
    return kept;
  }
  const from = index - (index % CHECKPOINT_ROWS);
  let asked: GraphRow | undefined;
  const sink: LayoutSink = {
    entering: () => undefined,
    row(at, row) {
      if (at === index) asked = row;
      else keep(layout, at, row);
    },
  };
  const lanes = [...layout.entering[from / CHECKPOINT_ROWS]];
  layOut(lanes, 1, layout.inputs, from, Math.min(from + CHECKPOINT_ROWS, laidOut), sink);
  keep(layout, index, asked as GraphRow);
  return asked as GraphRow;
}

function graphOf(layout: Layout, laidOut: number, laneCount: number, openLanes: readonly string[]): Graph {
  const rows: GraphRows = {
    get(hash) {
      const index = layout.positions.get(hash);
      return index === undefined || index >= laidOut ? undefined : rowAt(layout, index, laidOut);
    },
    *values() {
      for (let index = 0; index < laidOut; index += 1) yield rowAt(layout, index, laidOut);
    },
    size: laidOut,
  };
  const graph: Graph = { rows, laneCount, laidOut, openLanes, heightUnits: (hash) => layout.tall.get(hash) ?? 1 };
  layouts.set(graph, layout);
  return graph;
}

function grow(layout: Layout, open: Lanes, widestBefore: number, from: number): Graph {
  const { inputs } = layout;
  for (let index = from; index < inputs.length; index += 1) layout.positions.set(inputs[index].hash, index);
  const sink: LayoutSink = {
    entering(index, lanes) {
      if (index % CHECKPOINT_ROWS === 0) layout.entering[index / CHECKPOINT_ROWS] = [...lanes] as string[];
    },
    row(index, row) {
      if (row.heightUnits > 1) layout.tall.set(row.hash, row.heightUnits);
      keep(layout, index, row);
    },
  };
  const { laneCount, openLanes } = layOut(open, widestBefore, inputs, from, inputs.length, sink);
  return graphOf(layout, inputs.length, laneCount, openLanes);
}

/** Lays out the rows in the order given, which is topological while the graph is shown. */
export function layoutGraph(commits: readonly GraphInput[]): Graph {
  const layout: Layout = { inputs: commits, positions: new Map(), entering: [], tall: new Map(), kept: new Map() };
  return grow(layout, [], 1, 0);
}

/**
 * The layout of `commits` when `graph` is the layout of the rows they begin with: only the rows
 * after those are laid out, their lines going on from the lanes open below the last of them. The
 * rows are added to what `graph` holds, which the answer shares.
 */
export function extendGraph(graph: Graph, commits: readonly GraphInput[]): Graph {
  const layout = layouts.get(graph);
  if (!layout) return layoutGraph(commits);
  layout.inputs = commits;
  return grow(layout, [...graph.openLanes], graph.laneCount, graph.laidOut);
}

function layOut(
  open: Lanes,
  widestBefore: number,
  commits: readonly GraphInput[],
  from: number,
  to: number,
  sink: LayoutSink,
): { laneCount: number; openLanes: string[] } {
  let lanes = open;
  let graphLanes = widestBefore;
  for (let index = from; index < to; index += 1) {
    sink.entering(index, lanes);
    const commit = commits[index];
    const hash = commit.hash;
    const incoming = new Map<string, number>();
    lanes.forEach((target, index) => {
      if (target !== null && !incoming.has(target)) incoming.set(target, index);
    });
    let own = lanes.indexOf(hash);
    const expected = own >= 0;
    if (!expected) {
      own = lanes.length;
      lanes.push(hash);
    }
    const next: Lanes = [...lanes];
    next[own] = null;
    const parents = [...new Set(commit.parentHashes)];
    const heightUnits = Math.max(1, parents.length - 1);
    const bottom = 100 * heightUnits;

    let previous = Math.min(own, next.length);
    parents.forEach((parent, index) => {
      const held = next.indexOf(parent);
      if (index === 0 && held > own) place(next, parent, own);
      else if (held < 0) place(next, parent, index === 0 ? own : previous + 1);
      previous = next.indexOf(parent);
    });
    const compacted = next.filter((target): target is string => target !== null);
    // Where each target ends up: looked up once per lane, so a wide graph costs no lane × lane work.
    const compactedAt = new Map<string, number>();
    compacted.forEach((target, index) => {
      if (!compactedAt.has(target)) compactedAt.set(target, index);
    });

    const segments: GraphSegment[] = [];
    let widest = Math.max(own, lanes.length - 1, compacted.length - 1);
    const touch = (...used: number[]) => (widest = Math.max(widest, ...used));

    lanes.forEach((target, index) => {
      if (target === null || (!expected && index === own)) return;
      segments.push({ kind: "vertical", lane: index, from: 0, to: NODE_UNIT, hash: target, colour: index });
    });

    const parentSet = new Set(parents);
    for (const parent of parents) {
      const lane = compactedAt.get(parent) ?? -1;
      const entered = incoming.get(parent);
      if (entered !== undefined && entered !== lane) {
        segments.push(connector(entered, lane, bottom, parent, entered));
        if (lane !== own) segments.push(connector(own, lane, bottom, parent, lane));
      } else if (entered !== undefined && lane !== own) {
        segments.push(connector(own, lane, bottom, parent, lane));
      } else {
        segments.push(connector(own, lane, bottom, parent, own));
      }
      touch(lane, entered ?? 0);
    }

    const shiftedInto = new Set<number>();
    lanes.forEach((target, index) => {
      if (target === null || target === hash || parentSet.has(target)) return;
      const moved = compactedAt.get(target) ?? -1;
      if (moved < 0 || moved === index) return;
      shiftedInto.add(moved);
      segments.push(connector(index, moved, bottom, target, index));
      touch(index, moved);
    });
    compacted.forEach((target, index) => {
      if (parentSet.has(target) || shiftedInto.has(index)) return;
      segments.push({ kind: "vertical", lane: index, from: NODE_UNIT, to: bottom, hash: target, colour: index });
    });

    segments.push({ kind: "node", lane: own, hash, colour: own });
    const laneCount = widest + 1;
    graphLanes = Math.max(graphLanes, laneCount);
    sink.row(index, { hash, lane: own, laneCount, heightUnits, segments });
    lanes = compacted;
  }
  return { laneCount: graphLanes, openLanes: lanes as string[] };
}

/**
 * The loaded commits reachable from a commit through its parents, the commit included, and the
 * parents they name that are not loaded yet.
 */
export interface Reach {
  seen: ReadonlySet<string>;
  waiting: ReadonlySet<string>;
}

/** Adds `from` and every loaded commit it reaches to `seen`; parents not loaded go to `waiting`. */
function walkParents(from: string[], byHash: ReadonlyMap<string, GraphInput>, seen: Set<string>, waiting: Set<string>) {
  // A stack, not recursion: a long history would overflow the script stack.
  const stack = [...from];
  for (const hash of from) seen.add(hash);
  while (stack.length > 0) {
    const commit = byHash.get(stack.pop() as string);
    if (!commit) continue;
    for (const parent of commit.parentHashes) {
      if (seen.has(parent)) continue;
      if (!byHash.has(parent)) {
        waiting.add(parent);
        continue;
      }
      seen.add(parent);
      stack.push(parent);
    }
  }
}

/** What `focus` reaches among the loaded commits, or null when it is not loaded. */
export function reach(focus: string, byHash: ReadonlyMap<string, GraphInput>): Reach | null {
  if (!byHash.has(focus)) return null;
  const seen = new Set<string>();
  const waiting = new Set<string>();
  walkParents([focus], byHash, seen, waiting);
  return { seen, waiting };
}

/**
 * `before` once the rows `added` are loaded too (`byHash` holding them): only the added rows that
 * an earlier one waited for are walked from. In topological order a row's parents come after it,
 * so no earlier row is reached anew. Unchanged, it is `before` itself; changed, new sets, so that
 * the rows drawn with the old ones are drawn again.
 */
export function growReach(before: Reach, added: readonly GraphInput[], byHash: ReadonlyMap<string, GraphInput>): Reach {
  const reached = added.filter((row) => before.waiting.has(row.hash)).map((row) => row.hash);
  if (reached.length === 0) return before;
  const seen = new Set(before.seen);
  const waiting = new Set(before.waiting);
  for (const hash of reached) waiting.delete(hash);
  walkParents(reached, byHash, seen, waiting);
  return { seen, waiting };
}

/** Every loaded commit reachable from `focus` through its parents, `focus` included. */
export function ancestry(focus: string, byHash: ReadonlyMap<string, GraphInput>): Set<string> | null {
  return (reach(focus, byHash)?.seen as Set<string> | undefined) ?? null;
}

/**
 * The lanes the rows `start` to `end` (exclusive) of `order` draw: the column is as wide as the
 * rows in view need, not as the widest row loaded, which may be far below.
 */
export function lanesInRows(graph: Graph, order: readonly GraphInput[], start: number, end: number): number {
  let lanes = 1;
  for (let index = Math.max(0, start); index < Math.min(end, order.length); index += 1) {
    lanes = Math.max(lanes, graph.rows.get(order[index].hash)?.laneCount ?? 1);
  }
  return lanes;
}

export const graphWidth = (laneCount: number) => Math.max(MIN_GRAPH_WIDTH, LANE_PITCH * laneCount);
export const visibleGraphWidth = (laneCount: number) =>
  Math.max(MIN_GRAPH_WIDTH, LANE_PITCH * Math.min(laneCount, MAX_VISIBLE_LANES));
export const laneCentre = (lane: number) => 5 + LANE_PITCH * lane;

/** A number in a path: whole numbers as integers, others with two decimals. */
export const pathNumber = (value: number) => (Number.isInteger(value) ? String(value) : value.toFixed(2));

export function segmentPath(segment: Exclude<GraphSegment, { kind: "node" }>): string {
  if (segment.kind === "vertical") {
    const x = pathNumber(laneCentre(segment.lane));
    return `M ${x} ${pathNumber(segment.from)} L ${x} ${pathNumber(segment.to)}`;
  }
  const x1 = pathNumber(laneCentre(segment.fromLane));
  const x2 = pathNumber(laneCentre(segment.toLane));
  const span = segment.to - segment.from;
  const ya = pathNumber(segment.from + 0.44 * span);
  const yb = pathNumber(segment.from + 0.56 * span);
  return `M ${x1} ${pathNumber(segment.from)} C ${x1} ${ya} ${x2} ${yb} ${x2} ${pathNumber(segment.to)}`;
}

/** The id of a curve's gradient; ref names and hashes reach `url(#…)`, so only safe characters stay. */
export function gradientId(rowHash: string, position: number, segment: Extract<GraphSegment, { kind: "curve" }>) {
  const raw = `graph-gradient-${rowHash.slice(0, 12)}-${position}-curve-${segment.fromLane}-${segment.toLane}-${segment.hash}`;
  return raw.replace(/[^A-Za-z0-9_-]/g, "_");
}
