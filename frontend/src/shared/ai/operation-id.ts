/** The kinds of AI run a page starts; each id begins with its kind. */
export type AiOperationPrefix = "commit-" | "writing-" | "conflict-" | "conflict-batch-" | "chatgpt-";

/** A fresh operation id: the kind, the time in milliseconds, "-" and random hexadecimal digits. */
export function makeOperationId(prefix: AiOperationPrefix, now: number = Date.now()): string {
  const random = new Uint32Array(2);
  crypto.getRandomValues(random);
  const digits = Array.from(random, (part) => part.toString(16).padStart(8, "0")).join("");
  return `${prefix}${now}-${digits}`;
}
