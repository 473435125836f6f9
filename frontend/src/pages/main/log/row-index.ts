import type { CommitHistoryItem } from "../../../shared/backend/types";
import { grownFrom } from "./grown-rows";

/** The loaded rows' hashes in order, and each row's position and record by its hash. */
export interface RowIndex {
  readonly rows: readonly CommitHistoryItem[];
  readonly hashes: readonly string[];
  readonly positions: ReadonlyMap<string, number>;
  readonly byHash: ReadonlyMap<string, CommitHistoryItem>;
}

/**
 * The index of `rows`. When they are `before`'s rows with a page added, the page is added to
 * `before`'s own arrays and maps, which the answer shares, so a page costs its own rows only.
 */
export function indexRows(before: RowIndex | null, rows: readonly CommitHistoryItem[]): RowIndex {
  const grown = before !== null && grownFrom(before.rows, rows) && before.hashes.length <= rows.length;
  const hashes = grown ? (before.hashes as string[]) : [];
  const positions = grown ? (before.positions as Map<string, number>) : new Map<string, number>();
  const byHash = grown ? (before.byHash as Map<string, CommitHistoryItem>) : new Map<string, CommitHistoryItem>();
  // From what the shared arrays hold: a second call for the same rows adds nothing twice.
  for (let index = hashes.length; index < rows.length; index += 1) {
    const row = rows[index];
    hashes.push(row.hash);
    positions.set(row.hash, index);
    byHash.set(row.hash, row);
  }
  return { rows, hashes, positions, byHash };
}
