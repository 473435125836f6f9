// @vitest-environment node
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { compareContract, resolvePageTypes, type ContractEntry, type WireField } from "./record-contract.ts";

const local = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The program of the test build that prints the back end's tables; make test names it.
const tablesProgram = process.env.PELMOR_RECORD_TABLES ?? local("../../build/test/tests/record_contract/record_tables");
const pageModules = ["../src/shared/backend/index.ts", "../src/shared/backend/desktop.ts"].map(local);

// A type checker over the page's modules takes seconds, more on a busy machine.
const checking = { timeout: 60_000 };

describe("the page's types against the back end's record tables", checking, () => {
  // Without a test build there are no tables to read; make test always has one.
  it.skipIf(!process.env.PELMOR_RECORD_TABLES && !existsSync(tablesProgram))("agree key by key", () => {
    const entries = JSON.parse(execFileSync(tablesProgram, { encoding: "utf8" })) as ContractEntry[];
    const page = resolvePageTypes(
      entries.map((entry) => entry.page),
      pageModules,
    );
    expect(compareContract(entries, page)).toEqual([]);
  });
});

describe("the comparison", checking, () => {
  // Stands only in the compiler host, beside this file.
  const fixture = local("./record-contract-fixture.ts");
  const field = (key: string, type: WireField["type"], rules: Partial<WireField> = {}): WireField => ({
    key,
    type,
    optionalMember: false,
    read: "required",
    write: "always",
    ...rules,
  });
  const status: ContractEntry = {
    page: "Status",
    direction: "reply",
    type: {
      record: "Status",
      fields: [
        field("path", "string"),
        field("additions", "number", { optionalMember: true, write: "nullWhenAbsent" }),
        field("kind", { enum: ["file", "directory"], reads: ["file", "directory"] }),
        field("undone", "number"),
        field("note", "string", { optionalMember: true, write: "omittedWhenAbsent" }),
      ],
    },
  };
  const request: ContractEntry = {
    page: "Request",
    direction: "request",
    type: {
      record: "Request",
      fields: [field("repoPath", "string"), field("limit", "number", { optionalMember: true, read: "optional" })],
    },
  };
  const event: ContractEntry = {
    page: "Event",
    direction: "reply",
    type: {
      tagKey: "event",
      forms: [
        { tag: "started", type: { record: "Started", fields: [field("hookName", "string")] } },
        { tag: "finished", type: { record: "Finished", fields: [field("exitStatus", "number")] } },
      ],
    },
  };
  const agreeing = `
    export interface Status { path: string; additions: number | null; kind: "file" | "directory"; undone: number; note?: string }
    export interface Request { repoPath: string; limit?: number }
    export type Event = { event: "started"; hookName: string } | { event: "finished"; exitStatus: number };
  `;
  const problemsOf = (source: string) =>
    compareContract(
      [status, request, event],
      resolvePageTypes(["Status", "Request", "Event"], [fixture], { [fixture]: source }),
    );

  it("finds nothing where both sides agree", () => {
    expect(problemsOf(agreeing)).toEqual([]);
  });

  it.each<[string, string, string, string]>([
    ["a key renamed on the page", "path: string;", "filePath: string;", "Status.path: missing from the page's type"],
    [
      "a key renamed on the page, seen from the other side",
      "path: string;",
      "filePath: string;",
      "Status.filePath: the back end has no such key",
    ],
    [
      "a null the page does not expect",
      "additions: number | null;",
      "additions?: number;",
      "Status.additions: written as null when empty; the page's type has no null",
    ],
    [
      "an always-written key the page calls optional",
      "path: string;",
      "path?: string;",
      "Status.path: always written; the page's type says it may be absent",
    ],
    [
      "a key left out when empty that the page expects always",
      "note?: string",
      "note: string",
      "Status.note: left out when empty; the page's type says it is always there",
    ],
    [
      "an enumeration spelled otherwise",
      `"directory"`,
      `"folder"`,
      "Status.kind: the back end knows no folder (it has file, directory)",
    ],
    [
      "a count the page reads as a list",
      "undone: number;",
      "undone: string[];",
      "Status.undone: a number on the wire; the page has string[]",
    ],
    [
      "a request key the back end requires",
      "limit?: number",
      "limit?: number; repoPath?: string",
      "Request.repoPath: required by the back end; the page's type lets it be left out",
    ],
    [
      "a form of a tagged record renamed",
      `event: "finished"`,
      `event: "ended"`,
      "Event(event: finished): a form the page's type lacks",
    ],
    [
      "a field of a form renamed",
      "exitStatus: number",
      "status: number",
      "Event(event: finished).exitStatus: missing from the page's type",
    ],
  ])("reports %s", (_name, from, to, problem) => {
    const source = agreeing.replace(from, to);
    expect(source).not.toBe(agreeing);
    expect(problemsOf(source)).toContain(problem);
  });

  it("reports a key renamed in the back end's table", () => {
    const renamed: ContractEntry = {
      ...status,
      type: {
        record: "Status",
        fields: [field("filePath", "string"), ...(status.type as { fields: WireField[] }).fields.slice(1)],
      },
    };
    const page = resolvePageTypes(["Status"], [fixture], { [fixture]: agreeing });
    expect(compareContract([renamed], page)).toEqual([
      "Status.filePath: missing from the page's type",
      "Status.path: the back end has no such key",
    ]);
  });

  it("reports a page type that does not exist", () => {
    const page = resolvePageTypes(["Missing"], [fixture], { [fixture]: agreeing });
    expect(compareContract([{ ...status, page: "Missing" }], page)).toEqual([
      "Missing: the page declares no such type",
    ]);
  });
});
