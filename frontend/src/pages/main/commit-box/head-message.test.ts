import { describe, expect, it } from "vitest";
import type { CommitHistoryItem } from "../../../shared/backend/types";
import { headMessageIn } from "./head-message";

const commit = (hash: string, message: string) => ({ hash, message }) as CommitHistoryItem;

describe("HEAD's message", () => {
  const history = [commit("b2", "On another branch"), commit("a1", "HEAD commit")];
  it.each([
    ["a1", "HEAD commit"],
    [null, ""],
    ["zz", ""],
  ])("with HEAD %s it is %j, never the first row by default", (head, message) => {
    expect(headMessageIn(history, head)).toBe(message);
  });
});
