// Hands the tests the back end's command table, as the test build's record-tables program prints
// it with --commands (JSON), or null without a test build; make test always has one.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    commandTable: string | null;
  }
}

const program =
  process.env.PELMOR_RECORD_TABLES ??
  fileURLToPath(new URL("../../build/test/tests/record_contract/record_tables", import.meta.url));

export default function setup(project: TestProject): void {
  const present = Boolean(process.env.PELMOR_RECORD_TABLES) || existsSync(program);
  project.provide("commandTable", present ? execFileSync(program, ["--commands"], { encoding: "utf8" }) : null);
}
