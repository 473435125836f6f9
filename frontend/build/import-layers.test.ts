// @vitest-environment node
import { RuleTester } from "eslint";
import tseslint from "typescript-eslint";
import { describe, it } from "vitest";
import { importLayers } from "./import-layers.js";

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

const base = "/checkout/pages/main";
const options = [{ base, layers: [["root"], ["model"], ["changes", "log"], ["workspace"], ["."]] }];
const at = (file: string, code: string) => ({ filename: `${base}/${file}`, code, options });
const upward = (file: string, code: string) => ({ ...at(file, code), errors: [{ messageId: "upward" }] });

new RuleTester({ languageOptions: { parser: tseslint.parser } }).run("import-layers", importLayers, {
  valid: [
    at("model/a.ts", 'import { b } from "./b";'),
    at("model/a.ts", 'import { toast } from "../root/use-toast";'),
    at("model/a.ts", 'import { x } from "../../../shared/backend";'),
    at("model/a.ts", 'import { x } from "react";'),
    at("changes/a.ts", 'import { lock } from "../model/operation-lock";'),
    at("changes/a.ts", 'import { row } from "../log/row";'),
    at("log/a.ts", 'export { row } from "../changes/row";'),
    at("workspace/Workspace.tsx", 'import { View } from "../changes/View";'),
    at("MainRoot.tsx", 'import { Workspace } from "./workspace/Workspace";'),
    { filename: "/checkout/pages/settings/a.ts", code: 'import { x } from "../main/workspace/Workspace";', options },
  ],
  invalid: [
    upward("model/a.ts", 'import type { Op } from "../changes/op";'),
    upward("model/a.ts", 'export { Op } from "../workspace/op";'),
    upward("root/a.ts", 'export * from "../model/op";'),
    upward("changes/a.ts", 'import { Workspace } from "../workspace/Workspace";'),
    upward("changes/a.ts", 'const m = import("../workspace/Workspace");'),
    upward("workspace/a.ts", 'import { main } from "../MainRoot";'),
    { ...at("newer/a.ts", 'import { x } from "../model/x";'), errors: [{ messageId: "unlisted" }] },
    { ...at("model/a.ts", 'import { x } from "../newer/x";'), errors: [{ messageId: "unlisted" }] },
  ],
});
