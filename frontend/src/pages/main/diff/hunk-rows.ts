import type { DiffHunk, FileDiff } from "../../../shared/backend/types";

/** Back-end hunks as numbered rows for the unified and split layouts. */

export type RowKind = "insert" | "delete" | "normal";

export interface DiffRow {
  kind: RowKind;
  content: string;
  oldLineNo: number | null;
  newLineNo: number | null;
  /** The line ends its side of the file without a line feed. */
  noNewlineAtEnd?: boolean;
  /** The line ends in a carriage return, not part of `content`. */
  carriageReturn?: boolean;
}

// A line's end, as the back end marks it: a row differs from another of the same text by it alone.
const lineEnd = (line: DiffHunk["lines"][number]) => ({
  ...(line.noNewlineAtEnd ? { noNewlineAtEnd: true } : {}),
  ...(line.carriageReturn ? { carriageReturn: true } : {}),
});

export interface NumberedHunk {
  header: string;
  oldStart: number;
  oldCount: number;
  newStart: number;
  newCount: number;
  rows: DiffRow[];
}

const headerPattern = /^@@\s*-(\d+)(?:,(\d+))?\s+\+(\d+)(?:,(\d+))?\s*@@/;

export interface HunkRange {
  oldStart: number;
  oldCount: number;
  newStart: number;
  newCount: number;
}

export function parseHunkHeader(header: string): HunkRange | null {
  const match = headerPattern.exec(header);
  if (!match) return null;
  return {
    oldStart: Number(match[1]),
    oldCount: match[2] === undefined ? 1 : Number(match[2]),
    newStart: Number(match[3]),
    newCount: match[4] === undefined ? 1 : Number(match[4]),
  };
}

const given = (value: number | null | undefined): value is number => typeof value === "number";

export function numberHunk(hunk: DiffHunk): NumberedHunk {
  const range = parseHunkHeader(hunk.header);
  let oldNo = range?.oldStart ?? hunk.lines.find((line) => given(line.oldLineNo))?.oldLineNo ?? 1;
  let newNo = range?.newStart ?? hunk.lines.find((line) => given(line.newLineNo))?.newLineNo ?? 1;
  let oldLines = 0;
  let newLines = 0;
  const rows = hunk.lines.map((line): DiffRow => {
    const kind = line.kind.toLowerCase();
    if (kind === "add") {
      const number = given(line.newLineNo) ? line.newLineNo : newNo;
      newNo = number + 1;
      newLines += 1;
      return { kind: "insert", content: line.content, oldLineNo: null, newLineNo: number, ...lineEnd(line) };
    }
    if (kind === "remove") {
      const number = given(line.oldLineNo) ? line.oldLineNo : oldNo;
      oldNo = number + 1;
      oldLines += 1;
      return { kind: "delete", content: line.content, oldLineNo: number, newLineNo: null, ...lineEnd(line) };
    }
    const oldNumber = given(line.oldLineNo) ? line.oldLineNo : oldNo;
    const newNumber = given(line.newLineNo) ? line.newLineNo : newNo;
    oldNo = oldNumber + 1;
    newNo = newNumber + 1;
    oldLines += 1;
    newLines += 1;
    return { kind: "normal", content: line.content, oldLineNo: oldNumber, newLineNo: newNumber, ...lineEnd(line) };
  });
  return {
    header: hunk.header,
    oldStart: range?.oldStart ?? rows.find((row) => row.oldLineNo !== null)?.oldLineNo ?? 1,
    oldCount: range?.oldCount ?? oldLines,
    newStart: range?.newStart ?? rows.find((row) => row.newLineNo !== null)?.newLineNo ?? 1,
    newCount: range?.newCount ?? newLines,
    rows,
  };
}

export interface DiffTotals {
  added: number;
  removed: number;
}

export function diffTotals(diff: FileDiff): DiffTotals {
  let added = 0;
  let removed = 0;
  for (const hunk of diff.hunks) {
    for (const line of hunk.lines) {
      const kind = line.kind.toLowerCase();
      if (kind === "add") added += 1;
      else if (kind === "remove") removed += 1;
    }
  }
  return { added, removed };
}

export type DiffType = "add" | "delete" | "modify";

export function diffType(totals: DiffTotals): DiffType {
  if (totals.added > 0 && totals.removed === 0) return "add";
  if (totals.removed > 0 && totals.added === 0) return "delete";
  return "modify";
}

/** One line of the split layout: the old side and the new side, either of which may be empty. */
export interface SplitRow {
  left: DiffRow | null;
  right: DiffRow | null;
}

/** Pairs each run of deleted lines with the inserted lines that follow it. */
export function splitRows(rows: readonly DiffRow[]): SplitRow[] {
  const result: SplitRow[] = [];
  let index = 0;
  while (index < rows.length) {
    const row = rows[index];
    if (row.kind === "normal") {
      result.push({ left: row, right: row });
      index += 1;
      continue;
    }
    const deleted: DiffRow[] = [];
    const inserted: DiffRow[] = [];
    while (index < rows.length && rows[index].kind === "delete") deleted.push(rows[index++]);
    while (index < rows.length && rows[index].kind === "insert") inserted.push(rows[index++]);
    for (let pair = 0; pair < Math.max(deleted.length, inserted.length); pair += 1) {
      result.push({ left: deleted[pair] ?? null, right: inserted[pair] ?? null });
    }
  }
  return result;
}

const lineEndingKeys = { lf: "LF", crlf: "CRLF", mixed: "mixed", unknown: "unknown" } as const;

/** "LF" or "CRLF" as they are, else the catalogue key (in "diffPanel") of the text. */
export function lineEndingLabel(ending: FileDiff["lineEnding"]): { text: string } | { key: string } {
  const value = lineEndingKeys[ending] ?? "unknown";
  return value === "LF" || value === "CRLF" ? { text: value } : { key: `eol.${value}` };
}
