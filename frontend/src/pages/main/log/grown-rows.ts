/**
 * Whether `after` is `before` with rows added at its end, as "View next" makes it: the same row
 * objects first. What was worked out for `before` then holds for those rows and only the added
 * ones need work.
 */
export function grownFrom<T>(before: readonly T[] | null, after: readonly T[]): boolean {
  if (before === null || before.length === 0 || after.length < before.length) return false;
  return after[0] === before[0] && after[before.length - 1] === before[before.length - 1];
}
