import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const local = (path: string) => fileURLToPath(new URL(path, import.meta.url));
// The page's module is read at run time, in the page's environment: this folder is type-checked
// without the page's libraries.
const settingsStore = "../src/shared/settings-store.ts";
const tablesProgram = process.env.PELMOR_RECORD_TABLES ?? local("../../build/test/tests/record_contract/record_tables");

// The update feed's address is the build's, so the page leaves it empty until the first read.
const backEndOnly = new Set(["updateEndpoint"]);

/** Where the page's value differs from the back end's; an object of the page may name fewer keys. */
function differences(page: unknown, backEnd: unknown, path: string): string[] {
  if (page !== null && typeof page === "object" && !Array.isArray(page)) {
    if (backEnd === null || typeof backEnd !== "object" || Array.isArray(backEnd)) return [path];
    return Object.entries(page).flatMap(([key, value]) =>
      differences(value, (backEnd as Record<string, unknown>)[key], `${path}.${key}`),
    );
  }
  return JSON.stringify(page) === JSON.stringify(backEnd)
    ? []
    : [`${path}: page ${JSON.stringify(page)}, back end ${JSON.stringify(backEnd)}`];
}

describe("the settings of a new installation", () => {
  // Without a test build there is no program to ask; make test always has one.
  it.skipIf(!process.env.PELMOR_RECORD_TABLES && !existsSync(tablesProgram))(
    "are the same in the page as in the back end",
    async () => {
      const { DEFAULT_SETTINGS } = (await import(/* @vite-ignore */ settingsStore)) as {
        DEFAULT_SETTINGS: Record<string, unknown>;
      };
      const backEnd = JSON.parse(execFileSync(tablesProgram, ["--default-settings"], { encoding: "utf8" })) as Record<
        string,
        unknown
      >;
      const page = DEFAULT_SETTINGS;
      expect(Object.keys(page).sort()).toEqual(Object.keys(backEnd).sort());
      const differing = Object.keys(page)
        .filter((key) => !backEndOnly.has(key))
        .flatMap((key) => differences(page[key], backEnd[key], key));
      expect(differing).toEqual([]);
    },
  );

  it("are compared so that a changed value, a wrong type or a missing key is found", () => {
    const backEnd = { a: 1, nested: { b: [], c: "x" } };
    const cases: [unknown, string[]][] = [
      [{ a: 1, nested: { b: [] } }, []],
      [{ a: 2, nested: {} }, ["a: page 2, back end 1"]],
      [{ a: 1, nested: { c: "y" } }, ['nested.c: page "y", back end "x"']],
      [{ a: 1, nested: { d: 0 } }, ["nested.d: page 0, back end undefined"]],
      [{ a: { z: 1 } }, ["a"]],
    ];
    for (const [page, expected] of cases) {
      const found = Object.keys(page as object).flatMap((key) =>
        differences((page as Record<string, unknown>)[key], (backEnd as Record<string, unknown>)[key], key),
      );
      expect(found).toEqual(expected);
    }
  });
});
